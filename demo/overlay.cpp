/*
 * Draws a translucent panel of text and a frame-time graph over the picture, laid out in
 * back-buffer pixels. NoteFrame feeds a ring of counter readings, from which the rate, the mean
 * time and the graph are worked out when Draw runs. Draw and DrawNews each empty the shared vertex
 * list, append rectangles and characters as triangles, and end in Flush, which sends the list in
 * one draw call with one texture. The order of appending is the order of painting, so the panel's
 * background goes in first.
 */
#include "demo/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "demo/overlay_font.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/textureman.h"
#include "platform/gfx/device.h"

namespace {

// Layout, in pixels of a 640-pixel-high back buffer (scaled with the height).
constexpr float ReferenceHeight = 640.0f;
constexpr float Margin = 8.0f;            // from the screen's corner to the panel, and inside the panel
constexpr float LineHeight = 26.0f;       // from one line of text to the next
constexpr float PanelColumns = 34.0f;     // characters a line of the panel holds
constexpr float GraphHeight = 64.0f;

constexpr uint32_t PanelColor = 0x8C000000;      // black, 55 % opaque
constexpr uint32_t TextColor = 0xFFFFFFFF;
constexpr uint32_t FlagColor = 0xFFFFD040;       // "paused", "loop"
constexpr uint32_t NewsColor = 0xFF80FF80;
constexpr uint32_t FailureColor = 0xFFFF6060;
constexpr uint32_t FastColor = 0xFF40D040;       // a frame within 1/60 s
constexpr uint32_t SlowColor = 0xFFE0C030;       // within 1/30 s
constexpr uint32_t LateColor = 0xFFE04040;       // longer
constexpr uint32_t GuideColor = 0x80FFFFFF;      // the 1/60 s and 1/30 s lines
constexpr float SixtiethMs = 1000.0f / 60.0f;
constexpr float ThirtiethMs = 1000.0f / 30.0f;

// The size of the overlay for a back buffer of this height: a quarter step from a half to three times.
float ScaleFor(uint32_t height)
{
    // A height of 1080 gives 1080 / 640 = 1.6875, times 4 is 6.75, rounded to 7, so the scale is
    // 1.75. A height of 2160 rounds to 3.5 and is held at 3.
    const float steps = std::round(float(height) / ReferenceHeight * 4.0f) / 4.0f;
    return std::clamp(steps, 0.5f, 3.0f);
}

// Null counts as length 0, so optional strings can go straight into the width sums.
size_t Length(const char* text) { return text ? std::char_traits<char>::length(text) : 0; }

// The device's states that the overlay sets, read before and set back after it draws.
class DeviceStateKeeper {
public:
    // Has to be built before the first state is changed, since it records whatever the device
    // holds at that moment. The device must not be null.
    explicit DeviceStateKeeper(gfx::GraphicsDevice* device) : device(device)
    {
        for (size_t i = 0; i < RenderStateCount; ++i) device->GetRenderState(RenderStates[i], &renderValues[i]);
        for (size_t s = 0; s < 2; ++s)
            for (size_t i = 0; i < StageStateCount; ++i)
                device->GetTextureStageState(uint32_t(s), StageStates[i], &stageValues[s][i]);
        device->GetTransform(gfx::TransformType::World0, world);
        device->GetTransform(gfx::TransformType::View, view);
        device->GetTransform(gfx::TransformType::Projection, projection);
        device->GetTexture(0, &texture);
    }
    // Runs as the keeper leaves its scope, after the draw, and sets everything back in the reverse
    // of the order it was read.
    ~DeviceStateKeeper()
    {
        device->SetTexture(0, texture);
        device->SetTransform(gfx::TransformType::Projection, projection);
        device->SetTransform(gfx::TransformType::View, view);
        device->SetTransform(gfx::TransformType::World0, world);
        for (size_t s = 2; s-- > 0;)
            for (size_t i = StageStateCount; i-- > 0;)
                device->SetTextureStageState(uint32_t(s), StageStates[i], stageValues[s][i]);
        for (size_t i = RenderStateCount; i-- > 0;) device->SetRenderState(RenderStates[i], renderValues[i]);
    }
    DeviceStateKeeper(const DeviceStateKeeper&) = delete;
    DeviceStateKeeper& operator=(const DeviceStateKeeper&) = delete;

