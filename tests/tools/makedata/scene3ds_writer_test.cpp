/*
 * Checks the writer of 3DS scenes from two sides. One sample scene with meshes, a path, lights, a
 * camera and two materials is encoded to bytes, whose chunk tree is walked by hand, and is also
 * written to disk and read back through lib3ds, which must find the same values. The remaining
 * tests cover a mesh large enough for long chunks, the order of material properties, the
 * conversion of engine vectors, faces and texture coordinates, and scenes that must be refused. A
 * change to SampleScene affects both the chunk test and the read-back test.
 */
#include "tools/makedata/scene3ds_writer.h"

#include "headers/3dari/chunks3ds.h"

#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path TempPath(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("vorn_scene3ds_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

using File3ds = std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)>;

// lib3ds returns null when it cannot read the file. The meshes, materials, lights and cameras
// looked up later belong to the file object, so they are valid only while it lives.
File3ds LoadWithLib3ds(const fs::path& path)
{
    return File3ds(lib3ds_file_load(path.c_str()), &lib3ds_file_free);
}

template <typename T>
int CountList(T* first)
{
    int n = 0;
    for (T* item = first; item != nullptr; item = item->next)
        ++n;
    return n;
}

Color3ds Bytes(float r, float g, float b)
{
    return Color3ds{r, g, b, ColorChunkKind::Bytes24, true};
}

// A small mesh on a grid: (cols + 1) × (rows + 1) vertices, 2 × cols × rows faces.
void FillGrid(Mesh3ds& mesh, int cols, int rows, float z)
{
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            mesh.vertices.push_back(Vector3(static_cast<float>(c), static_cast<float>(r), z));
            mesh.texCoords.push_back(Vector2(static_cast<float>(c) / cols, static_cast<float>(r) / rows));
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Vertices lie row by row, so the one above is cols + 1 further on. With 4 columns,
            // row 1, column 2 is vertex 7, with 8 to its right and 12 above: faces 7-8-12 and
            // 8-13-12, both turning the same way. Indices are 16-bit, so a larger grid than they
            // can number would wrap round.
            const word v = static_cast<word>(r * (cols + 1) + c);
            const word right = static_cast<word>(v + 1), up = static_cast<word>(v + cols + 1);
            mesh.faces.push_back(Face3ds{v, right, up});
            mesh.faces.push_back(Face3ds{right, static_cast<word>(up + 1), up});
        }
}

// Between them the parts use every chunk kind that the chunk test lists. Taking something out here
// can make that test fail.
Scene3ds SampleScene()
{
    Scene3ds scene;
    scene.ambient = Color3ds{0.2f, 0.25f, 0.3f, ColorChunkKind::Float, false};

    // Stone takes map kinds 0 and 4, glass 1, 2, 3 and 5, so each of the six kinds is used once.
    // That glass has no kind 0 is checked after reading back.
    scene.AddMaterial("stone")
        .Ambient(Bytes(0.1f, 0.1f, 0.1f))
        .Diffuse(Bytes(1.0f, 128.0f / 255.0f, 0.0f))
        .Specular(Bytes(0.9f, 0.9f, 0.9f))
        .Shininess(Percent3ds{0.25f})
        .ShininessStrength(Percent3ds{0.5f})
        .Transparency(Percent3ds{0.3f})
        .Map(0, "walls/stone.jpg")
        .Map(4, "walls/stone_bump.jpg", Percent3ds{0.4f});
    scene.AddMaterial("glass")
        .Diffuse(Color3ds{0.5f, 0.6f, 0.7f, ColorChunkKind::Float, true})
        .SelfIllumination(Percent3ds{0.75f, true})
        .Map(1, "glass2.jpg")
        .Map(2, "glass_alpha.jpg")
        .Map(3, "glow.jpg")
        .Map(5, "env.jpg", Percent3ds{0.6f});

    // Each object is filled in before the next Add call, so no reference is used after the scene
    // has grown.
    Mesh3ds& floor = scene.AddMesh("Floor");
    FillGrid(floor, 4, 3, 0.0f);
    floor.SetMaterial("stone");
    // One group per face is required, so this has to follow FillGrid, which makes the faces.
    floor.smoothingGroups.assign(floor.faces.size(), 1);
    floor.frame = LocalFrame3ds{};
    floor.frame->origin = Vector3(2, 1.5f, 0);

    scene.AddPath("CamPath", {{0, -10, 2}, {5, -8, 3}, {9, 0, 4}, {5, 8, 3}});

    Mesh3ds& window = scene.AddMesh("Window");
    FillGrid(window, 1, 1, 3.0f);
    FaceMaterial3ds first{"glass", {0}}, second{"stone", {1}};
    window.faceMaterials = {first, second};

    Light3ds& omni = scene.AddLight("Omni01");
    omni.position = Vector3(1, 2, 10);
    omni.color = Color3ds{1.0f, 0.5f, 0.25f, ColorChunkKind::Float, false};
    omni.multiplier = 1.5f;
    omni.outerRange = 250.0f;
    omni.attenuate = true;

    Light3ds& spot = scene.AddLight("Spot01");
    spot.position = Vector3(0, 0, 20);
    spot.spot = Spot3ds{Vector3(0, 0, 0), 45.0f, 90.0f};
    spot.shadowed = true;

    Camera3ds& camera = scene.AddCamera("Camera01");
    camera.position = Vector3(0, -30, 10);
    camera.target = Vector3(0, 0, 2);
    camera.bank = 0.1f;
    camera.lens = 50.0f;
    camera.ranges = Vector2(1.0f, 500.0f);
    return scene;
}

// EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a value.
std::vector<byte> Encode(const Scene3ds& scene)
{
    std::vector<byte> bytes;
    std::string error;
    EXPECT_TRUE(EncodeScene3ds(scene, bytes, error)) << error;
    return bytes;
}

// Low byte first: 34 12 in the file reads as 0x1234. The caller makes sure that both bytes are
// there.
word ReadWordAt(const std::vector<byte>& b, std::size_t at)
{
    return static_cast<word>(b[at] | (b[at + 1] << 8));
}

dword ReadDwordAt(const std::vector<byte>& b, std::size_t at)
{
    // The top byte is cast before the shift because a byte is promoted to int, and shifting it by
    // 24 could reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<dword>(b[at + 3]) << 24);
}

// Bytes of payload before the first sub-chunk, for the chunks that have sub-chunks.
std::size_t FixedPayload(word id, const std::vector<byte>& b, std::size_t payload)
{
    // CheckTree skips this many bytes to reach the first sub-chunk. A container kind missing from
    // the list counts as a leaf, and its contents are then not checked.
    switch (id) {
    case Chunk_Main: case Chunk_Edit: case Chunk_Edit_Material: case Chunk_Obj_TriMesh:
    case Chunk_Edit_AmbientLight: case Chunk_Mat_Ambient: case Chunk_Mat_Diffuse: case Chunk_Mat_Specular:
    case Chunk_Mat_Shininess: case Chunk_Mat_ShininessStrength: case Chunk_Mat_Transparency:
    case Chunk_Mat_SelfIllumination:
        return 0;
    // An object starts with its name and a zero byte: Floor takes 6 bytes.
    case Chunk_Edit_Object: return std::strlen(reinterpret_cast<const char*>(&b[payload])) + 1;
    // A 2-byte count, then four words per face, the three corners and the flags. The 24 faces of
    // Floor take 2 + 8 × 24 = 194 bytes.
    case Chunk_Tri_Faces: return 2 + 8 * std::size_t(ReadWordAt(b, payload));
    case Chunk_Obj_Light: return 12;
    // Five floats: the target, then the two cone angles.
    case Chunk_Light_Spot: return 20;
    // Eight floats: position, target, bank and lens.
    case Chunk_Obj_Camera: return 32;
    default:
        for (word map : MapKindChunks)
            if (id == map)
                return 0;
        return std::string::npos;  // a leaf
    }
}

// Walks the chunk tree and checks that every chunk's sub-chunks tile its payload exactly.
void CheckTree(const std::vector<byte>& b, std::size_t start, std::size_t end, std::multiset<word>& seen)
{
    // A chunk is a 2-byte id and a 4-byte length that counts these 6 header bytes too, so adding
    // the length to at leads to the next sibling.
    std::size_t at = start;
    while (at < end) {
        ASSERT_LE(at + 6, end) << "header crosses its parent's end at " << at;
        const word id = ReadWordAt(b, at);
        const dword length = ReadDwordAt(b, at + 2);
        // Also keeps the walk moving: a length of 0 would loop for ever.
        ASSERT_GE(length, 6u) << std::hex << id;
        ASSERT_LE(at + length, end) << "chunk " << std::hex << id << " runs past its parent";
        seen.insert(id);
        const std::size_t fixed = FixedPayload(id, b, at + 6);
        if (fixed != std::string::npos)
            CheckTree(b, at + 6 + fixed, at + length, seen);
        at += length;
    }
    // Catches a fixed part longer than its chunk: the nested walk then starts beyond its end,
    // skips the loop and fails here.
    ASSERT_EQ(at, end);
}

}  // namespace

