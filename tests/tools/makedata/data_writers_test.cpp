// The whole data folder, as vorn-makedata writes it, checked as the show will use it: every writer
// run twice into two fresh folders writes the same files with the same bytes (nothing depends on the
// time, the folder or unseeded randomness); every scene file loads with our loader; every texture a
// material names is there, decodes, and has power-of-two sides, like every picture under textures/.
// Covers each scene as it joins the table.
#include "tools/makedata/data_writers.h"

#include "demo/parts/candle_part.h"
#include "demo/parts/finale_part.h"
#include "demo/parts/graveyard_part.h"
#include "demo/parts/hall_part.h"
#include "demo/parts/hell_part.h"
#include "demo/parts/opening_part.h"
#include "demo/parts/part_support.h"
#include "demo/parts/tunnel_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "tests/tools/makedata/headless_engine.h"
#include "tools/makedata/data_file.h"

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace makedata {
namespace {

namespace fs = std::filesystem;

// Keys are paths relative to the root, so trees written into two different folders can be compared
// name by name. Only regular files are entered, each with its whole content. An empty folder
// leaves no trace in the map.
std::map<std::string, std::vector<char>> ReadTree(const fs::path& root)
{
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode keeps every byte as it lies on disk; the stream buffer iterators below
        // likewise skip no whitespace.
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).string()] =
            std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// v & (v - 1) clears the lowest set bit, so it leaves zero only when there was a single one: 64 &
// 63 is 0, but 96 & 95 is 64. Zero has to be ruled out first, because it would pass the bit test.
bool PowerOfTwo(uint32_t v) { return v > 0 && (v & (v - 1)) == 0; }


// Writes the whole data folder twice (once per run), which takes seconds: one test checks all
// of it, so CTest, which runs every test in its own process, writes it only once.
TEST(DataFolder, WrittenTwiceTheSameAndUsableByTheShow)
{
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path base = fs::temp_directory_path() / ("vorn_data_folder_" + std::to_string(::getpid()));
    fs::remove_all(base);
    // The whole table runs for the first folder before the second is begun, so state that a writer
    // leaves behind in the process reaches the second run and shows up as a difference in the
    // bytes.
    for (const char* run : {"first", "second"})
        for (const DataWriter& w : DataWriters()) {
            std::string error;
            ASSERT_TRUE(w.write((base / run).string(), error)) << w.what << ": " << error;
        }
    const fs::path data = base / "first";

    {
        SCOPED_TRACE("the same bytes twice");
        const auto a = ReadTree(data), b = ReadTree(base / "second");
        // Without a lower bound two empty trees would compare as equal and pass.
        EXPECT_GE(a.size(), DataWriters().size());
        // The loop below only looks up names of the first tree in the second. Equal counts close
        // the other direction: a file written only by the second run would be missed otherwise.
        EXPECT_EQ(a.size(), b.size());
        for (const auto& [name, bytes] : a) {
            auto other = b.find(name);
            ASSERT_NE(other, b.end()) << name;
            // The vectors are compared inside EXPECT_TRUE so that a failure prints the file's name
            // and not two dumps of bytes.
            EXPECT_TRUE(bytes == other->second) << name << " differs between runs";
        }
    }

    {
        SCOPED_TRACE("every file the parts' headers name is written");
        std::vector<std::string> named = {OpeningPart::SceneFile,        HallPart::SceneFile,
                                          GraveyardPart::SceneFile,      TunnelPart::SceneFile,
                                          HellPart::SceneFile,           CandlePart::SceneFile,
                                          FinalePart::SceneFile,         GraveyardPart::WispTextureFile,
                                          HallPart::SphereTextureFile,   HallPart::SphereReflectionFile};
        // Flame frames count from 0 and have two digits: 7 becomes 07 and 12 stays 12. The title
        // and credit frames below count from 1 without padding.
        for (int i = 0; i < FlameFrameCount; ++i)
            named.push_back(FlameFrameStem + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
        for (int i = 1; i <= HallPart::TitleFrameCount; ++i)
            named.push_back(HallPart::TitleFrameStem + std::to_string(i) + ".jpg");
        for (const char* stem : HellPart::CreditStems)
            for (int i = 1; i <= HellPart::CreditFrames; ++i)
                named.push_back(HellPart::CreditFolder + std::string(stem) + std::to_string(i) + ".jpg");
        for (const std::string& file : named) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // for a prefix. The show's paths begin with data/, which BelowDataFolder takes off
            // before the rest is joined to this run's folder.
            ASSERT_EQ(file.rfind("data/", 0), 0u) << file;
            EXPECT_TRUE(fs::is_regular_file(data / BelowDataFolder(file))) << file;
        }
        // The names the generator writes by: the path below the data folder and the scene kit's name.
        EXPECT_EQ(BelowDataFolder("data/geometry/greets.3ds"), "geometry/greets.3ds");
        // A path without the data/ prefix comes back unchanged.
        EXPECT_EQ(BelowDataFolder("textures/a.jpg"), "textures/a.jpg");
        EXPECT_EQ(SceneName("data/geometry/greets.3ds"), "greets");
        EXPECT_EQ(SceneName("scene2.3ds"), "scene2");
        // SceneName drops the folders and the extension, and must cope with a name that has no
        // extension.
        EXPECT_EQ(SceneName("data/geometry/noextension"), "noextension");
    }

    // The directory iterator throws on a folder that does not exist, so the check runs only once
    // some writer has made it.
    if (fs::exists(data / "textures")) {
        SCOPED_TRACE("pictures with power-of-two sides");
        for (const auto& entry : fs::recursive_directory_iterator(data / "textures")) {
            if (!entry.is_regular_file() || entry.path().extension() != ".jpg") continue;
            SCOPED_TRACE(fs::relative(entry.path(), data).string());
            gfx::Image img;
            std::string reason;
            // Fatal, because the sides of a picture that did not decode mean nothing.
            ASSERT_TRUE(gfx::LoadImageFile(entry.path().string(), &img, &reason)) << reason;
            EXPECT_TRUE(PowerOfTwo(img.width) && PowerOfTwo(img.height)) << img.width << " x " << img.height;
        }
    }

    if (fs::exists(data / "geometry")) {
        SCOPED_TRACE("scenes load and their textures are there");
        const std::unique_ptr<Engine> engine = HeadlessEngine();
        ASSERT_NE(engine, nullptr) << "no headless GL device";
        // The loader takes its engine and texture folder from settings shared by all loads, so
        // both are set before the first scene is read.
        SetLoaderEngine(engine.get());
        SetTexturePath((data / "textures").string() + "/");
        SetWriteNormals(0);
        for (const auto& entry : fs::directory_iterator(data / "geometry")) {
            if (entry.path().extension() != ".3ds") continue;
            SCOPED_TRACE(entry.path().filename().string());
            Scene* scene = nullptr;
            // Not fatal, so one bad scene does not hide the state of the others; the scene is used
            // and deleted only if the loader handed one back.
            EXPECT_TRUE(LoadScene(entry.path().string(), &scene)) << LastLoadError();
            if (scene) {
                EXPECT_FALSE(scene->Meshes().empty());
                DeleteLoadedScene(scene);
            }
            // lib3ds returns a plain C handle; the deleter frees it at the end of each round, also
            // when an assertion leaves the test early.
            std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> file(
                lib3ds_file_load(entry.path().string().c_str()), &lib3ds_file_free);
            ASSERT_NE(file, nullptr);
            for (Lib3dsMaterial* m = file->materials; m; m = m->next)
                for (const Lib3dsTextureMap* map : {&m->texture1_map, &m->texture2_map, &m->opacity_map,
                                                    &m->self_illum_map, &m->bump_map, &m->reflection_map}) {
                    const std::string name = map->name;
                    // An empty name means the map slot is unused. Names starting with STOCKTEX_
                    // are not expected as files under textures/.
                    if (name.empty() || name.rfind("STOCKTEX_", 0) == 0) continue;
                    EXPECT_TRUE(fs::is_regular_file(data / "textures" / name))
                        << "material \"" << m->name << "\" names textures/" << name << ", which no writer wrote";
                }
        }
        // The loader was given a bare pointer, so it is cleared before the engine is destroyed at
        // the end of this block.
        SetLoaderEngine(nullptr);
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace makedata
