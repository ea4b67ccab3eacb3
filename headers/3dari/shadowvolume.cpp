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

// The edge list of one silhouette search, with a hash table beside it. Toggling an edge
// on a list that never holds two entries for the same vertex pair only ever finds that
// one entry, so the table maps each unordered pair to its position in the list, and a
// toggle does exactly what ToggleEdge does (append, or move the last entry into the gap)
// without the scan: the same list, in the same order, in linear time. A cell stays bound
// to its pair once used and only its position changes, so nothing is ever deleted.
struct EdgeTable {
    struct Cell {
        dword key;       // smaller vertex number << 16 | larger
        dword position;  // index into the list; Absent while the pair is not on it
    };
    static constexpr dword Unused = 0xFFFFFFFFu;  // key of a cell bound to no pair
    static constexpr dword Absent = 0xFFFFFFFFu;

    std::vector<Cell> cells;
    std::vector<dword> cellOf;  // per list entry: the index of its cell
    dword mask = 0;

    void Reset(dword maxEdges, std::vector<Edge>& list)
    {
        const dword size = std::bit_ceil(std::max<dword>(16, maxEdges * 2));
        cells.assign(size, Cell{Unused, Absent});
        cellOf.clear();
        cellOf.reserve(maxEdges);
        list.clear();
        list.reserve(maxEdges);
        mask = size - 1;
    }

    void Toggle(std::vector<Edge>& list, word a, word b)
    {
        const dword key = a < b ? (dword(a) << 16 | b) : (dword(b) << 16 | a);
        dword at = (key * 2654435761u) >> 7 & mask;
        while (cells[at].key != Unused && cells[at].key != key) at = (at + 1) & mask;
        Cell& cell = cells[at];
        if (cell.key == key && cell.position != Absent) {
            // The match: the last entry moves into its place.
            const dword gap = cell.position;
            const dword last = dword(list.size()) - 1;
            list[gap] = list[last];
            cellOf[gap] = cellOf[last];
            cells[cellOf[gap]].position = gap;
            list.pop_back();
            cellOf.pop_back();
            cell.position = Absent;  // after the move: the gap may have been the last entry
            return;
        }
        cell.key = key;
        cell.position = dword(list.size());
        list.push_back(Edge(a, b));
        cellOf.push_back(at);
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
    table.Reset(faceCount * 3, edges);
    for (dword f = 0; f < faceCount; ++f) {
        const Face& face = faces[f];
        const word i0 = face.indices[0], i1 = face.indices[1], i2 = face.indices[2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Vector3 centroid =
            (vertices[i0].position + vertices[i1].position + vertices[i2].position) * 0.33333334f;
        const Vector3 toFace = directional ? lightDirection : centroid - lightPosition;
        if (toFace.Dot(face.normal) >= 0.0f) {
            table.Toggle(edges, i0, i1);
            table.Toggle(edges, i1, i2);
            table.Toggle(edges, i2, i0);
        }
    }
}

std::unique_ptr<GeometryBuffer> BuildShadowVolume(const GeometryBuffer& source, const ShadowLight& light, const Matrix4& world)
{
    auto result = std::make_unique<GeometryBuffer>(1, nullptr);
    BuildShadowVolume(*result, source, light, world);
    return result;
}

void BuildShadowVolume(GeometryBuffer& volume, const GeometryBuffer& source, const ShadowLight& light,
                       const Matrix4& world)
{
    const bool directional = light.type == LightType::Directional;
    Vector3 lightPosition = light.position;
    lightPosition.TransformPoint(world.Inverse());

    std::vector<Edge>& edges = scratchEdges;
    FindSilhouette(source, directional, lightPosition, light.direction, edges);

    const Vertex* vertices = source.GetVertices(0);
    volume.SetGeometry(nullptr, nullptr, dword(edges.size() * 6), 0);
    Vertex* out = volume.BeginEdit();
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
