#include "tools/makedata/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace makedata {

namespace {

constexpr double kMiddleC = 261.6255653005986;  // unpitched sounds play at their own rate on C-4

using Wave = std::vector<double>;

// Fixed-seed noise (xorshift32): the same sequence every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // Uniform in [-1, 1).
    double Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }
    double Phase() { return (Next() + 1.0) * std::numbers::pi; }

private:
    uint32_t state_;
};

struct Partial {
    double hz;      // frequency
    double amp;     // starting amplitude
    double phase;   // radians
    double decayS;  // seconds to fall to 1/e; 0 = steady
};

// Adds the partials to `out` from sample `start` on, each one a rotating phasor (one complex
// multiply a sample instead of a sine).
void AddPartials(Wave& out, double rate, const std::vector<Partial>& partials, size_t start = 0)
{
    for (const Partial& p : partials) {
        if (p.hz <= 0.0 || p.hz >= rate * 0.5) continue;
        const double w = 2.0 * std::numbers::pi * p.hz / rate;
        const double damp = p.decayS > 0.0 ? std::exp(-1.0 / (p.decayS * rate)) : 1.0;
        const double wr = std::cos(w) * damp, wi = std::sin(w) * damp;
        double zr = p.amp * std::cos(p.phase), zi = p.amp * std::sin(p.phase);
        for (size_t i = start; i < out.size(); ++i) {
            out[i] += zi;
            const double nr = zr * wr - zi * wi;
            zi = zr * wi + zi * wr;
            zr = nr;
        }
    }
}

// A harmonic tone: harmonics of f0 with amplitudes amp(k), random fixed phases.
template <typename AmpFn>
void AddHarmonics(Wave& out, double rate, double f0, double maxHz, Noise& noise, AmpFn amp)
{
    std::vector<Partial> ps;
    for (int k = 1; k * f0 < std::min(maxHz, rate * 0.45); ++k) {
        const double a = amp(k);
        if (a != 0.0) ps.push_back({k * f0, a, noise.Phase(), 0.0});
    }
    AddPartials(out, rate, ps);
}

// Biquad filter (direct form I) with the usual cookbook coefficient sets.
class Biquad {
public:
    static Biquad LowPass(double rate, double hz, double q) { return Make(rate, hz, q, 0); }
    static Biquad HighPass(double rate, double hz, double q) { return Make(rate, hz, q, 1); }
    static Biquad BandPass(double rate, double hz, double q) { return Make(rate, hz, q, 2); }

    double Run(double x)
    {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    // Takes another filter's coefficients and keeps this one's state, so a filter can be swept.
    void Retune(const Biquad& o)
    {
        b0_ = o.b0_;
        b1_ = o.b1_;
        b2_ = o.b2_;
        a1_ = o.a1_;
        a2_ = o.a2_;
    }
    void RunAll(Wave& w)
    {
        for (double& v : w) v = Run(v);
    }

private:
    static Biquad Make(double rate, double hz, double q, int kind)
    {
        const double w0 = 2.0 * std::numbers::pi * hz / rate, c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        if (kind == 0) {
            f.b0_ = (1.0 - c) / 2.0;
            f.b1_ = 1.0 - c;
            f.b2_ = (1.0 - c) / 2.0;
        } else if (kind == 1) {
            f.b0_ = (1.0 + c) / 2.0;
            f.b1_ = -(1.0 + c);
            f.b2_ = (1.0 + c) / 2.0;
        } else {
            f.b0_ = alpha;
            f.b1_ = 0.0;
            f.b2_ = -alpha;
        }
        f.a1_ = -2.0 * c;
        f.a2_ = 1.0 - alpha;
        f.b0_ /= a0;
        f.b1_ /= a0;
        f.b2_ /= a0;
        f.a1_ /= a0;
        f.a2_ /= a0;
        return f;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Scales to the given peak of full scale and converts to 16 bits.
std::vector<int16_t> ToPcm(const Wave& w, double peak = 0.9)
{
    double m = 1e-12;
    for (double v : w) m = std::max(m, std::abs(v));
    const double g = peak * 32767.0 / m;
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(w[i] * g, -32767.0, 32767.0)));
    }
    return out;
}

