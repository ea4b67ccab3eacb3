// The page around the show: the start button (browsers let sound start only after a click), the download's
// progress, the canvas at the show's 4:3 in the middle of the window, full screen on a click or F11, and "the end"
// with "play again" when the show is over.
//
// The page's query becomes the program's command line: ?from=90&part=hell runs `vorn --from 90 --part hell`
// (a key without a value becomes a bare `--key`). A few keys are the page's own and are not passed on:
//   capture=S,S,...  frames at those demo seconds on a virtual clock, handed to onCaptureFrame (the browser test)
//   fps=N            frames a second of that virtual clock (default 30)
//   size=WxH         the show's resolution, written into ve3dinit.conf before the program starts
//   autostart        start without waiting for the button (the sound may then stay off)
// window.vornPage holds what a test reads: state, exitCode, messages, captured frames, frame times.
'use strict';

(function () {
  const PageKeys = new Set(['capture', 'fps', 'size', 'autostart']);
  const AspectWidth = 4, AspectHeight = 3;

  const query = new URLSearchParams(window.location.search);
  const page = {
    state: 'idle',          // idle, loading, running, ended
    exitCode: null,
    messages: [],           // message boxes of the program: {caption, text}
    frames: [],             // captured frames: {seconds, width, height, pixels (RGBA, top row first)}
    showStartMs: null,      // performance.now() when the show's clock started
    frameTimesMs: [],       // performance.now() of every frame of the show
    module: null,
    arguments: [],
  };
  window.vornPage = page;

  for (const [key, value] of query) {
    if (PageKeys.has(key)) continue;
    page.arguments.push('--' + key);
    if (value !== '') page.arguments.push(value);
  }

  const stage = document.getElementById('stage');
  const startPanel = document.getElementById('start');
  const endPanel = document.getElementById('end');
  const download = document.getElementById('download');
  const message = document.getElementById('message');

  // The canvas: the largest 4:3 rectangle in the window, centred.
  function fitCanvas() {
    const canvas = document.getElementById('canvas');
    const w = stage.clientWidth, h = stage.clientHeight;
    const scale = Math.min(w / AspectWidth, h / AspectHeight);
    const cw = Math.floor(AspectWidth * scale), ch = Math.floor(AspectHeight * scale);
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    canvas.style.left = Math.floor((w - cw) / 2) + 'px';
    canvas.style.top = Math.floor((h - ch) / 2) + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  function enterFullScreen() {
    if (document.fullscreenElement || !stage.requestFullscreen) return;
    stage.requestFullscreen().catch(() => {});  // refused (no user gesture, or a frame without the right): stay
  }
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else enterFullScreen();
  }
  // F11 is taken before the show sees it, so full screen means the stage, not the browser's window.
  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      toggleFullScreen();
    }
  }, true);

  function showDownload(loaded, total) {
    download.hidden = false;
    const fraction = total > 0 ? loaded / total : 0;
    download.querySelector('.fill').style.width = (100 * fraction).toFixed(1) + '%';
    download.querySelector('.text').textContent =
      total > 0 ? 'Loading ' + (loaded / 1048576).toFixed(1) + ' of ' + (total / 1048576).toFixed(1) + ' MB'
                : 'Loading';
  }

  // A fresh canvas for every run: a canvas keeps the first WebGL context made on it.
  function freshCanvas() {
    const old = document.getElementById('canvas');
    const canvas = old.cloneNode(false);
    old.replaceWith(canvas);
    canvas.addEventListener('click', enterFullScreen);
    fitCanvas();
    return canvas;
  }

  function ended(exitCode) {
    page.state = 'ended';
    page.exitCode = exitCode;
    download.hidden = true;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    endPanel.hidden = false;
    document.getElementById('again').focus();
  }

  function start() {
    if (page.state === 'loading' || page.state === 'running') return;
    startPanel.hidden = true;
    endPanel.hidden = true;
    message.hidden = true;
    page.state = 'loading';
    page.exitCode = null;
    page.showStartMs = null;
    page.frameTimesMs = [];
    page.frames = [];
    const canvas = freshCanvas();
    canvas.focus();
    showDownload(0, 0);

    const size = /^(\d{2,5})x(\d{2,5})$/.exec(query.get('size') || '');
    const capture = query.get('capture');
    const fps = parseInt(query.get('fps') || '30', 10);
    createVorn({
      canvas: canvas,
      arguments: page.arguments.slice(),
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      // The file packager reports the data's download as "Downloading data... (loaded/total)".
      setStatus: (text) => {
        const m = /\((\d+)\/(\d+)\)/.exec(text || '');
        if (m) showDownload(+m[1], +m[2]);
      },
      preRun: [(module) => {
        // SDL draws on the page's canvas: its video driver for the browser.
        module.ENV.SDL_VIDEODRIVER = 'emscripten';
      }],
      // The data is in place, main has not run yet.
      onRuntimeInitialized: function () {
        download.hidden = true;
        page.state = 'running';
        if (size) {
          const conf = this.FS.readFile('/ve3dinit.conf', {encoding: 'utf8'});
          this.FS.writeFile('/ve3dinit.conf',
                            conf.replace(/^resolution = .*$/m, 'resolution = ' + size[1] + 'x' + size[2]));
        }
        if (capture && this.ccall('vorn_page_capture', 'number', ['string', 'number'], [capture, fps]) === 0)
          console.warn('capture: no instant taken from "' + capture + '" at ' + fps + ' frames a second');
      },
      onShowStarted: (ms) => { page.showStartMs = ms; },
      onShowFrame: (ms) => { page.frameTimesMs.push(ms); },
      onCaptureFrame: (seconds, width, height, pixels) => {
        page.frames.push({seconds, width, height, pixels});
      },
      onMessageBox: (caption, text) => {
        page.messages.push({caption, text});
        message.textContent = caption + ': ' + text;
        message.hidden = false;
      },
      onProgramEnded: ended,
      onAbort: () => ended(-1),
    }).then((module) => { page.module = module; });
  }

  function loadProgram(then) {
    if (window.createVorn) return then();
    const script = document.createElement('script');
    script.src = 'vorn.js';
    script.onload = then;
    document.body.appendChild(script);
  }

  document.getElementById('play').addEventListener('click', () => loadProgram(start));
  document.getElementById('again').addEventListener('click', () => loadProgram(start));
  fitCanvas();
  if (query.has('autostart')) loadProgram(start);
  else document.getElementById('play').focus();
})();
