#include "headers/3dari/shadowvolume.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/mesh.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

// Directed edges in list order: the volume's quads follow this order.
using DirectedEdges = std::vector<std::pair<int, int>>;

Face Tri(word a, word b, word c)
{
    Face f;
    f.indices[0] = a;
    f.indices[1] = b;
    f.indices[2] = c;
    return f;
}

// A closed cube of twelve outward-facing triangles (clockwise seen from outside, the
// winding the engine draws), side 2 around the origin, with face normals computed.
std::unique_ptr<GeometryBuffer> Cube()
{
    std::vector<Vertex> v;
    for (int i = 0; i < 8; ++i)
        v.emplace_back(Vector3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f), 0.f, 0.f, 0xFFFFFFFF);
    // Quads as (a, b, c, d) with outward normal (b - a) x (c - a).
    const int quads[6][4] = {
        {0, 2, 3, 1},  // z = -1, normal -z
        {4, 5, 7, 6},  // z = +1
        {0, 1, 5, 4},  // y = -1
        {2, 6, 7, 3},  // y = +1
        {0, 4, 6, 2},  // x = -1
        {1, 3, 7, 5},  // x = +1
    };
    std::vector<Face> f;
    for (const auto& q : quads) {
        f.push_back(Tri(word(q[0]), word(q[1]), word(q[2])));
        f.push_back(Tri(word(q[0]), word(q[2]), word(q[3])));
    }
    auto g = std::make_unique<GeometryBuffer>(1, nullptr);
    g->SetGeometry(v.data(), f.data(), dword(v.size()), dword(f.size()));
    g->RecomputeNormals();
    return g;
}

// The silhouette as defined: every face turned away from the light toggles its three
// edges on a list.
DirectedEdges SilhouetteByToggle(const GeometryBuffer& g, bool directional, const Vector3& light)
{
    const Vertex* v = g.GetVertices(0);
    const Face* f = g.GetFaces(0);
    std::vector<Edge> list(g.FaceCount(0) * 3 + 1);
    dword n = 0;
    for (dword i = 0; i < g.FaceCount(0); ++i) {
        const word a = f[i].indices[0], b = f[i].indices[1], c = f[i].indices[2];
        const Vector3 centroid = (v[a].position + v[b].position + v[c].position) * 0.33333334f;
        const Vector3 toFace = directional ? light : centroid - light;
        if (toFace.Dot(f[i].normal) >= 0.0f) {
            n = ToggleEdge(list.data(), n, Edge(a, b));
            n = ToggleEdge(list.data(), n, Edge(b, c));
            n = ToggleEdge(list.data(), n, Edge(c, a));
        }
    }
    DirectedEdges edges;
    for (dword i = 0; i < n; ++i) edges.push_back({list[i].vertices[0], list[i].vertices[1]});
    return edges;
}

DirectedEdges SilhouetteByTable(const GeometryBuffer& g, bool directional, const Vector3& light)
{
    std::vector<Edge> found;
    FindSilhouette(g, directional, light, light, found);
    DirectedEdges edges;
    for (const Edge& e : found) edges.push_back({e.vertices[0], e.vertices[1]});
    return edges;
}