TEST(Scene3dsWriter, ChunksNestExactlyAndCoverEveryKind)
{
    const std::vector<byte> bytes = Encode(SampleScene());
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(ReadWordAt(bytes, 0), Chunk_Main);
    EXPECT_EQ(ReadDwordAt(bytes, 2), bytes.size());
    std::multiset<word> seen;
    CheckTree(bytes, 0, bytes.size(), seen);
    for (word id : {Chunk_Edit, Chunk_Edit_AmbientLight, Chunk_Edit_Material, Chunk_Edit_Object, Chunk_Obj_TriMesh,
                    Chunk_Tri_Vertices, Chunk_Tri_Faces, Chunk_Tri_FaceMaterial, Chunk_Tri_MappingCoords,
                    Chunk_Tri_LocalFrame, Chunk_Tri_SmoothingGroups, Chunk_Obj_Light, Chunk_Light_Spot,
                    Chunk_Light_Attenuate, Chunk_Light_Shadowed, Chunk_Light_OuterRange, Chunk_Light_Multiplier,
                    Chunk_Obj_Camera, Chunk_Mat_Name, Chunk_Mat_Ambient, Chunk_Mat_Diffuse, Chunk_Mat_Specular,
                    Chunk_Mat_Shininess, Chunk_Mat_ShininessStrength, Chunk_Mat_Transparency,
                    Chunk_Mat_SelfIllumination, Chunk_Mat_TextureMap, Chunk_Mat_TextureMap2, Chunk_Mat_OpacityMap,
                    Chunk_Mat_SelfIlluminationMap, Chunk_Mat_BumpMap, Chunk_Mat_ReflectionMap, Chunk_Map_FileName,
                    Chunk_Color_Float, Chunk_Color_24, Chunk_Color_Linear24, Chunk_Color_LinearFloat,
                    Chunk_Percent_Int, Chunk_Percent_Float})
        EXPECT_GT(seen.count(id), 0u) << "chunk " << std::hex << id << " never written";
    // Floor, CamPath, Window, two lights and a camera.
    EXPECT_EQ(seen.count(Chunk_Edit_Object), 6u);
    EXPECT_EQ(seen.count(Chunk_Tri_Faces), 2u);  // the path has none
}