    // Every render and stage state the overlay sets; stage states of stages 0 and 1.
    static constexpr uint32_t RenderStates[] = {
        gfx::RenderState::ZEnable,         gfx::RenderState::ZWriteEnable,      gfx::RenderState::AlphaTestEnable,
        gfx::RenderState::SrcBlend,        gfx::RenderState::DestBlend,         gfx::RenderState::CullMode,
        gfx::RenderState::AlphaBlendEnable, gfx::RenderState::FogEnable,        gfx::RenderState::SpecularEnable,
        gfx::RenderState::StencilEnable,   gfx::RenderState::Lighting,          gfx::RenderState::ColorWriteEnable,
        gfx::RenderState::ShadeMode,       gfx::RenderState::PointSpriteEnable,
    };
    static constexpr uint32_t StageStates[] = {
        gfx::TextureStageState::ColorOp,   gfx::TextureStageState::ColorArg1,     gfx::TextureStageState::ColorArg2,
        gfx::TextureStageState::AlphaOp,   gfx::TextureStageState::AlphaArg1,     gfx::TextureStageState::AlphaArg2,
        gfx::TextureStageState::TexCoordIndex, gfx::TextureStageState::AddressU,  gfx::TextureStageState::AddressV,
        gfx::TextureStageState::MagFilter, gfx::TextureStageState::MinFilter,     gfx::TextureStageState::MipFilter,
        gfx::TextureStageState::TextureTransformFlags,
    };
    // The counts size the value arrays, so a state added to a list is saved and restored without
    // further changes. A state that Flush sets but that has no entry here would stay changed for
    // later draws.
    static constexpr size_t RenderStateCount = std::size(RenderStates);
    static constexpr size_t StageStateCount = std::size(StageStates);

private:
    gfx::GraphicsDevice* device;
    uint32_t renderValues[RenderStateCount] = {};
    uint32_t stageValues[2][StageStateCount] = {};
    float world[16] = {}, view[16] = {}, projection[16] = {};
    gfx::Texture* texture = nullptr;
};

}  // namespace

// Writes the slot after the newest one, so the first frame after ForgetFrames (newest = -1) lands
// in slot 0. Once count reaches GraphCapacity, each new mark replaces the oldest. The frequency is
// kept at 1 or more because the other methods divide by it.
void Overlay::NoteFrame(int64_t counter, int64_t counterFrequency)
{
    frequency = std::max<int64_t>(counterFrequency, 1);
    newest = (newest + 1) % GraphCapacity;
    marks[size_t(newest)].counter = counter;
    count = std::min(count + 1, GraphCapacity);
}

// The old marks stay in the array, but a count of 0 puts them out of reach. The rate then reads 0
// until two new frames have been noted, so a gap before the call is never measured as a frame.
void Overlay::ForgetFrames()
{
    newest = -1;
    count = 0;
}

// Counts the frame intervals that fit in the last second before the newest mark and divides by the
// time they really took. With marks 20 ms apart, back reaches 50 over exactly 1 s, giving 50. It
// starts at one interval, so two marks 2 s apart still give 0.5.
float Overlay::FramesPerSecond() const
{
    if (count < 2) return 0.0f;
    const int64_t now = Mark(0).counter;
    int back = 1;
    while (back + 1 < count && now - Mark(back + 1).counter <= frequency) ++back;
    const double seconds = double(now - Mark(back).counter) / double(frequency);
    // Marks with equal counters span no time and give 0 instead of a division by zero.
    return seconds > 0 ? float(back / seconds) : 0.0f;
}

