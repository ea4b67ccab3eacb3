// Test helpers for XM modules: load and render with libopenmpt, measure level and pitch.
#pragma once

#include "tools/makedata/xm_writer.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace xmtest {

constexpr int kRate = 44100;

struct Loaded {
    std::unique_ptr<openmpt::module> module;
    std::string log;  // everything libopenmpt said while loading
};

inline Loaded Load(const std::vector<uint8_t>& bytes) {
    Loaded out;
    std::ostringstream log;
    out.module = std::make_unique<openmpt::module>(bytes, log);
    out.log = log.str();
    return out;
}

// Renders until the module ends; interleaved stereo floats at kRate.
inline std::vector<float> Render(openmpt::module& m) {
    std::vector<float> all, buf(2 * 4096);
    while (const size_t n = m.read_interleaved_stereo(kRate, 4096, buf.data())) {
        all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(2 * n));
    }
    return all;
}

// RMS over both channels of frames [from, to).
inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size() / 2);
    if (to <= from) return 0.0;
    double acc = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i) acc += static_cast<double>(s[i]) * s[i];
    return std::sqrt(acc / static_cast<double>(2 * (to - from)));
}

inline double RmsSeconds(const std::vector<float>& s, double from, double to) {
    return Rms(s, static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate));
}

inline double Peak(const std::vector<float>& s) {
    double p = 0.0;
    for (float v : s) p = std::max(p, static_cast<double>(std::fabs(v)));
    return p;
}

// Power of the left channel at one frequency over frames [from, to) (Goertzel, Hann window).
inline double PowerAt(const std::vector<float>& s, size_t from, size_t to, double hz) {
    const double w = 2.0 * 3.14159265358979323846 * hz / kRate, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double win = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i - from) / n);
        const double s0 = s[2 * i] * win + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency with the most power between lo and hi Hz: a 1 Hz scan (finer than the main lobe
// of a window of a second or more), then 0.05 Hz steps around the best.
inline double StrongestBetween(const std::vector<float>& s, size_t from, size_t to, double lo, double hi) {
    auto scan = [&](double a, double b, double step) {
        double best = a, bestPower = -1.0;
        for (double f = a; f <= b; f += step) {
            const double p = PowerAt(s, from, to, f);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
        return best;
    };
    const double coarse = scan(lo, hi, 1.0);
    return scan(coarse - 1.0, coarse + 1.0, 0.05);
}

// A one-channel module that plays `note` on instrument 1 for `rows` rows at speed 6, BPM 125.
inline makedata::XmModule OneNote(const makedata::XmInstrument& instrument, int note, int rows = 64) {
    makedata::XmModule m;
    m.channels = 2;
    m.defaultSpeed = 6;
    m.defaultBpm = 125;
    makedata::XmPattern p;
    p.rows = rows;
    p.cells.resize(static_cast<size_t>(rows) * 2);
    p.cells[0].note = static_cast<uint8_t>(note);
    p.cells[0].instrument = 1;
    p.cells[0].volume = 0x10 + 64;
    m.patterns.push_back(p);
    m.orders = {0};
    m.instruments.push_back(instrument);
    return m;
}

}  // namespace xmtest
