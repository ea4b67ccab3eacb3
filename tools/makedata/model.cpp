/*
 * Builds triangle meshes from code and edits them: vertices with a position and a texture
 * coordinate, and faces that index them. Shapes are made in a few shared ways: Patch and PanelGrid
 * lay flat grids, Lathe revolves a profile, and Extrude and Sweep carry an outline along a line or
 * path. Rows of vertex numbers go through Stitch, which turns them into faces. Corner order
 * decides which side is the front, so mirroring transforms, caps and panels all take care to keep
 * or choose it. The texture mappings at the end overwrite the coordinates of a finished model.
 */
#include "tools/makedata/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace makedata {

namespace {}  // namespace

// ---- Model ----

int Model::AddVertex(const Vector3& position, const Vector2& uv)
{
    vertices.push_back(ModelVertex{position, uv});
    return static_cast<int>(vertices.size()) - 1;
}

void Model::AddTriangle(int a, int b, int c, int material, dword smoothing)
{
    faces.push_back(ModelFace{a, b, c, material, smoothing});
}

// The corners go round the outline in order, and the quad is cut along the diagonal from a to c,
// so a quad that is not flat folds along that line.
void Model::AddQuad(int a, int b, int c, int d, int material, dword smoothing)
{
    AddTriangle(a, b, c, material, smoothing);
    AddTriangle(a, c, d, material, smoothing);
}

// Copies the other model's vertices through the transform and shifts its face indices past the
// vertices already here. With 8 vertices present, a face 0, 1, 2 becomes 8, 9, 10; with a material
// offset of 3, its material 1 becomes 4. Smoothing groups are copied unchanged.
Model& Model::Append(const Model& other, const Matrix4& transform, int materialOffset)
{
    // Must be read before the first vertex is added, or the new faces would point at the wrong
    // vertices.
    const int base = VertexCount();
    // A negative determinant means the transform mirrors, which would turn each front side to the
    // back; swapping two corners below undoes that.
    const bool mirror = transform.Determinant() < 0.0f;
    for (ModelVertex v : other.vertices) {
        v.position.TransformPoint(transform);
        vertices.push_back(v);
    }
    for (ModelFace f : other.faces) {
        f.a += base;
        f.b += base;
        f.c += base;
        if (mirror) std::swap(f.b, f.c);
        f.material += materialOffset;
        faces.push_back(f);
    }
    return *this;
}

// Moves positions only; texture coordinates stay. A scale of (-1, 1, 1) has determinant -1, so the
// faces are flipped to keep their front sides outward.
Model& Model::Transform(const Matrix4& m)
{
    for (ModelVertex& v : vertices) v.position.TransformPoint(m);
    if (m.Determinant() < 0.0f) Flip();
    return *this;
}

Model& Model::Translate(const Vector3& offset) { return Transform(TranslationMatrix(offset)); }
Model& Model::Scale(const Vector3& factors) { return Transform(ScaleMatrix(factors)); }
Model& Model::RotateY(float radians) { return Transform(RotationYMatrix(radians)); }

Model& Model::RotateX(float radians)
{
    Matrix4 m;
    m.SetRotation(radians, 0.0f, 0.0f);
    return Transform(m);
}

Model& Model::RotateZ(float radians)
{
    Matrix4 m;
    m.SetRotation(0.0f, 0.0f, radians);
    return Transform(m);
}

// Swapping two corners reverses the winding and so the front side. Vertices are untouched, and a
// second call restores the first state.
Model& Model::Flip()
{
    for (ModelFace& f : faces) std::swap(f.b, f.c);
    return *this;
}

Model& Model::SetMaterial(int material)
{
    for (ModelFace& f : faces) f.material = material;
    return *this;
}

Model& Model::SetSmoothing(dword group)
{
    for (ModelFace& f : faces) f.smoothing = group;
    return *this;
}

// Scales first and then offsets: a u of 0.5 with scale 2 and offset 1 becomes 2. Quad relies on
// this order.
Model& Model::ScaleUv(const Vector2& scale, const Vector2& offset)
{
    for (ModelVertex& v : vertices) v.uv = Vector2(v.uv.x * scale.x + offset.x, v.uv.y * scale.y + offset.y);
    return *this;
}

Bounds Model::GetBounds() const
{
    Bounds b;
    for (const ModelVertex& v : vertices) {
        // The first vertex sets both corners, so the box never includes the origin by accident. A
        // model without vertices returns the Bounds as constructed.
        if (b.empty) {
            b.min = b.max = v.position;
            b.empty = false;
            continue;
        }
        b.min =
            Vector3(std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y), std::min(b.min.z, v.position.z));
        b.max =
            Vector3(std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y), std::max(b.max.z, v.position.z));
    }
    return b;
}

