// Engine core figures: vertex normals of a deforming mesh, and shadow volumes, each in the
// linear form the engine uses against the form that scans lists (the definition).
#include "headers/3dari/geometry.h"
#include "headers/3dari/shadowvolume.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Indices are narrowed to 16 bits, so a mesh built with this must stay within 65536 vertices. The
// face normal is not set here.
Face Tri(dword a, dword b, dword c)
{
    Face f;
    f.indices[0] = word(a);
    f.indices[1] = word(b);
    f.indices[2] = word(c);
    return f;
}

// 10 000 vertices (a 100 x 100 height field) and 20 000 faces (its 19 602 triangles and
// 398 more across it).
std::unique_ptr<GeometryBuffer> NormalsMesh()
{
    // The fixed seed gives the same heights and the same extra faces on each call, so the one-pass
    // and the quadratic benchmark work on equal meshes.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> height(-0.5f, 0.5f);
    std::vector<Vertex> v;
    for (int j = 0; j < 100; ++j)
        for (int k = 0; k < 100; ++k) v.emplace_back(Vector3(float(k), height(random), float(j)), 0.f, 0.f, ~0u);
    std::vector<Face> f;
    for (dword j = 0; j < 99; ++j)
        for (dword k = 0; k < 99; ++k) {
            // g is the corner that both triangles of a cell share. For j = 1 and k = 2 it is 102,
            // and the faces are (102, 103, 203) and (102, 203, 202). Both loops stop at 98, so the
            // largest index is 9898 + 101 = 9999, the last vertex.
            const dword g = j * 100 + k;
            f.push_back(Tri(g, g + 1, g + 101));
            f.push_back(Tri(g, g + 101, g + 100));
        }
    while (f.size() < 20000) f.push_back(Tri(random() % 10000, random() % 10000, random() % 10000));
    auto g = std::make_unique<GeometryBuffer>(1, nullptr);
    g->SetGeometry(v.data(), f.data(), dword(v.size()), dword(f.size()));
    return g;
}

// The definition: face normals, then for every vertex every face is scanned.
void QuadraticNormals(GeometryBuffer& g)
{
    Vertex* v = g.GetVertices(0);
    Face* f = g.GetFaces(0);
    const dword vertexCount = g.VertexCount(0), faceCount = g.FaceCount(0);
    for (dword i = 0; i < faceCount; ++i) {
        const Vector3& p0 = v[f[i].indices[0]].position;
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // larger faces weigh more in the vertex sums below. A face that names a vertex twice gives
        // zero and adds nothing.
        f[i].normal = (v[f[i].indices[1]].position - p0).Cross(v[f[i].indices[2]].position - p0);
    }
    for (dword n = 0; n < vertexCount; ++n) {
        Vector3 sum;
        for (dword i = 0; i < faceCount; ++i)
            if (f[i].indices[0] == n || f[i].indices[1] == n || f[i].indices[2] == n) sum += f[i].normal;
        v[n].normal = sum.Normalized();
    }
}

void BM_NormalsOnePass(benchmark::State& state)
{
    auto mesh = NormalsMesh();
    for (auto _ : state) {
        mesh->RecomputeNormals();
        benchmark::DoNotOptimize(mesh->GetVertices(0));
    }
    state.SetLabel("10000 vertices, 20000 faces");
}
BENCHMARK(BM_NormalsOnePass)->Unit(benchmark::kMillisecond);

void BM_NormalsQuadratic(benchmark::State& state)
{
    auto mesh = NormalsMesh();
    for (auto _ : state) {
        QuadraticNormals(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertices(0));
    }
    state.SetLabel("10000 vertices, 20000 faces");
}
// One call tests 10 000 x 20 000 = 200 million vertex and face pairs, so the iteration count is
// fixed at a small number.
BENCHMARK(BM_NormalsQuadratic)->Unit(benchmark::kMillisecond)->Iterations(3);

