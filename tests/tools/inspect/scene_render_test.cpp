// vorn-inspect scene and render, run as programs on a scene file made by the data
// generator's 3DS writer: a textured floor, a box, a light and two cameras, laid out as
// the show's data is (geometry/ beside textures/).
#include "tests/tools/inspect/run_tool.h"

#include "platform/gfx/image_file.h"
#include "tools/makedata/scene3ds_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Engine-space triangles, stored so that the loader gives them back as given; each is
// wound so that it faces away from `inside`.
void AddOutwardFaces(Mesh3ds& mesh, const std::vector<Vector3>& engineVertices,
                     const std::vector<std::array<word, 3>>& triangles, const Vector3& inside)
{
    // The face indices below count from the start of engineVertices, so the mesh must have no
    // vertices yet when this is called.
    for (const Vector3& v : engineVertices) mesh.vertices.push_back(FileVector(v));
    for (const auto& t : triangles) {
        const Vector3& a = engineVertices[t[0]];
        const Vector3 n = (engineVertices[t[1]] - a).Cross(engineVertices[t[2]] - a);
        // The normal is compared with the direction from the inside point to the face. For the
        // floor's first triangle the normal is (0, 400, 0) and a - inside is (-10, 1, -10), so the
        // product is 400 and the order is kept. A point in the triangle's own plane would give 0
        // and decide nothing, which is why the floor passes one below itself.
        const bool outward = n.Dot(a - inside) > 0.0f;
        // Exchanging the last two indices turns the winding round and leaves the triangle where it
        // is.
        mesh.faces.push_back(outward ? FileFace(t[0], t[1], t[2]) : FileFace(t[0], t[2], t[1]));
    }
}

// A 20 x 20 floor at y = 0 with a checker texture, a red box of side 2 on it (y 0 to 2),
// an omni light above, the camera "Front" looking at the box and "Away" looking off
// into the empty sky.
Scene3ds BoxOnFloor()
{
    Scene3ds file;
    file.ambient = Color3ds{0.2f, 0.2f, 0.2f, ColorChunkKind::Float};
    file.AddMaterial("floor").Diffuse({1, 1, 1}).Ambient({1, 1, 1}).Map(0, "checker.png");
    // No test writes missing.jpg, so this map stands for a texture that is named but cannot be
    // loaded.
    file.AddMaterial("red").Diffuse({1, 0, 0}).Ambient({1, 0, 0}).Map(5, "missing.jpg");

    Mesh3ds& floor = file.AddMesh("Floor");
    AddOutwardFaces(floor, {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}, {{0, 1, 2}, {0, 2, 3}},
                    Vector3(0, -1, 0));
    // One coordinate for each vertex, in the order the vertices were given. They run from 0 to 4
    // over 20 units, so one width of the texture covers 5 units and one checker square 2.5.
    floor.texCoords = {FileTexCoord({0, 0}), FileTexCoord({0, 4}), FileTexCoord({4, 4}), FileTexCoord({4, 0})};
    floor.SetMaterial("floor");

    Mesh3ds& box = file.AddMesh("Box01");
    std::vector<Vector3> corners;
    // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5,
    // for instance, is (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : 0.0f, (i & 4) ? 1.0f : -1.0f);
    std::vector<std::array<word, 3>> triangles;
    // Each row walks round the edge of one side, so cutting it from the first to the third corner
    // gives two triangles that cover it. The direction of the walk doesn't matter, since
    // AddOutwardFaces settles the winding. Six sides make the 12 faces, on 8 shared vertices, that
    // the tests expect.
    const word quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
    for (const auto& q : quads) {
        triangles.push_back({q[0], q[1], q[2]});
        triangles.push_back({q[0], q[2], q[3]});
    }
    AddOutwardFaces(box, corners, triangles, Vector3(0, 1, 0));
    box.SetMaterial("red");

    Light3ds& light = file.AddLight("Omni01");
    light.position = FileVector({3, 8, -4});
    light.shadowed = true;
    Camera3ds& front = file.AddCamera("Front");
    front.position = FileVector({0, 6, -10});
    front.target = FileVector({0, 1, 0});
    front.lens = 35.0f;
    Camera3ds& away = file.AddCamera("Away");
    away.position = FileVector({0, 6, -10});
    // From the camera's place this looks along (0, 14, -20), upwards and away from the box.
    away.target = FileVector({0, 20, -30});
    file.AddPath("Route", {FileVector({0, 0, 0}), FileVector({1, 2, 3}), FileVector({4, 5, 6})});
    return file;
}

