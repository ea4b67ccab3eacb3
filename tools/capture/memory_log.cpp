/*
 * Samples the process's memory through procfs, writes the collected rows as CSV text and draws
 * them as a chart that is saved as a PNG. Finish drives the output: the CSV first, then PlotMemory
 * for the pixels, then the image under the name PlotFileFor gives. PlotMemory settles both scales
 * from the rows before it draws, and its marks go through Canvas, which clips at the edges. Later
 * marks cover earlier ones, so the order of the drawing calls decides what stays visible.
 */
#include "tools/capture/memory_log.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/image_file.h"

namespace capture {

MemoryUse ReadMemory()
{
    // The two files are read independently, so one that fails to open leaves only its own field at
    // 0.
    MemoryUse use;
    // Resident pages from statm (cheap); the high-water mark only /proc/self/status keeps.
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        long long size = 0, resident = 0;
        // statm counts pages, so the page size in kB scales them: with 4096-byte pages, 25600
        // resident pages make 25600 * 4 = 102400 kB.
        if (std::fscanf(f, "%lld %lld", &size, &resident) == 2) use.residentKb = resident * (::sysconf(_SC_PAGESIZE) / 1024);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // The figure follows the six characters of the label; atoll skips the blanks before it and
        // stops at the unit after it.
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) use.peakKb = std::atoll(line + 6);
        std::fclose(f);
    }
    return use;
}

std::string PlotFileFor(const std::string& csvFile)
{
    const std::string ext = ".csv";
    // A bare ".csv" is not longer than the extension, so it becomes ".csv.png", while "run.csv"
    // becomes "run.png". The match is case-sensitive: "run.CSV" gives "run.CSV.png".
    if (csvFile.size() > ext.size() && csvFile.compare(csvFile.size() - ext.size(), ext.size(), ext) == 0)
        return csvFile.substr(0, csvFile.size() - ext.size()) + ".png";
    return csvFile + ".png";
}

// The CSV is closed before the plot is begun, so a failing plot still leaves the CSV on disk.
// `why` must point to a string: it is written on failure and left alone on success.
bool MemoryLog::Finish(const std::string& csvFile, std::string* why) const
{
    std::FILE* f = std::fopen(csvFile.c_str(), "w");
    if (!f) {
        *why = "cannot write " + csvFile;
        return false;
    }
    bool ok = std::fprintf(f, "phase,show_s,rss_kb,peak_kb\n") > 0;
    for (const MemoryRow& r : rows)
        ok = ok && std::fprintf(f, "%s,%.3f,%lld,%lld\n", r.phase.c_str(), r.showSeconds,
                                (long long)r.use.residentKb, (long long)r.use.peakKb) > 0;
    // fclose stands first so that the file is closed even after a failed print. Its own result
    // counts too, because buffered text may reach the file only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        *why = "cannot write " + csvFile;
        return false;
    }
    constexpr int Width = 800, Height = 400;
    const std::vector<uint32_t> plot = PlotMemory(rows, Width, Height);
    const std::string png = PlotFileFor(csvFile);
    std::string reason;
    if (!gfx::WritePngFile(png, plot.data(), Width, Height, gfx::PngAlpha::Opaque, &reason)) {
        *why = "cannot write " + png + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    return true;
}

// ---- The plot -----------------------------------------------------------------------------------------------