// A short fade at the end of a one-shot so it stops on zero.
void FadeTail(Wave& w, double rate, double seconds)
{
    const size_t n = std::min(w.size(), static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < n; ++i) w[w.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Takes the second of two periods of a filtered periodic signal: by then the filter has settled,
// so the kept part repeats seamlessly.
Wave SecondPeriod(const Wave& twoPeriods)
{
    const size_t l = twoPeriods.size() / 2;
    return Wave(twoPeriods.begin() + static_cast<std::ptrdiff_t>(l), twoPeriods.end());
}

// A small stone room baked into a one-shot: four damped feedback combs in parallel, then two
// all-passes (the classic Schroeder arrangement), mixed under the dry sound. The sample grows by
// `tailS` seconds so the reverberation can die away inside it.
void AddRoom(Wave& w, double rate, double decayS, double wet, double tailS)
{
    const size_t dryLength = w.size();
    w.resize(dryLength + static_cast<size_t>(tailS * rate), 0.0);
    const double scale = rate / 44100.0;
    static const int kCombs[4] = {1116, 1188, 1277, 1356};
    static const int kAllpasses[2] = {556, 441};
    Wave out(w.size(), 0.0);
    for (int d : kCombs) {
        const size_t delay = static_cast<size_t>(d * scale);
        // Feedback that makes the comb fall by 60 dB in decayS seconds.
        const double g = std::pow(10.0, -3.0 * static_cast<double>(delay) / (decayS * rate));
        Wave line(delay, 0.0);
        double low = 0.0;
        for (size_t i = 0; i < w.size(); ++i) {
            const double y = line[i % delay];
            low = 0.6 * y + 0.4 * low;  // the walls swallow the highs first
            line[i % delay] = w[i] + g * low;
            out[i] += 0.25 * y;
        }
    }
    for (int d : kAllpasses) {
        const size_t delay = static_cast<size_t>(d * scale);
        Wave line(delay, 0.0);
        for (size_t i = 0; i < out.size(); ++i) {
            const double b = line[i % delay];
            const double x = out[i];
            line[i % delay] = x + 0.5 * b;
            out[i] = b - x;  // spreads the echoes in time, keeps their colour
        }
    }
    for (size_t i = 0; i < w.size(); ++i) w[i] += wet * out[i];
}

XmEnvelope Envelope(std::initializer_list<XmEnvelopePoint> points, int sustain)
{
    XmEnvelope e;
    e.points = points;
    e.sustainPoint = sustain;
    return e;
}

struct SampleRecipe {
    const char* name;
    double rate;              // Hz the wave is computed at
    double fundamentalHz;     // pitch of the wave at that rate
    uint32_t loopStart = 0;   // samples
    uint32_t loopLength = 0;  // samples, 0 = one-shot
    uint8_t volume = 64;
};

XmInstrument Instrument(const SampleRecipe& recipe, const Wave& wave, double peak = 0.9)
{
    XmSample s;
    s.name = recipe.name;
    s.data = ToPcm(wave, peak);
    s.loopStart = recipe.loopStart;
    s.loopLength = recipe.loopLength;
    s.volume = recipe.volume;
    const XmTuning t = TuneSample(recipe.rate, recipe.fundamentalHz);
    s.relativeNote = t.relativeNote;
    s.finetune = t.finetune;
    XmInstrument ins;
    ins.name = recipe.name;
    ins.samples.push_back(std::move(s));
    return ins;
}

}  // namespace

XmInstrument SynthOrgan()
{
    // Principal, octave and mixture ranks on C3, plus a quieter celeste rank half a hertz sharp:
    // the two beat slowly, as a swell organ does. Two-second loop: every partial is a multiple of 0.5 Hz.
    const double f0 = 131.0, rate = TunedSampleRate(22050.0, f0);
    const size_t loop = static_cast<size_t>(2.0 * rate);  // two seconds
    Wave w(loop, 0.0);
    Noise noise(11);
    static const double kRank[17] = {0, 1.0, 0.75, 0.4, 0.5, 0.12, 0.3, 0.05, 0.25, 0.04, 0.08, 0, 0.12, 0, 0, 0, 0.08};
    AddHarmonics(w, rate, f0, 6000.0, noise, [](int k) { return k <= 16 ? kRank[k] : 0.0; });
    AddHarmonics(w, rate, f0 + 0.5, 6000.0, noise, [](int k) { return k <= 8 ? 0.35 * kRank[k] : 0.0; });
    XmInstrument ins = Instrument({"organ", rate, f0, 0, static_cast<uint32_t>(loop), 64}, w);
    ins.volumeEnvelope = Envelope({{0, 0}, {3, 64}, {18, 0}}, 1);
    ins.fadeout = 800;
    return ins;
}

XmInstrument SynthChoir()
{
    // Five singers around D3 (146..148 Hz, a few cents apart), each a glottal buzz whose harmonics
    // are weighted by the formants of an open "ah", plus a breath of high noise partials.
    const double f0 = 147.0, rate = TunedSampleRate(22050.0, f0);
    const size_t loop = static_cast<size_t>(2.0 * rate);  // two seconds
    Wave w(loop, 0.0);
    Noise noise(23);
    auto formants = [](double hz) {
        struct F {
            double centre, gain, width;
        };
        static const F kAh[4] = {{750, 1.0, 130}, {1150, 0.55, 150}, {2600, 0.22, 220}, {3300, 0.12, 280}};
        double g = 0.015;
        for (const F& f : kAh) {
            const double d = (hz - f.centre) / (f.width * 0.5);
            g += f.gain / (1.0 + d * d);
        }
        return g;
    };
    for (double detune : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        const double f = f0 + detune;
        AddHarmonics(w, rate, f, 5500.0, noise, [&](int k) { return formants(k * f) / std::pow(k, 0.7); });
    }
    std::vector<Partial> breath;
    for (int i = 0; i < 300; ++i) {
        const double hz = std::round((2500.0 + 1500.0 * noise.Next()) * 2.0) / 2.0;
        breath.push_back({hz, 0.006, noise.Phase(), 0.0});
    }
    AddPartials(w, rate, breath);
    XmInstrument ins = Instrument({"choir", rate, f0, 0, static_cast<uint32_t>(loop), 64}, w);
    ins.volumeEnvelope = Envelope({{0, 0}, {10, 52}, {18, 64}, {56, 0}}, 2);
    ins.fadeout = 600;
    ins.vibratoType = 0;
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    return ins;
}

XmInstrument SynthStrings()
{
    // Seven bowed saws around A2 spread over +-1.5 Hz, rolled off above 2.5 kHz.
    const double f0 = 110.0, rate = TunedSampleRate(22050.0, f0);
    const size_t loop = static_cast<size_t>(2.0 * rate);  // two seconds
    Wave w(loop, 0.0);
    Noise noise(37);
    for (double detune : {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5}) {
        const double f = f0 + detune;
        AddHarmonics(w, rate, f, 7000.0, noise, [&](int k) {
            const double r = k * f / 2500.0;
            return 1.0 / k / (1.0 + r * r);
        });
    }
    XmInstrument ins = Instrument({"strings", rate, f0, 0, static_cast<uint32_t>(loop), 64}, w);
    ins.volumeEnvelope = Envelope({{0, 0}, {16, 64}, {64, 0}}, 1);
    ins.fadeout = 500;
    ins.vibratoSweep = 60;
    ins.vibratoDepth = 2;
    ins.vibratoRate = 8;
    return ins;
}

XmInstrument SynthSoloStrings()
{
    // Three violins on A4 a few cents apart, a brighter saw than the pad, and a livelier vibrato.
    const double f0 = 440.0, rate = TunedSampleRate(22050.0, f0);
    const size_t loop = static_cast<size_t>(2.0 * rate);  // two seconds
    Wave w(loop, 0.0);
    Noise noise(43);
    for (double detune : {-1.0, 0.0, 1.0}) {
        const double f = f0 + detune;
        AddHarmonics(w, rate, f, 8000.0, noise, [&](int k) {
            const double r = k * f / 4000.0;
            const double body = 1.0 + 0.8 / (1.0 + std::pow((k * f - 2800.0) / 600.0, 2.0));  // bridge resonance
            return body / k / (1.0 + r * r);
        });
    }
    XmInstrument ins = Instrument({"solo strings", rate, f0, 0, static_cast<uint32_t>(loop), 64}, w);
    ins.volumeEnvelope = Envelope({{0, 0}, {6, 64}, {30, 0}}, 1);
    ins.fadeout = 900;
    ins.vibratoSweep = 20;
    ins.vibratoDepth = 4;
    ins.vibratoRate = 14;
    return ins;
}

XmInstrument SynthBass()
{
    // A1: a round sustained tone (1/k harmonics under a 600 Hz roll-off) with a brighter first
    // fifth of a second whose extra harmonics fall exactly to zero where the loop begins.
    const double f0 = 55.0, rate = TunedSampleRate(22050.0, f0);
    const size_t attack = static_cast<size_t>(0.2 * rate), loop = static_cast<size_t>(2.0 * rate);
    Wave w(attack + loop, 0.0);
    Noise noise(41);
    std::vector<double> phases(64);
    for (double& p : phases) p = noise.Phase();
    for (int k = 1; k * f0 < 3000.0; ++k) {
        const double r = k * f0 / 600.0;
        const double steady = 1.0 / k / (1.0 + r * r), bright = 0.5 / k;
        const double w0 = 2.0 * std::numbers::pi * k * f0 / rate;
        for (size_t i = 0; i < w.size(); ++i) {
            double a = steady;
            if (i < attack) {
                const double g = 1.0 - static_cast<double>(i) / attack;
                a += bright * g * g * g;
            }
            w[i] += a * std::sin(w0 * static_cast<double>(i) + phases[k]);
        }
    }
    XmInstrument ins =
        Instrument({"bass", rate, f0, static_cast<uint32_t>(attack), static_cast<uint32_t>(loop), 64}, w);
    ins.volumeEnvelope = Envelope({{0, 64}, {10, 46}, {16, 0}}, 1);
    ins.fadeout = 2000;
    return ins;
}

XmInstrument SynthHeavyGuitar()
{
    // Root, fifth and octave on E2 (82, 123, 164 Hz: an exact 3:2), two slightly detuned strings
    // each, driven hard into a soft clipper and voiced by a low and a high pass.
    const double f0 = 82.0, rate = TunedSampleRate(22050.0, f0);
    const size_t loop = static_cast<size_t>(2.0 * rate);  // two seconds
    Wave w(2 * loop, 0.0);
    Noise noise(53);
    for (double f : {81.5, 82.5, 122.5, 123.5, 163.5, 164.5}) {
        AddHarmonics(w, rate, f, 5000.0, noise, [](int k) { return 1.0 / k; });
    }
    double m = 1e-12;
    for (double v : w) m = std::max(m, std::abs(v));
    for (double& v : w) v = std::tanh(5.0 * v / m);
    Biquad lp = Biquad::LowPass(rate, 3200.0, 0.9), hp = Biquad::HighPass(rate, 70.0, 0.7);
    lp.RunAll(w);
    hp.RunAll(w);
    XmInstrument ins = Instrument({"heavy guitar", rate, f0, 0, static_cast<uint32_t>(loop), 64}, SecondPeriod(w));
    ins.volumeEnvelope = Envelope({{0, 64}, {6, 56}, {10, 0}}, 1);
    ins.fadeout = 3000;
    return ins;
}

XmInstrument SynthKick()
{
    // A sine falling from 170 Hz to 48 Hz in a few tens of milliseconds, a click on top, soft-clipped.
    const double rate = 22050.0;
    Wave w(static_cast<size_t>(0.5 * rate));
    Noise noise(61);
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2.0 * std::numbers::pi * (48.0 + 122.0 * std::exp(-t / 0.035)) / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.2);
        const double click = 0.4 * noise.Next() * std::exp(-t / 0.002);
        w[i] = std::tanh(1.8 * (body + click));
    }
    FadeTail(w, rate, 0.02);
    return Instrument({"kick", rate, kMiddleC}, w);
}

