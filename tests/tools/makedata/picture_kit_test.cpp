// The picture kit: noise and every texture recipe tile (the step across the wrap is like a step
// inside the picture), the generator is seeded and repeatable, painting stays inside the picture,
// blurs keep their total, lettering lands where asked and tiled text wraps, and pictures are
// written as JPEG only at power-of-two sizes.
#include "tools/makedata/picture_kit.h"

#include "platform/gfx/image_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace makedata {
namespace {

namespace fs = std::filesystem;

// The weights add up to 1, so a grey pixel keeps its own value and the thresholds below read as
// plain brightness steps.
float Luma(const Rgba& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Mean absolute step between horizontally (or vertically) neighbouring pixels inside the
// picture, and across its wrap (last column to first).
struct Steps {
    float inside = 0, wrap = 0;
};
// Walks each line along the chosen axis: a picks the line and i the pixel on it. The picture needs
// at least two pixels along that axis, or no inside step is counted and the mean becomes 0/0.
Steps MeasureSteps(const Image& img, bool horizontal)
{
    const int w = img.Width(), h = img.Height();
    double inside = 0, wrap = 0;
    int ni = 0, nw = 0;
    for (int a = 0; a < (horizontal ? h : w); ++a)
        for (int i = 0; i < (horizontal ? w : h); ++i) {
            // The next pixel wraps to 0 only after the last one, so each line gives one wrap step:
            // a picture 128 wide and 64 high has 64 of them against 64 × 127 = 8128 inside steps.
            const int j = (i + 1) % (horizontal ? w : h);
            const Rgba& p = horizontal ? img.At(i, a) : img.At(a, i);
            const Rgba& q = horizontal ? img.At(j, a) : img.At(a, j);
            const float d = std::fabs(Luma(p) - Luma(q));
            if (j == 0) {
                wrap += d;
                ++nw;
            } else {
                inside += d;
                ++ni;
            }
        }
    return {float(inside / ni), float(wrap / nw)};
}

TEST(Noise, PerlinAndItsFractalSumsWrapAtTheirPeriod)
{
    // Every field is asked to repeat after 4 units across and 8 down. The two periods differ so
    // that mixing up the axes would show.
    const std::function<float(float, float)> fields[] = {
        [](float x, float y) { return Perlin(x, y, 4, 8, 3); },
        [](float x, float y) { return Fbm(x, y, 4, 8, 3); },
        [](float x, float y) { return Turbulence(x, y, 4, 8, 3); },
        [](float x, float y) { return Ridged(x, y, 4, 8, 3); },
    };
    // The start and step values keep each sample off whole coordinates, where gradient noise is
    // zero and the comparison would prove nothing.
    for (const auto& f : fields)
        for (float y = 0.05f; y < 8.0f; y += 0.37f)
            for (float x = 0.05f; x < 4.0f; x += 0.29f) {
                EXPECT_NEAR(f(x, y), f(x + 4.0f, y), 1e-5f);
                EXPECT_NEAR(f(x, y), f(x, y + 8.0f), 1e-5f);
            }
    // Not a constant, and seeds differ.
    float spread = 0, seedDiff = 0;
    for (float x = 0.1f; x < 4.0f; x += 0.3f) {
        spread = std::max(spread, std::fabs(Perlin(x, 0.7f, 4, 4, 1)));
        seedDiff = std::max(seedDiff, std::fabs(Perlin(x, 0.7f, 4, 4, 1) - Perlin(x, 0.7f, 4, 4, 2)));
    }
    EXPECT_GT(spread, 0.2f);
    EXPECT_GT(seedDiff, 0.2f);
}

TEST(Noise, WorleyWrapsOverItsCells)
{
    for (float y = 0.1f; y < 5.0f; y += 0.43f)
        for (float x = 0.1f; x < 3.0f; x += 0.31f) {
            // One period up in x (3) and one down in y (5). The second y is below zero, so cell
            // numbers must wrap for negative coordinates too.
            const WorleyResult a = Worley(x, y, 3, 5, 9), b = Worley(x + 3.0f, y - 5.0f, 3, 5, 9);
            EXPECT_NEAR(a.f1, b.f1, 1e-5f);
            EXPECT_NEAR(a.f2, b.f2, 1e-5f);
            EXPECT_EQ(a.id, b.id);
            EXPECT_LE(a.f1, a.f2);
        }
}

TEST(Noise, SeededGeneratorRepeatsAndSpreads)
{
    Pcg a(42), b(42), c(43);
    int differ = 0;
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t va = a.Next();
        EXPECT_EQ(va, b.Next());
        differ += va != c.Next();
        const float u = a.Uniform();
        // b and c draw a number that is not used, to stay in step with a. Without this the next
        // round would compare different places in the sequences.
        b.Uniform();
        c.Uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
    }
    EXPECT_GT(differ, 990);
    // The mean of 1000 even draws typically strays from 0.5 by about 0.009, so 0.05 leaves wide
    // room.
    EXPECT_NEAR(sum / 1000.0, 0.5, 0.05);
}

TEST(PictureRecipes, EveryTextureTilesBothWays)
{
    const struct {
        const char* name;
        std::function<Image()> make;
    } recipes[] = {
        {"bricks", [] { return Bricks(128, 128, BrickParams{}); }},
        {"flagstones", [] { return Flagstones(128, 128, FlagstoneParams{}); }},
        {"rust", [] { return Rust(128, 128, 5); }},
        {"marble", [] { return Marble(128, 128, 6); }},
        {"wood", [] { return Wood(128, 128, 7); }},
        {"stone", [] { return Stone(128, 128, 8); }},
        {"noise field", [] {
             const Mask m = NoiseField(128, 64, 4, 3);
             Image img(128, 64);
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 128; ++x) img.At(x, y) = Rgba(m.At(x, y), m.At(x, y), m.At(x, y));
             return img;
         }},
    };
    for (const auto& r : recipes) {
        SCOPED_TRACE(r.name);
        const Image img = r.make();
        for (bool horizontal : {true, false}) {
            const Steps s = MeasureSteps(img, horizontal);
            // Needed beside the seam check, because a picture of one colour has no step anywhere
            // and would pass that one.
            EXPECT_GT(s.inside, 0.002f) << "a flat picture";
            // The seam may be up to twice as rough as the inside, plus a small allowance: an
            // inside step of 0.02 allows a wrap step of 0.05.
            EXPECT_LT(s.wrap, 2.0f * s.inside + 0.01f) << (horizontal ? "left-right seam" : "top-bottom seam");
        }
        // Repeatable.
        const Image again = r.make();
        EXPECT_EQ(ToArgb(img), ToArgb(again));
    }
}

