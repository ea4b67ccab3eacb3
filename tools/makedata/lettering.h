// Lettering: renders a line of text through FreeType into a grey coverage mask, for generated pictures.
//
// What it does: opens one TrueType/OpenType font file, sets a pixel size and an optional horizontal
// squeeze (text drawn on a picture that the show stretches wider is drawn narrower, so that it looks
// right on screen), and adds the anti-aliased coverage of a line of text to a float mask, either at a
// given pen position or centred on a point by its inked bounds. Kerning from the font is applied.
// Characters the font lacks are skipped. The same font file and text give the same coverage every run.
//
// What it does not: no shaping, no line breaking, no right-to-left text, no colour: the caller paints
// with the mask.
//
// How it fails: Open returns false with the path and FreeType's error code in `error` when the
// library cannot start or the file cannot be read as a font; drawing with a font that is not open
// draws nothing. FindBlackletterFont reports which file it found, or that none was found.
#pragma once

#include <string>
#include <vector>

namespace makedata {

// A single-channel float picture: coverage 0 (empty) to 1 (fully inked), row-major, top row first.
struct Mask {
    int width = 0;             // pixels
    int height = 0;            // pixels
    std::vector<float> value;  // width * height, 0..1 (may exceed 1 where text overlaps)

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), value(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f) {}
    float At(int x, int y) const
    {
        return value[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    float& At(int x, int y)
    {
        return value[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Inked bounds of drawn text in mask pixels (right and bottom exclusive); empty when nothing was inked.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // pixels
    bool Empty() const { return right <= left || bottom <= top; }
};

// Where a font file was found, and whether it is the blackletter face or a stand-in.
struct FontChoice {
    std::string path;          // empty when no usable font was found
    bool blackletter = false;  // false: a plain fallback face was chosen
};

// Looks for the blackletter face (Debian package fonts-gamaliel), then for a DejaVu serif face.
FontChoice FindBlackletterFont();

class Lettering {
public:
    Lettering();
    ~Lettering();
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;

    bool Open(const std::string& fontPath, std::string& error);
    bool IsOpen() const { return face_ != nullptr; }

    // Glyph height in pixels (the em size) and horizontal scale (1 = as designed, 0.75 = 3/4 as wide).
    void SetSize(int pixelHeight, double widthScale);

    // Adds the text with its baseline starting at (penX, baselineY); returns the inked bounds.
    InkBox Draw(Mask& mask, const std::string& text, double penX, double baselineY) const;

    // Adds the text so that its inked bounds are centred on (centreX, centreY); returns those bounds.
    InkBox DrawCentred(Mask& mask, const std::string& text, double centreX, double centreY) const;

private:
    struct Placed;
    std::vector<Placed> Layout(const std::string& text, InkBox& ink) const;

    void* library_ = nullptr;  // FT_Library, owned
    void* face_ = nullptr;     // FT_Face, owned
    int pixelHeight_ = 32;     // pixels
    double widthScale_ = 1.0;  // horizontal factor
};

}  // namespace makedata