// A closed, bumpy sphere of 51 rings of 50 segments: 2452 vertices, 5000 faces.
std::unique_ptr<GeometryBuffer> ClosedMesh()
{
    constexpr int rings = 51, segments = 50;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> bump(0.9f, 1.1f);
    std::vector<Vertex> v;
    v.emplace_back(Vector3(0, 1, 0), 0.f, 0.f, ~0u);
    // r runs from 1 to 50, which puts 50 rings of 50 vertices between the poles; with the poles
    // that is 2502 vertices.
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const float polar = 3.14159265f * float(r) / float(rings), az = 6.2831853f * float(s) / float(segments);
            const float k = bump(random);
            v.emplace_back(
                Vector3(k * std::sin(polar) * std::cos(az), k * std::cos(polar), k * std::sin(polar) * std::sin(az)),
                0.f, 0.f, ~0u);
        }
    v.emplace_back(Vector3(0, -1, 0), 0.f, 0.f, ~0u);
    const dword south = dword(v.size() - 1);
    // Vertex 0 is the north pole, so ring r starts at 1 + (r - 1) * 50. The modulo joins the last
    // segment to the first: at(2, 50) is 51, the same vertex as at(2, 0). Without it the sphere
    // would have an open seam.
    auto at = [&](int r, int s) { return dword(1 + (r - 1) * segments + (s % segments)); };
    std::vector<Face> f;
    // The caps and the bands are wound so that neighbouring faces run along their shared edge in
    // opposite directions, with the normals pointing outwards. The faces add up to 50 + 49 * 50 *
    // 2 + 50 = 5000.
    for (int s = 0; s < segments; ++s) f.push_back(Tri(0, at(1, s + 1), at(1, s)));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            f.push_back(Tri(at(r, s), at(r, s + 1), at(r + 1, s + 1)));
            f.push_back(Tri(at(r, s), at(r + 1, s + 1), at(r + 1, s)));
        }
    for (int s = 0; s < segments; ++s) f.push_back(Tri(south, at(rings - 1, s), at(rings - 1, s + 1)));
    auto g = std::make_unique<GeometryBuffer>(1, nullptr);
    g->SetGeometry(v.data(), f.data(), dword(v.size()), dword(f.size()));
    // Normals must be ready before a volume is built, since VolumeByToggleList picks its faces by
    // the face normal.
    g->RecomputeNormals();
    return g;
}

// The volume as defined: the silhouette from ToggleEdge on a list, then the same extrusion.
std::unique_ptr<GeometryBuffer> VolumeByToggleList(const GeometryBuffer& source, const Vector3& light)
{
    const Vertex* v = source.GetVertices(0);
    const Face* f = source.GetFaces(0);
    // Three edges per face is the most the loop can add, so the list cannot overflow even if no
    // edge cancels.
    std::vector<Edge> list(source.FaceCount(0) * 3);
    dword n = 0;
    for (dword i = 0; i < source.FaceCount(0); ++i) {
        const word a = f[i].indices[0], b = f[i].indices[1], c = f[i].indices[2];
        const Vector3 centroid = (v[a].position + v[b].position + v[c].position) * 0.33333334f;
        // With outward normals this keeps the faces turned away from the light, and those seen
        // exactly edge-on.
        if ((centroid - light).Dot(f[i].normal) >= 0.0f) {
            n = ToggleEdge(list.data(), n, Edge(a, b));
            n = ToggleEdge(list.data(), n, Edge(b, c));
            n = ToggleEdge(list.data(), n, Edge(c, a));
        }
    }
    std::vector<Vertex> volume;
    for (dword i = 0; i < n; ++i) {
        const Vertex& v0 = v[list[i].vertices[0]];
        const Vertex& v1 = v[list[i].vertices[1]];
        // The far end lies on the ray from the light through the vertex, moved on by
        // ShadowExtrusion times their distance.
        const Vertex e1(v1.position + (v1.position - light) * ShadowExtrusion, 0.f, 0.f, 0x00FFFFFF);
        const Vertex e0(v0.position + (v0.position - light) * ShadowExtrusion, 0.f, 0.f, 0x00FFFFFF);
        // Each silhouette edge becomes a quad of two triangles, six unindexed vertices, so the
        // result has no faces and its vertex count is six times the edge count.
        volume.insert(volume.end(), {v0, v1, e1, v0, e1, e0});
    }
    auto result = std::make_unique<GeometryBuffer>(1, nullptr);
    result->SetGeometry(volume.data(), nullptr, dword(volume.size()), 0);
    return result;
}

// Both volume benchmarks use this light. It is about 5.4 from the origin, well outside the sphere,
// whose radius is at most 1.1.
const Vector3 kLight(3.0f, 2.0f, -4.0f);

void BM_ShadowVolumeEdgeTable(benchmark::State& state)
{
    auto mesh = ClosedMesh();
    const ShadowLight light{gfx::LightType::Point, kLight, Vector3()};
    for (auto _ : state) {
        auto volume = BuildShadowVolume(*mesh, light, Matrix4());
        benchmark::DoNotOptimize(volume.get());
    }
    state.SetLabel("5000 faces");
}
BENCHMARK(BM_ShadowVolumeEdgeTable)->Unit(benchmark::kMicrosecond);

void BM_ShadowVolumeToggleList(benchmark::State& state)
{
    auto mesh = ClosedMesh();
    for (auto _ : state) {
        auto volume = VolumeByToggleList(*mesh, kLight);
        benchmark::DoNotOptimize(volume.get());
    }
    state.SetLabel("5000 faces");
}
BENCHMARK(BM_ShadowVolumeToggleList)->Unit(benchmark::kMicrosecond);

}  // namespace
