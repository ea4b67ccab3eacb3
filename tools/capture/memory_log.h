// The process's memory over a capture: a CSV of samples and a plot of them.
//
// What it does: ReadMemory takes the resident size and its peak from /proc/self (kB). MemoryLog keeps one row a
// sample: the phase ("startup-N" after progress picture N, "show" at a whole second of demo time, "end" after
// the last frame), the demo seconds of the frame just presented, the resident kB and the peak kB. Finish writes
// the CSV and beside it a plot (PlotMemory) of resident size and peak over the demo seconds, with the level at the
// end of loading drawn across as a reference line.
// What it does not do: no judgement of the figures; it measures.
// How it fails: a sample that cannot be read gives zeros; Finish returns false with the reason when the CSV or the
// plot cannot be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct MemoryUse {
    int64_t residentKb = 0;  // resident set now
    int64_t peakKb = 0;      // largest resident set so far (the high-water mark)
};

MemoryUse ReadMemory();

struct MemoryRow {
    std::string phase;    // "startup-N", "show" or "end"
    double showSeconds;   // demo time of the frame just presented (0 during start-up)
    MemoryUse use;
};

class MemoryLog {
public:
    void Add(const std::string& phase, double showSeconds) { rows.push_back({phase, showSeconds, ReadMemory()}); }
    const std::vector<MemoryRow>& Rows() const { return rows; }
    // The CSV `csvFile` and its plot `PlotFileFor(csvFile)`.
    bool Finish(const std::string& csvFile, std::string* why) const;

private:
    std::vector<MemoryRow> rows;
};

// The plot beside a CSV: the same name with ".png" in place of ".csv" (added when the name has no ".csv").
std::string PlotFileFor(const std::string& csvFile);

// Draws the rows as a plot of `width` by `height` pixels (ARGB, opaque): megabytes up, demo seconds across, the
// resident size in blue, the peak in grey, the last start-up row's resident size as a dashed line, labelled axes.
std::vector<uint32_t> PlotMemory(const std::vector<MemoryRow>& rows, int width, int height);

}  // namespace capture
