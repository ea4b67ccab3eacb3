// Scene loader: files made by the data generator's 3DS writer (and, for broken files, by
// its chunk writer) are loaded on a headless engine and what the loader built is checked:
// the axis exchange, corner order and texture-coordinate sign, local frames, paths,
// materials, lights, cameras, texture names, malformed files and damaged bytes.
#include "headers/3dari/SceneLoader.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/chunks3ds.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/image_file.h"
#include "tools/makedata/scene3ds_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One folder per test process: CTest runs the tests of this suite side by side, and each process
// clears its folder when it starts.
const std::string kDir = "sceneloader_files_" + std::to_string(::getpid()) + "/";

// Replaces whatever the path held before. Many tests load several files in a row under one name,
// and truncating keeps the tail of a longer earlier file from staying behind a shorter one.
void WriteBytes(const std::string& path, const std::vector<byte>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns the bytes. When encoding fails the test is marked as failed but carries on
// with whatever bytes there are.
std::vector<byte> Encode(const Scene3ds& scene)
{
    std::vector<byte> bytes;
    std::string error;
    EXPECT_TRUE(EncodeScene3ds(scene, bytes, error)) << error;
    return bytes;
}

// Compares component by component with an absolute tolerance, so a failure names the axis that is
// off. Callers that send coordinates of around 10 through a matrix pass 1e-4 instead of the
// default, to leave room for float rounding.
void ExpectVector(const Vector3& got, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

// Takes the point by value because TransformPoint changes it in place; the caller's vertex must
// stay as the loader built it.
Vector3 Through(Vector3 p, const Matrix4& m)
{
    p.TransformPoint(m);
    return p;
}

// One headless engine for the whole suite: loading needs one for meshes and textures.
class SceneLoaderTest : public ::testing::Test {
protected:
    // Runs once, before the first test. A failed ASSERT here leaves `engine` null, and the reason
    // text from the device creation is the clue to look for. The tests share this one engine, so
    // what one of them changes in the loader's settings has to be put back by SetUp.
    static void SetUpTestSuite()
    {
        gfx::PresentParameters params;
        params.backBufferWidth = 64;
        params.backBufferHeight = 64;
        params.backBufferFormat = gfx::Format::X8R8G8B8;
        params.enableAutoDepthStencil = true;
        params.autoDepthStencilFormat = gfx::Format::D24S8;
        gfx::GraphicsDevice* device = nullptr;
        std::string reason;
        gfx::CreateGlDevice(params, nullptr, &device, &reason);
        ASSERT_NE(device, nullptr) << "no headless GL device: " << reason;
        engine = new Engine;
        EngineSetup setup;
        // From here the setup owns the raw device pointer, and the setup is then moved into the
        // engine. Nothing in the fixture releases the device itself.
        setup.device.reset(device);
        setup.backBufferFormat = gfx::Format::X8R8G8B8;
        setup.depthFormat = gfx::Format::D24S8;
        engine->Start(std::move(setup));
        // The folder name holds only the process id, which the system can hand out again, so files
        // of an earlier run may still be here. The textures folder is made up front because SetUp
        // points the loader at it and one test writes a picture into it.
        fs::remove_all(kDir);
        fs::create_directories(kDir + "textures");
    }
    static void TearDownTestSuite()
    {
        // The loader is given a null engine before the engine is deleted, so that it does not go
        // on holding a pointer to freed memory.
        SetLoaderEngine(nullptr);
        delete engine;
        engine = nullptr;
        std::error_code ec;
        // The error-code form does not throw when the folder cannot be removed, so a failed
        // clean-up does not turn into a failed suite.
        fs::remove_all(kDir, ec);
    }

    // The loader's settings are set through free functions and outlive a test. Tests do change
    // them: the refusal test takes the engine away, and the normals tests switch cache writing on.
    // Setting all three before each test makes the order of the tests irrelevant.
    void SetUp() override
    {
        SetLoaderEngine(engine);
        SetTexturePath(kDir + "textures/");
        SetWriteNormals(0);
    }
    // Frees the scene of the last load. A test that deletes its scene itself must set `scene` to
    // null afterwards, or it would be deleted a second time here.
    void TearDown() override { DeleteLoadedScene(scene); }

    // Writes the bytes under `name` and loads them; the scene stays for the test.
    bool Load(const std::vector<byte>& bytes, const std::string& name = "scene.3ds")
    {
        // Frees the previous scene before loading the next, so pointers to meshes, lights or
        // cameras from an earlier Load dangle after this call. `scene` is set to null first
        // because a refused load leaves the output pointer as it was; without that, a failure
        // would leave the deleted scene in place for TearDown to delete again.
        const std::string path = kDir + name;
        WriteBytes(path, bytes);
        DeleteLoadedScene(scene);
        scene = nullptr;
        return LoadScene(path, &scene);
    }
    bool Load(const Scene3ds& file, const std::string& name = "scene.3ds") { return Load(Encode(file), name); }

    // Static because the suite's set-up and tear-down are static functions; gtest makes a new
    // fixture object for each test.
    static Engine* engine;
    Scene* scene = nullptr;
};
Engine* SceneLoaderTest::engine = nullptr;

// A one-triangle mesh in the file's own terms.
Mesh3ds& AddTriangle(Scene3ds& file, const std::string& name)
{
    // The corners lie in the file's plane z = 0, which the axis exchange turns into the engine's
    // plane y = 0. The returned reference points into `file`, so callers can go on to add a
    // material, a frame or face groups.
    Mesh3ds& mesh = file.AddMesh(name);
    mesh.vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    mesh.faces = {Face3ds{0, 1, 2}};
    return mesh;
}

// ---- Geometry -------------------------------------------------------------------------

TEST_F(SceneLoaderTest, ExchangesAxesCornersAndTextureSign)
{
    Scene3ds file;
    Mesh3ds& mesh = file.AddMesh("Tri");
    // Each vertex has three different coordinates, so a wrong exchange shows up at once: file (1,
    // 2, 3) must arrive as (1, 3, 2). The last z is 10 and not 9 because (7, 8, 9) would lie on
    // the line through the other two points. The triangle would then have no area and no normal to
    // check.
    mesh.vertices = {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 10)};
    mesh.faces = {Face3ds{0, 1, 2}};
    mesh.texCoords = {Vector2(0.25f, 0.75f), Vector2(0, 1), Vector2(1, 0)};
    ASSERT_TRUE(Load(file)) << LastLoadError();

    Mesh* tri = scene->FindMesh("Tri");
    ASSERT_NE(tri, nullptr);
    const GeometryBuffer* g = tri->Geometry();
    ASSERT_EQ(g->VertexCount(0), 3u);
    ASSERT_EQ(g->FaceCount(0), 1u);
    const Vertex* v = g->GetVertices(0);
    ExpectVector(v[0].position, 1, 3, 2);
    ExpectVector(v[2].position, 7, 10, 8);
    const Face& f = g->GetFaces(0)[0];
    // Exchanging two axes mirrors the space and would turn each face inside out. The loader makes
    // up for it by swapping the last two corners, so the file's 0, 1, 2 is stored as 0, 2, 1.
    EXPECT_EQ(f.indices[0], 0);
    EXPECT_EQ(f.indices[1], 2);
    EXPECT_EQ(f.indices[2], 1);
    // The file has one set of coordinates. It must arrive in sets 0 and 1 alike with the sign of v
    // turned, 0.75 becoming -0.75, while sets 2 and 3 stay zero.
    for (int set = 0; set < 2; ++set) {
        EXPECT_FLOAT_EQ(v[0].texCoords[set].x, 0.25f);
        EXPECT_FLOAT_EQ(v[0].texCoords[set].y, -0.75f);
    }
    for (int set = 2; set < 4; ++set) {
        EXPECT_EQ(v[0].texCoords[set].x, 0.0f);
        EXPECT_EQ(v[0].texCoords[set].y, 0.0f);
    }
    // Normals were computed (no cache): the engine-space triangle faces -y or +y, unit length.
    EXPECT_NEAR(v[0].normal.Length(), 1.0f, 1e-5f);
}

// What decides between a path and a mesh is whether the object has a face list at all, not how
// many faces it holds. "Empty" has one vertex and a list of no faces and must stay a mesh. Path
// points go through the same axis exchange as vertices: (10, 20, 30) becomes (10, 30, 20).
TEST_F(SceneLoaderTest, FacelessObjectsBecomePathsAndEmptyFaceListsStayMeshes)
{
    Scene3ds file;
    file.AddPath("Route", {Vector3(0, 0, 0), Vector3(10, 20, 30), Vector3(-1, -2, -3)});
    Mesh3ds& empty = file.AddMesh("Empty");
    empty.vertices = {Vector3(1, 1, 1)};
    ASSERT_TRUE(Load(file)) << LastLoadError();

    Path* route = scene->FindPath("Route");
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->PointCount(), 3);
    ExpectVector(route->Points()[1], 10, 30, 20);
    ExpectVector(route->Points()[2], -1, -3, -2);
    EXPECT_EQ(scene->FindMesh("Route"), nullptr);

    Mesh* mesh = scene->FindMesh("Empty");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Geometry()->FaceCount(0), 0u);
    EXPECT_EQ(scene->FindPath("Empty"), nullptr);
}