namespace {

// Integer coordinates of a grid cell, used by Welded to look up nearby vertices without comparing
// every pair.
struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
// Mixes the three coordinates in turn so that swapped ones tend to give different values. A
// collision costs only time, because the map still compares whole keys.
struct CellHash {
    size_t operator()(const CellKey& k) const
    {
        uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

}  // namespace

// Merges vertices whose positions differ by at most the tolerance on each axis. Texture
// coordinates are not compared: the first vertex kept supplies them, so seams in the texture are
// lost. Vertices that no face uses are dropped. Each vertex is compared with kept vertices only,
// so a chain of close points need not collapse into one.
Model Model::Welded(float tolerance) const
{
    Model out;
    // The lower limit keeps the cell size from being zero, which would divide by zero in keyOf; a
    // tolerance of 0 still merges equal positions.
    const float cell = std::max(tolerance, 1e-9f);
    std::unordered_map<CellKey, std::vector<int>, CellHash> grid;
    std::vector<int> remap(vertices.size(), -1);
    auto keyOf = [&](const Vector3& p) {
        return CellKey{static_cast<int64_t>(std::floor(p.x / cell)), static_cast<int64_t>(std::floor(p.y / cell)),
                       static_cast<int64_t>(std::floor(p.z / cell))};
    };
    auto find = [&](const Vector3& p) -> int {
        const CellKey k = keyOf(p);
        // Close points can fall into neighbouring cells, so all 27 cells around the point are
        // searched. With a tolerance of 0.01, x values 0.0099 and 0.0101 lie in cells 0 and 1.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find(CellKey{k.x + dx, k.y + dy, k.z + dz});
                    if (it == grid.end()) continue;
                    for (int i : it->second) {
                        const Vector3 d = out.vertices[static_cast<size_t>(i)].position - p;
                        if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance)
                            return i;
                    }
                }
        return -1;
    };
    // Vertices in the order faces first use them, so the output does not depend on hashing.
    auto mapVertex = [&](int index) {
        // The remap entry caches the answer, so a vertex shared by several faces is searched for
        // once. The reference stays valid because remap is never resized.
        int& r = remap[static_cast<size_t>(index)];
        if (r >= 0) return r;
        const ModelVertex& v = vertices[static_cast<size_t>(index)];
        r = find(v.position);
        if (r < 0) {
            r = out.AddVertex(v.position, v.uv);
            grid[keyOf(v.position)].push_back(r);
        }
        return r;
    };
    for (const ModelFace& f : faces) {
        ModelFace g = f;
        g.a = mapVertex(f.a);
        g.b = mapVertex(f.b);
        g.c = mapVertex(f.c);
        // Merging can leave a face with two equal corners; it has no area and is left out. Its
        // vertices may already have been added and then stay.
        if (g.a == g.b || g.b == g.c || g.a == g.c) continue;
        out.faces.push_back(g);
    }
    return out;
}

// Extracts the faces of one material with just the vertices they use, numbered in order of first
// use. The faces keep their material number, so the result is not renumbered to 0.
Model Model::WithMaterial(int material) const
{
    Model out;
    std::vector<int> remap(vertices.size(), -1);
    auto take = [&](int i) {
        int& r = remap[static_cast<size_t>(i)];
        if (r < 0) r = out.AddVertex(vertices[static_cast<size_t>(i)].position, vertices[static_cast<size_t>(i)].uv);
        return r;
    };
    for (const ModelFace& f : faces) {
        if (f.material != material) continue;
        ModelFace g = f;
        g.a = take(f.a);
        g.b = take(f.b);
        g.c = take(f.c);
        out.faces.push_back(g);
    }
    return out;
}

// The highest material number plus one, not the number of different materials: faces using only 0
// and 5 give 6. A model without faces gives 0.
int Model::MaterialCount() const
{
    int n = 0;
    for (const ModelFace& f : faces) n = std::max(n, f.material + 1);
    return n;
}

// ---- Matrices ----

Matrix4 TranslationMatrix(const Vector3& offset)
{
    Matrix4 m;
    m.SetTranslation(offset.x, offset.y, offset.z);
    return m;
}

Matrix4 ScaleMatrix(const Vector3& factors)
{
    Matrix4 m;
    m.SetScale(factors.x, factors.y, factors.z);
    return m;
}

Matrix4 RotationYMatrix(float radians)
{
    Matrix4 m;
    m.SetRotation(0.0f, radians, 0.0f);
    return m;
}

// Puts the axes in the first three rows and the origin in the last, the layout for row vectors.
// The axes go in as given: nothing makes them unit length or square to each other.
Matrix4 FrameMatrix(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Vector3& origin)
{
    return Matrix4(xAxis.x, xAxis.y, xAxis.z, 0.0f, yAxis.x, yAxis.y, yAxis.z, 0.0f, zAxis.x, zAxis.y, zAxis.z, 0.0f,
                   origin.x, origin.y, origin.z, 1.0f);
}

// ---- Primitives ----

namespace {

// Joins rows of vertex numbers into quads: row t, column s to row t + 1, column s + 1. The
// front side is U x V with U along the columns and V along the rows. A collapsed row (all its
// vertices at one point) takes triangles instead of quads and never uses its last column,
// which may be -1.
void Stitch(Model& m, const std::vector<std::vector<int>>& rows, const std::vector<bool>& collapsed)
{
    for (size_t t = 0; t + 1 < rows.size(); ++t) {
        const std::vector<int>& r0 = rows[t];
        const std::vector<int>& r1 = rows[t + 1];
        for (size_t s = 0; s + 1 < r0.size(); ++s) {
            const int a = r0[s], b = r0[s + 1], c = r1[s + 1], d = r1[s];
            if (collapsed[t] && collapsed[t + 1]) continue;
            if (collapsed[t])
                m.AddTriangle(a, c, d);
            else if (collapsed[t + 1])
                m.AddTriangle(a, b, d);
            else
                m.AddQuad(a, b, c, d);
        }
    }
}

// A flat patch: origin plus s/cellsU of `u` plus t/cellsV of `v`, front side u x v, texture
// 0..1 across (or per unit when uvPerUnit > 0).
void Patch(Model& m, const Vector3& origin, const Vector3& u, const Vector3& v, int cellsU, int cellsV, float uvPerUnit)
{
    // At least one cell each way, since the counts are divisors below. The grid then has (cellsU +
    // 1) * (cellsV + 1) vertices.
    cellsU = std::max(cellsU, 1);
    cellsV = std::max(cellsV, 1);
    // With uvPerUnit the texture keeps its size whatever the patch measures: an edge 4 units long
    // at 0.5 per unit runs from 0 to 2.
    const float su = uvPerUnit > 0.0f ? u.Length() * uvPerUnit : 1.0f;
    const float sv = uvPerUnit > 0.0f ? v.Length() * uvPerUnit : 1.0f;
    std::vector<std::vector<int>> rows;
    for (int t = 0; t <= cellsV; ++t) {
        std::vector<int> row;
        const float ft = static_cast<float>(t) / static_cast<float>(cellsV);
        for (int s = 0; s <= cellsU; ++s) {
            const float fs = static_cast<float>(s) / static_cast<float>(cellsU);
            row.push_back(m.AddVertex(origin + u * fs + v * ft, Vector2(fs * su, ft * sv)));
        }
        rows.push_back(std::move(row));
    }
    Stitch(m, rows, std::vector<bool>(rows.size(), false));
}

// The point at angle index s of `segments` on a circle of `radius` at `height` about Y.
// Angles run so that the revolved surfaces face outward (see Lathe).
Vector3 RingPoint(float radius, float height, int s, int segments)
{
    // The modulo puts the last column at exactly the position of the first, so rounding leaves no
    // gap at the seam. The two columns remain separate vertices, which lets the texture end at 1
    // and start at 0.
    const float a = 2.0f * Pi * static_cast<float>(s % segments) / static_cast<float>(segments);
    return Vector3(radius * std::cos(a), height, -radius * std::sin(a));
}

// A flat fan cap at height `y`, `up`: facing +y, else -y. Its own vertices (hard edge at the rim).
void Cap(Model& m, float radius, float y, int segments, bool up)
{
    // The texture shows the cap as a circle inscribed in its square, with the middle at (0.5,
    // 0.5). The radius divides below, so it must not be zero; Lathe and Cylinder check that before
    // they call.
    const int centre = m.AddVertex(Vector3(0.0f, y, 0.0f), Vector2(0.5f, 0.5f));
    std::vector<int> rim;
    for (int s = 0; s < segments; ++s) {
        const Vector3 p = RingPoint(radius, y, s, segments);
        rim.push_back(m.AddVertex(p, Vector2(0.5f + 0.5f * p.x / radius, 0.5f - 0.5f * p.z / radius)));
    }
    for (int s = 0; s < segments; ++s) {
        const int a = rim[static_cast<size_t>(s)], b = rim[static_cast<size_t>((s + 1) % segments)];
        if (up)
            m.AddTriangle(centre, a, b);
        else
            m.AddTriangle(centre, b, a);
    }
}

}  // namespace