// A closed, bumpy sphere of latitude rings (poles shared), and an open patch of it.
std::unique_ptr<GeometryBuffer> Sphere(int rings, int segments, bool open, std::mt19937& random)
{
    std::uniform_real_distribution<float> bump(0.8f, 1.2f);
    std::vector<Vertex> v;
    v.emplace_back(Vector3(0, 1, 0), 0.f, 0.f, 0xFFFFFFFF);
    for (int r = 1; r < rings; ++r) {
        const float polar = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float az = 6.2831853f * float(s) / float(segments);
            const float k = bump(random);
            v.emplace_back(Vector3(k * std::sin(polar) * std::cos(az), k * std::cos(polar),
                                   k * std::sin(polar) * std::sin(az)),
                           0.f, 0.f, 0xFFFFFFFF);
        }
    }
    v.emplace_back(Vector3(0, -1, 0), 0.f, 0.f, 0xFFFFFFFF);
    const word south = word(v.size() - 1);
    auto at = [&](int r, int s) { return word(1 + (r - 1) * segments + (s % segments)); };
    std::vector<Face> f;
    for (int s = 0; s < segments; ++s) f.push_back(Tri(0, at(1, s + 1), at(1, s)));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            f.push_back(Tri(at(r, s), at(r, s + 1), at(r + 1, s + 1)));
            f.push_back(Tri(at(r, s), at(r + 1, s + 1), at(r + 1, s)));
        }
    for (int s = 0; s < segments; ++s) f.push_back(Tri(south, at(rings - 1, s), at(rings - 1, s + 1)));
    if (open) f.resize(f.size() * 2 / 3);  // cut off the southern part: an open mesh
    auto g = std::make_unique<GeometryBuffer>(1, nullptr);
    g->SetGeometry(v.data(), f.data(), dword(v.size()), dword(f.size()));
    g->RecomputeNormals();
    return g;
}

}  // namespace

TEST(ToggleEdge, AppendsRemovesAndMatchesEitherDirection)
{
    struct Case {
        std::vector<std::pair<word, word>> before;
        std::pair<word, word> edge;
        std::vector<std::pair<word, word>> after;
    };
    const Case cases[] = {
        {{}, {1, 2}, {{1, 2}}},                                 // empty list: appended
        {{{4, 7}}, {7, 4}, {}},                                 // reversed edge cancels
        {{{4, 7}}, {4, 7}, {}},                                 // same direction cancels too
        {{{1, 2}, {3, 4}, {5, 6}}, {4, 3}, {{1, 2}, {5, 6}}},   // the last entry moves into the gap
        {{{1, 2}, {3, 4}}, {2, 3}, {{1, 2}, {3, 4}, {2, 3}}},   // no match: appended at the end
        {{{5, 5}}, {5, 5}, {}},                                 // a degenerate edge matches itself
    };
    for (const Case& c : cases) {
        std::vector<Edge> list(8);
        for (std::size_t i = 0; i < c.before.size(); ++i) list[i] = Edge(c.before[i].first, c.before[i].second);
        const dword n = ToggleEdge(list.data(), dword(c.before.size()), Edge(c.edge.first, c.edge.second));
        ASSERT_EQ(n, c.after.size());
        for (dword i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].vertices[0], c.after[i].first);
            EXPECT_EQ(list[i].vertices[1], c.after[i].second);
            EXPECT_EQ(list[i].unused[0] + list[i].unused[1], 0);
        }
    }
}

TEST(ShadowVolume, CubeLitFromInFrontOfOneSideHasFourSilhouetteEdges)
{
    auto cube = Cube();
    const ShadowLight light{gfx::LightType::Point, Vector3(0, 0, -10), Vector3()};
    auto volume = BuildShadowVolume(*cube, light, Matrix4());
    EXPECT_EQ(volume->VertexCount(0), 24u);
    EXPECT_EQ(volume->FaceCount(0), 0u);
    EXPECT_EQ(volume->GetEngine(), nullptr);

    // The four edges around the lit side z = -1, each as its turned-away face lists it.
    const DirectedEdges edges = SilhouetteByTable(*cube, false, Vector3(0, 0, -10));
    ASSERT_EQ(edges.size(), 4u);
    for (const auto& [a, b] : edges) {
        EXPECT_EQ(a & 4, 0) << a << "-" << b;  // both ends on z = -1
        EXPECT_EQ(b & 4, 0) << a << "-" << b;
    }
    EXPECT_EQ(edges, SilhouetteByToggle(*cube, false, Vector3(0, 0, -10)));

    // Each quad: V0, V1, E1, V0, E1, E0, with E pushed 100000 times away from the light.
    const Vertex* v = volume->GetVertices(0);
    for (dword q = 0; q < 4; ++q) {
        const Vertex* quad = v + 6 * q;
        EXPECT_EQ(quad[0].position, quad[3].position);
        EXPECT_EQ(quad[2].position, quad[4].position);
        const Vector3 d1 = quad[1].position - Vector3(0, 0, -10);
        const Vector3 e1 = quad[1].position + d1 * 100000.0f;
        EXPECT_EQ(quad[2].position, e1);
        EXPECT_EQ(quad[2].diffuse, 0x00FFFFFFu);
        EXPECT_EQ(quad[5].position, quad[0].position + (quad[0].position - Vector3(0, 0, -10)) * 100000.0f);
    }
}

