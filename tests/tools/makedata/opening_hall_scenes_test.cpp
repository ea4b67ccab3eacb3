// The opening's and the hall's generated scenes read back by our loader and by lib3ds: every name the parts
// look up is there as the kind they expect, with the properties the parts rely on (the first camera and the
// emblem's facing, the glow disc hugging its picture, the hall's mirror-ready pivots, the crossed flame quads).
#include "demo/parts/hall_part.h"
#include "demo/parts/opening_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/scenes/hall.h"
#include "tools/makedata/scenes/opening.h"
#include "tests/tools/makedata/headless_engine.h"

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// "Fire00" to "Fire15".
std::string FireName(int i) { return HallPart::FireStem + std::string(i < 10 ? "0" : "") + std::to_string(i); }

namespace fs = std::filesystem;


class OpeningAndHallScenes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("vorn_opening_hall_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::string error;
        written = makedata::WriteOpeningScene(folder.string(), error) && makedata::WriteHallScene(folder.string(), error);
        writeError = error;
        engine = HeadlessEngine().release();
    }
    static void TearDownTestSuite()
    {
        SetLoaderEngine(nullptr);
        delete engine;
        engine = nullptr;
        fs::remove_all(folder);
    }
    void TearDown() override
    {
        for (Scene* scene : loaded) DeleteLoadedScene(scene);
        loaded.clear();
    }

    // The scene of the part's SceneFile as our loader reads it; freed when the test ends.
    Scene* Load(const char* sceneFile)
    {
        const std::string name = makedata::SceneName(sceneFile);
        EXPECT_TRUE(written) << writeError;
        if (!engine) return nullptr;
        SetLoaderEngine(engine);
        SetTexturePath((folder / "textures").string() + "/");
        SetWriteNormals(0);
        Scene* scene = nullptr;
        EXPECT_TRUE(LoadScene((folder / "geometry" / (name + ".3ds")).string(), &scene)) << LastLoadError();
        if (scene) loaded.push_back(scene);
        return scene;
    }
    std::vector<Scene*> loaded;

    // (b - a) x (c - a) in the plane: positive when a, b, c turn counter-clockwise.
    static float Cross2(const Vector2& a, const Vector2& b, const Vector2& c)
    {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    static Vector2 Plane(const Vertex& v) { return Vector2(v.position.x, v.position.y); }

    // The face of `mesh` holding point q, with its barycentric weights; `uv` picks texture or plane space.
    static bool Locate(const Mesh* mesh, const Vector2& q, bool uv, const Face** hit, float w[3])
    {
        const GeometryBuffer* g = mesh->Geometry();
        const Vertex* v = g->GetVertices(0);
        for (dword f = 0; f < g->FaceCount(0); ++f) {
            const Face& face = g->GetFaces(0)[f];
            Vector2 c[3];
            for (int k = 0; k < 3; ++k) c[k] = uv ? v[face.indices[k]].texCoords[0] : Plane(v[face.indices[k]]);
            const float area = Cross2(c[0], c[1], c[2]);
            if (area == 0.0f) continue;
            w[0] = Cross2(c[1], c[2], q) / area, w[1] = Cross2(c[2], c[0], q) / area, w[2] = Cross2(c[0], c[1], q) / area;
            if (w[0] >= -1e-4f && w[1] >= -1e-4f && w[2] >= -1e-4f) {
                *hit = &face;
                return true;
            }
        }
        return false;
    }

    // Texels of `picture` (as mapped on `mesh`) brighter than the black of its compression noise, counted in `lit`;
    // returns how many of them fall, on the plane z = 0 in world units, outside `cover`. Meshes unrotated, unscaled.
    // With `cover` the mesh itself, every texel of the picture counts, on the mesh or not.
    int UncoveredLitTexels(const Mesh* mesh, const Mesh* cover, const std::string& picture, int& lit)
    {
        gfx::Image image;
        std::string reason;
        EXPECT_TRUE(gfx::LoadImageFile((folder / "textures" / picture).string(), &image, &reason)) << reason;
        const Vertex* v = mesh->Geometry()->GetVertices(0);
        const Matrix4 world = mesh->WorldMatrix(), coverWorld = cover->WorldMatrix();
        int uncovered = 0;
        lit = 0;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.At(x, y);
                if (std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) <= 3) continue;
                const Face* face = nullptr;
                float w[3];
                const bool onMesh = Locate(mesh, Vector2((x + 0.5f) / image.width, (y + 0.5f) / image.height), true, &face, w);
                if (!onMesh && mesh != cover) continue;  // another mesh's share of the picture
                ++lit;
                if (!onMesh) {
                    ++uncovered;
                    continue;
                }
                Vector2 q;
                for (int k = 0; k < 3; ++k) q = q + Plane(v[face->indices[k]]) * w[k];
                q = q + Vector2(world.m[3][0] - coverWorld.m[3][0], world.m[3][1] - coverWorld.m[3][1]);
                if (!Locate(cover, q, false, &face, w)) ++uncovered;
            }
        return uncovered;
    }

    // lib3ds reads the same meshes (and paths, as meshes without faces) with the same counts.
    void ExpectLib3dsAgrees(const std::string& name, Scene* ours)
    {
        const std::string path = (folder / "geometry" / (name + ".3ds")).string();
        std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(path.c_str()),
                                                                       &lib3ds_file_free);
        ASSERT_NE(theirs, nullptr);
        int count = 0;
        for (Lib3dsMesh* read = theirs->meshes; read; read = read->next, ++count) {
            SCOPED_TRACE(read->name);
            if (read->faces == 0) {
                ASSERT_NE(ours->FindPath(read->name), nullptr);
                EXPECT_EQ(unsigned(ours->FindPath(read->name)->PointCount()), read->points);
                continue;
            }
            const Mesh* mesh = ours->FindMesh(read->name);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->Geometry()->VertexCount(0), read->points);
            EXPECT_EQ(mesh->Geometry()->FaceCount(0), read->faces);
        }
        EXPECT_EQ(count, int(ours->Meshes().size() + ours->Paths().size()));
    }

    static fs::path folder;
    static bool written;
    static std::string writeError;
    static Engine* engine;  // freed after the suite, its scenes first
};