namespace {

// A 5 by 7 pixel font for the few characters the plot writes.
struct Glyph {
    char c;
    const char* rows[7];
};
// Text leaves a blank cell for a character that has no entry, so a new label needs its letters
// added here, in capitals as the others.
const Glyph Font[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

// Pixels lie row by row from the top left. Line and Text draw through Fill, and Fill through Dot,
// so the one bounds test in Dot lets any mark run over the edge.
class Canvas {
public:
    Canvas(int w, int h) : w(w), h(h), pixels(size_t(w) * h, White) {}

    static constexpr uint32_t White = 0xFFFFFFFFu;

    void Dot(int x, int y, uint32_t argb)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) pixels[size_t(y) * w + x] = argb;
    }
    // Both corners are included: Fill(2, 5, 4, 5, c) sets three pixels.
    void Fill(int x0, int y0, int x1, int y1, uint32_t argb)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Dot(x, y, argb);
    }
    // A line `thick` pixels wide; with `dash` > 0, drawn `dash` pixels on and `dash` off.
    void Line(double x0, double y0, double x1, double y1, uint32_t argb, int thick, int dash = 0)
    {
        // One step a pixel along the longer axis leaves no gaps in the line. The minimum of 1
        // keeps the division by `steps` valid when both ends coincide.
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
        for (int i = 0; i <= steps; ++i) {
            // With dash 6, steps 0 to 5 are drawn, 6 to 11 skipped, 12 to 17 drawn.
            if (dash > 0 && (i / dash) % 2 == 1) continue;
            const int x = int(std::lround(x0 + (x1 - x0) * i / steps));
            const int y = int(std::lround(y0 + (y1 - y0) * i / steps));
            // A square stamp around the point: thick 3 covers x - 1 to x + 1, thick 2 covers x - 1
            // to x.
            Fill(x - thick / 2, y - thick / 2, x - thick / 2 + thick - 1, y - thick / 2 + thick - 1, argb);
        }
    }
    // Text at `scale` pixels a font pixel; returns its width.
    static int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale - scale; }
    // x and y are the top left corner. A character takes 6 font pixels, five of glyph and one of
    // gap; TextWidth leaves out the last gap, so "PEAK" at scale 2 is 4 * 12 - 2 = 46 pixels wide.
    void Text(int x, int y, const std::string& text, uint32_t argb, int scale = 2)
    {
        for (char c : text) {
            for (const Glyph& g : Font)
                if (g.c == c)
                    for (int r = 0; r < 7; ++r)
                        for (int k = 0; k < 5; ++k)
                            if (g.rows[r][k] == '#') Fill(x + k * scale, y + r * scale, x + k * scale + scale - 1,
                                                          y + r * scale + scale - 1, argb);
            x += 6 * scale;
        }
    }

    int w, h;
    std::vector<uint32_t> pixels;
};

// A tick step of 1, 2 or 5 times a power of ten giving at most `most` steps over `range`.
double TickStep(double range, int most)
{
    // Candidates rise from 0.001, so the smallest step that fits wins: a range of 16.6 with at
    // most 8 steps passes over 2 (8.3 steps) and returns 5. The range must be finite for the loop
    // to end.
    double step = 1e-3;
    for (;;)
        for (double m : {1.0, 2.0, 5.0})
            if (range / (step * m) <= most) return step * m;
            else if (m == 5.0) step *= 10;
}

// One decimal is enough for both axes: at least 1 s in at most 12 steps gives a step of 0.1 or
// more, and at least 8 MB in at most 8 steps gives 1 or more.
std::string Number(double v, double step)
{
    char text[32];
    std::snprintf(text, sizeof text, step < 1 ? "%.1f" : "%.0f", v);
    return text;
}

}  // namespace