// Gives each test its own scene file and checker texture in a temporary folder, and the path of
// the program to run on them. Tests may overwrite the scene file or remove folders, because
// everything is made anew for the next test.
class InspectScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = InspectPath();
        // Skipping before root is set leaves it empty, and TearDown, which still runs after a
        // skip, then removes nothing.
        if (tool.empty()) GTEST_SKIP() << "VORN_SHOW_DIR is not set (CTest sets it)";
        ASSERT_TRUE(fs::exists(tool)) << tool << " is not built";
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("vorn_inspect_scene_" + std::to_string(::getpid()));
        fs::create_directories(root / "geometry");
        fs::create_directories(root / "textures");
        std::string error;
        scene = (root / "geometry" / "box.3ds").string();
        ASSERT_TRUE(WriteScene3dsFile(BoxOnFloor(), scene, error)) << error;
        // Squares of 8 pixels: the one at (0, 0) has red 64, green 128 and blue 255, the one at
        // (8, 0) is white, and the one at (8, 8) is coloured again. The render test tells the two
        // apart by how far blue exceeds red.
        std::vector<std::uint32_t> checker(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) checker[y * 16 + x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFFFFu : 0xFF4080FFu;
        ASSERT_TRUE(gfx::WritePngFile((root / "textures" / "checker.png").string(), checker.data(), 16, 16,
                                      gfx::PngAlpha::Opaque, &error));
    }
    void TearDown() override
    {
        if (!root.empty()) fs::remove_all(root);
    }

    std::string tool;
    fs::path root;
    std::string scene;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Compares pieces of the raw text, so spacing, key order and the way numbers are printed are all
// fixed here. A change to any of them in the program needs a change in these strings.
TEST_F(InspectScene, PrintsWhatTheLoaderMade)
{
    const ToolResult r = RunTool(tool, {"scene", scene});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& j = r.out;
    EXPECT_EQ(j.front(), '{');
    EXPECT_EQ(j.substr(j.size() - 2), "}\n");
    // Together with the ending checked above, this means that the whole answer is one line.
    EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 1);
    // The colour was given as 0.2f, and 0.200000003 is that float written with nine significant
    // digits, enough to read the same float back.
    EXPECT_TRUE(Contains(j, "{\"ambient\": [0.200000003, 0.200000003, 0.200000003, 1], \"activeCamera\": \"Front\", "
                            "\"meshes\": [{\"name\": \"Floor\", \"vertices\": 4, \"faces\": 2, \"position\": [0, 0, 0], "
                            "\"min\": [-10, 0, -10], \"max\": [10, 0, 10], \"material\": {\"name\": \"floor\", "))
        << j;
    // The four closing braces end the map, the maps, the material and the mesh, so this also fixes
    // maps and material as the last keys of their objects.
    EXPECT_TRUE(Contains(j, "\"maps\": {\"0\": {\"file\": \"checker.png\", \"loaded\": true}}}}")) << j;
    EXPECT_TRUE(Contains(j, "{\"name\": \"Box01\", \"vertices\": 8, \"faces\": 12, \"position\": [0, 0, 0], "
                            "\"min\": [-1, 0, -1], \"max\": [1, 2, 1]"))
        << j;
    EXPECT_TRUE(Contains(j, "\"diffuse\": [1, 0, 0, 1]")) << j;
    EXPECT_TRUE(Contains(j, "\"maps\": {\"5\": {\"file\": \"missing.jpg\", \"loaded\": false}}")) << j;
    EXPECT_TRUE(Contains(j, "\"lights\": [{\"name\": \"Omni01\", \"type\": 1, \"position\": [3, 8, -4], "
                            "\"color\": [1, 1, 1, 1], \"intensity\": 1, \"range\": 1000, \"theta\": 0, \"phi\": 0, "
                            "\"castsShadows\": true}]"))
        << j;
    EXPECT_TRUE(Contains(j, "\"cameras\": [{\"name\": \"Front\", \"position\": [0, 6, -10], \"target\": [0, 1, 0], "
                            "\"up\": [0, 1, 0], \"fov\": 0.761904776, \"near\": 1, \"far\": 10000}, {\"name\": \"Away\""))
        << j;
    // The closing brackets run to the end of the outer object, which makes paths its last key.
    EXPECT_TRUE(Contains(j, "\"paths\": [{\"name\": \"Route\", \"points\": 3, \"first\": [0, 0, 0], "
                            "\"last\": [4, 5, 6]}]}"))
        << j;
}

