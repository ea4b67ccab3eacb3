// Engine configuration: the settings record, the start-up exception, and the reader of
// the configuration file ("ve3dinit.conf").
//
// What it does: LoadSettings reads a small text file of "key = value" lines into an
// EngineSettings record and returns it by value. The file is read once, line by line;
// a line ends at a line feed, and a carriage return right before the line feed is not
// part of the line.
//
//  - Lines starting with ';', a space, a carriage return or a line feed, and empty lines,
//    are skipped.
//  - The key runs from the start of the line to the first space (a line without a space
//    is all key) and is compared exactly, case-sensitively, with the known keys; other
//    lines are ignored silently.
//  - The value begins two characters after the first '=' (the character after '=' is
//    taken as the separating space, whatever it is), then further spaces are skipped; it
//    runs to the end of the line. A start at or beyond the end of the line gives an empty
//    value.
//  - Numbers: leading blanks, an optional sign, decimal digits up to the first other
//    character; no digits gives 0; values beyond the 32-bit range saturate at its limits.
//    Words compare with the whole value exactly. The last line of a repeated key wins.
//
// Choices where the format leaves the behaviour open:
//  - A last line with no line feed after it is read but not interpreted, as the reading
//    loop has always done (it stops as soon as a read meets the end of the file). Files
//    written by editors end with a line feed; the shipped file does.
//  - A line with a known key but no '=' has an empty value (so "fullscreen" alone gives
//    0 and "resolution" alone gives 0 by 0). No character outside the line is read.
//  - Every byte is an ordinary character: a NUL inside a line does not end the line or
//    the value.
//
// What it does not do: it validates nothing (unknown keys and words, malformed numbers
// map as described, without a message), and it writes nothing.
//
// How it fails: a file that cannot be opened or read throws EngineInitException with the
// reason "Could not open configuration file". Reading is linear in the file's size. A line
// that can name a known key is held whole while it is read; comment lines and lines of
// unknown keys are dropped as they stream past, so binary or huge junk costs no memory.
#pragma once

#include "headers/3dari/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The dontCare bits: requirements that engine start-up may relax when the device cannot
// meet them. The words are the list items of the key "dontcareabout".
constexpr word DontCare_Bpp = 0x01;           // "bpp": modes not filtered by bitsPerPixel
constexpr word DontCare_Refresh = 0x02;       // "refresh": modes not filtered by refreshRate
constexpr word DontCare_Alpha = 0x04;         // "alpha": modes not filtered by alpha
constexpr word DontCare_ZBufferDepth = 0x08;  // "zbufferdepth": depth may fall back to 16 bits
constexpr word DontCare_Tnl = 0x10;           // "tnl": hardwareTnl replaced by what the adapter offers
constexpr word DontCare_FlipChain = 0x20;     // "flipchain": retry with the proposed back-buffer count
constexpr word DontCare_AaMode = 0x40;        // "aamode": go on without multisampling
constexpr word DontCare_Vsync = 0x80;         // "vsync": stored; nothing reads it

// The display settings, copied by value. Every field is zero unless the file sets it.
struct EngineSettings {
    std::int32_t width = 0;            // back-buffer width, pixels ("resolution")
    std::int32_t height = 0;           // back-buffer height, pixels ("resolution")
    std::int32_t bitsPerPixel = 0;     // bits per pixel the display mode must have ("bpp")
    std::int32_t refreshRate = 0;      // refresh rate the display mode must have, Hz ("refresh")
    byte alpha = 0;                    // nonzero: the mode must have alpha bits; no key sets it
    std::int32_t zBufferDepth = 0;     // depth-buffer bits 16, 24 or 32; 0 taken as 32 ("zbufferdepth")
    std::int32_t deviceType = 0;       // 1 hardware device, 2 reference rasteriser ("device")
    byte hardwareTnl = 0;              // 1: hardware transform and lighting ("tnl")
    byte fullscreen = 0;               // 1 full screen, 0 windowed ("fullscreen")
    byte antialiasing = 0;             // 1: multisampling wanted ("antialiasing")
    byte antialiasingQuality = 0;      // 0: two samples; 1: the highest count offered ("antialiasing")
    byte vsync = 0;                    // 1: full-screen presentation waits for the retrace ("vsync")
    std::int32_t backBufferCount = 0;  // 1 double buffering, 2 triple buffering ("flipchain")
    word dontCare = 0;                 // DontCare_* bits ("dontcareabout")

    bool operator==(const EngineSettings&) const = default;
};

// Base of the engine's start-up errors: a reason, and the text to show for it.
class EngineError {
public:
    explicit EngineError(std::string reason_) : reason(std::move(reason_)) {}
    virtual ~EngineError() = default;

    // The text to show the user.
    virtual std::string message() const = 0;

    std::string reason;  // short cause of the failure
};

// Every failure of engine start-up is thrown as this, by value, and caught by reference.
class EngineInitException : public EngineError {
public:
    explicit EngineInitException(std::string reason_) : EngineError(std::move(reason_)) {}

    // "An error occured while initializing the 3D Engine\nReason: " + reason
    std::string message() const override;
};

// Reads the configuration file at `path` (see the top of this header).
// Throws EngineInitException("Could not open configuration file") when it cannot be
// opened or read.
EngineSettings LoadSettings(const std::string& path);

// Interprets one line (no line feed) into `settings`, as LoadSettings does for every
// line of the file. Exposed so the line rules can be exercised without files.
void ApplySettingsLine(EngineSettings& settings, std::string_view line);