fs::path OpeningAndHallScenes::folder;
bool OpeningAndHallScenes::written = false;
std::string OpeningAndHallScenes::writeError;
Engine* OpeningAndHallScenes::engine = nullptr;

TEST_F(OpeningAndHallScenes, OpeningHasEveryNameFacingItsCameraAndAGlowMeshHuggingItsPicture)
{
    Scene* scene = Load(OpeningPart::SceneFile);
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->Cameras().empty());
    Camera* camera = scene->Cameras().front();
    const Vector3 view = (camera->GetTarget() - camera->GetPosition()).Normalized();
    EXPECT_GT(view.z, 0.999f) << "the first camera looks along +z";

    for (const char* name : {OpeningPart::LogoTopName, OpeningPart::LogoBottomName, OpeningPart::VolumeLogoName,
                             OpeningPart::LatinNames[0], OpeningPart::LatinNames[1], OpeningPart::LinesNames[0],
                             OpeningPart::LinesNames[1], OpeningPart::TitleNames[0], OpeningPart::TitleNames[1],
                             OpeningPart::BackdropName}) {
        SCOPED_TRACE(name);
        Mesh* mesh = scene->FindMesh(name);
        ASSERT_NE(mesh, nullptr);
        if (std::string(name) == OpeningPart::BackdropName) continue;
        EXPECT_NE(mesh->material.maps[Map_Texture], nullptr) << "its picture loads";
        // Lit by a light along +z: every face turned to the camera.
        const GeometryBuffer* g = mesh->Geometry();
        for (dword i = 0; i < g->VertexCount(0); ++i) EXPECT_LT(g->GetVertices(0)[i].normal.z, -0.99f);
    }
    // The emblem starts grey, so it can redden.
    const ColorRGBA& d = scene->FindMesh(OpeningPart::LogoTopName)->material.diffuse;
    EXPECT_FLOAT_EQ(d.r, d.g);
    EXPECT_FLOAT_EQ(d.g, d.b);
    EXPECT_LE(d.r, 0.5f);

    // The glow is drawn up to ten times, grown nearly threefold, so its mesh must cover every lit texel of its
    // picture (or the echoes lose light at a hard edge) and not much more (or every echo fills the screen). Its
    // fade lays black over the emblem, so it covers every lit texel of the logo's halves too.
    const Mesh* glow = scene->FindMesh(OpeningPart::VolumeLogoName);
    EXPECT_EQ(glow->WorldMatrix().m[0][0], 1.0f);
    int glowLit = 0;
    EXPECT_EQ(UncoveredLitTexels(glow, glow, "opening/emblem_glow.jpg", glowLit), 0);
    for (const char* name : {OpeningPart::LogoTopName, OpeningPart::LogoBottomName}) {
        int lit = 0;
        EXPECT_EQ(UncoveredLitTexels(scene->FindMesh(name), glow, "opening/emblem.jpg", lit), 0) << name;
        EXPECT_GT(lit, 1000) << name;
    }
    const GeometryBuffer* g = glow->Geometry();
    const Vertex* v = g->GetVertices(0);
    float meshArea = 0;
    for (dword f = 0; f < g->FaceCount(0); ++f) {
        const Face& face = g->GetFaces(0)[f];
        meshArea += 0.5f * std::fabs(Cross2(Plane(v[face.indices[0]]), Plane(v[face.indices[1]]), Plane(v[face.indices[2]])));
    }
    // World units per texel of the glow picture, from the first face's extent in position and in texture space.
    const Face& first = g->GetFaces(0)[0];
    const Vector2 e = Plane(v[first.indices[1]]) - Plane(v[first.indices[0]]);
    const Vector2 eUv = v[first.indices[1]].texCoords[0] - v[first.indices[0]].texCoords[0];
    const float unitsPerTexel = std::hypot(e.x, e.y) / (std::hypot(eUv.x, eUv.y) * 256.0f);
    const float litArea = float(glowLit) * unitsPerTexel * unitsPerTexel;
    EXPECT_LT(meshArea, 1.5f * litArea) << "the glow's mesh covers much that its picture leaves black";
    ExpectLib3dsAgrees(makedata::SceneName(OpeningPart::SceneFile), scene);
}

