/*
 * Checks the texture cache by loading names through a manager on a recording device. The fixture
 * builds a fresh engine and folder for each test, and the recorded calls tell a new file read from
 * a texture already held. Images of a single colour are written to the folder and read back one
 * texel at a time. Two tests need no fixture: the name hash, and a manager without an engine.
 */
#include "headers/3dari/textureman.h"

#include "headers/3dari/3dengine.h"
#include "platform/gfx/image_file.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace gfx;

namespace {

class TextureManagerOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        made = MakeRecordedEngine(32, 32);
        ASSERT_TRUE(made.engine);
        manager = made.engine->GetTextureManager();
        ASSERT_NE(manager, nullptr);
        folder = std::filesystem::temp_directory_path() /
                 ("vorn_textureman_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        // Drops the calls recorded while the engine was being made, so that FileReads starts at 0
        // in the test body.
        made.recorder->ClearCalls();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A small PNG of one colour in the test's folder.
    std::string WriteImage(const std::string& name, std::uint32_t argb)
    {
        const std::vector<std::uint32_t> pixels(4 * 4, argb);
        const std::string path = (folder / name).string();
        std::string reason;
        EXPECT_TRUE(WritePngFile(path, pixels.data(), 4, 4, PngAlpha::Keep, &reason)) << reason;
        return path;
    }

    std::size_t FileReads() const { return made.recorder->CallsNamed("CreateTextureFromFile").size(); }

    RecordedEngine made;
    TextureManager* manager = nullptr;
    std::filesystem::path folder;
};

std::uint32_t Texel(Texture* texture, std::uint32_t x, std::uint32_t y)
{
    LockedRect lock{};
    // No test expects this value, so a failed lock shows up as a wrong pixel.
    if (Failed(texture->LockRect(0, &lock))) return 0xDEADBEEF;
    // Pitch is in bytes and may exceed width times 4, so the row is found on a byte pointer before
    // the cast to 32-bit texels.
    const auto* row = static_cast<const std::uint8_t*>(lock.bits) + std::size_t(y) * std::size_t(lock.pitch);
    const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    texture->UnlockRect(0);
    return value;
}

}  // namespace

TEST(TextureHash, SumsTheFirstThreeCharactersAsSignedBytes)
{
    struct Case {
        const char* name;
        dword bucket;
    };
    // The letters of "abc" give 97 + 98 + 99 = 294, which leaves 92. S, T and O give 83 + 84 + 79
    // = 246, which leaves 44, so the three stock names used below hash alike.
    const Case cases[] = {
        {"abc", 294 % 101},
        {"abcdef", 294 % 101},  // only three characters count
        {"ab", (97 + 98) % 101},
        {"", 0},
        {"STOCKTEX_GRID", 44},
        {"\xff\xff\xff", 65},  // -3 as an unsigned 32-bit sum: (2^32 - 3) mod 101
    };
    for (const Case& c : cases) EXPECT_EQ(TextureHash(c.name, 101), c.bucket) << c.name;
}