// A box centred on the origin, made of six separate patches. No vertices are shared between faces,
// so each has its own texture and the edges stay hard: with one cell each way there are 24
// vertices, not 8.
Model Box(const Vector3& size, int cellsX, int cellsY, int cellsZ, float uvPerUnit)
{
    Model m;
    const float hx = size.x * 0.5f, hy = size.y * 0.5f, hz = size.z * 0.5f;
    const Vector3 X(size.x, 0, 0), Y(0, size.y, 0), Z(0, 0, size.z);
    // Each face: u to the right and v down as seen from outside, so pictures read the right way.
    Patch(m, Vector3(-hx, hy, -hz), X, -Y, cellsX, cellsY, uvPerUnit);  // -z
    Patch(m, Vector3(hx, hy, hz), -X, -Y, cellsX, cellsY, uvPerUnit);   // +z
    Patch(m, Vector3(hx, hy, -hz), Z, -Y, cellsZ, cellsY, uvPerUnit);   // +x
    Patch(m, Vector3(-hx, hy, hz), -Z, -Y, cellsZ, cellsY, uvPerUnit);  // -x
    Patch(m, Vector3(-hx, hy, hz), X, -Z, cellsX, cellsZ, uvPerUnit);   // +y
    Patch(m, Vector3(-hx, -hy, -hz), X, Z, cellsX, cellsZ, uvPerUnit);  // -y
    return m;
}

// Revolves a profile, x as radius and y as height, around the Y axis. A profile that climbs gives
// walls facing outward; one that runs inward at a constant height faces up, as Disc uses. Fewer
// than two points or three segments give an empty model. The texture's v follows the length of the
// profile, 1 at its first point and 0 at its last.
Model Lathe(const std::vector<Vector2>& profile, int segments, bool capEnds)
{
    Model m;
    if (profile.size() < 2 || segments < 3) return m;
    float total = 0.0f;
    std::vector<float> along{0.0f};
    for (size_t i = 1; i < profile.size(); ++i) {
        total += (profile[i] - profile[i - 1]).Length();
        along.push_back(total);
    }
    // All points coincide; 1 avoids a division by zero in the texture coordinate.
    if (total <= 0.0f) total = 1.0f;
    std::vector<std::vector<int>> rows;
    std::vector<bool> collapsed;
    for (size_t t = 0; t < profile.size(); ++t) {
        const float r = profile[t].x;
        // Only an exact zero counts as a pole. Callers must supply it exactly, since a tiny radius
        // would make a ring of very thin quads.
        const bool point = r == 0.0f;
        std::vector<int> row;
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / static_cast<float>(segments);
            // Each pole vertex serves one triangle, so its u sits in the middle of that segment:
            // with 8 segments the first has 0.0625. One shared vertex would skew the texture
            // there.
            if (point) u = (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
            // A pole needs one vertex per segment and no closing one; Stitch never reads this
            // entry.
            if (point && s == segments)
                row.push_back(-1);
            else
                row.push_back(
                    m.AddVertex(RingPoint(r, profile[t].y, s, segments), Vector2(u, 1.0f - along[t] / total)));
        }
        rows.push_back(std::move(row));
        collapsed.push_back(point);
    }
    Stitch(m, rows, collapsed);
    if (capEnds) {
        // For a climbing profile the first cap is the bottom and faces down, and the last is the
        // top and faces up. An end with radius 0 is already closed and gets no cap.
        const bool climbs = profile.front().y <= profile.back().y;
        if (profile.front().x != 0.0f) Cap(m, profile.front().x, profile.front().y, segments, !climbs);
        if (profile.back().x != 0.0f) Cap(m, profile.back().x, profile.back().y, segments, climbs);
    }
    return m;
}