TEST_F(InspectScene, TexturesComeFromTheChosenFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        bool besideFolder;  // keep ../textures beside the file's folder
        bool loaded;
    };
    // The order matters: the third case deletes the textures folder and nothing brings it back, so
    // cases that need the folder must come before it.
    const Case cases[] = {
        {"../textures beside the file's folder", {}, true, true},
        {"--textures naming another folder", {"--textures", "/nonexistent-folder"}, true, false},
        {"the file's own folder when there is no ../textures", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No checker.png lies beside the scene file yet, so this case expects a failed load. The
        // same command is run again below once the file is there, and must then succeed.
        if (!c.besideFolder) fs::remove_all(root / "textures");
        std::vector<std::string> args = {"scene", scene};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult r = RunTool(tool, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, std::string("\"file\": \"checker.png\", \"loaded\": ") +
                                        (c.loaded ? "true" : "false")))
            << r.out;
    }
    // The texture next to the scene file itself is found when there is no ../textures.
    std::vector<std::uint32_t> pixel = {0xFF00FF00u};
    std::string error;
    ASSERT_TRUE(gfx::WritePngFile((root / "geometry" / "checker.png").string(), pixel.data(), 1, 1,
                                  gfx::PngAlpha::Opaque, &error));
    const ToolResult r = RunTool(tool, {"scene", scene});
    EXPECT_TRUE(Contains(r.out, "\"file\": \"checker.png\", \"loaded\": true")) << r.out;
    EXPECT_FALSE(fs::exists(scene + ".normals"));  // inspecting writes no cache

    // Through a linked geometry folder, ../textures is the one beside the folder the link
    // leads to, the folder the file system opens.
    fs::create_directories(root / "shelf" / "geometry");
    fs::create_directories(root / "shelf" / "textures");
    // This is the one place the linked run can find the texture. The folder beside the link itself
    // was removed by the third case, and shelf/geometry gets the scene file alone.
    fs::copy_file(root / "geometry" / "checker.png", root / "shelf" / "textures" / "checker.png");
    fs::copy_file(scene, root / "shelf" / "geometry" / "box.3ds");
    fs::create_directory_symlink(root / "shelf" / "geometry", root / "link");
    const ToolResult linked = RunTool(tool, {"scene", (root / "link" / "box.3ds").string()});
    EXPECT_TRUE(Contains(linked.out, "\"file\": \"checker.png\", \"loaded\": true")) << linked.out;
}

