#include "headers/3dari/geometry.h"

#include "headers/3dari/3dengine.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The vertex normals as defined: for every vertex, scan every face and add the normal of
// each face that names the vertex (once per face), then normalise.
std::vector<Vector3> QuadraticVertexNormals(const std::vector<Vertex>& vertices, const std::vector<Face>& faces)
{
    std::vector<Vector3> normals(vertices.size());
    for (std::size_t n = 0; n < vertices.size(); ++n) {
        Vector3 sum;
        for (const Face& f : faces)
            if (f.indices[0] == n || f.indices[1] == n || f.indices[2] == n) sum += f.normal;
        normals[n] = sum.Normalized();
    }
    return normals;
}

Vertex At(float x, float y, float z) { return Vertex(Vector3(x, y, z), 0.0f, 0.0f, 0xFFFFFFFF); }

Face Tri(word a, word b, word c)
{
    Face f;
    f.indices[0] = a;
    f.indices[1] = b;
    f.indices[2] = c;
    return f;
}

}  // namespace

TEST(Vertex, LayoutMatchesTheDeviceFormat)
{
    EXPECT_EQ(sizeof(Vertex), 68u);
    EXPECT_EQ(offsetof(Vertex, position), 0u);
    EXPECT_EQ(offsetof(Vertex, blendWeight), 12u);
    EXPECT_EQ(offsetof(Vertex, blendIndices), 16u);
    EXPECT_EQ(offsetof(Vertex, normal), 20u);
    EXPECT_EQ(offsetof(Vertex, diffuse), 32u);
    EXPECT_EQ(offsetof(Vertex, texCoords), 36u);
}

TEST(Vertex, ConstructorsSetTheListedDefaults)
{
    const Vertex d;
    EXPECT_EQ(d.position, Vector3());
    EXPECT_EQ(d.normal, Vector3());
    EXPECT_EQ(d.diffuse, 0x00FFFFFFu);
    for (const Vector2& t : d.texCoords) EXPECT_EQ(t.x + t.y, 0.0f);

    const Vertex v(Vector3(1, 2, 3), 0.25f, 0.75f, 0x80112233);
    EXPECT_EQ(v.position, Vector3(1, 2, 3));
    EXPECT_EQ(v.normal, Vector3());
    EXPECT_EQ(v.diffuse, 0x80112233u);
    for (const Vector2& t : v.texCoords) {
        EXPECT_EQ(t.x, 0.25f);
        EXPECT_EQ(t.y, 0.75f);
    }
    const Face f;
    EXPECT_EQ(f.indices[0] + f.indices[1] + f.indices[2], 0);
    EXPECT_EQ(f.normal, Vector3());
}

TEST(GeometryBuffer, SlotsOutOfRangeGiveNoneAndTheMarker)
{
    GeometryBuffer g(1, nullptr);
    EXPECT_EQ(g.SlotCount(), 1);
    EXPECT_EQ(g.VertexCount(0), 0u);
    EXPECT_EQ(g.GetVertices(0), nullptr);
    EXPECT_EQ(g.VertexCount(1), 0xDEADBEEFu);
    EXPECT_EQ(g.FaceCount(1), 0xDEADBEEFu);
    EXPECT_EQ(g.GetVertices(1), nullptr);
    EXPECT_EQ(g.GetFaces(1), nullptr);
    EXPECT_EQ(g.GetVertexBuffer(1), nullptr);
    EXPECT_EQ(g.GetIndexBuffer(1), nullptr);
    // Without an engine nothing uploads, and the arrays still work.
    EXPECT_FALSE(g.Upload(0));
    EXPECT_EQ(g.GetVertexBuffer(0), nullptr);
}

