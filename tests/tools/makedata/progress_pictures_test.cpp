// The loading-screen pictures: written, decodable, one more candle lit per picture, lettered, repeatable.
#include "tools/makedata/progress_pictures.h"

#include "platform/gfx/image_file.h"
#include "tools/makedata/lettering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace makedata;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, which the size check in the test then
// catches.
std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whole-number brightness from 0 to 255, rounded down; the weights add up to 100 and alpha is
// ignored.
int Luma(uint32_t argb) {
    const int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return (r * 30 + g * 59 + b * 11) / 100;
}

// Counts pixels strictly brighter than the threshold. right and bottom are not included, and
// nothing is clipped, so the rectangle has to lie inside the picture.
int CountBright(const gfx::Image& img, int left, int top, int right, int bottom, int threshold) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += Luma(img.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) > threshold;
    return n;
}

// The sum is divided by the box's area, so the result is in brightness levels per pixel whatever
// the box's size. An empty box would divide by zero.
double MeanAbsDifference(const gfx::Image& a, const gfx::Image& b, const InkBox& box) {
    double sum = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            sum += std::abs(Luma(a.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) -
                            Luma(b.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))));
    return sum / ((box.right - box.left) * (box.bottom - box.top));
}

// Both runs of the generator are made once for the whole suite: painting nine pictures takes a while.
class ProgressPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("vorn_progress_pictures_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        std::string error;
        // The second run starts only if the first succeeded, so error holds the message of the one
        // that failed.
        ok_ = WriteProgressPictures((root_ / "a").string(), error) && WriteProgressPictures((root_ / "b").string(), error);
        error_ = error;
        // After a failed run nothing is loaded, and the tests stop at their check of ok_.
        for (int i = 0; ok_ && i < ProgressPictureCount; ++i) {
            std::string reason;
            gfx::Image img;
            if (!gfx::LoadImageFile((root_ / "a" / ProgressPictureName(i)).string(), &img, &reason)) error_ += reason + "\n";
            // Pushed even when loading failed, so pictures_[i] stays picture i and the reason
            // waits in error_.
            pictures_.push_back(std::move(img));
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
        pictures_.clear();
    }

    // Static because Google Test builds a new fixture object for every test; these are filled once
    // in SetUpTestSuite and only read by the tests.
    static fs::path root_;
    static bool ok_;
    static std::string error_;
    static std::vector<gfx::Image> pictures_;
};

fs::path ProgressPictures::root_;
bool ProgressPictures::ok_ = false;
std::string ProgressPictures::error_;
std::vector<gfx::Image> ProgressPictures::pictures_;