TEST_F(InspectScene, RefusedFilesAndWrongArguments)
{
    std::vector<byte> bytes;
    std::string error;
    ASSERT_TRUE(EncodeScene3ds(BoxOnFloor(), bytes, error));
    // Half of a well-formed file, so reading starts normally and then meets a chunk whose data is
    // cut short.
    const std::string cut = (root / "geometry" / "cut.3ds").string();
    {
        // The inner block closes the stream, and so writes out its buffer, before the program
        // opens the file.
        std::ofstream out(cut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
    }
    for (const std::string command : {"scene", "render"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, cut};
        // render needs an output name as well; without it the run would end as a usage error and
        // not reach the cut file.
        if (command == "render") args.push_back((root / "cut.png").string());
        const ToolResult r = RunTool(tool, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "cut.3ds: chunk 0x")) << r.err;
        // One line break: the refusal is a single message, with no further errors following from
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }

    struct Usage {
        std::vector<std::string> args;
        int exitCode;
    };
    // Wrong arguments give 2, a request for help 0, and a scene file that does not exist 1. The
    // rows expecting 2 that name a file use the good scene, so the arguments alone can cause the
    // failure. Sizes must come in pairs, be above zero and have nothing after the digits, as "64x"
    // has.
    const Usage usages[] = {
        {{"scene"}, 2},
        {{"scene", scene, "extra"}, 2},
        {{"scene", scene, "--textures"}, 2},
        {{"scene", "--help"}, 0},
        {{"render", scene}, 2},
        {{"render", scene, "out.png", "640"}, 2},
        {{"render", scene, "out.png", "0", "480"}, 2},
        {{"render", scene, "out.png", "64x", "48"}, 2},
        {{"render", scene, "out.png", "--camera"}, 2},
        {{"render", "--help"}, 0},
        {{"scene", (root / "none.3ds").string()}, 1},
    };
    for (const Usage& u : usages) {
        const ToolResult r = RunTool(tool, u.args);
        // The last argument is printed to show which row failed.
        EXPECT_EQ(r.exitCode, u.exitCode) << u.args.back() << "\n" << r.err;
    }

    // Output that cannot be written is a failure, not a cut-off answer with exit code 0.
    const ToolResult full = RunTool("/bin/sh", {"-c", "'" + tool + "' scene '" + scene + "' > /dev/full"});
    // RunTool has no redirection of its own, so a shell sends the output to /dev/full, where
    // writes fail for lack of space. The shell passes on the program's exit code, while the error
    // text still arrives through the pipe.
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_TRUE(Contains(full.err, "could not be written")) << full.err;
}