TEST(PicturePainting, ShapesStayInsideAndBlursKeepTheirTotal)
{
    Image img(32, 32, Rgba(0, 0, 0, 1));
    SoftDisc(img, 30, 30, 10, Rgba(1, 0, 0), 2);  // runs off the corner: clipped
    Line(img, -10, 16, 50, 16, 3, Rgba(0, 1, 0));
    // The corners lie on pixel boundaries: columns and rows 4 to 11 are filled, and 12 is outside.
    FillPolygon(img, {{4, 4}, {12, 4}, {12, 12}, {4, 12}}, Rgba(0, 0, 1));
    EXPECT_NEAR(img.At(8, 8).b, 1.0f, 1e-6f);
    EXPECT_NEAR(img.At(3, 8).b, 0.0f, 1e-6f);
    EXPECT_NEAR(img.At(0, 16).g, 1.0f, 1e-6f);
    EXPECT_NEAR(img.At(31, 31).r, 1.0f, 1e-6f);
    // Polygon edges on pixel boundaries cover exactly their pixels.
    float blue = 0;
    // Neither the disc nor the line adds blue, and neither reaches the square, so the sum is its
    // area: 8 × 8 = 64.
    for (const Rgba& p : img.Pixels()) blue += p.b;
    EXPECT_NEAR(blue, 64.0f, 1e-3f);

    Image dot(33, 33, Rgba(0, 0, 0, 0));
    dot.At(16, 16) = Rgba(1, 1, 1, 1);
    for (int kind = 0; kind < 2; ++kind) {
        Image b = dot;
        if (kind == 0)
            GaussianBlur(b, 2.0f, Edge::Wrap);
        else
            BoxBlur(b, 2, Edge::Wrap);
        float total = 0;
        for (const Rgba& p : b.Pixels()) total += p.r;
        EXPECT_NEAR(total, 1.0f, 1e-4f);
        EXPECT_LT(b.At(16, 16).r, 0.2f);
        EXPECT_NEAR(b.At(14, 16).r, b.At(18, 16).r, 1e-6f);  // symmetric
    }
    Image glow(16, 16, Rgba(0, 0, 0));
    Glow(glow, 8, 8, 2, Rgba(1, 0.5f, 0), 0.8f);
    // The pixel's middle is half a unit from the glow's centre on each axis, so the squared
    // distance is 0.5. With a spread of 2 that gives 0.8 × exp(-0.5 / 8), about 0.75.
    EXPECT_NEAR(glow.At(8, 8).r, 0.8f * std::exp(-0.25f / 8.0f * 2.0f), 0.05f);
    EXPECT_LT(glow.At(0, 0).r, 0.01f);
}