XmInstrument SynthSnare()
{
    // Two drum-head tones and a band of noise for the wires, in a small stone room.
    const double rate = 44100.0;
    Wave w(static_cast<size_t>(0.45 * rate));
    Noise noise(67);
    Biquad hp = Biquad::HighPass(rate, 1200.0, 0.7), lp = Biquad::LowPass(rate, 12000.0, 0.7);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone = 0.6 * std::sin(2 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.07) +
                            0.3 * std::sin(2 * std::numbers::pi * 330.0 * t) * std::exp(-t / 0.04);
        const double wires = lp.Run(hp.Run(noise.Next())) * (std::exp(-t / 0.12) + 0.15 * std::exp(-t / 0.3));
        w[i] = tone + 1.3 * wires;
    }
    AddRoom(w, rate, 0.8, 0.35, 0.5);
    FadeTail(w, rate, 0.05);
    return Instrument({"snare", rate, kMiddleC}, w);
}

XmInstrument SynthHihat()
{
    // Six inharmonic square waves and noise, high-passed to a metallic hiss, decaying fast.
    const double rate = 44100.0;
    Wave w(static_cast<size_t>(0.15 * rate));
    Noise noise(71);
    Biquad hp = Biquad::HighPass(rate, 7000.0, 0.8);
    static const double kMetal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double metal = 0.0;
        for (double f : kMetal) metal += std::sin(2 * std::numbers::pi * f * 8.0 * t) > 0.0 ? 1.0 : -1.0;
        w[i] = hp.Run(0.6 * noise.Next() + 0.15 * metal) * std::exp(-t / 0.03);
    }
    FadeTail(w, rate, 0.02);
    return Instrument({"hihat", rate, kMiddleC}, w);
}