// Every frame keeps the drawn mesh where the file put it: the vertices through the mesh's
// world matrix give the file's positions back.
TEST_F(SceneLoaderTest, LocalFramesKeepTheDrawnMeshInPlace)
{
    struct Case {
        const char* what;
        LocalFrame3ds frame;  // file terms
        Vector3 position;     // the mesh's expected position, engine terms
    };
    // The second case is turned by 0.5 radians, an angle at which sine and cosine differ clearly,
    // so a transposed matrix or a wrong sign cannot pass by chance.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const Case cases[] = {
        {"identity at (10, 0, 0)", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}}, {10, 0, 0}},
        {"turned about the file's z", {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {1, 2, 3}}, {1, 3, 2}},
        {"mirrored (determinant -1)", {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}}, {0, 5, 0}},
        {"axes of length 3", {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {0, 0, 0}}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene3ds file;
        Mesh3ds& mesh = file.AddMesh("Box");
        mesh.vertices = {Vector3(11, 2, 3), Vector3(9, -4, 5), Vector3(10, 0, -6)};
        mesh.faces = {Face3ds{0, 1, 2}};
        mesh.frame = k.frame;
        ASSERT_TRUE(Load(file)) << LastLoadError();
        Mesh* m = scene->FindMesh("Box");
        ASSERT_NE(m, nullptr);
        // The local origin sent through the world matrix gives the mesh's position. File origin
        // (1, 2, 3), for instance, must come out as (1, 3, 2).
        ExpectVector(Through(Vector3(0, 0, 0), m->WorldMatrix()), k.position.x, k.position.y, k.position.z);
        const Vertex* v = m->Geometry()->GetVertices(0);
        // The loader stores vertices relative to the frame, so the raw values differ from the
        // file's. Only local vertex and world matrix together must give back the file's point with
        // its axes exchanged.
        for (int i = 0; i < 3; ++i) {
            const Vector3 expected = FileVector(mesh.vertices[i]);
            ExpectVector(Through(v[i].position, m->WorldMatrix()), expected.x, expected.y, expected.z, 1e-4f);
        }
        // This matters for the mirrored case, whose file axes have determinant -1. The mirroring
        // may not stay in the rotation, so it has to end up in the stored vertices for the check
        // above to hold as well.
        EXPECT_GT(m->Rotation().Determinant(), 0.0f);
    }
    // The identity frame at (10, 0, 0) moves the vertices by -10 in x.
    Scene3ds file;
    // The round trip above would also pass if vertices and matrix were wrong in ways that cancel
    // out, so one stored vertex is checked directly. File (11, 2, 3) less the origin (10, 0, 0) is
    // (1, 2, 3), and with the axes exchanged (1, 3, 2).
    Mesh3ds& mesh = file.AddMesh("Box");
    mesh.vertices = {Vector3(11, 2, 3), Vector3(9, -4, 5), Vector3(10, 0, -6)};
    mesh.faces = {Face3ds{0, 1, 2}};
    mesh.frame = cases[0].frame;
    ASSERT_TRUE(Load(file));
    ExpectVector(scene->FindMesh("Box")->Geometry()->GetVertices(0)[0].position, 1, 3, 2);
}