TEST(ShadowVolume, LightPositionIsBroughtIntoTheMeshSpace)
{
    // The cube moved 20 along +z: a light at the origin is in front of its -z side.
    auto cube = Cube();
    Matrix4 world;
    world.SetTranslation(0, 0, 20);
    auto volume = BuildShadowVolume(*cube, {gfx::LightType::Point, Vector3(0, 0, 0), Vector3()}, world);
    ASSERT_EQ(volume->VertexCount(0), 24u);
    // The extrusion starts from the light in mesh space, (0, 0, -20).
    const Vertex* v = volume->GetVertices(0);
    EXPECT_EQ(v[2].position, v[1].position + (v[1].position - Vector3(0, 0, -20)) * 100000.0f);
}

TEST(ShadowVolume, SingleTriangleAndMeshesWithoutNormals)
{
    const Vertex vertices[3] = {Vertex(Vector3(0, 0, 0), 0, 0, 0), Vertex(Vector3(0, 1, 0), 0, 0, 0),
                                Vertex(Vector3(1, 0, 0), 0, 0, 0)};
    const Face face[1] = {Tri(0, 1, 2)};
    GeometryBuffer triangle(1, nullptr);
    triangle.SetGeometry(vertices, face, 3, 1);
    triangle.RecomputeNormals();  // normal (0, 0, -1)

    // The normal points to -z: a light on the +z side sees its back (turned away).
    EXPECT_EQ(BuildShadowVolume(triangle, {gfx::LightType::Point, Vector3(0.3f, 0.3f, 5), {}}, Matrix4())->VertexCount(0),
              18u);
    EXPECT_EQ(BuildShadowVolume(triangle, {gfx::LightType::Point, Vector3(0.3f, 0.3f, -5), {}}, Matrix4())->VertexCount(0),
              0u);
    // Directional: the direction is used as given. Edge-on (L . N = 0) counts as away.
    EXPECT_EQ(BuildShadowVolume(triangle, {gfx::LightType::Directional, {}, Vector3(0, 0, -1)}, Matrix4())->VertexCount(0),
              18u);
    EXPECT_EQ(BuildShadowVolume(triangle, {gfx::LightType::Directional, {}, Vector3(0, 0, 1)}, Matrix4())->VertexCount(0),
              0u);
    EXPECT_EQ(BuildShadowVolume(triangle, {gfx::LightType::Directional, {}, Vector3(1, 0, 0)}, Matrix4())->VertexCount(0),
              18u);

    // A closed mesh without face normals: every face counts as away, shared edges cancel.
    auto cube = Cube();
    for (dword i = 0; i < cube->FaceCount(0); ++i) cube->GetFaces(0)[i].normal = Vector3();
    EXPECT_EQ(BuildShadowVolume(*cube, {gfx::LightType::Point, Vector3(0, 0, -10), {}}, Matrix4())->VertexCount(0), 0u);

    // An empty mesh gives an empty volume.
    GeometryBuffer empty(1, nullptr);
    EXPECT_EQ(BuildShadowVolume(empty, {gfx::LightType::Point, Vector3(), {}}, Matrix4())->VertexCount(0), 0u);
}