XmInstrument SynthCrash()
{
    // Bright noise and a cloud of high inharmonic partials, ringing for two seconds.
    const double rate = 44100.0;
    Wave w(static_cast<size_t>(2.4 * rate), 0.0);
    Noise noise(73);
    Biquad hp = Biquad::HighPass(rate, 4000.0, 0.7);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        w[i] =
            hp.Run(noise.Next()) * (0.7 * std::exp(-t / 0.55) + 0.3 * std::exp(-t / 0.08)) * std::min(1.0, t / 0.002);
    }
    std::vector<Partial> ring;
    for (int i = 0; i < 40; ++i) ring.push_back({4000.0 + 4000.0 * (noise.Next() + 1.0), 0.03, noise.Phase(), 0.4});
    AddPartials(w, rate, ring);
    FadeTail(w, rate, 0.2);
    return Instrument({"crash", rate, kMiddleC}, w);
}

XmInstrument SynthBell()
{
    // A church bell on A3: hum an octave below, the prime, the minor-third tierce, quint, nominal
    // and upper partials, each with its own decay, each doubled a hair sharp so it shimmers.
    const double prime = 220.0, rate = TunedSampleRate(22050.0, prime);
    Wave w(static_cast<size_t>(5.0 * rate), 0.0);
    Noise noise(79);
    struct Mode {
        double ratio, amp, decayS;
    };
    static const Mode kModes[] = {{0.5, 0.5, 3.5},   {1.0, 0.7, 2.6},  {1.19, 0.45, 2.0}, {1.5, 0.3, 1.5},
                                  {2.0, 0.6, 1.3},   {2.51, 0.2, 0.9}, {2.66, 0.25, 0.8}, {3.01, 0.15, 0.6},
                                  {4.0, 0.15, 0.45}, {5.4, 0.08, 0.3}, {6.8, 0.05, 0.2}};
    std::vector<Partial> ps;
    for (const Mode& m : kModes) {
        ps.push_back({prime * m.ratio, m.amp, noise.Phase(), m.decayS});
        ps.push_back({prime * m.ratio * 1.003, 0.4 * m.amp, noise.Phase(), m.decayS});
    }
    AddPartials(w, rate, ps);
    for (size_t i = 0; i < static_cast<size_t>(0.01 * rate); ++i) {
        w[i] += 0.3 * noise.Next() * std::exp(-static_cast<double>(i) / (0.002 * rate));
    }
    FadeTail(w, rate, 0.3);
    return Instrument({"bell", rate, prime}, w);
}