TEST_F(ProgressPictures, NineSquareJpegsAreWrittenTheSameOnEveryRun) {
    ASSERT_TRUE(ok_) << error_;
    ASSERT_EQ(static_cast<size_t>(ProgressPictureCount), pictures_.size()) << error_;
    EXPECT_EQ("textures/Loading/loading0.jpg", ProgressPictureName(0));
    EXPECT_EQ("textures/Loading/loading8.jpg", ProgressPictureName(8));
    for (int i = 0; i < ProgressPictureCount; ++i) {
        SCOPED_TRACE(ProgressPictureName(i));
        const std::vector<char> a = ReadAll(root_ / "a" / ProgressPictureName(i));
        const std::vector<char> b = ReadAll(root_ / "b" / ProgressPictureName(i));
        ASSERT_GT(a.size(), 1000u);
        EXPECT_EQ(gfx::ImageKind::Jpeg, gfx::DetectImageKind(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
        EXPECT_TRUE(a == b) << "two runs wrote different bytes";
        EXPECT_EQ(512u, pictures_[static_cast<size_t>(i)].width);
        EXPECT_EQ(512u, pictures_[static_cast<size_t>(i)].height);
    }
}

TEST_F(ProgressPictures, PictureKHasExactlyItsFirstKCandlesLit) {
    ASSERT_TRUE(ok_ && pictures_.size() == static_cast<size_t>(ProgressPictureCount)) << error_;
    for (int k = 0; k < ProgressPictureCount; ++k) {
        for (int c = 0; c < ProgressCandleCount; ++c) {
            // A lit candle shows a bright flame and a glowing top in its own column; a cold one shows neither.
            const int x = static_cast<int>(ProgressCandleCentreX(c));
            // Thirteen columns, x - 6 to x + 6, over the height of the candle box.
            const int bright = CountBright(pictures_[static_cast<size_t>(k)], x - 6, ProgressCandleBox.top, x + 7,
                                           ProgressCandleBox.bottom, 215);
            // Picture 3 must show candles 0, 1 and 2 burning and every later one cold, and picture
            // 0 has none lit. A cold candle is allowed no bright pixel at all, so light from a
            // burning neighbour must stay at or below the threshold in its column.
            if (c < k)
                EXPECT_GT(bright, 40) << "picture " << k << ", candle " << c << " should burn";
            else
                EXPECT_EQ(0, bright) << "picture " << k << ", candle " << c << " should be cold";
        }
    }
}

TEST_F(ProgressPictures, EachPictureDiffersFromTheLastWhereTheProgressIsShown) {
    ASSERT_TRUE(ok_ && pictures_.size() == static_cast<size_t>(ProgressPictureCount)) << error_;
    // Starts at 1 because each picture is compared with the one before it. Only the candle box is
    // compared, so the newly lit candle is not averaged away over the whole picture.
    for (int k = 1; k < ProgressPictureCount; ++k)
        EXPECT_GT(MeanAbsDifference(pictures_[static_cast<size_t>(k - 1)], pictures_[static_cast<size_t>(k)], ProgressCandleBox), 1.0)
            << "pictures " << k - 1 << " and " << k;
}

TEST_F(ProgressPictures, TheTitleIsLetteredBrightOnADarkWall) {
    ASSERT_TRUE(ok_ && pictures_.size() == static_cast<size_t>(ProgressPictureCount)) << error_;
    const InkBox t = ProgressTitleBox;
    for (int k = 0; k < ProgressPictureCount; ++k) {
        const gfx::Image& img = pictures_[static_cast<size_t>(k)];
        // The title's strokes light well over a thousand pixels; an unlettered wall lights none.
        EXPECT_GT(CountBright(img, t.left, t.top, t.right, t.bottom, 150), 1000) << "picture " << k;
        // The corners stay dark: the vignette frames the picture whatever burns.
        EXPECT_EQ(0, CountBright(img, 0, 0, 40, 40, 60)) << "picture " << k;
    }
}

TEST(ProgressPicturesWrite, FailsWithAMessageWhenTheFolderCannotBeMade) {
    const fs::path blocker = fs::temp_directory_path() / ("vorn_progress_blocker_" + std::to_string(::getpid()));
    // The stream is a temporary that closes at the end of the line, so the file is on disk before
    // the writer tries to use the same path as a folder.
    std::ofstream(blocker) << "a file where a folder should go";
    std::string error;
    EXPECT_FALSE(WriteProgressPictures(blocker.string(), error));
    EXPECT_NE(std::string::npos, error.find("vorn_progress_blocker_")) << error;
    fs::remove(blocker);
}

TEST(Lettering, CentresTheInkAndSqueezesItAcross) {
    const FontChoice font = FindBlackletterFont();
    ASSERT_FALSE(font.path.empty());
    Lettering l;
    std::string error;
    ASSERT_TRUE(l.Open(font.path, error)) << error;
    Mask wide(400, 200), narrow(400, 200);
    // The second argument squeezes the letters across: 1.0 is full width and 0.5 half.
    l.SetSize(60, 1.0);
    const InkBox w = l.DrawCentred(wide, "Rizor", 200, 100);
    l.SetSize(60, 0.5);
    const InkBox n = l.DrawCentred(narrow, "Rizor", 200, 100);
    ASSERT_FALSE(w.Empty());
    ASSERT_FALSE(n.Empty());
    EXPECT_NEAR(200.0, 0.5 * (w.left + w.right), 1.0);
    EXPECT_NEAR(100.0, 0.5 * (w.top + w.bottom), 1.0);
    // Only the width shrinks, to about half; the margin allows for whole-pixel boxes. The height
    // has to match exactly.
    EXPECT_NEAR(0.5, static_cast<double>(n.right - n.left) / (w.right - w.left), 0.06);
    EXPECT_EQ(w.bottom - w.top, n.bottom - n.top);
    // The mask holds the ink inside the reported box and nothing outside it.
    float inside = 0, outside = 0;
    for (int y = 0; y < wide.height; ++y)
        for (int x = 0; x < wide.width; ++x)
            (x >= w.left && x < w.right && y >= w.top && y < w.bottom ? inside : outside) += wide.At(x, y);
    EXPECT_GT(inside, 500.0f);
    // Exactly zero can be asked for because the mask starts at zero and drawing must touch only
    // the box.
    EXPECT_EQ(0.0f, outside);
}

TEST(Lettering, ABadFontFileIsRefusedAndDrawsNothing) {
    const fs::path bad = fs::temp_directory_path() / ("vorn_not_a_font_" + std::to_string(::getpid()) + ".ttf");
    std::ofstream(bad) << "this is not a font";
    Lettering l;
    std::string error;
    EXPECT_FALSE(l.Open(bad.string(), error));
    EXPECT_NE(std::string::npos, error.find(bad.string())) << error;
    // A second failure, this time with no file at all; after both the font must still count as
    // closed.
    EXPECT_FALSE(l.Open("/nonexistent/font.ttf", error));
    EXPECT_FALSE(l.IsOpen());
    Mask m(64, 64);
    // Drawing with a closed font is allowed: it gives an empty box and leaves the mask as it was.
    EXPECT_TRUE(l.DrawCentred(m, "Vorn", 32, 32).Empty());
    for (float v : m.value) ASSERT_EQ(0.0f, v);
    fs::remove(bad);
}

}  // namespace