// Frames that exporters write for objects scaled, stretched or sheared after they were
// turned: axes of other lengths than 1 or not perpendicular, mirrored, or degenerate. The
// mesh's rotation must still be a proper rotation, and every vertex drawn through the
// world matrix must land on the file's point, so the drawn bounds are the file's bounds.
TEST_F(SceneLoaderTest, SkewedScaledAndMirroredFramesKeepTheFilePoints)
{
    struct Case {
        const char* what;
        LocalFrame3ds frame;  // file terms
    };
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    // The cases break the assumptions of a plain rotation one by one. The leaning y axis (0.6,
    // 0.8, 0) has length 1 but a dot product of 0.6 with x, so dividing by lengths alone does not
    // repair it. The zero-length axis cannot be divided by its length, and the parallel axes span
    // too few directions to give three perpendicular ones, so the loader has to find a missing
    // axis itself.
    const Case cases[] = {
        {"stretched along x only", {{4, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}},
        {"turned, then scaled unevenly", {{2 * c, 2 * s, 0}, {-0.5f * s, 0.5f * c, 0}, {0, 0, 3}, {1, -2, 5}}},
        {"sheared: y leans toward x", {{1, 0, 0}, {0.6f, 0.8f, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"sheared in every pair", {{1, 0.3f, 0.2f}, {0.4f, 1, 0.1f}, {0.2f, 0.5f, 1}, {-3, 4, 1}}},
        {"mirrored and scaled", {{-2, 0, 0}, {0, 0.25f, 0}, {0, 0, 1}, {0, 7, 0}}},
        {"mirrored and sheared", {{1, 0, 0}, {0.5f, -1, 0}, {0, 0.3f, 1}, {5, 5, 5}}},
        {"a flattened axis (zero length)", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}}},
        {"two parallel axes", {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 3, 0}}},
        {"nearly parallel axes", {{1, 0, 0}, {1, 1e-4f, 0}, {0, 0, 1}, {0, 0, 2}}},
    };
    // The points spread to both sides of zero on each axis, so the bounds compared below have a
    // real extent in every direction, and a mirrored or squashed mesh would change them.
    const std::vector<Vector3> points = {Vector3(11, 2, 3), Vector3(9, -4, 5), Vector3(10, 0, -6),
                                         Vector3(-7, 8, 1)};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene3ds file;
        Mesh3ds& mesh = file.AddMesh("Box");
        mesh.vertices = points;
        mesh.faces = {Face3ds{0, 1, 2}, Face3ds{0, 2, 3}};
        mesh.frame = k.frame;
        ASSERT_TRUE(Load(file)) << LastLoadError();
        Mesh* m = scene->FindMesh("Box");
        ASSERT_NE(m, nullptr);

        const Matrix4& r = m->Rotation();
        // Dot products of the columns: 1 for a column with itself, 0 for two different ones. A
        // mirrored matrix passes this test too, which is why the determinant must also be +1 and
        // not -1.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const float dot = r.m[0][i] * r.m[0][j] + r.m[1][i] * r.m[1][j] + r.m[2][i] * r.m[2][j];
                EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f) << "columns " << i << ", " << j;
            }
        }
        EXPECT_NEAR(r.Determinant(), 1.0f, 1e-5f);

        // Both boxes start inside out, with the minimum far above and the maximum far below all
        // the points, so the first vertex sets every side.
        Vector3 drawnMin(1e9f, 1e9f, 1e9f), drawnMax(-1e9f, -1e9f, -1e9f);
        Vector3 fileMin = drawnMin, fileMax = drawnMax;
        const Vertex* v = m->Geometry()->GetVertices(0);
        // Relies on the loader keeping the file's vertices in their order: stored vertex i is
        // compared with file point i.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector3 drawn = Through(v[i].position, m->WorldMatrix());
            const Vector3 expected = FileVector(points[i]);
            ExpectVector(drawn, expected.x, expected.y, expected.z, 1e-4f);
            drawnMin = Vector3(std::min(drawnMin.x, drawn.x), std::min(drawnMin.y, drawn.y), std::min(drawnMin.z, drawn.z));
            drawnMax = Vector3(std::max(drawnMax.x, drawn.x), std::max(drawnMax.y, drawn.y), std::max(drawnMax.z, drawn.z));
            fileMin = Vector3(std::min(fileMin.x, expected.x), std::min(fileMin.y, expected.y), std::min(fileMin.z, expected.z));
            fileMax = Vector3(std::max(fileMax.x, expected.x), std::max(fileMax.y, expected.y), std::max(fileMax.z, expected.z));
        }
        ExpectVector(drawnMin, fileMin.x, fileMin.y, fileMin.z, 1e-4f);
        ExpectVector(drawnMax, fileMax.x, fileMax.y, fileMax.z, 1e-4f);
        // The pivot stays the file's origin, so parts that turn a mesh turn it about it.
        const Vector3 origin = FileVector(k.frame.origin);
        ExpectVector(Through(Vector3(0, 0, 0), m->WorldMatrix()), origin.x, origin.y, origin.z);
    }
}

// A frame that is already a rotation keeps exactly what the frame step makes of it:
// axes divided by their lengths, then Matrix3::Orthogonalize.
TEST_F(SceneLoaderTest, OrthonormalFramesKeepTheFrameStepBitForBit)
{
    // Besides plain turns about two different axes, the list holds a mirrored frame and one with
    // axes of length 3. The mirrored one is compared with what Orthogonalize itself gives for it,
    // and the long axes become unit length in the first step.
    const float c = std::cos(1.1f), s = std::sin(1.1f);
    const LocalFrame3ds frames[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}},
        {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {1, 2, 3}},
        {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}},
        {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {0, 0, 0}},
    };
    for (const LocalFrame3ds& frame : frames) {
        Scene3ds file;
        Mesh3ds& mesh = AddTriangle(file, "Tri");
        mesh.frame = frame;
        ASSERT_TRUE(Load(file)) << LastLoadError();
        Mesh* m = scene->FindMesh("Tri");
        ASSERT_NE(m, nullptr);

        // The frame step on the engine-space axes (file Y row is the engine's Z axis).
        Basis b;
        // The exchange acts twice: on the components of each axis and on which axis is which. For
        // the frame turned about the file's z, the file's z axis (0, 0, 1) becomes the engine's y
        // axis (0, 1, 0), and the file's y axis (-s, c, 0) becomes the engine's z axis (-s, 0, c).
        b.xAxis = FileVector(frame.xAxis);
        b.yAxis = FileVector(frame.zAxis);
        b.zAxis = FileVector(frame.yAxis);
        // Multiplies by the reciprocal instead of dividing each component. The two can differ in
        // the last bit, and the comparison below allows no difference, so this arithmetic has to
        // stay the same as the loader's.
        b.xAxis = b.xAxis * (1.0f / b.xAxis.Length());
        b.yAxis = b.yAxis * (1.0f / b.yAxis.Length());
        b.zAxis = b.zAxis * (1.0f / b.zAxis.Length());
        Matrix3 step = b.ToMatrix3();
        step.Orthogonalize();
        // Compared with EXPECT_EQ and no tolerance: special handling for skewed frames must not
        // touch a frame that did not need it, not even by rounding.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(m->Rotation().m[i][j], step.m[i][j]) << "element " << i << ", " << j;
    }
}

// ---- Materials ------------------------------------------------------------------------