TEST(PicturePainting, ResizingKeepsTheAverageAndBlitsMix)
{
    Image img(64, 32);
    // Red is a checker of 4-pixel squares and green a ramp from 0 to 1, so both average 0.5 and a
    // resize that drops or favours pixels shifts one of them.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) img.At(x, y) = Rgba(float((x / 4 + y / 4) % 2), float(x) / 63.0f, 0.25f);
    auto mean = [](const Image& i) {
        double r = 0, g = 0;
        for (const Rgba& p : i.Pixels()) r += p.r, g += p.g;
        return std::pair<double, double>(r / double(i.Pixels().size()), g / double(i.Pixels().size()));
    };
    for (const auto& [w, h] : {std::pair{32, 16}, std::pair{16, 8}, std::pair{24, 10}, std::pair{128, 64}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Image r = Resized(img, w, h);
        ASSERT_EQ(r.Width(), w);
        EXPECT_NEAR(mean(r).first, mean(img).first, 0.02);
        EXPECT_NEAR(mean(r).second, mean(img).second, 0.02);
    }
    // Halving a checker of 4-pixel squares keeps 2-pixel squares crisp.
    const Image half = Resized(img, 32, 16);
    // Pixel 0 covers source pixels 0 and 1, both in a black square, and pixel 2 covers 4 and 5,
    // both in a lit one. Neither may pick up anything from its neighbour.
    EXPECT_NEAR(half.At(0, 0).r, 0.0f, 1e-6f);
    EXPECT_NEAR(half.At(2, 0).r, 1.0f, 1e-6f);

    Image dst(8, 8, Rgba(0, 0, 0, 1));
    Blit(dst, Image(4, 4, Rgba(1, 0, 0, 0.5f)), 6, 6);          // half over, half off the edge
    Blit(dst, Image(2, 2, Rgba(0, 0.25f, 0, 1)), 0, 0, true);   // light added
    // Drawn a second time: 0.25 + 0.25 = 0.5. Painting over instead of adding would leave 0.25.
    Blit(dst, Image(2, 2, Rgba(0, 0.25f, 0, 1)), 0, 0, true);
    EXPECT_NEAR(dst.At(7, 7).r, 0.5f, 1e-6f);
    EXPECT_NEAR(dst.At(5, 5).r, 0.0f, 1e-6f);
    EXPECT_NEAR(dst.At(1, 1).g, 0.5f, 1e-6f);
}

class PictureLettering : public ::testing::Test {
protected:
    // Runs before each test on a fresh font object. A skip or a fatal failure here also skips the
    // test body, so the tests can count on an open font.
    void SetUp() override
    {
        const FontChoice f = FindBlackletterFont();
        if (f.path.empty()) GTEST_SKIP() << "no font installed";
        std::string error;
        ASSERT_TRUE(font.Open(f.path, error)) << error;
        font.SetSize(24, 1.0);
    }
    Lettering font;
};

TEST_F(PictureLettering, LetteredTextSitsWhereAsked)
{
    Image img(256, 64, Rgba(0, 0, 0));
    const InkBox box = Letter(img, font, "Vorn", 128, 32, Rgba(1, 1, 1), 3.0f, Rgba(1, 0, 0));
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR(0.5f * float(box.left + box.right), 128.0f, 1.5f);
    EXPECT_NEAR(0.5f * float(box.top + box.bottom), 32.0f, 1.5f);
    float inkInside = 0, inkOutside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            // The box is half-open: left and top belong to it, right and bottom do not.
            const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            (in ? inkInside : inkOutside) += img.At(x, y).g;
        }
    EXPECT_GT(inkInside, 50.0f);
    EXPECT_LT(inkOutside, 1e-3f);  // the glow is red only
}