TEST(ShadowVolume, EdgeTableFindsTheSameEdgeListAsToggling)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-6.0f, 6.0f);
    for (bool open : {false, true}) {
        auto mesh = Sphere(12, 16, open, random);
        for (int i = 0; i < 10; ++i) {
            const Vector3 light(place(random), place(random), place(random));
            const bool directional = i % 3 == 2;
            const DirectedEdges expected = SilhouetteByToggle(*mesh, directional, light);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(SilhouetteByTable(*mesh, directional, light), expected) << "open " << open << " light " << i;
            // The volume's quads come in the same order, each starting at V0, V1 of its edge.
            const ShadowLight shadowLight{directional ? gfx::LightType::Directional : gfx::LightType::Point, light,
                                          light};
            auto volume = BuildShadowVolume(*mesh, shadowLight, Matrix4());
            ASSERT_EQ(volume->VertexCount(0), 6 * expected.size());
            for (std::size_t q = 0; q < expected.size(); ++q) {
                EXPECT_EQ(volume->GetVertices(0)[6 * q].position, mesh->GetVertices(0)[expected[q].first].position);
                EXPECT_EQ(volume->GetVertices(0)[6 * q + 1].position, mesh->GetVertices(0)[expected[q].second].position);
            }
        }
    }
    // Faces listed twice, degenerate faces and edges shared by more than two faces.
    std::vector<Vertex> v(6);
    for (int i = 0; i < 6; ++i) v[i].position = Vector3(float(i % 3), float(i / 3), float(i * i % 5));
    const std::vector<Face> f = {Tri(0, 1, 2), Tri(0, 1, 2), Tri(1, 0, 3), Tri(0, 1, 4), Tri(2, 2, 5),
                                 Tri(3, 4, 5), Tri(5, 4, 3), Tri(0, 1, 5)};
    GeometryBuffer odd(1, nullptr);
    odd.SetGeometry(v.data(), f.data(), 6, dword(f.size()));
    for (dword i = 0; i < odd.FaceCount(0); ++i) odd.GetFaces(0)[i].normal = Vector3();  // all turned away
    EXPECT_EQ(SilhouetteByTable(odd, false, Vector3(9, 9, 9)), SilhouetteByToggle(odd, false, Vector3(9, 9, 9)));
}