// Makes a straight profile from the bottom at y = 0 up to the height and lets Lathe revolve it. A
// negative topRadius stands for straight sides. The caps are added here, not by Lathe, so that
// each end can be chosen alone.
Model Cylinder(float radius, float height, int segments, int rings, bool capBottom, bool capTop, float topRadius)
{
    if (topRadius < 0.0f) topRadius = radius;
    rings = std::max(rings, 1);
    std::vector<Vector2> profile;
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back(Vector2(radius + (topRadius - radius) * t, height * t));
    }
    Model m = Lathe(profile, segments, false);
    if (m.Empty()) return m;
    if (capBottom && radius > 0.0f) Cap(m, radius, 0.0f, segments, false);
    if (capTop && topRadius > 0.0f) Cap(m, topRadius, height, segments, true);
    return m;
}

// A cylinder whose top radius is 0, so Lathe treats the tip as a pole and closes it with
// triangles. More rings split the slope into shorter cells.
Model Cone(float radius, float height, int segments, int rings, bool capBottom)
{
    return Cylinder(radius, height, segments, rings, capBottom, false, 0.0f);
}

Model Sphere(float radius, int segments, int rings)
{
    if (rings < 2) return Model();
    std::vector<Vector2> profile;
    for (int i = 0; i <= rings; ++i) {
        const float a = Pi * static_cast<float>(i) / static_cast<float>(rings);
        // The sine of Pi is not exactly zero in floating point, so both ends are set to 0 by hand
        // for Lathe to see them as poles.
        const float r = (i == 0 || i == rings) ? 0.0f : radius * std::sin(a);
        profile.push_back(Vector2(r, -radius * std::cos(a)));
    }
    return Lathe(profile, segments, false);
}

Model Quad(const Vector3& topLeft, const Vector3& right, const Vector3& down, int cellsU, int cellsV,
           const Vector2& uvTopLeft, const Vector2& uvBottomRight)
{
    Model m;
    Patch(m, topLeft, right, down, cellsU, cellsV, 0.0f);
    // Patch leaves coordinates from 0 to 1; this stretches them to the wanted rectangle. From
    // (0.5, 0) to (1, 1) the scale is (0.5, 1) and the offset (0.5, 0).
    m.ScaleUv(uvBottomRight - uvTopLeft, uvTopLeft);
    return m;
}

namespace {

// The panel's grid with the texture coordinate of each vertex from uv(s, t), s and t 0..1 along `along` and `up`.
template <class UvAt>
Model PanelGrid(const Vector3& corner, const Vector3& along, const Vector3& up, int cellsU, int cellsV,
                const Vector3& facing, UvAt uv)
{
    Model m;
    for (int j = 0; j <= cellsV; ++j)
        for (int i = 0; i <= cellsU; ++i) {
            const float s = float(i) / float(cellsU), t = float(j) / float(cellsV);
            m.AddVertex(corner + along * s + up * t, uv(s, t));
        }
    // Compares the grid's natural front with the wanted side, so a caller may give the edges in
    // either order. Only the sign matters: `facing` need not be unit length, but it must not lie
    // in the panel's plane.
    const bool flip = along.Cross(up).Dot(facing) < 0.0f;
    for (int j = 0; j < cellsV; ++j)
        for (int i = 0; i < cellsU; ++i) {
            // Each row holds cellsU + 1 vertices. With cellsU = 2, the cell at i = 0, j = 1 has a
            // = 3, b = 4, c = 7, d = 6.
            const int a = j * (cellsU + 1) + i, b = a + 1, c = a + cellsU + 2, d = a + cellsU + 1;
            if (flip)
                m.AddQuad(a, d, c, b);
            else
                m.AddQuad(a, b, c, d);
        }
    return m;
}

}  // namespace

// The texture repeats a fixed number of times whatever the panel's size. Using 1 - t makes v run
// from 0 at the top edge down to repeatV at the bottom.
Model PanelRepeated(const Vector3& corner, const Vector3& along, const Vector3& up, int cellsU, int cellsV,
                    const Vector3& facing, float repeatU, float repeatV)
{
    return PanelGrid(corner, along, up, cellsU, cellsV, facing,
                     [&](float s, float t) { return Vector2(s * repeatU, (1.0f - t) * repeatV); });
}

// Takes the repeat from the edge lengths, so panels of different sizes show the texture at one
// scale: an edge of 4 at 0.5 per unit gets 2 repeats.
Model PanelPerUnit(const Vector3& corner, const Vector3& along, const Vector3& up, int cellsU, int cellsV,
                   const Vector3& facing, float uvPerUnit)
{
    const float lengthU = along.Length(), lengthV = up.Length();
    return PanelGrid(corner, along, up, cellsU, cellsV, facing, [&](float s, float t) {
        return Vector2(s * lengthU * uvPerUnit, (1.0f - t) * lengthV * uvPerUnit);
    });
}

// Rounds to the nearest count, so cells may come out larger than asked: length 2.4 with cell 1
// gives 2 cells of 1.2.
int CellsAbout(float length, float cell) { return std::max(1, int(std::lround(length / cell))); }
// Rounds up, so cells stay within the wanted size apart from a small slack. The 0.01 stops a
// rounding error from adding a cell: a ratio of 3.005 gives 3, while 3.2 gives 4.
int CellsAtMost(float length, float cell) { return std::max(1, int(std::ceil(length / cell - 0.01f))); }

// A block standing on y = 0, centred in x and z, with four sides and a top but no bottom face. The
// facing vectors let PanelGrid choose the winding, so opposite sides can use the same edge
// directions.
Model Block(float w, float h, float d, float cell, float uvPerUnit)
{
    Model m;
    const float x = w * 0.5f, z = d * 0.5f;
    m.Append(PanelPerUnit({-x, 0, -z}, {w, 0, 0}, {0, h, 0}, CellsAtMost(w, cell), CellsAtMost(h, cell), {0, 0, -1},
                          uvPerUnit));
    m.Append(PanelPerUnit({-x, 0, z}, {w, 0, 0}, {0, h, 0}, CellsAtMost(w, cell), CellsAtMost(h, cell), {0, 0, 1},
                          uvPerUnit));
    m.Append(PanelPerUnit({-x, 0, -z}, {0, 0, d}, {0, h, 0}, CellsAtMost(d, cell), CellsAtMost(h, cell), {-1, 0, 0},
                          uvPerUnit));
    m.Append(PanelPerUnit({x, 0, -z}, {0, 0, d}, {0, h, 0}, CellsAtMost(d, cell), CellsAtMost(h, cell), {1, 0, 0},
                          uvPerUnit));
    m.Append(PanelPerUnit({-x, h, -z}, {w, 0, 0}, {0, 0, d}, CellsAtMost(w, cell), CellsAtMost(d, cell), {0, 1, 0},
                          uvPerUnit));
    return m;
}