XmInstrument SynthHarpsichord()
{
    // A plucked string: a delay line of 100 samples fed back through a bright two-tap average.
    // The loop's phase delay is 100 + 0.4 samples, which sets the pitch (about 219.6 Hz).
    const double rate = 22050.0;
    const int delay = 100;
    const double a = 0.6, b = 0.4, loss = 0.9975;
    const double f0 = rate / (delay + b);
    Wave w(static_cast<size_t>(2.5 * rate), 0.0);
    Noise noise(83);
    double smooth = 0.0;
    for (int i = 0; i < delay + 1; ++i) {
        smooth = 0.6 * smooth + 0.4 * noise.Next();  // a touch of softness in the pluck
        w[i] = smooth;
    }
    for (size_t i = delay + 1; i < w.size(); ++i) {
        w[i] = loss * (a * w[i - delay] + b * w[i - delay - 1]);
    }
    // Remove the pluck's offset so the decay settles on zero.
    double mean = 0.0;
    for (int i = 0; i < delay; ++i) mean += w[i];
    mean /= delay;
    for (size_t i = 0; i < w.size(); ++i) w[i] -= mean * std::pow(loss, static_cast<double>(i) / delay);
    Biquad hp = Biquad::HighPass(rate, 60.0, 0.7);
    hp.RunAll(w);
    AddRoom(w, rate, 1.6, 0.3, 0.8);
    FadeTail(w, rate, 0.3);
    return Instrument({"harpsichord", rate, f0}, w);
}

