// Engine configuration file reader (see settings.h for the format).
#include "headers/3dari/settings.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kOpenFailure = "Could not open configuration file";

enum class Key { None, Fullscreen, Resolution, Bpp, ZBufferDepth, Device, Tnl, Refresh,
                 Antialiasing, FlipChain, Vsync, DontCareAbout };

struct KeyWord {
    std::string_view word;
    Key key;
};

constexpr KeyWord kKeys[] = {
    {"fullscreen", Key::Fullscreen},     {"resolution", Key::Resolution},
    {"bpp", Key::Bpp},                   {"zbufferdepth", Key::ZBufferDepth},
    {"device", Key::Device},             {"tnl", Key::Tnl},
    {"refresh", Key::Refresh},           {"antialiasing", Key::Antialiasing},
    {"flipchain", Key::FlipChain},       {"vsync", Key::Vsync},
    {"dontcareabout", Key::DontCareAbout},
};

// The longest key; a line whose first space comes later than this names no key.
constexpr std::size_t kLongestKey = 13;

struct DontCareWord {
    std::string_view item;
    word bit;
};

constexpr DontCareWord kDontCareWords[] = {
    {"bpp", DontCare_Bpp},           {"refresh", DontCare_Refresh},
    {"alpha", DontCare_Alpha},       {"zbufferdepth", DontCare_ZBufferDepth},
    {"tnl", DontCare_Tnl},           {"flipchain", DontCare_FlipChain},
    {"aamode", DontCare_AaMode},     {"vsync", DontCare_Vsync},
};

bool IsSkippedStart(char c) { return c == ';' || c == ' ' || c == '\r' || c == '\n'; }

Key FindKey(std::string_view key) {
    for (const KeyWord& k : kKeys)
        if (k.word == key) return k.key;
    return Key::None;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal integer: leading blanks, optional sign, digits up to the first other character.
// No digits gives 0; values past the 32-bit range saturate.
std::int32_t ParseNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > limit) v = limit;  // stays saturated; the remaining digits are still consumed
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// The set named by a "dontcareabout" list. Items are separated by commas (and spaces);
// an item runs to the next comma and must equal an item word exactly. After an item the
// list goes on past the first comma, carriage return or line feed from the item's start.
// Separators before an item only ever lead back to the same item, so skipping straight
// past it gives the same set in one linear pass.
word ParseDontCare(std::string_view s) {
    word set = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = s.find_first_not_of(", ", pos);
        if (start == std::string_view::npos) break;
        const std::string_view rest = s.substr(start);
        for (const DontCareWord& w : kDontCareWords) {
            // Equal when the word is followed by a comma or by the end of the text.
            if (rest.substr(0, w.item.size()) == w.item &&
                (rest.size() == w.item.size() || rest[w.item.size()] == ',')) {
                set |= w.bit;
                break;
            }
        }
        const std::size_t next = s.find_first_of(",\r\n", start);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    return set;
}

// Whether a line beginning with `prefix` could still name a known key. Used while a line
// is being read, so that comment lines and lines of unknown keys are not kept in memory
// however long they are.
bool MayBeSetting(std::string_view prefix) {
    if (prefix.empty()) return true;
    if (IsSkippedStart(prefix[0])) return false;
    const std::string_view head = prefix.substr(0, kLongestKey + 1);
    const std::size_t space = head.find(' ');
    if (space != std::string_view::npos) return FindKey(head.substr(0, space)) != Key::None;
    return head.size() <= kLongestKey;
}

}  // namespace

std::string EngineInitException::message() const {
    return "An error occured while initializing the 3D Engine\nReason: " + reason;
}

void ApplySettingsLine(EngineSettings& s, std::string_view line) {
    if (line.empty() || IsSkippedStart(line[0])) return;
    const Key key = FindKey(line.substr(0, line.find(' ')));
    if (key == Key::None) return;

    // The character right after the first '=' is taken as the separator; then spaces.
    std::string_view value;
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq + 2 < line.size()) {
        std::size_t start = eq + 2;
        while (start < line.size() && line[start] == ' ') ++start;
        value = line.substr(start);
    }

    switch (key) {
    case Key::Fullscreen: s.fullscreen = value == "true" ? 1 : 0; break;
    case Key::Resolution: {
        const std::size_t x = value.find('x');
        if (x == std::string_view::npos) {
            s.width = s.height = ParseNumber(value);
        } else {
            s.width = ParseNumber(value.substr(0, x));
            s.height = ParseNumber(value.substr(x + 1));
        }
        break;
    }
    case Key::Bpp: s.bitsPerPixel = ParseNumber(value); break;
    case Key::ZBufferDepth: s.zBufferDepth = ParseNumber(value); break;
    case Key::Device: s.deviceType = value == "ref" ? 2 : 1; break;
    case Key::Tnl: s.hardwareTnl = value == "false" ? 0 : 1; break;
    case Key::Refresh: s.refreshRate = ParseNumber(value); break;
    case Key::Antialiasing:
        if (value == "none") {
            s.antialiasing = 0;  // the quality keeps whatever an earlier line set
        } else {
            s.antialiasing = 1;
            s.antialiasingQuality = (value == "speed" || value == "low") ? 0 : 1;
        }
        break;
    case Key::FlipChain: s.backBufferCount = value == "triplebuffering" ? 2 : 1; break;
    case Key::Vsync: s.vsync = value == "true" ? 1 : 0; break;
    case Key::DontCareAbout: s.dontCare = ParseDontCare(value); break;
    case Key::None: break;
    }
}

EngineSettings LoadSettings(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw EngineInitException(kOpenFailure);

    EngineSettings settings;
    std::string line;    // the line being read, while it may still matter
    bool live = true;    // false once the line is known to be skipped: its bytes are dropped
    bool decided = false;  // whether `live` is final for this line
    char buffer[1 << 16];

    const auto append = [&](const char* p, std::size_t n) {
        if (!live) return;
        line.append(p, n);
        if (!decided) {
            live = MayBeSetting(line);
            decided = !live || line.size() > kLongestKey || line.find(' ') != std::string::npos;
            if (!live) line.clear();
        }
    };

    bool readError = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        const char* p = buffer;
        const char* end = buffer + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!nl) {
                append(p, end - p);
                break;
            }
            append(p, nl - p);
            if (live) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ApplySettingsLine(settings, line);
            }
            line.clear();
            live = true;
            decided = false;
            p = nl + 1;
        }
        if (n < sizeof buffer) {
            readError = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    // Whatever remains in `line` had no line feed after it: read, not interpreted.
    if (readError) throw EngineInitException(kOpenFailure);
    return settings;
}
