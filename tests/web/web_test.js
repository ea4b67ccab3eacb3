// The browser test of the show's web build: Debian's chromium, headless, with WebGL2 on its software renderer
// (SwiftShader through ANGLE), driven by playwright-core (which downloads no browser), against a static server of
// build-web/ that scripts/web-test.sh starts on 127.0.0.1.
//
// Checks, each printed as "ok" or "FAIL" with what it saw, then "N passed, N failed":
//   webgl2       the browser gives a WebGL2 context (gl.VERSION)
//   shaders      the generator's GLSL ES 3.00 program of every draw set-up the show uses compiles and links in the
//                browser; a failure names the set-up
//   capture      with ?capture=..., the page hands over a frame at each instant, each within the tolerance of the
//                native vorn-capture frame at the same size and instants (mean absolute difference per channel,
//                0..255), with no console error, and the show closes after the last one
//   show         a plain run: no console error, the start button starts it, the show's clock starts, the audio
//                context runs, frames come, and the show ends by itself with exit code 0 and "the end"
//   escape       Escape ends a running show with "the end"; "play again" starts it again
// --figures instead measures frames a second per part at the sizes given (no checks).
'use strict';

const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const ChromiumFlags = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
  // WebGL2 without a GPU: ANGLE over SwiftShader, Chromium's software renderer.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  // Frames and timers keep going in a page nobody looks at.
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];
// The timeline's parts and where they start (demo seconds), for the figures.
const Parts = [['opening', 0], ['hall', 11], ['graveyard', 85.9], ['tunnel', 125.9], ['hell', 155.9],
               ['candle', 196], ['finale', 208]];
const MeanDifferenceTolerance = 3;  // per channel, 0..255: different rasterisers, same picture (measured up to 1.3)

function options() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    if (!argv[i].startsWith('--')) continue;
    const key = argv[i].slice(2);
    o[key] = (i + 1 < argv.length && !argv[i + 1].startsWith('--')) ? argv[++i] : true;
  }
  return o;
}