TEST_F(SceneLoaderTest, MaterialPropertiesFollowTheirChunks)
{
    // The chunks are written in the order of the calls, and that order is part of the test.
    // "shiny" gives its colour before the strength and gets it scaled: (0.8, 0.4, 1.0) times 0.5
    // is (0.4, 0.2, 0.5). "early" gives the strength first, when there is no colour to scale yet,
    // and keeps 0.8.
    Scene3ds file;
    file.AddMaterial("clear").Transparency({0.3f}).Shininess({0.0f});
    file.AddMaterial("shiny")
        .Specular({0.8f, 0.4f, 1.0f, ColorChunkKind::Float})
        .ShininessStrength({0.5f})
        .Shininess({0.4f});
    file.AddMaterial("early").ShininessStrength({0.5f}).Specular({0.8f, 0.4f, 1.0f, ColorChunkKind::Float});
    file.AddMaterial("bytes").Diffuse({1.0f, 128.0f / 255.0f, 0.0f, ColorChunkKind::Bytes24, true});
    // Colours given as floats are not clamped to the range 0 to 1, so 2.0 and -1.0 must come
    // through unchanged.
    file.AddMaterial("floats").Ambient({2.0f, -1.0f, 0.5f, ColorChunkKind::Float}).SelfIllumination({0.5f});
    file.AddMaterial("fraction").Transparency({0.25f, true});
    const char* names[] = {"clear", "shiny", "early", "bytes", "floats", "fraction"};
    // Each mesh carries the name of its material, so the lookup below can reach a material through
    // FindMesh.
    for (const char* name : names) AddTriangle(file, name).SetMaterial(name);
    ASSERT_TRUE(Load(file)) << LastLoadError();

    auto material = [&](const char* name) -> const Material& { return scene->FindMesh(name)->material; };
    // Opacity is one minus the transparency: 1 - 0.3 = 0.7. A shininess of zero also switches the
    // specular highlight off.
    EXPECT_FLOAT_EQ(material("clear").opacity, 0.7f);
    EXPECT_EQ(material("clear").specularEnabled, 0);
    EXPECT_EQ(material("clear").power, 0.0f);

    const Material& shiny = material("shiny");
    EXPECT_FLOAT_EQ(shiny.specular.r, 0.4f);
    EXPECT_FLOAT_EQ(shiny.specular.g, 0.2f);
    EXPECT_FLOAT_EQ(shiny.specular.b, 0.5f);
    EXPECT_EQ(shiny.specular.a, 1.0f);
    // The power is the shininess fraction times 100, here 0.4 * 100 = 40.
    EXPECT_EQ(shiny.power, 40.0f);
    EXPECT_EQ(shiny.specularEnabled, 1);
    EXPECT_FLOAT_EQ(material("early").specular.r, 0.8f);  // scaled before it was read

    const Material& bytes = material("bytes");
    EXPECT_EQ(bytes.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(bytes.diffuse.g, 128.0f / 255.0f);
    EXPECT_EQ(bytes.diffuse.b, 0.0f);
    EXPECT_EQ(bytes.diffuse.a, 1.0f);

    const Material& floats = material("floats");
    EXPECT_EQ(floats.ambient.r, 2.0f);
    EXPECT_EQ(floats.ambient.g, -1.0f);
    EXPECT_EQ(floats.ambient.b, 0.5f);
    EXPECT_FLOAT_EQ(floats.emissive.r, 0.5f);
    EXPECT_EQ(floats.emissive.a, 1.0f);

    EXPECT_FLOAT_EQ(material("fraction").opacity, 0.75f);
    EXPECT_EQ(scene->FindMesh("clear")->material.name, "clear");
}

// A mesh has a single material although the file assigns materials to groups of faces. The groups
// are taken in file order and each known name replaces the one before, so "Two" ends up blue. A
// name without a material changes nothing, so "Unknown" stays red, and a mesh without groups keeps
// the default values.
TEST_F(SceneLoaderTest, TheLastFaceMaterialWinsAndUnknownNamesKeepTheMaterial)
{
    Scene3ds file;
    file.AddMaterial("red").Diffuse({1, 0, 0});
    file.AddMaterial("blue").Diffuse({0, 0, 1});
    Mesh3ds& two = AddTriangle(file, "Two");
    two.faceMaterials = {{"red", {0}}, {"blue", {0}}};
    AddTriangle(file, "Unknown").faceMaterials = {{"red", {0}}, {"nowhere", {0}}};
    AddTriangle(file, "None");
    ASSERT_TRUE(Load(file)) << LastLoadError();
    EXPECT_EQ(scene->FindMesh("Two")->material.name, "blue");
    EXPECT_EQ(scene->FindMesh("Unknown")->material.name, "red");
    const Material& none = scene->FindMesh("None")->material;
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.diffuse.r, Material().diffuse.r);
}

TEST_F(SceneLoaderTest, TextureMapsLoadOnlyFromInsideTheTextureFolder)
{
    const std::uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::string reason;
    ASSERT_TRUE(gfx::WritePngFile(kDir + "textures/wall.png", pixels, 2, 2, gfx::PngAlpha::Opaque, &reason));
    // This picture really exists and can be read. An empty slot for it below therefore shows that
    // its name was refused, not that the file was missing.
    ASSERT_TRUE(gfx::WritePngFile(kDir + "outside.png", pixels, 2, 2, gfx::PngAlpha::Opaque, &reason));
    // The full path leads to a picture inside the texture folder. It must still be refused,
    // because an absolute name is turned down whatever it points to.
    const std::string absolute = fs::absolute(kDir + "textures/wall.png").string();

    Scene3ds file;
    // Slots 4 and 5 also carry an amount, which lands in bumpAmount and reflectionAmount. The
    // amounts are kept even though the maps themselves are refused.
    file.AddMaterial("m")
        .Map(0, "wall.png")
        .Map(1, "missing.png")
        .Map(3, "../outside.png")
        .Map(4, absolute, {0.25f})
        .Map(5, "sub/../../outside.png", {0.75f});
    AddTriangle(file, "Wall").SetMaterial("m");
    ASSERT_TRUE(Load(file)) << LastLoadError();

    const Material& m = scene->FindMesh("Wall")->material;
    EXPECT_NE(m.maps[0], nullptr);
    EXPECT_EQ(m.maps[1], nullptr);  // no such file: the slot stays empty, the material is used
    EXPECT_EQ(m.maps[3], nullptr);
    EXPECT_EQ(m.maps[4], nullptr);
    EXPECT_EQ(m.maps[5], nullptr);
    EXPECT_FLOAT_EQ(m.bumpAmount, 0.25f);
    EXPECT_FLOAT_EQ(m.reflectionAmount, 0.75f);
    // The loader's own entry keeps the names just as the file spelled them, also the refused ones;
    // a slot the file did not mention holds an empty name.
    const LoadedMaterial* entry = FindMaterialByName("m");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mapFiles[0], "wall.png");
    EXPECT_EQ(entry->mapFiles[3], "../outside.png");
    EXPECT_EQ(entry->mapFiles[2], "");
}

