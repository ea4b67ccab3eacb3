// The overlay: what the show is doing, drawn over its frame.
//
// What it does: keeps the times of the last frames (NoteFrame, once a frame, on the performance counter, so a
// virtual clock drives it in captures and tests), and Draw puts over the back buffer, in its top left corner, a
// dark panel with the demo time, the names of the parts drawing, "paused" and "loop" when they hold, the frames
// per second and the mean frame time of the last second, a graph of the frame times of the last GraphSeconds
// (one bar a frame, as wide as the frame lasted, green up to 1/60 s, yellow up to 1/30 s, red above, with lines
// at both) and a line of news (a screenshot written or not) when there is one. It draws through the engine with
// the glyphs of the data generator's texture (demo/overlay_font.h), loaded at its first Draw; the size follows
// the back buffer's height. DrawNews draws the news line alone, for when the overlay is off.
// Every state it changes on the device (render and stage states, transforms, the texture of stage 0) and the
// engine's primitive type are set back before it returns: the show's next frame is the same with or without it.
// What it does not: it never draws by itself (the frame handler calls it after the parts and before Present),
// and it is never in a capture unless the capture asks for it.
// How it fails: without the glyph texture the panel, the graph and the bars are drawn but no letters; without an
// engine or device it draws nothing. It never allocates once its buffers have grown to the largest overlay.
#pragma once

#include <cstdint>
#include <vector>

#include "headers/3dari/geometry.h"

class Engine;
namespace gfx {
class Texture;
}

// What the overlay shows besides the frame times.
struct OverlayStatus {
    int64_t demoMs = 0;             // demo time
    const char* partNames = "";     // the parts drawing, e.g. "hall + graveyard"; "" between parts
    bool paused = false;
    bool looping = false;
    const char* news = nullptr;     // a line of news, or null
    bool newsIsFailure = false;     // the news says something went wrong (drawn in red)
};

class Overlay {
public:
    static constexpr int64_t GraphSeconds = 4;        // the graph's span of frames
    static constexpr int GraphCapacity = 1024;        // frames kept: GraphSeconds at 256 frames a second
    static constexpr float GraphTopMs = 50.0f;        // the frame time at the graph's top

    // A frame has ended now (the performance counter's count).
    void NoteFrame(int64_t counter, int64_t frequency);
    // Forgets every frame noted (the graph starts empty again).
    void ForgetFrames();
    // Forgets the glyph texture (its engine is going); the next Draw asks the engine it is given for it again.
    void ForgetFont()
    {
        font = nullptr;
        fontTried = false;
    }
    // The frames of the last second a second, and their mean time; 0 with fewer than two frames noted.
    float FramesPerSecond() const;
    float MeanFrameMs() const;

    void Draw(Engine* engine, const OverlayStatus& status);
    void DrawNews(Engine* engine, const char* news, bool failure);

private:
    struct FrameMark {
        int64_t counter = 0;   // performance counter at the frame's end
    };
    // Adds a rectangle of one colour (the glyph texture's solid cell) or a character's cell, in pixels.
    void AddRectangle(float left, float top, float right, float bottom, uint32_t argb);
    void AddCharacter(float left, float top, float scale, unsigned char code, uint32_t argb);
    // Adds a line of text; returns the pen's x at its end.
    float AddText(float left, float top, float scale, const char* text, uint32_t argb);
    void AddGraph(float left, float top, float width, float height);
    // Sends what was added, with the device set up for it and set back afterwards.
    void Flush(Engine* engine);
    bool LoadFont(Engine* engine);
    const FrameMark& Mark(int back) const { return marks[size_t((newest - back + GraphCapacity) % GraphCapacity)]; }

    std::vector<FrameMark> marks = std::vector<FrameMark>(GraphCapacity);  // a ring of the last frames' ends
    int newest = -1;                  // index of the last mark; -1 before the first
    int count = 0;                    // marks held
    int64_t frequency = 1;            // counts a second of the marks
    std::vector<Vertex> vertices;     // what the next Flush draws, triangles in pixels
    gfx::Texture* font = nullptr;     // the texture manager's
    bool fontTried = false;           // the glyph texture was asked for once (it is not asked for again)
};