TEST(GeometryBuffer, SetGeometryCopiesGivenArraysAndDefaultsTheRest)
{
    GeometryBuffer g(1, nullptr);
    const Vertex vertices[2] = {At(1, 2, 3), At(4, 5, 6)};
    g.SetGeometry(vertices, nullptr, 2, 3);
    ASSERT_EQ(g.VertexCount(0), 2u);
    ASSERT_EQ(g.FaceCount(0), 3u);
    EXPECT_EQ(g.GetVertices(0)[1].position, Vector3(4, 5, 6));
    for (dword f = 0; f < 3; ++f)
        for (word i : g.GetFaces(0)[f].indices) EXPECT_EQ(i, 0);

    g.SetGeometry(nullptr, nullptr, 4, 0);
    EXPECT_EQ(g.VertexCount(0), 4u);
    EXPECT_EQ(g.GetVertices(0)[3].diffuse, 0x00FFFFFFu);
}

TEST(GeometryBuffer, PropagateCopiesSlotZeroIntoEveryOtherSlot)
{
    GeometryBuffer g(3, nullptr);
    const Vertex vertices[3] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    const Face faces[1] = {Tri(0, 1, 2)};
    g.SetGeometry(vertices, faces, 3, 1);
    for (dword s = 1; s < 3; ++s) {
        ASSERT_EQ(g.VertexCount(s), 3u);
        ASSERT_EQ(g.FaceCount(s), 1u);
        EXPECT_EQ(g.GetVertices(s)[1].position, Vector3(1, 0, 0));
        EXPECT_EQ(g.GetFaces(s)[0].indices[2], 2);
        EXPECT_NE(g.GetVertices(s), g.GetVertices(0));
    }
    // Edits of slot 0 reach the copies only through Propagate.
    g.BeginEdit()[1].position = Vector3(5, 5, 5);
    EXPECT_EQ(g.GetVertices(2)[1].position, Vector3(1, 0, 0));
    g.Propagate();
    EXPECT_EQ(g.GetVertices(2)[1].position, Vector3(5, 5, 5));
}

TEST(GeometryBuffer, NormalsWeighSharedVerticesByFaceArea)
{
    // Two triangles on the shared edge 0-1: one in the plane z = 0 with twice the area of
    // the other, which stands in the plane x = 0.
    GeometryBuffer g(1, nullptr);
    const Vertex vertices[4] = {At(0, 0, 0), At(0, 1, 0), At(2, 0, 0), At(0, 0, 1)};
    const Face faces[2] = {Tri(0, 1, 2), Tri(0, 3, 1)};
    g.SetGeometry(vertices, faces, 4, 2);
    g.RecomputeNormals();

    const Face* f = g.GetFaces(0);
    EXPECT_EQ(f[0].normal, Vector3(0, 0, -2));  // (P1 - P0) x (P2 - P0), length = 2 x area
    EXPECT_EQ(f[1].normal, Vector3(-1, 0, 0));
    const Vector3 expected = Vector3(-1, 0, -2).Normalized();  // 2 : 1 toward the larger face
    for (int v : {0, 1}) {
        EXPECT_FLOAT_EQ(g.GetVertices(0)[v].normal.x, expected.x);
        EXPECT_FLOAT_EQ(g.GetVertices(0)[v].normal.z, expected.z);
    }
    EXPECT_EQ(g.GetVertices(0)[2].normal, Vector3(0, 0, -1));
    EXPECT_EQ(g.GetVertices(0)[3].normal, Vector3(-1, 0, 0));
}