TEST_F(InspectScene, RendersFromTheActiveOrTheNamedCamera)
{
    const std::string front = (root / "front.png").string();
    ToolResult r = RunTool(tool, {"render", scene, front, "160", "120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    gfx::Image image;
    std::string error;
    ASSERT_TRUE(gfx::LoadImageFile(front, &image, &error)) << error;
    ASSERT_EQ(image.width, 160u);
    ASSERT_EQ(image.height, 120u);
    // This folder is relative to the working directory and not under root, so the copy of the
    // picture outlives TearDown and can be looked at afterwards.
    fs::create_directories("frames");
    fs::copy_file(front, "frames/inspect_render_front.png", fs::copy_options::overwrite_existing);

    // Pixels are 32-bit numbers with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    // The topmost byte, alpha, is masked off where a whole pixel is compared.
    auto red = [](std::uint32_t p) { return int((p >> 16) & 0xFF); };
    auto green = [](std::uint32_t p) { return int((p >> 8) & 0xFF); };
    auto blue = [](std::uint32_t p) { return int(p & 0xFF); };
    // The box in the middle is red and lit; above the floor's far edge is the clear colour.
    const std::uint32_t box = image.At(80, 55);
    // The exact shade depends on the lighting, so these are loose limits. The material has no
    // green or blue at all, which is why those two may be held close to zero.
    EXPECT_GT(red(box), 100);
    EXPECT_LT(green(box), 20);
    EXPECT_LT(blue(box), 20);
    EXPECT_EQ(image.At(80, 2) & 0xFFFFFFu, 0u);
    // The textured floor in the lower corners shows both checker colours somewhere.
    bool sawBlueish = false, sawWhite = false;
    // The bottom 20 rows, over the full width. The coloured squares have blue 191 above red before
    // lighting and the white ones have them equal, so a margin of 40 separates the two.
    for (std::uint32_t y = 100; y < 120; ++y)
        for (std::uint32_t x = 0; x < 160; ++x) {
            const std::uint32_t p = image.At(x, y);
            if (blue(p) > red(p) + 40) sawBlueish = true;
            if (red(p) > 150 && green(p) > 150 && blue(p) > 150) sawWhite = true;
        }
    EXPECT_TRUE(sawBlueish);
    EXPECT_TRUE(sawWhite);

    // The camera looking off into the sky sees nothing but the clear colour.
    const std::string away = (root / "away.png").string();
    r = RunTool(tool, {"render", scene, away, "80", "60", "--camera", "Away"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(gfx::LoadImageFile(away, &image, &error)) << error;
    EXPECT_EQ(image.width, 80u);
    // ASSERT rather than EXPECT, so that a wrong picture stops at its first bad pixel and does not
    // report up to 4800 of them.
    for (std::uint32_t p : image.pixels) ASSERT_EQ(p & 0xFFFFFFu, 0u);

    // The sizes are left out here, so the options may follow the output name directly. The scene
    // itself is good, and the unknown camera is reported with exit code 1, not as a usage error.
    r = RunTool(tool, {"render", scene, away, "--camera", "Nobody"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "no camera named \"Nobody\"")) << r.err;
}

}  // namespace

namespace {

TEST_F(InspectScene, NamesAreWrittenAsValidJsonStrings)
{
    Scene3ds file = BoxOnFloor();
    file.AddPath("Say \"hi\"\\ \xE9t\xE9\x01", {Vector3(0, 0, 0)});
    std::string error;
    ASSERT_TRUE(WriteScene3dsFile(file, scene, error)) << error;
    const ToolResult r = RunTool(tool, {"scene", scene});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The path has a single point, which must appear as both the first and the last.
    EXPECT_TRUE(Contains(r.out, "{\"name\": \"Say \\\"hi\\\"\\\\ \\u00e9t\\u00e9\\u0001\", \"points\": 1, "
                                "\"first\": [0, 0, 0], \"last\": [0, 0, 0]}"))
        << r.out;
}

}  // namespace

#include "tests/tools/inspect/json_reader.h"

#include <cmath>
#include <limits>

namespace {

using Keys = std::vector<std::string>;

// A missing or null item reads as 0 here, because number keeps its default. Callers must check the
// size and the kinds beforehand, as ExpectNear does.
Vector3 VectorOf(const JsonValue& v)
{
    return Vector3(float(v[std::size_t(0)].number), float(v[1].number), float(v[2].number));
}

void ExpectNear(const JsonValue& v, const Vector3& want, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(v.items.size(), 3u);
    // Without this a null would pass for a component that is expected to be 0.
    for (const JsonValue& item : v.items) ASSERT_EQ(item.kind, JsonValue::Kind::Number);
    const Vector3 got = VectorOf(v);
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// The box scene with a mesh stored in its own turned and moved local frame, a spot light,
// a light at a position that is not a number and a camera with a zero lens (an infinite
// field of view): the output is still one valid JSON object, with its keys in order and
// the values JSON cannot hold written as null.
TEST_F(InspectScene, OutputIsValidJsonWithKeysInOrder)
{
    Scene3ds file = BoxOnFloor();
    Mesh3ds& tilted = file.AddMesh("Tilted");
    std::vector<Vector3> corners;  // engine space, x 4..6, y 1..3, z -2..0
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? 6.0f : 4.0f, (i & 2) ? 3.0f : 1.0f, (i & 4) ? 0.0f : -2.0f);
    // Two opposite sides are enough: between them they use all eight corners, so the bounds still
    // span the whole box. The point given is the middle of the box.
    AddOutwardFaces(tilted, corners, {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}}, Vector3(5, 2, -1));
    LocalFrame3ds frame;  // a quarter turn about the file's up axis, pivot at engine (5, 1, -1)
    frame.xAxis = Vector3(0, 1, 0);
    frame.yAxis = Vector3(-1, 0, 0);
    frame.zAxis = Vector3(0, 0, 1);
    // The pivot is at the middle of the box's underside, not at its centre. That keeps the
    // expected position (5, 1, -1) distinct from the middle of the bounds, (5, 2, -1).
    frame.origin = FileVector({5, 1, -1});
    tilted.frame = frame;
    tilted.SetMaterial("red");

    Light3ds& spot = file.AddLight("Spot01");
    spot.position = FileVector({0, 10, 0});
    spot.spot = Spot3ds{FileVector({0, 0, 0}), 30.0f, 45.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only x is not a number, so the test looks for null in the first component of this light's
    // position.
    file.AddLight("Lost").position = Vector3(nan, 0, 0);
    file.AddCamera("Flat").lens = 0.0f;
    std::string error;
    // Replaces the file that SetUp wrote, under the same name.
    ASSERT_TRUE(WriteScene3dsFile(file, scene, error)) << error;

    const ToolResult r = RunTool(tool, {"scene", scene});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    JsonValue j;
    // The strict reader does much of the checking: a bare nan in the output would fail as an
    // unknown literal, and inf as "not a value".
    ASSERT_TRUE(ParseJson(r.out, &j, &error)) << error << "\n" << r.out;

    // Keys gives the names in the order written, so this comparison fails on a missing, added,
    // repeated or moved key.
    EXPECT_EQ(j.Keys(), (Keys{"ambient", "activeCamera", "meshes", "lights", "cameras", "paths"}));
    ASSERT_EQ(j["meshes"].items.size(), 3u);
    const Keys meshKeys = {"name", "vertices", "faces", "position", "min", "max", "material"};
    const Keys materialKeys = {"name",     "diffuse", "ambient", "specular",        "emissive",
                               "power",    "opacity", "specularEnabled", "maps"};
    for (const JsonValue& mesh : j["meshes"].items) {
        SCOPED_TRACE(mesh["name"].text);
        EXPECT_EQ(mesh.Keys(), meshKeys);
        EXPECT_EQ(mesh["material"].Keys(), materialKeys);
        for (const auto& [kind, map] : mesh["material"]["maps"].members) {
            // The map keys are slot numbers written as strings, one digit from 0 to 6; the scene
            // itself uses "0" and "5".
            EXPECT_TRUE(kind.size() == 1 && kind[0] >= '0' && kind[0] <= '6') << kind;
            EXPECT_EQ(map.Keys(), (Keys{"file", "loaded"}));
        }
    }
    // The turned mesh is placed at its pivot, and its bounds through the world matrix are
    // where its vertices were written.
    const JsonValue& mesh = j["meshes"][2];
    EXPECT_EQ(mesh["name"].text, "Tilted");
    ExpectNear(mesh["position"], Vector3(5, 1, -1), "position");
    // Bounds printed in the mesh's own frame would lie around its origin, so these numbers are met
    // only if the frame was applied.
    ExpectNear(mesh["min"], Vector3(4, 1, -2), "min");
    ExpectNear(mesh["max"], Vector3(6, 3, 0), "max");

    const Keys lightKeys = {"name", "type", "position", "color", "intensity",
                            "range", "theta", "phi", "castsShadows"};
    const JsonValue& lights = j["lights"];
    ASSERT_EQ(lights.items.size(), 3u);
    for (const JsonValue& light : lights.items) EXPECT_EQ(light.Keys(), lightKeys);
    EXPECT_EQ(lights[1]["name"].text, "Spot01");
    EXPECT_EQ(lights[1]["type"].number, 2.0);
    ExpectNear(lights[1]["position"], Vector3(0, 10, 0), "spot position");
    // The spot was given 30 and 45 degrees. Only their order is checked, so the test does not
    // depend on the unit or on how the loader converts them.
    EXPECT_GT(lights[1]["phi"].number, lights[1]["theta"].number);
    EXPECT_EQ(lights[2]["name"].text, "Lost");
    EXPECT_TRUE(lights[2]["position"][std::size_t(0)].IsNull()) << r.out;

    const Keys cameraKeys = {"name", "position", "target", "up", "fov", "near", "far"};
    ASSERT_EQ(j["cameras"].items.size(), 3u);
    for (const JsonValue& camera : j["cameras"].items) EXPECT_EQ(camera.Keys(), cameraKeys);
    EXPECT_EQ(j["cameras"][2]["name"].text, "Flat");
    // A missing key would read as null too. The comparison with cameraKeys just above shows that
    // fov is really there, so this null was written by the program.
    EXPECT_TRUE(j["cameras"][2]["fov"].IsNull()) << r.out;
    ASSERT_EQ(j["paths"].items.size(), 1u);
    EXPECT_EQ(j["paths"][std::size_t(0)].Keys(), (Keys{"name", "points", "first", "last"}));
}

}  // namespace