TEST(Scene3dsWriter, Lib3dsReadsTheSameScene)
{
    const Scene3ds scene = SampleScene();
    const fs::path path = TempPath("sample.3ds");
    std::string error;
    ASSERT_TRUE(WriteScene3dsFile(scene, path.string(), error)) << error;
    const File3ds file = LoadWithLib3ds(path);
    ASSERT_NE(file, nullptr);

    // Meshes (paths included: to lib3ds they are meshes without faces).
    EXPECT_EQ(CountList(file->meshes), 3);
    for (const Object3ds& object : scene.objects) {
        const Mesh3ds* mesh = std::get_if<Mesh3ds>(&object.body);
        if (mesh == nullptr)
            continue;
        SCOPED_TRACE(object.name);
        Lib3dsMesh* read = lib3ds_file_mesh_by_name(file.get(), object.name.c_str());
        ASSERT_NE(read, nullptr);
        // The test stops when the counts differ, because the loops below index lib3ds's arrays by
        // the sizes of the scene's own lists.
        ASSERT_EQ(read->points, mesh->vertices.size());
        ASSERT_EQ(read->faces, mesh->faces.size());
        ASSERT_EQ(read->texels, mesh->texCoords.size());
        for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
            EXPECT_EQ(read->pointL[i].pos[0], mesh->vertices[i].x);
            EXPECT_EQ(read->pointL[i].pos[1], mesh->vertices[i].y);
            EXPECT_EQ(read->pointL[i].pos[2], mesh->vertices[i].z);
        }
        for (std::size_t i = 0; i < mesh->faces.size(); ++i) {
            EXPECT_EQ(read->faceL[i].points[0], mesh->faces[i].a);
            EXPECT_EQ(read->faceL[i].points[1], mesh->faces[i].b);
            EXPECT_EQ(read->faceL[i].points[2], mesh->faces[i].c);
            EXPECT_EQ(read->faceL[i].flags, mesh->faces[i].flags);
        }
        for (std::size_t i = 0; i < mesh->texCoords.size(); ++i) {
            EXPECT_EQ(read->texelL[i][0], mesh->texCoords[i].x);
            EXPECT_EQ(read->texelL[i][1], mesh->texCoords[i].y);
        }
        for (const FaceMaterial3ds& fm : mesh->faceMaterials)
            for (word face : fm.faces)
                EXPECT_STREQ(read->faceL[face].material, fm.material.c_str());
        // Only Floor sets a frame. lib3ds keeps its origin in the last row of the matrix.
        if (mesh->frame) {
            EXPECT_EQ(read->matrix[3][0], mesh->frame->origin.x);
            EXPECT_EQ(read->matrix[3][1], mesh->frame->origin.y);
        }
    }

    // Materials and the file names of their maps.
    EXPECT_EQ(CountList(file->materials), 2);
    Lib3dsMaterial* stone = lib3ds_file_material_by_name(file.get(), "stone");
    Lib3dsMaterial* glass = lib3ds_file_material_by_name(file.get(), "glass");
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(glass, nullptr);
    EXPECT_STREQ(stone->texture1_map.name, "walls/stone.jpg");
    EXPECT_STREQ(stone->bump_map.name, "walls/stone_bump.jpg");
    EXPECT_NEAR(stone->bump_map.percent, 0.4f, 1e-6f);
    EXPECT_STREQ(glass->texture2_map.name, "glass2.jpg");
    EXPECT_STREQ(glass->opacity_map.name, "glass_alpha.jpg");
    EXPECT_STREQ(glass->self_illum_map.name, "glow.jpg");
    EXPECT_STREQ(glass->reflection_map.name, "env.jpg");
    EXPECT_STREQ(glass->texture1_map.name, "");
    EXPECT_NEAR(stone->diffuse[0], 1.0f, 1e-6f);
    EXPECT_NEAR(stone->diffuse[1], 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(stone->shininess, 0.25f, 1e-6f);
    EXPECT_NEAR(stone->transparency, 0.3f, 1e-6f);
    EXPECT_NEAR(glass->diffuse[2], 0.7f, 1e-6f);

    // Lights and the camera.
    EXPECT_EQ(CountList(file->lights), 2);
    Lib3dsLight* omni = lib3ds_file_light_by_name(file.get(), "Omni01");
    Lib3dsLight* spot = lib3ds_file_light_by_name(file.get(), "Spot01");
    ASSERT_NE(omni, nullptr);
    ASSERT_NE(spot, nullptr);
    EXPECT_FALSE(omni->spot_light);
    EXPECT_EQ(omni->position[2], 10.0f);
    EXPECT_EQ(omni->multiplier, 1.5f);
    EXPECT_EQ(omni->outer_range, 250.0f);
    EXPECT_EQ(omni->color[1], 0.5f);
    EXPECT_TRUE(spot->spot_light);
    EXPECT_TRUE(spot->shadowed);
    EXPECT_EQ(spot->hot_spot, 45.0f);
    EXPECT_EQ(spot->fall_off, 90.0f);

    EXPECT_EQ(CountList(file->cameras), 1);
    Lib3dsCamera* camera = lib3ds_file_camera_by_name(file.get(), "Camera01");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->position[1], -30.0f);
    EXPECT_EQ(camera->target[2], 2.0f);
    EXPECT_EQ(camera->roll, 0.1f);
    EXPECT_NEAR(camera->fov, 2400.0f / 50.0f, 1e-3f);  // lib3ds turns the lens into degrees
    EXPECT_EQ(camera->near_range, 1.0f);
    EXPECT_EQ(camera->far_range, 500.0f);

    EXPECT_NEAR(file->ambient[1], 0.25f, 1e-6f);
}

TEST(Scene3dsWriter, Lib3dsReadsALargeMesh)
{
    // Big enough that chunk lengths need all their bytes: 30 351 vertices, 60 000 faces.
    Scene3ds scene;
    scene.AddMaterial("m").Map(0, "big.jpg");
    Mesh3ds& mesh = scene.AddMesh("Big");
    // 300 × 100 cells give 301 × 101 vertices and 60000 faces, both below the 65535 that a 16-bit
    // count can hold.
    FillGrid(mesh, 300, 100, 0.0f);
    mesh.SetMaterial("m");
    const fs::path path = TempPath("large.3ds");
    std::string error;
    ASSERT_TRUE(WriteScene3dsFile(scene, path.string(), error)) << error;
    // The face list alone takes 60000 × 8 = 480000 bytes, far past the 65535 that two length bytes
    // can express.
    EXPECT_GT(fs::file_size(path), 65536u * 8);

    const File3ds file = LoadWithLib3ds(path);
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* read = lib3ds_file_mesh_by_name(file.get(), "Big");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->points, 301u * 101u);
    EXPECT_EQ(read->faces, 60000u);
    // The last face is the one that a cut-off list would lose. Its third corner is vertex 30399:
    // 99 × 301 + 299 = 30098 is the cell's first corner, plus 301 for the row above.
    EXPECT_EQ(read->faceL[59999].points[2], mesh.faces[59999].c);
    EXPECT_STREQ(read->faceL[59999].material, "m");
    EXPECT_STREQ(lib3ds_file_material_by_name(file.get(), "m")->texture1_map.name, "big.jpg");
}