const results = [];
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${detail}`);
}

async function newPage(browser, size) {
  const [w, h] = (size || '1024x768').split('x').map(Number);
  const context = await browser.newContext({ viewport: { width: Math.max(w, 320), height: Math.max(h, 240) } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  return { page, errors, context };
}

async function waitFor(page, predicate, arg, timeoutMs) {
  await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 250 });
}

async function checkWebGl2(browser) {
  const { page, context } = await newPage(browser);
  const version = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    return gl ? gl.getParameter(gl.VERSION) + ' / ' + gl.getParameter(gl.RENDERER) : null;
  });
  check('webgl2', !!version && version.startsWith('WebGL 2.0'), version || 'no WebGL2 context');
  await context.close();
}

async function checkShaders(browser, shadersFile) {
  const programs = JSON.parse(fs.readFileSync(shadersFile, 'utf8'));
  const { page, context } = await newPage(browser);
  const failures = await page.evaluate((programs) => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const failed = [];
    for (const p of programs) {
      const shader = (type, text) => {
        const s = gl.createShader(type);
        gl.shaderSource(s, text);
        gl.compileShader(s);
        return s;
      };
      const vs = shader(gl.VERTEX_SHADER, p.vertex), fs = shader(gl.FRAGMENT_SHADER, p.fragment);
      const program = gl.createProgram();
      gl.attachShader(program, vs);
      gl.attachShader(program, fs);
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        const log = [gl.getShaderInfoLog(vs), gl.getShaderInfoLog(fs), gl.getProgramInfoLog(program)]
          .filter((t) => t).join(' ').slice(0, 300);
        failed.push(`set-up ${p.setup} (${p.name}): ${log}`);
      }
      gl.deleteProgram(program);
      gl.deleteShader(vs);
      gl.deleteShader(fs);
    }
    return failed;
  }, programs);
  check('shaders', failures.length === 0,
        failures.length ? failures.join('; ') : `${programs.length} draw set-ups compile and link as GLSL ES 3.00`);
  await context.close();
}

// Mean absolute difference per channel between a captured frame (RGBA) and a native PNG, in the page.
async function compareFrames(page, nativePng, index) {
  const dataUrl = 'data:image/png;base64,' + fs.readFileSync(nativePng).toString('base64');
  return page.evaluate(async ({ dataUrl, index }) => {
    const frame = window.vornPage.frames[index];
    const image = await createImageBitmap(await (await fetch(dataUrl)).blob());
    const canvas = document.createElement('canvas');
    canvas.width = frame.width;
    canvas.height = frame.height;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const native = g.getImageData(0, 0, frame.width, frame.height).data;
    let sum = 0;
    for (let i = 0; i < native.length; i += 4)
      sum += Math.abs(native[i] - frame.pixels[i]) + Math.abs(native[i + 1] - frame.pixels[i + 1]) +
             Math.abs(native[i + 2] - frame.pixels[i + 2]);
    // The browser's frame as PNG, to look at.
    const out = g.createImageData(frame.width, frame.height);
    out.data.set(frame.pixels);
    g.putImageData(out, 0, 0);
    return { mean: sum / (3 * frame.width * frame.height), sameSize: image.width === frame.width &&
             image.height === frame.height, png: canvas.toDataURL('image/png') };
  }, { dataUrl, index });
}

async function checkCapture(browser, o) {
  const instants = String(o.at).split(',').map(Number);
  const { page, errors, context } = await newPage(browser, o.size);
  await page.goto(`${o.url}?capture=${o.at}&fps=${o.fps}&size=${o.size}`);
  await page.click('#play');
  await waitFor(page, () => window.vornPage.state === 'ended', null, 20 * 60 * 1000);
  const state = await page.evaluate(() => ({ exitCode: window.vornPage.exitCode,
    frames: window.vornPage.frames.map((f) => [f.seconds, f.width, f.height]) }));
  const measured = [];
  let allWithin = state.frames.length === instants.length;
  for (let i = 0; i < state.frames.length; ++i) {
    const frame = Math.ceil(instants[i] * o.fps - 1e-6);
    const nativePng = path.join(o.native, String(frame).padStart(6, '0') + '.png');
    if (!fs.existsSync(nativePng)) {
      allWithin = false;
      measured.push(`${instants[i]} s: no native frame`);
      continue;
    }
    const c = await compareFrames(page, nativePng, i);
    if (o.out) fs.writeFileSync(path.join(o.out, `browser-${String(frame).padStart(6, '0')}.png`),
                                Buffer.from(c.png.split(',')[1], 'base64'));
    allWithin = allWithin && c.sameSize && c.mean <= MeanDifferenceTolerance;
    measured.push(`${instants[i]} s: ${c.mean.toFixed(2)}${c.sameSize ? '' : ' (size differs)'}`);
  }
  check('capture', allWithin && errors.length === 0 && state.exitCode === 0,
        `${state.frames.length} of ${instants.length} frames at ${o.size}, mean difference per channel ` +
        `(tolerance ${MeanDifferenceTolerance}): ${measured.join(', ')}; exit ${state.exitCode}` +
        (errors.length ? `; console errors: ${errors.slice(0, 3).join(' | ')}` : ''));
  await context.close();
}

// Frames a second of each part from the frame times the page kept.
function partRates(showStartMs, frameTimesMs) {
  const counts = Parts.map(() => 0), spans = Parts.map(() => [Infinity, -Infinity]);
  for (const t of frameTimesMs) {
    const s = (t - showStartMs) / 1000;
    let p = Parts.length - 1;
    while (p > 0 && s < Parts[p][1]) --p;
    counts[p] += 1;
    spans[p][0] = Math.min(spans[p][0], t);
    spans[p][1] = Math.max(spans[p][1], t);
  }
  return Parts.map(([name], i) => {
    const seconds = (spans[i][1] - spans[i][0]) / 1000;
    return [name, counts[i] > 1 && seconds > 0 ? (counts[i] - 1) / seconds : 0];
  });
}

// A plain run of the whole show: started with the button, left to end by itself.
async function runShow(browser, o, size) {
  const { page, errors, context } = await newPage(browser, size);
  await page.goto(o.url + (size ? `?size=${size}` : ''));
  const clickedAt = await page.evaluate(() => performance.now());
  await page.click('#play');
  await waitFor(page, () => window.vornPage.frameTimesMs.length > 0 || window.vornPage.state === 'ended', null,
                5 * 60 * 1000);
  const started = await page.evaluate(() => {
    const p = window.vornPage, audio = p.module && p.module.SDL2 && p.module.SDL2.audioContext;
    return { firstFrameMs: p.frameTimesMs[0], showStartMs: p.showStartMs, state: p.state,
             audio: audio ? audio.state : 'none' };
  });
  await waitFor(page, () => window.vornPage.state === 'ended', null, 6 * 60 * 1000);
  const end = await page.evaluate(() => {
    const p = window.vornPage;
    return { exitCode: p.exitCode, frameTimesMs: p.frameTimesMs, showStartMs: p.showStartMs,
             endShown: !document.getElementById('end').hidden,
             againShown: !document.getElementById('again').hidden };
  });
  await context.close();
  return { started, end, errors, firstFrameAfterClickMs: started.firstFrameMs - clickedAt };
}

async function checkShow(browser, o) {
  const r = await runShow(browser, o, null);
  const rates = partRates(r.end.showStartMs, r.end.frameTimesMs).map(([n, f]) => `${n} ${f.toFixed(1)}`).join(', ');
  const seconds = (r.end.frameTimesMs[r.end.frameTimesMs.length - 1] - r.end.showStartMs) / 1000;
  check('show', r.errors.length === 0 && r.started.audio === 'running' && r.end.exitCode === 0 && r.end.endShown &&
        r.end.againShown && seconds > 205,
        `first show frame ${(r.firstFrameAfterClickMs / 1000).toFixed(1)} s after the click; audio context ` +
        `${r.started.audio}; ${r.end.frameTimesMs.length} frames over ${seconds.toFixed(1)} s of show; ended by ` +
        `itself with exit ${r.end.exitCode}, "the end" ${r.end.endShown ? 'shown' : 'missing'}; frames a second ` +
        `per part: ${rates}` + (r.errors.length ? `; console errors: ${r.errors.slice(0, 3).join(' | ')}` : ''));
}

async function checkEscape(browser, o) {
  const { page, errors, context } = await newPage(browser, o.size);
  await page.goto(`${o.url}?size=${o.size}`);
  const runs = [];
  for (const button of ['#play', '#again']) {
    await page.click(button);
    await waitFor(page, () => window.vornPage.frameTimesMs.length > 5, null, 5 * 60 * 1000);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.vornPage.state === 'ended', null, 60 * 1000);
    runs.push(await page.evaluate(() => ({ exitCode: window.vornPage.exitCode,
      endShown: !document.getElementById('end').hidden })));
  }
  check('escape', errors.length === 0 && runs.every((r) => r.exitCode === 0 && r.endShown),
        runs.map((r, i) => `${i ? 'play again' : 'start'}: Escape ended it with exit ${r.exitCode}, "the end" ` +
                 (r.endShown ? 'shown' : 'missing')).join('; ') +
        (errors.length ? `; console errors: ${errors.slice(0, 3).join(' | ')}` : ''));
  await context.close();
}

async function figures(browser, o) {
  for (const size of String(o.figures).split(',')) {
    const r = await runShow(browser, o, size);
    const rates = partRates(r.end.showStartMs, r.end.frameTimesMs);
    console.log(`figures ${size}: first show frame ${(r.firstFrameAfterClickMs / 1000).toFixed(2)} s after the ` +
                `click; frames a second: ${rates.map(([n, f]) => `${n} ${f.toFixed(1)}`).join(', ')}`);
  }
}

(async () => {
  const o = options();
  if (o.out) fs.mkdirSync(o.out, { recursive: true });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ChromiumFlags });
  try {
    if (o.figures) {
      await figures(browser, o);
      return;
    }
    const only = o.only ? String(o.only).split(',') : ['webgl2', 'shaders', 'capture', 'escape', 'show'];
    const run = { webgl2: () => checkWebGl2(browser), shaders: () => checkShaders(browser, o.shaders),
                  capture: () => checkCapture(browser, o), escape: () => checkEscape(browser, o),
                  show: () => checkShow(browser, o) };
    for (const name of only) {
      try {
        await run[name]();
      } catch (e) {
        check(name, false, String(e).split('\n')[0]);
      }
    }
  } finally {
    await browser.close();
  }
  const passed = results.filter((r) => r).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exitCode = passed === results.length ? 0 : 1;
})();