// A plain TEST, since the name check needs no engine. Two dots are refused only as a whole path
// component: "a..b.jpg" and "..jpg" pass, "sub/../../x" does not. A backslash counts as a
// separator too, and a drive letter or a leading separator makes the name absolute.
TEST(SceneLoaderNames, TextureNamesThatLeaveTheFolderAreRefused)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"wall.jpg", true},      {"sub/wall.jpg", true},   {"a..b.jpg", true},      {"..jpg", true},
        {"", false},             {"..", false},            {"../wall.jpg", false},  {"sub/../../x", false},
        {"sub\\..\\x", false},   {"/etc/passwd", false},   {"\\share\\x", false},   {"C:\\x.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeTextureName(c.name), c.safe) << c.name;
}

// ---- Lights, cameras, ambient -----------------------------------------------------------

TEST_F(SceneLoaderTest, LightsCamerasAndAmbient)
{
    Scene3ds file;
    file.ambient = Color3ds{0.2f, 0.4f, 0.6f, ColorChunkKind::Float};
    Light3ds& omni = file.AddLight("Omni01");
    omni.position = Vector3(1, 2, 3);
    omni.color = {1.0f, 0.5f, 0.25f, ColorChunkKind::Float};
    omni.multiplier = 2.5f;
    omni.outerRange = 77.0f;
    omni.attenuate = true;
    Light3ds& spot = file.AddLight("Spot01");
    spot.position = Vector3(0, 0, 10);
    // The two angles are given in degrees and stored as fractions of 180: 45 / 180 = 0.25 for
    // theta and 90 / 180 = 0.5 for phi. The target (0, 5, 0) arrives as (0, 0, 5).
    spot.spot = Spot3ds{Vector3(0, 5, 0), 45.0f, 90.0f};
    spot.shadowed = true;
    Camera3ds& camera = file.AddCamera("Camera01");
    camera.position = Vector3(0, -10, 0);
    camera.target = Vector3(0, 0, 0);
    // The field of view is 80 / (3 * lens), so a lens of 50 gives 80 / 150, or about 0.533. The
    // chunk test further down has a lens of 25 and expects 80 / 75.
    camera.lens = 50.0f;
    camera.ranges = Vector2(5, 500);
    Camera3ds& banked = file.AddCamera("Banked");
    banked.position = Vector3(0, -10, 0);
    banked.target = Vector3(0, 0, 0);
    banked.bank = std::numbers::pi_v<float> / 2;
    ASSERT_TRUE(Load(file)) << LastLoadError();

    const ColorRGBA& ambient = scene->Ambient();
    EXPECT_FLOAT_EQ(ambient.r, 0.2f);
    EXPECT_FLOAT_EQ(ambient.b, 0.6f);
    EXPECT_EQ(ambient.a, 1.0f);

    Light* o = scene->LightSlot(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name, "Omni01");
    EXPECT_EQ(o->GetType(), LightType_Point);
    ExpectVector(o->GetPosition(), 1, 3, 2);
    EXPECT_FLOAT_EQ(o->GetColor().g, 0.5f);
    EXPECT_FLOAT_EQ(o->GetIntensity(), 2.5f);
    EXPECT_EQ(o->GetRange(), 1000.0f);  // the file's range is dropped
    EXPECT_EQ(o->GetAttenuation(0), 1.0f);
    EXPECT_EQ(o->CastsShadows(), 0);

    Light* s = scene->LightSlot(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetType(), LightType_Spot);
    EXPECT_FLOAT_EQ(s->GetTheta(), 0.25f);
    EXPECT_FLOAT_EQ(s->GetPhi(), 0.5f);
    EXPECT_EQ(s->CastsShadows(), 1);
    EXPECT_EQ(s->GetIntensity(), 1.0f);
    // The target is not part of the Light interface, so the cast relies on the loader building
    // file spotlights as TargetSpotLight.
    ExpectVector(static_cast<TargetSpotLight*>(s)->target, 0, 0, 5);

    Camera* c = scene->FindCamera("Camera01");
    ASSERT_NE(c, nullptr);
    // The loader adds cameras in file order and the scene makes the first one active, so the
    // second camera must not take its place.
    EXPECT_EQ(scene->ActiveCamera(), c);
    ExpectVector(c->GetPosition(), 0, 0, -10);
    ExpectVector(c->GetTarget(), 0, 0, 0);
    ExpectVector(c->GetUp(), 0, 1, 0);
    EXPECT_FLOAT_EQ(c->fov, 80.0f / 150.0f);
    float zNear = 0, zFar = 0;
    c->GetNearFar(zNear, zFar);  // the file's ranges are not read
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 10000.0f);

    // A bank of pi/2 (radians as it stands) turns the up vector a quarter turn about the
    // view direction (0, 0, 1): onto the x axis.
    const Vector3 up = scene->FindCamera("Banked")->GetUp();
    // Either direction of the turn is accepted, as the sign of x is not checked. What counts is
    // that the bank is taken as radians; read as degrees, pi/2 would tilt the vector by less than
    // two degrees.
    EXPECT_NEAR(std::fabs(up.x), 1.0f, 1e-5f);
    EXPECT_NEAR(up.y, 0.0f, 1e-5f);
}

// A ninth light is dropped without failing the load: the slots keep file order, L8 cannot be
// found, and the mesh is still there.
TEST_F(SceneLoaderTest, KeepsTheFirstEightLights)
{
    Scene3ds file;
    for (int i = 0; i < 9; ++i) file.AddLight("L" + std::to_string(i)).position = Vector3(float(i), 0, 0);
    AddTriangle(file, "After");
    ASSERT_TRUE(Load(file)) << LastLoadError();
    for (dword slot = 0; slot < 8; ++slot) {
        ASSERT_NE(scene->LightSlot(slot), nullptr);
        EXPECT_EQ(scene->LightSlot(slot)->name, "L" + std::to_string(slot));
    }
    EXPECT_EQ(scene->FindLight("L8"), nullptr);
    EXPECT_NE(scene->FindMesh("After"), nullptr);
}