// The volume drawn into the stencil buffer as the scene does it (front faces increment,
// back faces decrement, depth test on, no colour or depth writes), then a half-black
// square over the pixels whose stencil is not 0: the wall behind the cube darkens in
// the ring between the cube and the edge of its shadow, and nowhere else.
TEST(ShadowVolumeOnDevice, StencilShadowsTheRightPixels)
{
    using namespace gfx;
    constexpr std::uint32_t W = 160, H = 120;
    auto made = MakeRecordedEngine(W, H);
    ASSERT_TRUE(made.engine);
    Engine& e = *made.engine;
    e.SetLighting(0);
    e.SetTexture(0, nullptr);
    e.SetColorOp(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Current);
    e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Current);
    e.DisableStage(1);
    e.ClearColor(0xFF000000);
    e.ClearDepthStencil(1.0f, 0);

    // A white wall at z = 20 and the blue cube (side 2) centred at z = 10.
    auto wall = BuildGrid(&e, 60.0f, 0, 1);
    for (Vertex* v = wall->BeginEdit(); v != wall->GetVertices(0) + wall->VertexCount(0); ++v) v->diffuse = 0xFFFFFFFF;
    Matrix4 wallAt;
    wallAt.SetTranslation(0, 0, 20);
    e.SetWorldMatrix(wallAt, 0);
    ASSERT_TRUE(e.DrawBuffers(wall->GetVertexBuffer(0), wall->GetIndexBuffer(0)));

    auto cube = Cube();
    for (Vertex* v = cube->BeginEdit(); v != cube->GetVertices(0) + 8; ++v) v->diffuse = 0xFF3060C0;
    std::vector<word> indices;
    for (dword f = 0; f < cube->FaceCount(0); ++f)
        for (word i : cube->GetFaces(0)[f].indices) indices.push_back(i);
    Matrix4 cubeAt;
    cubeAt.SetTranslation(0, 0, 10);
    e.SetWorldMatrix(cubeAt, 0);
    ASSERT_TRUE(e.DrawIndexedVertices(cube->GetVertices(0), indices.data(), 8, dword(indices.size())));

    // A point light in front of the cube's -z side.
    auto volume = BuildShadowVolume(*cube, ShadowLight{LightType::Point, Vector3(0, 0, 5), Vector3()}, cubeAt);
    ASSERT_EQ(volume->VertexCount(0), 24u);
    e.SetColorWrite(0, 0, 0, 0);
    e.SetDepthWrite(0);
    e.SetStencil(1);
    e.SetStencilFunc(Compare::Always);
    e.SetFrontFace(Winding::CullCounterClockwise);
    e.SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Incr);
    ASSERT_TRUE(e.DrawVertices(volume->GetVertices(0), volume->VertexCount(0)));
    e.SetFrontFace(Winding::CullClockwise);
    e.SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Decr);
    ASSERT_TRUE(e.DrawVertices(volume->GetVertices(0), volume->VertexCount(0)));
    e.SetFrontFace(Winding::CullCounterClockwise);
    e.SetColorWrite(1, 1, 1, 1);

    // Half black where the stencil is not 0.
    e.SetDepthTest(0);
    e.SetStencilRef(0);
    e.SetStencilFunc(Compare::NotEqual);
    e.SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Keep);
    e.SetAlphaBlending(1);
    e.SetBlendFactors(Blend::SrcAlpha, Blend::InvSrcAlpha);
    e.SetWorldMatrix(Matrix4(), 0);
    auto shade = BuildGrid(&e, 20.0f, 0, 1);
    for (Vertex* v = shade->BeginEdit(); v != shade->GetVertices(0) + 4; ++v) {
        v->position.z = 2.0f;
        v->diffuse = 0x80000000;
    }
    ASSERT_TRUE(e.DrawBuffers(shade->GetVertexBuffer(0), shade->GetIndexBuffer(0)));
    e.SetStencil(0);
    e.SetAlphaBlending(0);

    SaveFrame(e, "shadow_volume_stencil");
    const auto frame = ReadFrame(e);
    // Screen x of a point: x * sqrt(3) / (z + 1) in the picture's half width.
    auto column = [&](float ndc) { return std::size_t((ndc * 0.5f + 0.5f) * float(W)); };
    auto pixel = [&](float ndcX, float ndcY) {
        return frame[std::size_t((0.5f - ndcY * 0.5f) * float(H)) * W + column(ndcX)] & 0xFFFFFF;
    };
    // Cube front face (z = 9, half size 1) reaches 0.17; the shadow on the wall (half
    // size 3.75 at z = 20) reaches 0.31.
    EXPECT_EQ(pixel(0.0f, 0.0f), 0x3060C0u);    // the lit front of the cube
    EXPECT_EQ(pixel(0.24f, 0.0f), 0x7F7F7Fu);   // shadowed wall, right of the cube
    EXPECT_EQ(pixel(-0.24f, 0.1f), 0x7F7F7Fu);  // and left of it
    EXPECT_EQ(pixel(0.0f, -0.25f), 0x7F7F7Fu);  // and below
    EXPECT_EQ(pixel(0.24f, 0.24f), 0x7F7F7Fu);  // a corner of the shadow
    EXPECT_EQ(pixel(0.45f, 0.0f), 0xFFFFFFu);   // lit wall beyond the shadow
    EXPECT_EQ(pixel(-0.8f, -0.8f), 0xFFFFFFu);
}