// Fills a triangle with n rows that get one vertex shorter towards the apex, giving n * n small
// triangles. For n = 2 the rows hold 3, 2 and 1 vertices and make 4 triangles. The texture comes
// from x and y only, so depth along z has no effect on it. n must be at least 1.
Model TrianglePanel(const Vector3& a, const Vector3& b, const Vector3& apex, int n, const Vector3& facing,
                    float uvPerUnit)
{
    Model m;
    std::vector<std::vector<int>> rows;
    for (int j = 0; j <= n; ++j) {
        std::vector<int> row;
        const float t = float(j) / float(n);
        const Vector3 left = a + (apex - a) * t, right = b + (apex - b) * t;
        for (int i = 0; i <= n - j; ++i) {
            // The apex row has a single vertex, where the division would be 0 / 0.
            const float s = n - j > 0 ? float(i) / float(n - j) : 0.0f;
            const Vector3 p = left + (right - left) * s;
            row.push_back(m.AddVertex(p, Vector2(p.x * uvPerUnit, -p.y * uvPerUnit)));
        }
        rows.push_back(row);
    }
    const bool flip = (b - a).Cross(apex - a).Dot(facing) < 0.0f;
    auto tri = [&](int p, int q, int r) {
        if (flip)
            m.AddTriangle(p, r, q);
        else
            m.AddTriangle(p, q, r);
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n - j; ++i) {
            tri(rows[j][i], rows[j][i + 1], rows[j + 1][i]);
            // Fills the upside-down triangle between two upright ones; the last upright one in a
            // row has no such neighbour.
            if (i + 1 < n - j) tri(rows[j][i + 1], rows[j + 1][i + 1], rows[j + 1][i]);
        }
    return m;
}

// Outlines a pointed arch from the left foot on y = 0, up over the apex and down to the right
// foot, as 2 * steps + 3 points. Each side is an arc whose centre lies at the spring height. The
// rise, apex minus spring, must be at least halfWidth for the arcs to meet at x = 0.
std::vector<Vector3> ArchCurve(float halfWidth, float spring, float apex, float z, int steps)
{
    std::vector<Vector3> pts;
    const float h = apex - spring;
    // The radius for which an arc starting upright at the spring also passes through the apex.
    // With halfWidth 3 and a rise of 6 it is 45 / 6 = 7.5; the centre is then at x = 4.5, and the
    // apex is 7.5 away from it.
    const float r = (halfWidth * halfWidth + h * h) / (2.0f * halfWidth);
    const float top = std::asin(std::min(1.0f, h / r));
    pts.push_back({-halfWidth, 0.0f, z});
    for (int i = 0; i <= steps; ++i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({-halfWidth + r - r * std::cos(a), spring + r * std::sin(a), z});
    }
    // Starts at steps - 1 because the left arc has already added the apex.
    for (int i = steps - 1; i >= 0; --i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({halfWidth - r + r * std::cos(a), spring + r * std::sin(a), z});
    }
    pts.push_back({halfWidth, 0.0f, z});
    return pts;
}

// One upright rectangle at a fixed z. With x0 < x1 and y0 < y1 its front faces -z; u0, v0 belong
// to the top left corner and u1, v1 to the bottom right.
Model FacingQuad(float x0, float x1, float y0, float y1, float z, float u0, float u1, float v0, float v1)
{
    Model m;
    const int a = m.AddVertex(Vector3(x0, y1, z), Vector2(u0, v0));
    const int b = m.AddVertex(Vector3(x1, y1, z), Vector2(u1, v0));
    const int c = m.AddVertex(Vector3(x1, y0, z), Vector2(u1, v1));
    const int d = m.AddVertex(Vector3(x0, y0, z), Vector2(u0, v1));
    m.AddQuad(a, b, c, d);
    return m;
}

// A level grid centred on the origin. It starts at +z and runs towards -z, which makes the front
// side face up.
Model Grid(float sizeX, float sizeZ, int cellsX, int cellsZ, const Vector2& uvRepeat)
{
    Model m;
    Patch(m, Vector3(-sizeX * 0.5f, 0.0f, sizeZ * 0.5f), Vector3(sizeX, 0, 0), Vector3(0, 0, -sizeZ), cellsX, cellsZ,
          0.0f);
    m.ScaleUv(uvRepeat);
    return m;
}

Model Disc(float radius, int segments, int rings)
{
    rings = std::max(rings, 1);
    std::vector<Vector2> profile;
    // Runs from the rim inward, which makes Lathe's surface face up, and ends at exactly 0, so the
    // centre becomes a pole.
    for (int i = rings; i >= 0; --i)
        profile.push_back(Vector2(radius * static_cast<float>(i) / static_cast<float>(rings), 0.0f));
    Model m = Lathe(profile, segments, false);
    // Replaces Lathe's wrapped texture with a flat view from above, the same mapping that Cap
    // uses.
    if (radius > 0.0f) PlanarUv(m, Vector3(0.5f / radius, 0, 0), Vector3(0, 0, -0.5f / radius), Vector2(0.5f, 0.5f));
    return m;
}