// Deleting a loaded scene frees every object its file made, also one a user took off the draw list, and none that
// a user added: a mesh still drawn and a mesh taken away both give their buffers back (a reference held here is
// the last one left), and objects of the test's own, living on its stack, are left alone.
TEST_F(SceneLoaderTest, DeletingTheSceneFreesWhatTheFileMadeAndOnlyThat)
{
    Scene3ds file;
    AddTriangle(file, "Kept");
    AddTriangle(file, "Taken");
    file.AddLight("Omni01").position = Vector3(0, 0, 50);
    file.AddCamera("Camera01").position = Vector3(0, -40, 10);
    file.AddPath("Route", {Vector3(0, 0, 0), Vector3(10, 20, 30)});
    ASSERT_TRUE(Load(file)) << LastLoadError();

    Mesh* taken = scene->FindMesh("Taken");
    ASSERT_NE(taken, nullptr);
    // Only takes the mesh off the draw list. The scene no longer finds it by name, so the pointer
    // fetched above is kept for the loop below.
    scene->RemoveMesh(taken);
    std::vector<gfx::VertexBuffer*> buffers;
    for (const char* name : {"Kept", "Taken"}) {
        // Converting to std::string makes this a comparison of the text; two char pointers would
        // compare addresses.
        Mesh* mesh = name == std::string("Taken") ? taken : scene->FindMesh(name);
        ASSERT_NE(mesh, nullptr) << name;
        gfx::VertexBuffer* buffer = mesh->Geometry()->GetVertexBuffer(0);
        ASSERT_NE(buffer, nullptr) << name;
        // The extra reference keeps the buffer alive after the scene is gone, so its count can
        // still be read. If a mesh were not freed, its own reference would remain and the count
        // would be 2 instead of 1.
        buffer->AddRef();
        buffers.push_back(buffer);
    }

    // These objects live on the stack, so a scene that deleted them would corrupt memory. The own
    // camera is also made the active one, to show that being active does not make an object the
    // scene's property.
    Mesh ownMesh(engine, 1);
    ownMesh.name = "Own";
    DirectionalLight ownLight(Vector3(0, 0, 1));
    Camera ownCamera;
    scene->AddMesh(&ownMesh);
    scene->AddLight(&ownLight);
    scene->AddCamera(&ownCamera);
    scene->SetActiveCamera(&ownCamera);

    // Deleted here and not in TearDown, because the stack objects the scene points to are gone by
    // the time TearDown runs.
    DeleteLoadedScene(scene);
    scene = nullptr;
    for (gfx::VertexBuffer* buffer : buffers) {
        EXPECT_EQ(buffer->RefCount(), 1u);
        buffer->Release();
    }
    EXPECT_EQ(ownMesh.name, "Own");
}

// ---- Chunks that are passed over ----------------------------------------------------------

// Fog holds plain floats before its sub-chunk, an unknown object kind holds bytes of its own,
// and the keyframer section follows the editor: none of them disturbs the objects around.
TEST_F(SceneLoaderTest, FogUnknownObjectsAndKeyframesArePassedOver)
{
    ChunkWriter w;
    w.Begin(Chunk_Main);
    w.Begin(Chunk_Edit);
    w.Begin(Chunk_Edit_Fog);
    // A reader that took the fog body for a list of chunks would read the first six bytes, 00 00
    // 80 3F 00 00, as a header with a length of 0x3F80 = 16256, far more than the chunk holds.
    for (float f : {1.0f, 0.0f, 100.0f, 100.0f}) w.Float(f);
    w.Begin(0x2210);
    w.End();
    w.End();
    w.Begin(Chunk_Edit_Object);
    w.String("Odd");
    w.Begin(0x4010);
    // Read as a header these bytes are id 0x4100 with a length of 0x40 = 64, where only six bytes
    // exist. The file loads only if the body of an unknown object kind is skipped whole.
    w.Raw({0x00, 0x41, 0x40, 0x00, 0x00, 0x00});  // bytes that would read as a broken mesh header
    w.End();
    w.End();
    w.Begin(Chunk_Edit_Object);
    w.String("Cam");
    w.Begin(Chunk_Obj_Camera);
    w.Vector(Vector3(0, -5, 0));
    w.Vector(Vector3(0, 0, 0));
    // The first float is the bank and the second the lens; 25 leads to the 80 / 75 checked at the
    // end.
    w.Float(0.0f);
    w.Float(25.0f);
    w.Begin(Chunk_Camera_Ranges);
    w.Float(1.0f);
    w.Float(2.0f);
    w.End();
    w.End();
    w.End();
    w.End();  // editor
    // Follows the editor chunk inside the main chunk. Its filler would read as a chunk with id
    // 0xABAB and an enormous length, so it too has to be skipped by its outer length.
    w.Begin(0xB000);
    w.Raw(std::vector<byte>(40, 0xAB));
    w.End();
    w.End();  // main
    ASSERT_TRUE(Load(w.Bytes())) << LastLoadError();
    EXPECT_EQ(scene->FindMesh("Odd"), nullptr);
    ASSERT_NE(scene->FindCamera("Cam"), nullptr);
    EXPECT_FLOAT_EQ(scene->FindCamera("Cam")->fov, 80.0f / 75.0f);
}

// ---- Files that are refused ---------------------------------------------------------------

// The bytes of a small valid scene with one textured mesh, a light, a camera and a path.
Scene3ds SmallScene()
{
    // Holds one or more of each kind of object the loader builds, so that cutting or damaging the
    // bytes reaches its different branches. No test creates stone.jpg, so the map slot stays
    // empty, which does not stop the load.
    Scene3ds file;
    file.ambient = Color3ds{0.1f, 0.1f, 0.1f};
    file.AddMaterial("stone").Diffuse({0.5f, 0.5f, 0.5f}).Shininess({0.3f}).Map(0, "stone.jpg");
    Mesh3ds& box = file.AddMesh("Box");
    box.vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)};
    box.faces = {Face3ds{0, 1, 2}, Face3ds{0, 2, 3}};
    box.texCoords = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    box.SetMaterial("stone");
    box.smoothingGroups = {1, 1};
    box.frame = LocalFrame3ds{};
    file.AddLight("Omni").position = Vector3(5, 5, 5);
    file.AddCamera("Camera01").position = Vector3(0, -10, 2);
    file.AddPath("Route", {Vector3(0, 0, 0), Vector3(1, 1, 1)});
    return file;
}