std::vector<uint32_t> PlotMemory(const std::vector<MemoryRow>& rows, int width, int height)
{
    constexpr uint32_t Ink = 0xFF202020u, Grid = 0xFFE4E4E4u, Resident = 0xFF1F5FD0u, Peak = 0xFFA0A0A0u,
                       Loaded = 0xFFD05020u;
    Canvas canvas(width, height);
    const int left = 70, right = width - 20, top = 40, bottom = height - 44;

    std::vector<const MemoryRow*> show;
    const MemoryRow* loaded = nullptr;
    for (const MemoryRow& r : rows) {
        // rfind from position 0 can match only at the start, so this is a prefix test. Each
        // start-up row replaces the one before, which leaves the last; the "end" row joins the
        // show rows.
        if (r.phase.rfind("startup-", 0) == 0) loaded = &r;
        else show.push_back(&r);
    }
    // lastS starts at 1 so that the x axis has a width even when no row lies past 0 s.
    double lowMb = 1e300, highMb = -1e300, lastS = 1;
    auto take = [&](const MemoryRow& r) {
        // The low end looks at the resident size alone, so a peak that stayed 0 because it could
        // not be read does not stretch the scale down to zero.
        lowMb = std::min(lowMb, r.use.residentKb / 1024.0);
        highMb = std::max({highMb, r.use.residentKb / 1024.0, r.use.peakKb / 1024.0});
    };
    for (const MemoryRow* r : show) {
        take(*r);
        lastS = std::max(lastS, r->showSeconds);
    }
    if (loaded) take(*loaded);
    // Without rows the starting values are still crossed; 0 to 1 MB replaces them, and the
    // widening below makes that -3.5 to 4.5.
    if (lowMb > highMb) lowMb = 0, highMb = 1;
    // At least 8 MB tall, so that a flat line looks flat rather than showing noise blown up.
    if (highMb - lowMb < 8) {
        const double mid = (highMb + lowMb) / 2;
        lowMb = mid - 4, highMb = mid + 4;
    }
    const double yStep = TickStep(highMb - lowMb, 8);
    // The ends move outwards to whole ticks: 101.3 to 117.9 MB with a step of 5 becomes 100 to
    // 120.
    lowMb = std::floor(lowMb / yStep) * yStep;
    highMb = std::ceil(highMb / yStep) * yStep;
    const double xStep = TickStep(lastS, 12);
    const double xHigh = std::ceil(lastS / xStep) * xStep;
    auto X = [&](double s) { return left + (right - left) * s / xHigh; };
    // Pixel rows count downwards, so larger values are subtracted from the bottom: on a scale of
    // 100 to 120 in a 400-pixel-high plot, 110 MB lands at 356 - 158 = 198.
    auto Y = [&](double mb) { return bottom - (bottom - top) * (mb - lowMb) / (highMb - lowMb); };

    // The half step of slack keeps the last tick when repeated addition drifts slightly past
    // highMb.
    for (double mb = lowMb; mb <= highMb + yStep / 2; mb += yStep) {
        const int y = int(std::lround(Y(mb)));
        canvas.Fill(left, y, right, y, Grid);
        const std::string label = Number(mb, yStep);
        canvas.Text(left - 8 - Canvas::TextWidth(label, 2), y - 7, label, Ink);
    }
    for (double s = 0; s <= xHigh + xStep / 2; s += xStep) {
        const int x = int(std::lround(X(s)));
        canvas.Fill(x, top, x, bottom, Grid);
        const std::string label = Number(s, xStep);
        canvas.Text(x - Canvas::TextWidth(label, 2) / 2, bottom + 8, label, Ink);
    }
    canvas.Fill(left, top, left, bottom, Ink);
    canvas.Fill(left, bottom, right, bottom, Ink);
    canvas.Text(8, 12, "MB", Ink);
    canvas.Text(right - Canvas::TextWidth("DEMO S", 2), height - 18, "DEMO S", Ink);

    if (loaded) canvas.Line(X(0), Y(loaded->use.residentKb / 1024.0), X(xHigh), Y(loaded->use.residentKb / 1024.0), Loaded, 2, 6);
    // Peak goes before resident, so where the two curves coincide the thicker resident line stays
    // on top.
    for (size_t i = 1; i < show.size(); ++i) {
        canvas.Line(X(show[i - 1]->showSeconds), Y(show[i - 1]->use.peakKb / 1024.0), X(show[i]->showSeconds),
                    Y(show[i]->use.peakKb / 1024.0), Peak, 2);
    }
    for (size_t i = 1; i < show.size(); ++i)
        canvas.Line(X(show[i - 1]->showSeconds), Y(show[i - 1]->use.residentKb / 1024.0), X(show[i]->showSeconds),
                    Y(show[i]->use.residentKb / 1024.0), Resident, 3);
    // A single row has no segment to draw, so a 5 by 5 square marks its resident size.
    if (show.size() == 1) canvas.Fill(int(X(show[0]->showSeconds)) - 2, int(Y(show[0]->use.residentKb / 1024.0)) - 2,
                                      int(X(show[0]->showSeconds)) + 2, int(Y(show[0]->use.residentKb / 1024.0)) + 2,
                                      Resident);

    // Legend along the top.
    int x = left + 60;
    for (auto [name, colour] : {std::pair<const char*, uint32_t>{"RESIDENT", Resident}, {"PEAK", Peak},
                                {"LOADED", Loaded}}) {
        canvas.Fill(x, 18, x + 20, 20, colour);
        canvas.Text(x + 28, 13, name, Ink);
        x += 28 + Canvas::TextWidth(name, 2) + 30;
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // buffer would be copied.
    return std::move(canvas.pixels);
}

}  // namespace capture