TEST_F(OpeningAndHallScenes, HallCameraFlightsKeepClearOfTheFires)
{
    // A camera passing through a fire's crossed quads fills the frame with the flame, drawn additively: the
    // picture washes out orange. Every flight keeps its distance from every fire's box.
    Scene* scene = Load(HallPart::SceneFile);
    ASSERT_NE(scene, nullptr);
    struct Box {
        Vector3 lo, hi;
    };
    std::vector<Box> fires;
    for (int i = 0; i < HallPart::FireCount; ++i) {
        const std::string name = FireName(i);
        const Mesh* fire = scene->FindMesh(name.c_str());
        ASSERT_NE(fire, nullptr) << name;
        Box b{Vector3(1e9f, 1e9f, 1e9f), Vector3(-1e9f, -1e9f, -1e9f)};
        const Matrix4 world = fire->WorldMatrix();
        for (dword k = 0; k < fire->Geometry()->VertexCount(0); ++k) {
            Vector3 p = fire->Geometry()->GetVertices(0)[k].position;
            p.TransformPoint(world);
            b.lo = Vector3(std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z));
            b.hi = Vector3(std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z));
        }
        fires.push_back(b);
    }
    for (const char* name : HallPart::PositionPathNames) {
        Path* path = scene->FindPath(name);
        ASSERT_NE(path, nullptr) << name;
        float nearest = 1e9f;
        for (int k = 0; k <= 2000; ++k) {
            const Vector3 p = path->Evaluate(float(k) / 2000.0f);
            for (const Box& b : fires) {
                const float dx = std::max({b.lo.x - p.x, 0.0f, p.x - b.hi.x});
                const float dy = std::max({b.lo.y - p.y, 0.0f, p.y - b.hi.y});
                const float dz = std::max({b.lo.z - p.z, 0.0f, p.z - b.hi.z});
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
        EXPECT_GE(nearest, 30.0f) << name << " passes this close to a fire";
    }
}

TEST_F(OpeningAndHallScenes, HallHasEveryNameAsItsKindAndMirrorReadyPivots)
{
    Scene* scene = Load(HallPart::SceneFile);
    ASSERT_NE(scene, nullptr);
    for (const char* name : HallPart::CameraNames) EXPECT_NE(scene->FindCamera(name), nullptr) << name;
    EXPECT_NE(scene->FindCamera(HallPart::FreeCameraName), nullptr);
    EXPECT_EQ(scene->Cameras().front(), scene->FindCamera(HallPart::CameraNames[0]));
    for (const char* name : {HallPart::PositionPathNames[0], HallPart::PositionPathNames[1], HallPart::PositionPathNames[2],
                             HallPart::TargetPathNames[0], HallPart::TargetPathNames[1]}) {
        ASSERT_NE(scene->FindPath(name), nullptr) << name;
        EXPECT_GE(scene->FindPath(name)->PointCount(), 3) << name;
        EXPECT_EQ(scene->FindMesh(name), nullptr) << name;
    }
    std::set<std::string> partMeshes = {HallPart::ScrollFloorName, HallPart::TunnelLightNames[0],
                                        HallPart::TunnelLightNames[1], HallPart::LightRaysName, HallPart::SphereName};
    partMeshes.insert(std::begin(HallPart::FloorNames), std::end(HallPart::FloorNames));
    partMeshes.insert(std::begin(HallPart::BoxNames), std::end(HallPart::BoxNames));
    for (int i = 0; i < HallPart::FireCount; ++i) partMeshes.insert(FireName(i));
    for (const std::string& name : partMeshes) {
        Mesh* mesh = scene->FindMesh(name.c_str());
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(mesh->material.maps[Map_Texture], nullptr) << name << ": its picture loads";
    }
    // Flames: two upright quads crossed at right angles.
    for (int i = 0; i < HallPart::FireCount; ++i) {
        const std::string name = FireName(i);
        const GeometryBuffer* g = scene->FindMesh(name.c_str())->Geometry();
        ASSERT_EQ(g->FaceCount(0), 4u) << name;
        const Vector3 n0 = g->GetFaces(0)[0].normal.Normalized(), n1 = g->GetFaces(0)[2].normal.Normalized();
        EXPECT_NEAR(n0.y, 0.0f, 1e-4f) << name;
        EXPECT_NEAR(Dot(n0, n1), 0.0f, 1e-4f) << name;
    }
    // Every mesh the scene draws (and the part mirrors) pivots on the floor plane in an unrotated frame.
    int drawn = 0;
    for (Mesh* mesh : scene->Meshes()) {
        if (partMeshes.count(mesh->name)) continue;
        ++drawn;
        SCOPED_TRACE(mesh->name);
        EXPECT_FLOAT_EQ(mesh->WorldMatrix().m[3][1], 0.0f);
        const Matrix4& r = mesh->Rotation();
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(r.m[row][col], row == col ? 1.0f : 0.0f);
    }
    EXPECT_GE(drawn, 4) << "floor, walls, columns, braziers at least";
    // Up to eight fire lights, all omni lights.
    int lights = 0;
    for (dword slot = 0; slot < SceneLightSlots; ++slot)
        if (Light* light = scene->LightSlot(slot)) {
            ++lights;
            EXPECT_EQ(light->GetType(), LightType_Point);
        }
    EXPECT_GE(lights, 4);
    // The sphere is modelled about its pivot: the part's ripple pushes vertices along their own directions.
    const GeometryBuffer* sphere = scene->FindMesh(HallPart::SphereName)->Geometry();
    for (dword i = 0; i < sphere->VertexCount(0); ++i) EXPECT_NEAR(sphere->GetVertices(0)[i].position.Length(), 70.0f, 0.01f);
    ExpectLib3dsAgrees(makedata::SceneName(HallPart::SceneFile), scene);
}

}  // namespace