TEST_F(SceneLoaderTest, RefusesFilesItCannotUse)
{
    struct Case {
        const char* what;
        std::function<std::vector<byte>()> make;
        const char* reason;  // part of LastLoadError()
    };
    // Wraps a body in valid main and editor chunks, so that the only thing wrong with the file is
    // what the body writes. The body has to close each chunk it opens, or the two End calls here
    // would close the wrong ones.
    auto chunkFile = [](const std::function<void(ChunkWriter&)>& body) {
        ChunkWriter w;
        w.Begin(Chunk_Main);
        w.Begin(Chunk_Edit);
        body(w);
        w.End();
        w.End();
        return w.Bytes();
    };
    // Adds an object "Bad" with a mesh of three vertices, numbered 0 to 2, and leaves the body to
    // write inside the mesh chunk. The error texts below that speak of 3 vertices refer to these.
    auto meshFile = [&](const std::function<void(ChunkWriter&)>& body) {
        return chunkFile([&](ChunkWriter& w) {
            w.Begin(Chunk_Edit_Object);
            w.String("Bad");
            w.Begin(Chunk_Obj_TriMesh);
            w.Begin(Chunk_Tri_Vertices);
            w.Word(3);
            for (int i = 0; i < 3; ++i) w.Vector(Vector3(float(i), 0, 0));
            w.End();
            body(w);
            w.End();
            w.End();
        });
    };
    // The reason texts are fixed parts of the loader's messages, and some hold worked values.
    // Numbers are stored low byte first, so a text beginning with 'h' (0x68) and 'e' (0x65) reads
    // as chunk id 0x6568.
    const Case cases[] = {
        {"not a 3DS file", [] { return std::vector<byte>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; },
         "first chunk is 0x6568"},
        {"an empty file", [] { return std::vector<byte>{}; }, "0 bytes, fewer than a chunk header"},
        {"no editor chunk",
         [] {
             ChunkWriter w;
             w.Begin(Chunk_Main);
             w.Begin(Chunk_Version);
             w.Dword(3);
             w.End();
             w.End();
             return w.Bytes();
         },
         "no editor chunk"},
        {"mapping coordinates for too few vertices",
         [&] {
             return meshFile([](ChunkWriter& w) {
                 w.Begin(Chunk_Tri_MappingCoords);
                 w.Word(2);
                 for (int i = 0; i < 4; ++i) w.Float(0.5f);
                 w.End();
             });
         },
         "mapping coordinates for 2 vertices, not for its 3"},
        {"a face corner beyond the vertices",
         [&] {
             return meshFile([](ChunkWriter& w) {
                 w.Begin(Chunk_Tri_Faces);
                 w.Word(1);
                 // Three corners and a word of flags. The corner 3 is the first index past the
                 // end, which also catches a check that is off by one.
                 for (word v : {0, 1, 3, 7}) w.Word(v);
                 w.End();
             });
         },
         "names vertex 3, the mesh has 3 vertices"},
        {"a face list longer than its chunk",
         [&] {
             return meshFile([](ChunkWriter& w) {
                 w.Begin(Chunk_Tri_Faces);
                 // The count promises two faces of four words, 16 bytes, but the chunk holds only
                 // the 8 bytes of one. The loader must compare count and chunk size before it
                 // reads.
                 w.Word(2);
                 for (word v : {0, 1, 2, 7}) w.Word(v);
                 w.End();
             });
         },
         "a face list at byte"},
        {"a map without its file name",
         [&] {
             return chunkFile([](ChunkWriter& w) {
                 w.Begin(Chunk_Edit_Material);
                 w.Begin(Chunk_Mat_TextureMap);
                 w.Begin(Chunk_Percent_Int);
                 w.Word(100);
                 w.End();
                 w.Begin(Chunk_Map_Tiling);
                 w.Word(0);
                 w.End();
                 w.End();
                 w.End();
             });
         },
         "has no file name chunk"},
        {"a sub-chunk longer than its parent",
         [&] {
             std::vector<byte> bytes = meshFile([](ChunkWriter&) {});
             // The vertex chunk's length (just after the object name "Bad" and the mesh header)
             // grows by 100 bytes.
             const std::size_t at = 6 + 6 + 6 + 4 + 6 + 2;
             // Up to here come the main, editor and object headers (6 each), "Bad" with its zero
             // byte (4), the mesh header (6) and the vertex chunk's id (2): offset 30. That
             // chunk's length is 6 + 2 + 3 * 12 = 44, so adding 100 gives the 144 in the message
             // and still fits in the one byte changed.
             bytes[at] = byte(bytes[at] + 100);
             return bytes;
         },
         "(144 bytes) runs past the end of"},
        {"a file that ends inside a mesh",
         [] {
             std::vector<byte> bytes = Encode(SmallScene());
             bytes.resize(bytes.size() / 2);
             return bytes;
         },
         "runs past the end of the file"},
        {"a chunk shorter than its header",
         [&] {
             return chunkFile([](ChunkWriter& w) {
                 w.Begin(Chunk_Edit_Object);
                 w.String("Short");
                 // A mesh header that claims a length of 2. A length counts the header's own 6
                 // bytes, so anything less cannot be right, and a reader that moved on by it would
                 // land inside the same header.
                 w.Raw({0x00, 0x41, 0x02, 0x00, 0x00, 0x00});
                 w.End();
             });
         },
         "shorter than its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker that is compared and not dereferenced. It shows that a refused load leaves the
        // caller's pointer alone instead of setting it to null.
        Scene* untouched = reinterpret_cast<Scene*>(0x1234);
        scene = nullptr;
        const std::string path = kDir + "bad.3ds";
        WriteBytes(path, c.make());
        EXPECT_FALSE(LoadScene(path, &untouched));
        EXPECT_EQ(untouched, reinterpret_cast<Scene*>(0x1234));
        EXPECT_NE(LastLoadError().find(c.reason), std::string::npos) << LastLoadError();
        EXPECT_EQ(LastLoadError().find('\n'), std::string::npos);
        EXPECT_FALSE(fs::exists(path + ".normals"));
    }

    Scene* none = nullptr;
    EXPECT_FALSE(LoadScene(kDir + "no-such-file.3ds", &none));
    EXPECT_NE(LastLoadError().find("cannot open"), std::string::npos);
    // The file written next is a good one, so the missing engine is the only reason left to refuse
    // it. SetUp gives the engine back before the next test.
    SetLoaderEngine(nullptr);
    WriteBytes(kDir + "good.3ds", Encode(SmallScene()));
    EXPECT_FALSE(LoadScene(kDir + "good.3ds", &none));
    EXPECT_NE(LastLoadError().find("no engine"), std::string::npos);
    EXPECT_EQ(none, nullptr);
}

// A file cut short after its last whole object still loads what it holds.
TEST_F(SceneLoaderTest, AFileCutAfterAWholeChunkLoadsWhatItHolds)
{
    Scene3ds file;
    AddTriangle(file, "First");
    AddTriangle(file, "Second");
    const std::vector<byte> whole = Encode(file);
    ASSERT_TRUE(Load(whole));
    // Drop the last object: find its size from a file with only the first.
    Scene3ds one;
    AddTriangle(one, "First");
    // Both files differ only by the object "Second", so the difference in size is the number of
    // bytes it takes up at the end.
    const std::size_t lastObject = Encode(file).size() - Encode(one).size();
    // The main and editor chunks keep the lengths written for the whole file and now claim more
    // than there is. The loader has to accept that for these two outer chunks, while an object cut
    // in the middle is refused.
    std::vector<byte> cut(whole.begin(), whole.end() - std::ptrdiff_t(lastObject));
    ASSERT_TRUE(Load(cut)) << LastLoadError();
    EXPECT_NE(scene->FindMesh("First"), nullptr);
    EXPECT_EQ(scene->FindMesh("Second"), nullptr);
}

// Damaged files never crash: every truncation and many flipped bytes either load or are
// refused with a reason.
TEST_F(SceneLoaderTest, DamagedFilesNeverCrash)
{
    const std::vector<byte> good = Encode(SmallScene());
    ASSERT_TRUE(Load(good)) << LastLoadError();
    ASSERT_NE(scene->FindMesh("Box"), nullptr);

    // Either outcome is fine, since some damage still leaves a readable file. A refusal must give
    // a reason and no scene; the rest of the test is that the process survives.
    auto check = [&](const std::vector<byte>& bytes) {
        if (!Load(bytes, "damaged.3ds")) {
            EXPECT_EQ(scene, nullptr);
            EXPECT_FALSE(LastLoadError().empty());
        }
    };
    // Every shorter length is tried, from the empty file to one byte less than the whole, so the
    // file ends once at each possible place.
    for (std::size_t length = 0; length < good.size(); ++length) check({good.begin(), good.begin() + length});

    // A fixed seed and a simple generator give the same damage in each run, so a failure can be
    // repeated. The shift drops the lowest bits, which repeat after very few steps in a generator
    // of this kind. The multiplication is meant to wrap around at 32 bits.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<byte> bytes = good;
        const int flips = 1 + int(next() % 3);
        // The right side of the assignment is evaluated first, so the bit is drawn before the
        // position; splitting the statement the other way round would change the damage made. Two
        // flips may hit the same bit and cancel out, which merely loads the good file again.
        for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] ^= byte(1u << (next() % 8));
        check(bytes);
    }
}