TEST(Scene3dsWriter, PropertiesAndSubChunksKeepTheirOrder)
{
    // The loader's results depend on chunk order (a shininess strength scales only a
    // specular colour read before it), so the writer must keep the order given.
    Scene3ds scene;
    // The strength comes before the colour, the other way round from SampleScene, so a writer with
    // a fixed order would be caught here.
    scene.AddMaterial("late").ShininessStrength(Percent3ds{0.5f}).Specular(Bytes(1, 1, 1));
    const std::vector<byte> bytes = Encode(scene);
    std::vector<word> order;
    // Looks at every byte offset instead of walking the tree. Stopping one byte early keeps
    // ReadWordAt inside the vector.
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
        const word id = ReadWordAt(bytes, at);
        if (id == Chunk_Mat_ShininessStrength || id == Chunk_Mat_Specular)
            order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<word>{Chunk_Mat_ShininessStrength, Chunk_Mat_Specular}));
}

TEST(Scene3dsWriter, EngineTermsConvertToTheFilesOwn)
{
    EXPECT_EQ(FileVector(Vector3(1, 2, 3)), Vector3(1, 3, 2));
    // Swapping y and z mirrors the scene, which would turn every face over; swapping the last two
    // corners turns it back.
    const Face3ds face = FileFace(0, 1, 2);
    EXPECT_EQ(face.a, 0);
    EXPECT_EQ(face.b, 2);
    EXPECT_EQ(face.c, 1);
    EXPECT_EQ(FileTexCoord(Vector2(0.25f, -0.75f)).y, 0.75f);
}

TEST(Scene3dsWriter, ScenesTheFormatCannotHoldAreRefused)
{
    // spoil breaks one rule in an otherwise empty scene, so each case tests that rule alone.
    struct Case {
        const char* what;
        std::function<void(Scene3ds&)> spoil;
    };
    // Vertex and face counts are 16-bit, so 65536 is the first size that does not fit. Names with
    // a zero byte are built with an explicit length, because a plain literal would end at the
    // zero.
    const Case cases[] = {
        {"too many vertices", [](Scene3ds& s) { s.AddMesh("m").vertices.resize(65536); }},
        {"too many faces", [](Scene3ds& s) { s.AddMesh("m").faces.resize(65536); }},
        {"map kind beyond 5", [](Scene3ds& s) { s.AddMaterial("x").Map(6, "a.jpg"); }},
        {"negative map kind", [](Scene3ds& s) { s.AddMaterial("x").Map(-1, "a.jpg"); }},
        {"zero byte in an object name", [](Scene3ds& s) { s.AddCamera(std::string("a\0b", 3)); }},
        {"zero byte in a file name", [](Scene3ds& s) { s.AddMaterial("x").Map(0, std::string("a\0b", 3)); }},
        {"smoothing groups not one per face", [](Scene3ds& s) {
             Mesh3ds& m = s.AddMesh("m");
             m.faces.resize(2);
             m.smoothingGroups = {1};
         }},
        {"faces on a path", [](Scene3ds& s) { s.AddPath("p", {{0, 0, 0}}).faces.resize(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene3ds scene;
        c.spoil(scene);
        // Filled beforehand to show that a refused scene leaves the caller's bytes untouched.
        std::vector<byte> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(EncodeScene3ds(scene, out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out, (std::vector<byte>{1, 2, 3}));
    }
    std::string error;
    // TempPath makes its own folder but not the ones below it, so the file cannot be created and
    // the message has to name it.
    EXPECT_FALSE(WriteScene3dsFile(Scene3ds{}, (TempPath("no_such_folder") / "x" / "a.3ds").string(), error));
    EXPECT_NE(error.find("a.3ds"), std::string::npos);
}