TEST_F(PictureLettering, TiledTextWrapsAcrossTheEdge)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "down a column" : "along a row");
        // The long side runs the way the text does, and MeasureSteps is asked about that same
        // direction.
        Image img(vertical ? 64 : 256, vertical ? 256 : 64, Rgba(0, 0, 0));
        LetterTiled(img, font, "Memento", 32, 12, Rgba(1, 1, 1), vertical);
        // Copies are spaced to divide the length, so the step across the wrap is like any other.
        float total = 0;
        for (const Rgba& p : img.Pixels()) total += p.r;
        EXPECT_GT(total, 200.0f);
        const Steps s = MeasureSteps(img, !vertical);
        EXPECT_LT(s.wrap, 2.0f * s.inside + 0.01f);
    }
}

TEST(PictureFiles, JpegOnlyAtPowerOfTwoSizesAndReadsBack)
{
    const fs::path folder = fs::temp_directory_path() / ("vorn_picture_kit_" + std::to_string(::getpid()));
    std::string error;
    // Only the width is wrong here: 64 is a power of two and 100 is not. A refusal must leave no
    // file behind.
    EXPECT_FALSE(WriteJpeg(Image(100, 64), folder.string(), "textures/bad.jpg", error));
    EXPECT_NE(error.find("powers of two"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder / "textures/bad.jpg"));

    Image img(64, 32, Rgba(0.2f, 0.4f, 0.6f));
    ASSERT_TRUE(WriteJpeg(img, folder.string(), "textures/kit/ok.jpg", error, 95)) << error;
    gfx::Image back;
    std::string reason;
    ASSERT_TRUE(gfx::LoadImageFile((folder / "textures/kit/ok.jpg").string(), &back, &reason)) << reason;
    EXPECT_EQ(back.width, 64u);
    EXPECT_EQ(back.height, 32u);
    const uint32_t p = back.At(10, 10);
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153; JPEG is lossy, hence the margin of 3.
    EXPECT_NEAR(int((p >> 16) & 255), 51, 3);
    EXPECT_NEAR(int((p >> 8) & 255), 102, 3);
    EXPECT_NEAR(int(p & 255), 153, 3);
    const std::vector<Image> frames(3, Image(16, 16, Rgba(0.5f, 0.5f, 0.5f)));
    // Numbering starts at 7, so three frames fill 07, 08 and 09, and frame 10 must not exist.
    ASSERT_TRUE(WriteJpegSequence(frames, folder.string(), "textures/seq/frame%02d.jpg", error, 90, 7)) << error;
    for (const char* name : {"frame07.jpg", "frame08.jpg", "frame09.jpg"})
        EXPECT_TRUE(fs::exists(folder / "textures/seq" / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "textures/seq/frame10.jpg"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace makedata