// ---- Normals --------------------------------------------------------------------------------

TEST_F(SceneLoaderTest, WritesTheNormalsCacheOnlyWhenAsked)
{
    const std::vector<byte> bytes = Encode(SmallScene());
    fs::remove(kDir + "quiet.3ds.normals");
    ASSERT_TRUE(Load(bytes, "quiet.3ds"));
    EXPECT_FALSE(fs::exists(kDir + "quiet.3ds.normals"));

    SetWriteNormals(1);
    fs::remove(kDir + "cached.3ds.normals");
    ASSERT_TRUE(Load(bytes, "cached.3ds"));
    EXPECT_TRUE(fs::exists(kDir + "cached.3ds.normals"));
    // Copied by value, because the next Load deletes the scene that the vertex belongs to.
    const Vector3 computed = scene->FindMesh("Box")->Geometry()->GetVertices(0)[1].normal;
    // Load writes the scene file again before reading it, and the cache from the first load must
    // still be used. The normals must match exactly, so the cache has to store them without loss.
    ASSERT_TRUE(Load(bytes, "cached.3ds"));  // read back from the cache this time
    const Vector3 cached = scene->FindMesh("Box")->Geometry()->GetVertices(0)[1].normal;
    EXPECT_EQ(cached.x, computed.x);
    EXPECT_EQ(cached.y, computed.y);
    EXPECT_EQ(cached.z, computed.z);
    // The cache leaves face normals as loaded (zero); computing fills them.
    EXPECT_EQ(scene->FindMesh("Box")->Geometry()->GetFaces(0)[0].normal.LengthSquared(), 0.0f);
}

}  // namespace

namespace {

// Takes away, for the calling thread, the capability that lets root write where the
// permission bits forbid it, and gives it back at the end; for anyone else it does nothing.
class WithoutPermissionOverride {
public:
    // Only the effective set is reduced. The capability stays in the permitted set, and that is
    // what allows the destructor to raise it again. Process id 0 means the calling thread, so the
    // files must be touched from the thread that made this object.
    WithoutPermissionOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        // When the current state cannot be read nothing is changed, and `changed` stays false, so
        // the destructor will not write back an empty set.
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        changed = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (changed) ::syscall(SYS_capset, &header, saved);
    }
    // A copy would restore the capabilities a second time, and possibly too early, while the first
    // object is still meant to hold them down.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header{};
    // Two elements because version 3 of the interface splits the 64 capability bits over two
    // 32-bit halves. CAP_DAC_OVERRIDE is in the first.
    __user_cap_data_struct saved[2]{};
    bool changed = false;
};

}  // namespace

// A scene folder that cannot be written to: the scene loads with computed normals, no cache
// and no temporary file appear, and nothing is said about it.
TEST_F(SceneLoaderTest, AReadOnlyFolderLoadsWithoutACacheOrAMessage)
{
    const std::string folder = kDir + "readonly/";
    fs::create_directories(folder);
    // The scene file has to be written before the folder loses its write permission. For the same
    // reason the test calls LoadScene directly later on.
    WriteBytes(folder + "scene.3ds", Encode(SmallScene()));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    SetWriteNormals(1);
    bool loaded = false;
    std::string said;
    {
        // The block limits the reduced rights to the probe and the load; they are back before the
        // permissions are restored and the results are checked.
        WithoutPermissionOverride asAnyone;
        const std::string probe = folder + "probe";
        // Tries to create a file instead of trusting the permission bits, since the folder may be
        // writable all the same. In that case the load is skipped and the test fails with its own
        // message, as the checks below would prove nothing.
        const bool writable = std::ofstream(probe).is_open();
        fs::remove(probe);
        if (!writable) {
            // Both streams are captured around the load alone and released right after it, so
            // gtest's own output is neither swallowed nor counted as something the loader said.
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            loaded = LoadScene(folder + "scene.3ds", &scene);
            said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        }
        ASSERT_FALSE(writable) << "the folder could not be made read-only";
    }
    // Comes before the checks that can end the test, because the suite could not delete the files
    // in a folder that is still read-only.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(loaded) << LastLoadError();
    EXPECT_EQ(said, "");
    // Compares the whole listing with the single expected file, so a cache or a temporary file is
    // noticed whatever its name.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()),
              std::vector<fs::path>{fs::path(folder + "scene.3ds")});
    EXPECT_NEAR(scene->FindMesh("Box")->Geometry()->GetVertices(0)[0].normal.Length(), 1.0f, 1e-5f);
}