TEST_F(TextureManagerOnDevice, StockTexturesHaveTheListedPixels)
{
    struct Probe {
        const char* name;
        std::uint32_t x, y, argb;
    };
    // Blob brightness fits 100 / d^2 capped at 1, with d measured from (128, 128): at the corner
    // d^2 is 32768, and 0.003 x 255 truncates to 0. The chessboard changes colour at 128 on both
    // axes, so (127, 127) is white and (128, 0) black.
    const Probe probes[] = {
        {"STOCKTEX_BLOB", 128, 128, 0xFFFFFFFF},  // the centre divides by zero
        {"STOCKTEX_BLOB", 138, 128, 0xFFFFFFFF},  // d^2 = 100
        {"STOCKTEX_BLOB", 148, 128, 0x3F3F3F3F},  // d^2 = 400: 0.25 x 255 = 63.75, truncated
        {"STOCKTEX_BLOB", 128, 108, 0x3F3F3F3F},
        {"STOCKTEX_BLOB", 0, 0, 0x00000000},
        {"STOCKTEX_CHESSBOARD", 0, 0, 0xFFFFFFFF},
        {"STOCKTEX_CHESSBOARD", 200, 200, 0xFFFFFFFF},
        {"STOCKTEX_CHESSBOARD", 127, 127, 0xFFFFFFFF},
        {"STOCKTEX_CHESSBOARD", 200, 0, 0xFF000000},
        {"STOCKTEX_CHESSBOARD", 128, 0, 0xFF000000},
        {"STOCKTEX_CHESSBOARD", 0, 128, 0xFF000000},
        {"STOCKTEX_CHESSBOARD", 129, 128, 0xFF000000},
        {"STOCKTEX_GRID", 0, 17, 0xFFFFFFFF},
        {"STOCKTEX_GRID", 255, 255, 0xFFFFFFFF},
        {"STOCKTEX_GRID", 17, 0, 0xFFFFFFFF},
        {"STOCKTEX_GRID", 1, 1, 0xFF000000},
        {"STOCKTEX_GRID", 128, 128, 0xFF000000},
    };
    for (const Probe& p : probes) {
        Texture* texture = manager->Load(p.name);
        ASSERT_NE(texture, nullptr) << p.name;
        EXPECT_EQ(Texel(texture, p.x, p.y), p.argb) << p.name << " (" << p.x << ", " << p.y << ")";
    }
    Texture* blob = manager->Load("STOCKTEX_BLOB");
    EXPECT_EQ(blob->Width(), 256u);
    EXPECT_EQ(blob->GetLevelCount(), 9u);  // full chain down to 1 x 1
    EXPECT_EQ(FileReads(), 0u);            // stock names never touch the file system
    // Seventeen probes and one further Load end in three entries, so a repeated name adds nothing.
    EXPECT_EQ(manager->EntryCount(), 3u);
}

TEST_F(TextureManagerOnDevice, AFileIsReadOnceAndSharedByName)
{
    const std::string path = WriteImage("red.png", 0xFFFF0000);
    Texture* first = manager->Load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Texel(first, 1, 1), 0xFFFF0000u);
    std::filesystem::remove(path);  // a second read would fail now
    EXPECT_EQ(manager->Load(path.c_str()), first);
    EXPECT_EQ(FileReads(), 1u);

    // Another spelling of the same file is another name: another texture, another read.
    const std::string doubled = (folder.string() + "//red.png");
    WriteImage("red.png", 0xFFFF0000);
    Texture* other = manager->Load(doubled.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    WriteImage("RED.png", 0xFF00FF00);
    Texture* upper = manager->Load((folder / "RED.png").string().c_str());
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, first);
    // One read each for the first path, the doubled slash and the upper-case name; the repeated
    // Load added none.
    EXPECT_EQ(FileReads(), 3u);
}

TEST_F(TextureManagerOnDevice, AMissingFileReturnsNoneEachTimeAndRegistersNothing)
{
    const std::string missing = (folder / "missing.jpg").string();
    const dword entries = manager->EntryCount();
    EXPECT_EQ(manager->Load(missing.c_str()), nullptr);
    EXPECT_EQ(manager->Load(missing.c_str()), nullptr);
    EXPECT_EQ(FileReads(), 2u);  // tried again: nothing was registered
    EXPECT_EQ(manager->EntryCount(), entries);
    EXPECT_EQ(manager->Load(nullptr), nullptr);

    // A broken file fails the same way.
    const std::string broken = (folder / "broken.jpg").string();
    std::FILE* f = std::fopen(broken.c_str(), "wb");
    // The text starts with the bytes that open a JPEG file, so a check of the signature alone
    // would accept it.
    std::fputs("\xff\xd8\xff not really a picture", f);
    std::fclose(f);
    EXPECT_EQ(manager->Load(broken.c_str()), nullptr);
}

TEST_F(TextureManagerOnDevice, UnnamedTexturesGoUnderTheirPrefix)
{
    Texture* texture = nullptr;
    ASSERT_TRUE(Succeeded(made.engine->GetDevice()->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Default, &texture)));
    // With no name given, the texture is filed under a made-up one, and loading that text must
    // return the same pointer without a file read.
    manager->AddTexture(texture, nullptr);
    EXPECT_EQ(manager->Load("not_a_file_"), texture);
    EXPECT_EQ(FileReads(), 0u);
}

TEST(TextureManager, WithoutAnEngineLoadsNothing)
{
    TextureManager manager(nullptr);
    // A stock name needs no file, so the null result here comes from the lack of an engine alone.
    EXPECT_EQ(manager.Load("STOCKTEX_GRID"), nullptr);
    EXPECT_EQ(manager.EntryCount(), 0u);
    EXPECT_EQ(manager.BucketCount(), 101u);
}