Model Torus(float majorRadius, float minorRadius, int segments, int tubeSegments)
{
    Model m;
    if (segments < 3 || tubeSegments < 3) return m;
    std::vector<std::vector<int>> rows;
    for (int t = 0; t <= tubeSegments; ++t) {
        // The modulo closes the tube at exactly the starting position, while the last row still
        // gets v = 1.
        const float phi = 2.0f * Pi * static_cast<float>(t % tubeSegments) / static_cast<float>(tubeSegments);
        // Down the outside first: with the angle order of RingPoint this faces outward.
        const float r = majorRadius + minorRadius * std::cos(phi);
        const float y = -minorRadius * std::sin(phi);
        std::vector<int> row;
        for (int s = 0; s <= segments; ++s)
            row.push_back(m.AddVertex(RingPoint(r, y, s, segments),
                                      Vector2(static_cast<float>(s) / static_cast<float>(segments),
                                              static_cast<float>(t) / static_cast<float>(tubeSegments))));
        rows.push_back(std::move(row));
    }
    // RingPoint's order with the rows running down the outside gives normals into the tube: turn.
    Stitch(m, rows, std::vector<bool>(rows.size(), false));
    m.Flip();
    return m;
}

// ---- Polygons ----

namespace {

// The shoelace sum: positive when the points run counter-clockwise, negative when clockwise. The
// last point joins back to the first.
float SignedArea(const std::vector<Vector2>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2& u = p[i];
        const Vector2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Twice the signed area of the triangle: positive when c lies to the left of the line from a to b,
// zero when the three are in line.
float Cross2(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Expects a counter-clockwise triangle; points on its border count as inside.
bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c)
{
    return Cross2(a, b, p) >= 0.0f && Cross2(b, c, p) >= 0.0f && Cross2(c, a, p) >= 0.0f;
}

}  // namespace

// Cuts off one ear at a time: a convex corner whose triangle holds no other point of the outline.
// The square 0, 1, 2, 3, given counter-clockwise, yields (3, 0, 1) and then (1, 2, 3). The
// triangles come out counter-clockwise and index the caller's points. Fewer than three points give
// nothing.
std::vector<int> TriangulatePolygon(const std::vector<Vector2>& polygon)
{
    std::vector<int> out;
    const int n = static_cast<int>(polygon.size());
    if (n < 3) return out;
    std::vector<int> ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ring[static_cast<size_t>(i)] = i;
    // Reverses the list of indices, not the points, so a clockwise outline gets counter-clockwise
    // triangles that still use the caller's numbers.
    if (SignedArea(polygon) < 0.0f) std::reverse(ring.begin(), ring.end());
    auto P = [&](int i) -> const Vector2& { return polygon[static_cast<size_t>(i)]; };
    while (ring.size() > 3) {
        const size_t m = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < m && !clipped; ++i) {
            const int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
            if (Cross2(P(a), P(b), P(c)) <= 0.0f) continue;  // reflex or flat corner
            bool empty = true;
            for (size_t j = 0; j < m && empty; ++j) {
                const int q = ring[j];
                if (q == a || q == b || q == c) continue;
                const Vector2& pq = P(q);
                // A point at the same place as a corner must not block the ear. This happens when
                // an outline visits a place twice, and InTriangle would count it as inside.
                if ((pq.x == P(a).x && pq.y == P(a).y) || (pq.x == P(b).x && pq.y == P(b).y) ||
                    (pq.x == P(c).x && pq.y == P(c).y))
                    continue;
                if (InTriangle(pq, P(a), P(b), P(c))) empty = false;
            }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) {
            // No ear left (a self-intersecting outline): fan the rest.
            for (size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
            return out;
        }
    }
    out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

// Pushes an x-y outline along z from 0 to `depth`. The side walls share vertices where the outline
// bends gently and get separate ones at sharp corners; caps have vertices of their own. Either
// direction of outline works, because a clockwise one is reversed first.
Model Extrude(const std::vector<Vector2>& outline, float depth, bool caps, float creaseDegrees)
{
    Model m;
    if (outline.size() < 3) return m;
    std::vector<Vector2> p = outline;
    if (SignedArea(p) < 0.0f) std::reverse(p.begin(), p.end());
    const size_t n = p.size();
    const float creaseCos = std::cos(creaseDegrees * Pi / 180.0f);
    float total = 0.0f;
    std::vector<float> along;
    for (size_t i = 0; i <= n; ++i) {
        along.push_back(total);
        total += (p[(i + 1) % n] - p[i % n]).Length();
    }
    // Whether the outline turns sharply at point i (its incoming and outgoing edges).
    auto sharp = [&](size_t i) {
        const Vector2 in = p[i] - p[(i + n - 1) % n];
        const Vector2 out = p[(i + 1) % n] - p[i];
        const float li = in.Length(), lo = out.Length();
        // An edge without length has no direction, so the corner counts as sharp and the division
        // below is avoided.
        if (li == 0.0f || lo == 0.0f) return true;
        // A larger turn has a smaller cosine. With a crease of 30 degrees the limit is 0.866: a
        // square's corner (cosine 0) is sharp, while a turn of 15 degrees (0.966) is smooth.
        return (in.x * out.x + in.y * out.y) / (li * lo) < creaseCos;
    };
    // Side columns: point i's bottom and top vertices for the edge that leaves it, and for the
    // edge that arrives at it (the same pair where the outline is smooth there).
    std::vector<std::pair<int, int>> leave(n), arrive(n);
    for (size_t i = 0; i < n; ++i) {
        const float u = along[i];
        leave[i] = {m.AddVertex(Vector3(p[i].x, p[i].y, 0.0f), Vector2(u, 1.0f)),
                    m.AddVertex(Vector3(p[i].x, p[i].y, depth), Vector2(u, 0.0f))};
        // Point 0 is always split, even on a smooth outline, because the texture begins and ends
        // there and needs two u values.
        const bool split = i == 0 || sharp(i);
        const float ua = i == 0 ? total : u;
        arrive[i] = split ? std::make_pair(m.AddVertex(Vector3(p[i].x, p[i].y, 0.0f), Vector2(ua, 1.0f)),
                                           m.AddVertex(Vector3(p[i].x, p[i].y, depth), Vector2(ua, 0.0f)))
                          : leave[i];
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // Each wall runs from the leaving pair of one point to the arriving pair of the next; with
        // the outline counter-clockwise this faces outward.
        m.AddQuad(leave[i].first, arrive[j].first, arrive[j].second, leave[i].second);
    }
    if (caps) {
        const std::vector<int> tris = TriangulatePolygon(p);
        Bounds b;
        for (const Vector2& q : p) {
            b.min = Vector3(std::min(b.empty ? q.x : b.min.x, q.x), std::min(b.empty ? q.y : b.min.y, q.y), 0);
            b.max = Vector3(std::max(b.empty ? q.x : b.max.x, q.x), std::max(b.empty ? q.y : b.max.y, q.y), 0);
            b.empty = false;
        }
        // The lower limit avoids dividing by zero when the outline has no width or height.
        const float w = std::max(b.max.x - b.min.x, 1e-6f), h = std::max(b.max.y - b.min.y, 1e-6f);
        for (int side = 0; side < 2; ++side) {
            const float z = side == 0 ? 0.0f : depth;
            const int base = m.VertexCount();
            for (const Vector2& q : p)
                m.AddVertex(Vector3(q.x, q.y, z), Vector2((q.x - b.min.x) / w, (b.max.y - q.y) / h));
            for (size_t k = 0; k + 2 < tris.size(); k += 3) {
                const int a = base + tris[k], bb = base + tris[k + 1], c = base + tris[k + 2];
                // Counter-clockwise in x-y faces +z: the far cap; the near one turns round.
                if (side == 1)
                    m.AddTriangle(a, bb, c);
                else
                    m.AddTriangle(a, c, bb);
            }
        }
    }
    return m;
}

// ---- Sweeps and curves ----

std::vector<Vector2> CircleProfile(float radius, int segments)
{
    std::vector<Vector2> out;
    for (int i = 0; i < segments; ++i) {
        // The first point is not repeated at the end, since Sweep and the polygon functions close
        // the outline themselves. The order is counter-clockwise, as Sweep needs for walls that
        // face outward.
        const float a = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
        out.push_back(Vector2(radius * std::cos(a), radius * std::sin(a)));
    }
    return out;
}

// Carries a closed profile along a path, placing it at each point in a frame square to the path,
// and joins the rings with Stitch. Profile x goes along the normal and y along the binormal. A
// scale of 0 tapers the sweep to a point. Fewer than two path points or three profile points give
// an empty model.
Model Sweep(const std::vector<Vector2>& profile, const std::vector<Vector3>& path, const std::vector<float>& scales,
            bool capStart, bool capEnd, float vPerUnit)
{
    Model m;
    const size_t np = path.size(), nr = profile.size();
    if (np < 2 || nr < 3) return m;
    // The scales count only when there is exactly one per path point; otherwise the whole sweep
    // keeps its size.
    auto scaleAt = [&](size_t i) { return scales.size() == np ? scales[i] : 1.0f; };
    // Tangents by central differences.
    std::vector<Vector3> tangent(np);
    for (size_t i = 0; i < np; ++i) {
        // At the two ends the missing neighbour is replaced by the point itself, so the tangent
        // there follows the single adjoining segment.
        const Vector3 d = path[std::min(i + 1, np - 1)] - path[i == 0 ? 0 : i - 1];
        // Neighbours at the same place give no direction, so the last tangent is kept.
        tangent[i] = d.Length() > 0.0f ? d.Normalized() : (i > 0 ? tangent[i - 1] : Vector3(0, 1, 0));
    }
    // Frames carried along: each normal is the last one made square to the new tangent.
    std::vector<Vector3> normal(np), binormal(np);
    // The starting helper must not be nearly parallel to the path, or the projection below would
    // leave almost nothing; a steep path therefore uses x instead of y.
    Vector3 up = std::fabs(tangent[0].y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    Vector3 nrm = (up - tangent[0] * up.Dot(tangent[0])).Normalized();
    for (size_t i = 0; i < np; ++i) {
        Vector3 cand = nrm - tangent[i] * nrm.Dot(tangent[i]);
        // The path has turned right onto the old normal. The previous binormal is square to that
        // normal and so still gives a usable direction.
        if (cand.Length() < 1e-6f) cand = binormal[i > 0 ? i - 1 : 0];
        nrm = cand.Normalized();
        normal[i] = nrm;
        binormal[i] = tangent[i].Cross(nrm);
    }
    float total = 0.0f;
    std::vector<float> along{0.0f};
    for (size_t i = 1; i < np; ++i) {
        total += (path[i] - path[i - 1]).Length();
        along.push_back(total);
    }
    float perimeter = 0.0f;
    std::vector<float> around{0.0f};
    for (size_t k = 0; k < nr; ++k) {
        perimeter += (profile[(k + 1) % nr] - profile[k]).Length();
        around.push_back(perimeter);
    }
    std::vector<std::vector<int>> rows;
    std::vector<bool> collapsed;
    for (size_t i = 0; i < np; ++i) {
        const float s = scaleAt(i);
        const float v = vPerUnit > 0.0f ? along[i] * vPerUnit : (total > 0.0f ? along[i] / total : 0.0f);
        std::vector<int> row;
        for (size_t k = 0; k <= nr; ++k) {
            // As in Lathe, a ring shrunk to a point has no closing column, and Stitch does not
            // read the -1.
            if (s == 0.0f && k == nr) {
                row.push_back(-1);
                break;
            }
            const Vector2& q = profile[k % nr];
            const Vector3 pos = path[i] + (normal[i] * q.x + binormal[i] * q.y) * s;
            row.push_back(m.AddVertex(pos, Vector2(around[k] / perimeter, v)));
        }
        rows.push_back(std::move(row));
        collapsed.push_back(s == 0.0f);
    }
    // Profile counter-clockwise in (normal, binormal) and rows along the tangent face outward.
    Stitch(m, rows, collapsed);
    const std::vector<int> tris = TriangulatePolygon(profile);
    for (int end = 0; end < 2; ++end) {
        const size_t i = end == 0 ? 0 : np - 1;
        // An end scaled to 0 is already closed, so a cap there would have no area.
        if ((end == 0 && !capStart) || (end == 1 && !capEnd) || scaleAt(i) == 0.0f) continue;
        const int base = m.VertexCount();
        for (size_t k = 0; k < nr; ++k) {
            const Vector2& q = profile[k];
            m.AddVertex(path[i] + (normal[i] * q.x + binormal[i] * q.y) * scaleAt(i), Vector2(0.5f + q.x, 0.5f - q.y));
        }
        for (size_t k = 0; k + 2 < tris.size(); k += 3) {
            const int a = base + tris[k], b = base + tris[k + 1], c = base + tris[k + 2];
            // The triangles are counter-clockwise in (normal, binormal) and so face along the
            // path. That suits the far end; the near end is turned to face backwards.
            if (end == 1)
                m.AddTriangle(a, b, c);
            else
                m.AddTriangle(a, c, b);
        }
    }
    return m;
}

// Draws a Catmull-Rom curve that passes through the given points. Four points at 5 per segment
// give 16 samples when open (3 * 5 plus the last point) and 20 when closed, where the first point
// is not repeated. With fewer than two points or no steps the input comes back unchanged.
std::vector<Vector3> SampleCurve(const std::vector<Vector3>& points, int perSegment, bool closed)
{
    std::vector<Vector3> out;
    const int n = static_cast<int>(points.size());
    if (n < 2 || perSegment < 1) return points;
    auto at = [&](int i) -> const Vector3& {
        if (closed) return points[static_cast<size_t>(((i % n) + n) % n)];
        return points[static_cast<size_t>(std::clamp(i, 0, n - 1))];
    };
    const int segments = closed ? n : n - 1;
    for (int s = 0; s < segments; ++s) {
        const Vector3 &p0 = at(s - 1), &p1 = at(s), &p2 = at(s + 1), &p3 = at(s + 2);
        for (int k = 0; k < perSegment; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(perSegment);
            const float t2 = t * t, t3 = t2 * t;
            out.push_back((p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                           (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
                          0.5f);
        }
    }
    if (!closed) out.push_back(points.back());
    return out;
}

// ---- Texture mappings ----

Model& PlanarUv(Model& model, const Vector3& uAxis, const Vector3& vAxis, const Vector2& offset)
{
    // The length of each axis sets the scale: a uAxis of (0.25, 0, 0) spreads one texture repeat
    // over 4 units.
    for (ModelVertex& v : model.vertices)
        v.uv = Vector2(v.position.Dot(uAxis) + offset.x, v.position.Dot(vAxis) + offset.y);
    return model;
}

// Projects each vertex along the axis its surface faces most. The choice is made per vertex, not
// per face, so faces that share vertices across a hard edge also share one projection there;
// separate vertices keep them apart.
Model& BoxUv(Model& model, float perUnit)
{
    std::vector<Vector3> sums(model.vertices.size());
    for (const ModelFace& f : model.faces) {
        const Vector3& a = model.vertices[static_cast<size_t>(f.a)].position;
        // The cross product is left unnormalised: its length grows with the face's area, so large
        // faces weigh more in the vertex's direction.
        const Vector3 n = (model.vertices[static_cast<size_t>(f.b)].position - a)
                              .Cross(model.vertices[static_cast<size_t>(f.c)].position - a);
        for (int i : {f.a, f.b, f.c}) sums[static_cast<size_t>(i)] += n;
    }
    for (size_t i = 0; i < model.vertices.size(); ++i) {
        const Vector3& n = sums[i];
        const Vector3& p = model.vertices[i].position;
        // On a tie x wins over y and y over z, so a vertex facing equally along several axes still
        // gets one definite projection.
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        Vector2 uv;
        // The same right-reading directions as the faces of Box.
        if (ax >= ay && ax >= az)
            uv = n.x > 0 ? Vector2(p.z, -p.y) : Vector2(-p.z, -p.y);
        else if (ay >= az)
            uv = n.y > 0 ? Vector2(p.x, -p.z) : Vector2(p.x, p.z);
        else
            uv = n.z > 0 ? Vector2(-p.x, -p.y) : Vector2(p.x, -p.y);
        model.vertices[i].uv = uv * perUnit;
    }
    return model;
}

Model& CylindricalUv(Model& model, const Vector3& centre, float uRepeat, float vPerUnit)
{
    for (ModelVertex& v : model.vertices) {
        const Vector3 d = v.position - centre;
        // Uses the same angle direction as RingPoint. A point towards +z gives -0.25, which the
        // next line turns into 0.75; u therefore starts at +x and jumps back to 0 there.
        float a = std::atan2(-d.z, d.x) / (2.0f * Pi);
        if (a < 0.0f) a += 1.0f;
        v.uv = Vector2(a * uRepeat, -d.y * vPerUnit);
    }
    return model;
}

Model& SphericalUv(Model& model, const Vector3& centre)
{
    for (ModelVertex& v : model.vertices) {
        const Vector3 d = v.position - centre;
        const float len = d.Length();
        float a = std::atan2(-d.z, d.x) / (2.0f * Pi);
        if (a < 0.0f) a += 1.0f;
        // Runs from 0 at the top to 1 at the bottom. Rounding could push the ratio just past 1,
        // where acos has no value, hence the clamp; a vertex at the centre has no direction and
        // gets the middle.
        const float lat = len > 0.0f ? std::acos(std::clamp(d.y / len, -1.0f, 1.0f)) / Pi : 0.5f;
        v.uv = Vector2(a, lat);
    }
    return model;
}

}  // namespace makedata