TEST(GeometryBuffer, OnePassNormalsAreBitIdenticalToTheQuadraticDefinition)
{
    // Random meshes with shared vertices, faces that repeat a vertex (degenerate), faces
    // listed twice, and vertices that no face uses (their normal is the normalised zero).
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const dword vertexCount = 5 + random() % 200;
        const dword faceCount = 1 + random() % 400;
        std::vector<Vertex> vertices;
        std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
        for (dword i = 0; i < vertexCount; ++i) vertices.push_back(At(coord(random), coord(random), coord(random)));
        std::vector<Face> faces;
        const dword used = vertexCount - vertexCount / 5;  // the top fifth stays unused
        for (dword i = 0; i < faceCount; ++i) {
            Face f = Tri(word(random() % used), word(random() % used), word(random() % used));
            if (i % 7 == 3) f.indices[2] = f.indices[0];
            if (i % 11 == 5) f.indices[1] = f.indices[2] = f.indices[0];
            faces.push_back(f);
            if (i % 13 == 0) faces.push_back(f);
        }
        GeometryBuffer g(1, nullptr);
        g.SetGeometry(vertices.data(), faces.data(), vertexCount, dword(faces.size()));
        g.RecomputeNormals();

        const std::vector<Face> computedFaces(g.GetFaces(0), g.GetFaces(0) + faces.size());
        const std::vector<Vector3> expected = QuadraticVertexNormals(vertices, computedFaces);
        for (dword v = 0; v < vertexCount; ++v)
            ASSERT_EQ(std::memcmp(&expected[v], &g.GetVertices(0)[v].normal, sizeof(Vector3)), 0)
                << "round " << round << " vertex " << v;
    }
}

TEST(GeometryBuffer, FaceIndicesBeyondTheVerticesAreIgnored)
{
    GeometryBuffer g(1, nullptr);
    const Vertex vertices[3] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    const Face faces[2] = {Tri(0, 1, 2), Tri(0, 1, 900)};
    g.SetGeometry(vertices, faces, 3, 2);
    g.RecomputeNormals();
    EXPECT_EQ(g.GetFaces(0)[1].normal, Vector3());
    EXPECT_EQ(g.GetVertices(0)[0].normal, Vector3(0, 0, 1));
}

TEST(GeometryBufferOnDevice, UploadsLazilyAndRecreatesBuffersOnlyWhenCountsChange)
{
    auto made = MakeRecordedEngine(16, 16);
    ASSERT_TRUE(made.engine);
    RecordingDevice& device = *made.recorder;
    GeometryBuffer g(2, made.engine.get());
    const Vertex vertices[3] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    const Face faces[1] = {Tri(0, 1, 2)};
    device.ClearCalls();
    g.SetGeometry(vertices, faces, 3, 1);  // propagates: both slots are on the device now
    EXPECT_TRUE(g.IsUploaded(0));
    EXPECT_TRUE(g.IsUploaded(1));
    EXPECT_EQ(device.CallsNamed("CreateVertexBuffer").size(), 2u);
    EXPECT_EQ(device.CallsNamed("CreateIndexBuffer")[0].args[0], 6u);  // one face: three 16-bit indices
    gfx::VertexBuffer* before = g.GetVertexBuffer(0);
    ASSERT_NE(before, nullptr);

    // An edit of one position: the same device buffer, holding the new position.
    device.ClearCalls();
    g.BeginEdit()[1].position = Vector3(7, 8, 9);
    EXPECT_FALSE(g.IsUploaded(0));
    EXPECT_FALSE(g.IsUploaded(1));
    gfx::VertexBuffer* after = g.GetVertexBuffer(0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(device.CallsNamed("CreateVertexBuffer").empty());
    void* data = nullptr;
    ASSERT_TRUE(LockVertexBuffer(after, &data));
    EXPECT_EQ(static_cast<const Vertex*>(data)[1].position, Vector3(7, 8, 9));
    UnlockBuffer(after);
    EXPECT_FALSE(g.IsUploaded(1));  // slot 1 is uploaded when asked for, or by Propagate

    // A new vertex count: the old buffer goes and one of the new size comes.
    device.ClearCalls();
    const Vertex four[4] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
    g.SetGeometry(four, faces, 4, 1);
    const auto created = device.CallsNamed("CreateVertexBuffer");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].args[0], 4u * 68u);
    EXPECT_EQ(g.GetVertexBuffer(0)->GetDesc().size, 4u * 68u);
    EXPECT_TRUE(device.CallsNamed("CreateIndexBuffer").empty());  // same face count: kept

    // A buffer the device cannot make (no vertices) leaves the slot stale, with no buffer.
    g.SetGeometry(nullptr, nullptr, 0, 0);
    EXPECT_EQ(g.GetVertexBuffer(0), nullptr);
    EXPECT_FALSE(g.IsUploaded(0));
}
