#include "headers/3dari/shadowvolume.h"

#include "headers/3dari/lights.h"

#include <algorithm>
#include <bit>
#include <cstdint>

using namespace gfx;

dword ToggleEdge(Edge* list, dword count, Edge edge)
{
    const word a = edge.vertices[0], b = edge.vertices[1];
    for (dword i = 0; i < count; ++i) {
        const word p = list[i].vertices[0], q = list[i].vertices[1];
        if ((p == a && q == b) || (p == b && q == a)) {
            list[i] = list[count - 1];
            return count - 1;
        }
    }
    list[count] = edge;
    return count + 1;
}

namespace {

// The edge table of one silhouette search. Toggling an edge on a list that never holds
// two entries for the same vertex pair is toggling membership of the unordered pair; the
// direction kept is the one of the toggle that last added it. The table maps each pair
// to its latest entry in `entries`; an entry is removed by clearing its `alive` flag, so
// the table never deletes and needs no tombstones.
struct EdgeTable {
    struct Entry {
        Edge edge;
        bool alive;
    };
    struct Cell {
        dword key;    // smaller vertex number << 16 | larger
        dword entry;  // index into entries; Empty when the cell is free
    };
    static constexpr dword Empty = 0xFFFFFFFFu;

    std::vector<Cell> cells;
    std::vector<Entry> entries;
    dword mask = 0;

    void Reset(dword maxEdges)
    {
        const dword size = std::bit_ceil(std::max<dword>(16, maxEdges * 2));
        cells.assign(size, Cell{0, Empty});
        entries.clear();
        entries.reserve(maxEdges);
        mask = size - 1;
    }

    void Toggle(word a, word b)
    {
        const dword key = a < b ? (dword(a) << 16 | b) : (dword(b) << 16 | a);
        dword at = (key * 2654435761u) >> 7 & mask;
        while (cells[at].entry != Empty && cells[at].key != key) at = (at + 1) & mask;
        Cell& cell = cells[at];
        if (cell.entry != Empty && entries[cell.entry].alive) {
            entries[cell.entry].alive = false;
            return;
        }
        cell.key = key;
        cell.entry = dword(entries.size());
        entries.push_back({Edge(a, b), true});
    }
};

// Kept between calls: the scene rebuilds every volume in every frame, and reusing the
// table's storage keeps that free of allocations once it has grown to the largest mesh.
thread_local EdgeTable scratchTable;
thread_local std::vector<Edge> scratchEdges;

}  // namespace

void FindSilhouette(const GeometryBuffer& source, bool directional, const Vector3& lightPosition,
                    const Vector3& lightDirection, std::vector<Edge>& edges)
{
    edges.clear();
    const Vertex* vertices = source.GetVertices(0);
    const Face* faces = source.GetFaces(0);
    const dword vertexCount = source.VertexCount(0);
    const dword faceCount = source.FaceCount(0);
    if (!vertices || !faces) return;

    EdgeTable& table = scratchTable;
    table.Reset(faceCount * 3);
    for (dword f = 0; f < faceCount; ++f) {
        const Face& face = faces[f];
        const word i0 = face.indices[0], i1 = face.indices[1], i2 = face.indices[2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Vector3 centroid =
            (vertices[i0].position + vertices[i1].position + vertices[i2].position) * 0.33333334f;
        const Vector3 toFace = directional ? lightDirection : centroid - lightPosition;
        if (toFace.Dot(face.normal) >= 0.0f) {
            table.Toggle(i0, i1);
            table.Toggle(i1, i2);
            table.Toggle(i2, i0);
        }
    }
    for (const EdgeTable::Entry& entry : table.entries)
        if (entry.alive) edges.push_back(entry.edge);
}

std::unique_ptr<GeometryBuffer> BuildShadowVolume(const GeometryBuffer& source, const ShadowLight& light, const Matrix4& world)
{
    const bool directional = light.type == LightType::Directional;
    Vector3 lightPosition = light.position;
    lightPosition.TransformPoint(world.Inverse());

    std::vector<Edge>& edges = scratchEdges;
    FindSilhouette(source, directional, lightPosition, light.direction, edges);

    const Vertex* vertices = source.GetVertices(0);
    auto result = std::make_unique<GeometryBuffer>(1, nullptr);
    result->SetGeometry(nullptr, nullptr, dword(edges.size() * 6), 0);
    Vertex* out = result->BeginEdit();
    for (const Edge& edge : edges) {
        const Vertex& v0 = vertices[edge.vertices[0]];
        const Vertex& v1 = vertices[edge.vertices[1]];
        const Vector3 d1 = directional ? light.direction : v1.position - lightPosition;
        const Vertex e1(v1.position + d1 * ShadowExtrusion, 0.0f, 0.0f, 0x00FFFFFF);
        const Vector3 d0 = directional ? light.direction : v0.position - lightPosition;
        const Vertex e0(v0.position + d0 * ShadowExtrusion, 0.0f, 0.0f, 0x00FFFFFF);
        *out++ = v0;
        *out++ = v1;
        *out++ = e1;
        *out++ = v0;
        *out++ = e1;
        *out++ = e0;
    }
    return result;
}

ShadowLight ShadowLightOf(const Light& light)
{
    return {light.GetType(), light.GetPosition(), light.GetDirection()};
}

std::unique_ptr<GeometryBuffer> BuildShadowVolume(const GeometryBuffer& source, const Light& light,
                                                  const Matrix4& world)
{
    return BuildShadowVolume(source, ShadowLightOf(light), world);
}