XmInstrument SynthWind()
{
    // White noise through a band-pass whose centre wanders slowly, looped over three seconds with
    // the end cross-faded into the start.
    const double rate = 22050.0;
    const size_t loop = static_cast<size_t>(3.0 * rate), fade = static_cast<size_t>(0.5 * rate);
    Wave w(loop + fade, 0.0);
    Noise noise(89);
    double drift = 0.0, drift2 = 0.0;
    Biquad bp = Biquad::BandPass(rate, 700.0, 3.0);
    for (size_t i = 0; i < w.size(); ++i) {
        if (i % 64 == 0) {
            drift = 0.999 * drift + 0.02 * noise.Next();
            drift2 = 0.995 * drift2 + 0.005 * drift;
            bp.Retune(Biquad::BandPass(rate, 700.0 + 450.0 * std::tanh(3.0 * drift2), 3.0));
        }
        w[i] = bp.Run(noise.Next());
    }
    Wave out(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(loop));
    for (size_t i = 0; i < fade; ++i) {
        const double x = static_cast<double>(i) / fade;
        out[i] = w[i] * std::sin(0.5 * std::numbers::pi * x) + w[i + loop] * std::cos(0.5 * std::numbers::pi * x);
    }
    XmInstrument ins = Instrument({"wind", rate, kMiddleC, 0, static_cast<uint32_t>(loop), 64}, out, 0.8);
    ins.volumeEnvelope = Envelope({{0, 0}, {40, 64}, {100, 0}}, 1);
    ins.fadeout = 300;
    return ins;
}

XmInstrument SynthTimpani()
{
    // A kettle drum on D2: the tuned modes of a struck membrane and a short felt thump.
    const double f0 = 73.0, rate = TunedSampleRate(22050.0, f0);
    Wave w(static_cast<size_t>(1.6 * rate), 0.0);
    Noise noise(97);
    std::vector<Partial> ps = {{f0, 1.0, 0.0, 1.1},         {f0 * 1.5, 0.5, 0.3, 0.6},  {f0 * 1.98, 0.35, 1.1, 0.5},
                               {f0 * 2.44, 0.2, 2.0, 0.35}, {f0 * 2.9, 0.1, 0.7, 0.25}, {f0 * 3.36, 0.06, 1.5, 0.2}};
    AddPartials(w, rate, ps);
    Biquad lp = Biquad::LowPass(rate, 900.0, 0.7);
    for (size_t i = 0; i < static_cast<size_t>(0.03 * rate); ++i) {
        w[i] += 0.6 * lp.Run(noise.Next()) * std::exp(-static_cast<double>(i) / (0.006 * rate));
    }
    AddRoom(w, rate, 1.5, 0.3, 0.6);
    FadeTail(w, rate, 0.2);
    return Instrument({"timpani", rate, f0}, w);
}

}  // namespace makedata