// The reciprocal of the rate, so both figures on the panel cover the same frames: 50 fps reads as
// 20 ms. No rate gives 0.
float Overlay::MeanFrameMs() const
{
    const float fps = FramesPerSecond();
    return fps > 0 ? 1000.0f / fps : 0.0f;
}

// Plain shapes are textured from the font too, which lets them share one draw call with the text.
void Overlay::AddRectangle(float left, float top, float right, float bottom, uint32_t argb)
{
    // The middle of the solid cell: every corner reads the same opaque white texel.
    const float u = (float(OverlayFontSolidCode % OverlayFontColumns) + 0.5f) / OverlayFontColumns;
    const float v = (float(OverlayFontSolidCode / OverlayFontColumns) + 0.5f) / OverlayFontRows;
    const Vertex a(Vector3(left, top, 0), u, v, argb), b(Vector3(right, top, 0), u, v, argb);
    const Vertex c(Vector3(right, bottom, 0), u, v, argb), d(Vector3(left, bottom, 0), u, v, argb);
    // Two triangles on the diagonal a to c. Flush turns culling off, so their winding does not
    // matter.
    vertices.insert(vertices.end(), {a, b, c, a, c, d});
}

void Overlay::AddCharacter(float left, float top, float scale, unsigned char code, uint32_t argb)
{
    // A code beyond the font's grid is shown as a question mark, which keeps the texture
    // coordinates inside the picture.
    if (code >= OverlayFontColumns * OverlayFontRows) code = '?';
    // The remainder picks the column and the quotient the row: in a grid of 16 columns, code 65
    // would sit in column 1 of row 4.
    const float u0 = float(code % OverlayFontColumns) / OverlayFontColumns;
    const float v0 = float(code / OverlayFontColumns) / OverlayFontRows;
    const float u1 = u0 + 1.0f / OverlayFontColumns, v1 = v0 + 1.0f / OverlayFontRows;
    const float right = left + OverlayFontCellWidth * scale, bottom = top + OverlayFontCellHeight * scale;
    const Vertex a(Vector3(left, top, 0), u0, v0, argb), b(Vector3(right, top, 0), u1, v0, argb);
    const Vertex c(Vector3(right, bottom, 0), u1, v1, argb), d(Vector3(left, bottom, 0), u0, v1, argb);
    vertices.insert(vertices.end(), {a, b, c, a, c, d});
}

// Returns the x where the next text continues, which is how Draw joins pieces of different colours
// into one line. Spaces add no vertices but still advance, as does every character when there is
// no font; null text returns left unchanged.
float Overlay::AddText(float left, float top, float scale, const char* text, uint32_t argb)
{
    float x = left;
    for (const char* p = text; p && *p; ++p) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        if (*p != ' ' && font) AddCharacter(x, top, scale, static_cast<unsigned char>(*p), argb);
        x += OverlayFontAdvance * scale;
    }
    return x;
}

void Overlay::AddGraph(float left, float top, float width, float height)
{
    const float bottom = top + height;
    if (count >= 2) {
        const int64_t now = Mark(0).counter;
        // The graph's width in counter counts. Its right edge is the newest mark, not the present
        // moment, so the graph moves only when a frame is noted.
        const double span = double(GraphSeconds * frequency);
        // From the newest frame back: each bar spans its frame's time on the graph's time axis, now at the right.
        for (int back = 0; back + 1 < count; ++back) {
            const int64_t end = Mark(back).counter, start = Mark(back + 1).counter;
            // Marks get older as back grows, so the first frame that ended beyond the left edge
            // ends the walk.
            if (double(now - end) >= span) break;
            const float ms = float(double(end - start) * 1000.0 / double(frequency));
            // A frame that began half a span ago and ended a quarter of a span ago fills the width
            // from 50 % to 75 %. The start is held at the left edge for a frame that reaches
            // beyond it.
            const float x1 = left + width * float(1.0 - double(now - end) / span);
            const float x0 = std::max(left, left + width * float(1.0 - double(now - start) / span));
            const float h = height * std::min(ms / GraphTopMs, 1.0f);
            const uint32_t color = ms <= SixtiethMs ? FastColor : ms <= ThirtiethMs ? SlowColor : LateColor;
            // At least one pixel wide, so that very short frames still show.
            AddRectangle(x0, bottom - h, std::max(x1, x0 + 1.0f), bottom, color);
        }
    }
    for (float ms : {SixtiethMs, ThirtiethMs}) {
        // The same scale as the bars, so a bar that rises past a line took longer than that line's
        // time. Added after the bars to lie on top of them; GraphTopMs has to be at least
        // ThirtiethMs for the upper line to stay inside the graph.
        const float y = bottom - height * ms / GraphTopMs;
        AddRectangle(left, y, left + width, y + 1.0f, GuideColor);
    }
}

// Tries the file once and remembers the attempt, so a missing font is not looked for again on each
// frame. Draw and DrawNews ignore the result: without a font the panel and graph still appear,
// only the characters are left out.
bool Overlay::LoadFont(Engine* engine)
{
    if (!fontTried) {
        fontTried = true;
        const std::string file = std::string("data/") + OverlayFontFile;
        if (TextureManager* textures = engine->GetTextureManager()) font = textures->Load(file.c_str());
    }
    return font != nullptr;
}

void Overlay::Draw(Engine* engine, const OverlayStatus& status)
{
    if (!engine || !engine->GetDevice()) return;
    LoadFont(engine);
    const float scale = ScaleFor(engine->GetDevice()->BackBufferHeight());
    const float margin = Margin * scale, line = LineHeight * scale, advance = OverlayFontAdvance * scale;

    char time[64], rate[64];
    // Held at 0 because a negative remainder would spoil the thousandths. 75250 ms prints as
    // 75.250 s.
    const int64_t ms = std::max<int64_t>(status.demoMs, 0);
    std::snprintf(time, sizeof time, "%4lld.%03lld s  ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    std::snprintf(rate, sizeof rate, "%5.1f fps  %5.1f ms", double(FramesPerSecond()), double(MeanFrameMs()));
    const char* names = status.partNames ? status.partNames : "";
    const char* paused = status.paused ? "  paused" : "";
    const char* looping = status.looping ? "  loop" : "";
    const size_t firstLine = Length(time) + Length(names) + Length(paused) + Length(looping);
    // Long part names or news widen the panel beyond PanelColumns. The rate line is not measured:
    // it normally takes 19 characters, well under that minimum.
    const size_t columns = std::max({size_t(PanelColumns), firstLine, Length(status.news)});

    const float panelWidth = float(columns) * advance + 2 * margin;
    const int lines = status.news ? 3 : 2;
    // At scale 1 with two lines this is 16 + 52 + 4 = 72, and the panel ends at 72 + 64 + 8 = 144.
    // News adds one line of 26 to both.
    const float graphTop = 2 * margin + float(lines) * line + margin * 0.5f;
    const float panelBottom = graphTop + GraphHeight * scale + margin;
    vertices.clear();
    AddRectangle(margin, margin, margin + panelWidth, panelBottom, PanelColor);

    const float x = 2 * margin;
    float y = 2 * margin - (OverlayFontCellHeight * scale - line) * 0.5f;  // each line's cell centred on it
    float end = AddText(x, y, scale, time, TextColor);
    end = AddText(end, y, scale, names, TextColor);
    end = AddText(end, y, scale, paused, FlagColor);
    AddText(end, y, scale, looping, FlagColor);
    y += line;
    AddText(x, y, scale, rate, TextColor);
    if (status.news) {
        y += line;
        AddText(x, y, scale, status.news, status.newsIsFailure ? FailureColor : NewsColor);
    }
    AddGraph(2 * margin, graphTop, panelWidth - 2 * margin, GraphHeight * scale);
    Flush(engine);
}

// Shows a message alone, in a panel as wide as its text with no minimum width. Null news draws
// nothing.
void Overlay::DrawNews(Engine* engine, const char* news, bool failure)
{
    if (!engine || !engine->GetDevice() || !news) return;
    LoadFont(engine);
    const float scale = ScaleFor(engine->GetDevice()->BackBufferHeight());
    const float margin = Margin * scale, line = LineHeight * scale;
    vertices.clear();
    const float width = float(Length(news)) * OverlayFontAdvance * scale + 2 * margin;
    AddRectangle(margin, margin, margin + width, margin + line + margin, PanelColor);
    // At scale 1 the panel runs from 8 to 42 and the line from 12 to 38, so both have their middle
    // at 25.
    AddText(2 * margin, 1.5f * margin - (OverlayFontCellHeight * scale - line) * 0.5f, scale, news,
            failure ? FailureColor : NewsColor);
    Flush(engine);
}

void Overlay::Flush(Engine* engine)
{
    gfx::GraphicsDevice* device = engine->GetDevice();
    if (vertices.empty()) return;
    // Needs a name to live until the function returns; an unnamed temporary would restore the
    // states before anything was drawn.
    const DeviceStateKeeper keeper(device);
    using namespace gfx;
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::AlphaTestEnable, 0);
    device->SetRenderState(RenderState::StencilEnable, 0);
    device->SetRenderState(RenderState::FogEnable, 0);
    device->SetRenderState(RenderState::SpecularEnable, 0);
    device->SetRenderState(RenderState::Lighting, 0);  // the vertex colour as it is
    device->SetRenderState(RenderState::PointSpriteEnable, 0);
    device->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    device->SetRenderState(RenderState::CullMode, CullMode::None);
    device->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::All);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Stage 0: the glyph's coverage times the vertex colour; no later stage.
    device->SetTexture(0, font);
    // Without a font the stage passes the vertex colour alone, so rectangles keep their colour and
    // opacity.
    device->SetTextureStageState(0, TextureStageState::ColorOp, font ? TextureOp::Modulate : TextureOp::SelectArg2);
    device->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    device->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    device->SetTextureStageState(0, TextureStageState::AlphaOp, font ? TextureOp::Modulate : TextureOp::SelectArg2);
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    device->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    device->SetTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
    device->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
    device->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
    device->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
    device->SetTextureStageState(0, TextureStageState::MipFilter, TextureFilter::None);
    device->SetTextureStageState(0, TextureStageState::TextureTransformFlags, TextureTransform::Disable);
    device->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
    device->SetTextureStageState(1, TextureStageState::AlphaOp, TextureOp::Disable);

    // Pixels to the device's clip space: x right, y down, depth halfway; the device's pixel centres sit on whole
    // coordinates, so everything moves half a pixel up and left to put texel centres on pixel centres.
    const float width = float(device->BackBufferWidth()), height = float(device->BackBufferHeight());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Rows multiply from the left, so the last row is the shift. On a 960-pixel width, x = 0 goes
    // to -1 - 1/960 and x = 960 to 1 - 1/960. The third row is zero, so depth is 0.5 whatever z a
    // vertex has.
    const float pixels[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 0, 0,
                              -1.0f - 1.0f / width, 1.0f + 1.0f / height, 0.5f, 1};
    device->SetTransform(TransformType::World0, identity);
    device->SetTransform(TransformType::View, identity);
    device->SetTransform(TransformType::Projection, pixels);

    // The primitive type is the engine's own setting, which the keeper does not cover, so it is
    // put back by hand.
    const dword primitive = engine->GetPrimitiveType();
    engine->SetPrimitiveType(PrimitiveType::TriangleList);
    engine->DrawVertices(vertices.data(), dword(vertices.size()));
    engine->SetPrimitiveType(primitive);
}
