/*
 * Builds triangle meshes from signed distance functions, which are negative inside a shape and
 * positive outside. The Sd functions give distances to simple shapes, and SmoothUnion, Subtract
 * and Intersect combine such values point by point. Polygonize samples the combined function on a
 * grid, splits the cells the surface passes through into tetrahedra and joins the points where the
 * sign changes into triangles. It then hands the mesh to Relax, which calls the same function
 * again at new points, so the function must give the same answer for the same point throughout.
 * Displace stands apart: it works on any finished Model and needs no distance function.
 */
#include "tools/makedata/model_sdf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace makedata {

namespace {

// Corner c of a cell (bit 0: +x, bit 1: +y, bit 2: +z).
constexpr int CubeCorner(int x, int y, int z) { return x | (y << 1) | (z << 2); }

// The six tetrahedra of a cell: the paths from corner 0 to corner 7 along the three axes in every
// order. Neighbouring cells cut their shared faces along the same diagonal, so surfaces match.
constexpr std::array<std::array<int, 4>, 6> Tetrahedra = {{
    {0, CubeCorner(1, 0, 0), CubeCorner(1, 1, 0), 7},
    {0, CubeCorner(1, 0, 0), CubeCorner(1, 0, 1), 7},
    {0, CubeCorner(0, 1, 0), CubeCorner(1, 1, 0), 7},
    {0, CubeCorner(0, 1, 0), CubeCorner(0, 1, 1), 7},
    {0, CubeCorner(0, 0, 1), CubeCorner(1, 0, 1), 7},
    {0, CubeCorner(0, 0, 1), CubeCorner(0, 1, 1), 7},
}};

}  // namespace

namespace {

// Evens out the slivers marching tetrahedra leaves: each vertex moves towards the middle of its
// neighbours, then back onto the surface along the distance's gradient. Vertices on the box's
// faces (where a shape is cut open) stay put.
void Relax(Model& m, const DistanceFunction& distance, const Bounds& box, float cellSize, int rounds)
{
    const size_t n = m.vertices.size();
    std::vector<std::vector<int>> neighbours(n);
    auto link = [&](int a, int b) {
        auto& list = neighbours[static_cast<size_t>(a)];
        if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
    };
    // Two triangles sharing an edge both report it, so link drops repeats. Otherwise inner edges
    // would count twice and open rim edges once, pulling the average below to one side.
    for (const ModelFace& f : m.faces) {
        link(f.a, f.b), link(f.b, f.a), link(f.b, f.c), link(f.c, f.b), link(f.c, f.a), link(f.a, f.c);
    }
    // The step for measuring the gradient scales with the cell, so it stays small beside the
    // mesh's detail whatever units the model uses.
    const float h = 0.05f * cellSize;
    const float edgeSlack = 1e-3f * cellSize;
    auto onBoxFace = [&](const Vector3& p) {
        return p.x <= box.min.x + edgeSlack || p.y <= box.min.y + edgeSlack || p.z <= box.min.z + edgeSlack ||
               p.x >= box.max.x - edgeSlack || p.y >= box.max.y - edgeSlack || p.z >= box.max.z - edgeSlack;
    };
    // New positions are collected here and written back after the whole round, so each vertex
    // averages its neighbours' old places and the result does not depend on vertex order.
    std::vector<Vector3> next(n);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < n; ++i) {
            Vector3 p = m.vertices[i].position;
            if (onBoxFace(p) || neighbours[i].empty()) {
                next[i] = p;
                continue;
            }
            Vector3 mid;
            for (int j : neighbours[i]) mid += m.vertices[static_cast<size_t>(j)].position;
            mid *= 1.0f / static_cast<float>(neighbours[i].size());
            // Only half way to the middle of the neighbours: this spreads the vertices out but
            // also pulls them off a curved surface, which the two steps below correct.
            p = p + (mid - p) * 0.5f;
            for (int step = 0; step < 2; ++step) {
                const float d = distance(p);
                const Vector3 g((distance(p + Vector3(h, 0, 0)) - distance(p - Vector3(h, 0, 0))) / (2 * h),
                                (distance(p + Vector3(0, h, 0)) - distance(p - Vector3(0, h, 0))) / (2 * h),
                                (distance(p + Vector3(0, 0, h)) - distance(p - Vector3(0, 0, h))) / (2 * h));
                const float g2 = g.LengthSquared();
                if (g2 < 1e-12f) break;
                // A Newton step towards distance zero. Dividing by the squared gradient keeps it
                // right for functions that do not grow by one per unit: with d = 0.2 and a
                // gradient of length 2, the move is 0.2 * 2 / 4 = 0.1. Where the gradient all but
                // vanishes the break above avoids the division and keeps the point reached so far.
                p -= g * (d / g2);
            }
            // Never further than a cell from where it was: a bad gradient must not fling it away.
            const Vector3 moved = p - m.vertices[i].position;
            // The limit holds for each round, measured from where the vertex stood when the round
            // began.
            next[i] = moved.Length() > cellSize ? m.vertices[i].position : p;
        }
        for (size_t i = 0; i < n; ++i) m.vertices[i].position = next[i];
    }
}

}  // namespace

// Faces get the default material and smoothing, and vertices the default texture coordinate, so a
// UV mapping has to follow if the model is textured. Where the shape runs out of the grid the mesh
// is left open, since no faces are made along the grid's border.
Model Polygonize(const DistanceFunction& distance, const Bounds& box, float cellSize, int relaxRounds)
{
    Model m;
    // Written as a negation so that a NaN cell size is turned away too.
    if (!(cellSize > 0.0f) || box.empty) return m;
    const Vector3 size = box.Size();
    // Rounding up makes the grid cover the whole box, and it may reach past the box's max by less
    // than a cell: a side of 1.0 with cells of 0.3 gives 4 cells, ending at 1.2 from min. Relax
    // leaves vertices in that overhang where they are.
    const int nx = static_cast<int>(std::ceil(size.x / cellSize)), ny = static_cast<int>(std::ceil(size.y / cellSize)),
              nz = static_cast<int>(std::ceil(size.z / cellSize));
    // A box that is flat along an axis has no cells and gives an empty model.
    if (nx <= 0 || ny <= 0 || nz <= 0) return m;
    const int px = nx + 1, py = ny + 1, pz = nz + 1;
    auto pointIndex = [&](int x, int y, int z) { return (static_cast<int64_t>(z) * py + y) * px + x; };
    auto position = [&](int x, int y, int z) {
        return Vector3(box.min.x + static_cast<float>(x) * cellSize, box.min.y + static_cast<float>(y) * cellSize,
                       box.min.z + static_cast<float>(z) * cellSize);
    };
    // The inverse of pointIndex: x runs fastest, then y, then z. The two must change together.
    auto pointOf = [&](int64_t i) {
        const int x = static_cast<int>(i % px), y = static_cast<int>((i / px) % py),
                  z = static_cast<int>(i / (static_cast<int64_t>(px) * py));
        return position(x, y, z);
    };
    const float nudge = 1e-4f * cellSize;
    // Each grid point is sampled once and kept, as up to eight cells read it. Halving cellSize
    // takes about eight times the memory and calls.
    std::vector<float> value(static_cast<size_t>(px) * static_cast<size_t>(py) * static_cast<size_t>(pz));
    for (int z = 0; z < pz; ++z)
        for (int y = 0; y < py; ++y)
            for (int x = 0; x < px; ++x) {
                float v = distance(position(x, y, z));
                // Points on (or a hair from) the surface count as just outside, so the vertices of the
                // edges round such a corner stay apart instead of piling up on it.
                if (std::fabs(v) < nudge) v = nudge;
                // No stored value is zero, so the sign alone tells inside from outside, and va -
                // vb in vertexOn cannot be zero for two points on opposite sides.
                value[static_cast<size_t>(pointIndex(x, y, z))] = v;
            }
    // One vertex per grid edge the surface crosses, shared by every tetrahedron on that edge.
    std::unordered_map<uint64_t, int> edgeVertex;
    auto vertexOn = [&](int64_t a, int64_t b) {
        // Ordering the ends gives an edge the same key from whichever tetrahedron asks. The key
        // packs both point numbers into 64 bits, so it is unique only while they fit in 32 bits
        // each.
        if (a > b) std::swap(a, b);
        const uint64_t key = static_cast<uint64_t>(a) << 32 ^ static_cast<uint64_t>(b);
        auto found = edgeVertex.find(key);
        if (found != edgeVertex.end()) return found->second;
        const float va = value[static_cast<size_t>(a)], vb = value[static_cast<size_t>(b)];
        const Vector3 p0 = pointOf(a), p1 = pointOf(b);
        // Linear interpolation to the zero crossing: va = -0.3 and vb = 0.1 give -0.3 / -0.4 =
        // 0.75, three quarters of the way to b.
        const int index = m.AddVertex(p0 + (p1 - p0) * (va / (va - vb)));
        edgeVertex.emplace(key, index);
        return index;
    };
    // A triangle turned to face from the inside corners towards the outside ones.
    auto emit = [&](int a, int b, int c, const Vector3& outward) {
        const Vector3& pa = m.vertices[static_cast<size_t>(a)].position;
        const Vector3 n =
            (m.vertices[static_cast<size_t>(b)].position - pa).Cross(m.vertices[static_cast<size_t>(c)].position - pa);
        if (n.Dot(outward) < 0.0f)
            m.AddTriangle(a, c, b);
        else
            m.AddTriangle(a, b, c);
    };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                std::array<int64_t, 8> corner;
                bool anyIn = false, anyOut = false;
                for (int c = 0; c < 8; ++c) {
                    // The bits of c are the x, y and z steps, the same numbering CubeCorner uses,
                    // so the Tetrahedra table can index this array directly.
                    corner[static_cast<size_t>(c)] = pointIndex(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1));
                    (value[static_cast<size_t>(corner[static_cast<size_t>(c)])] < 0.0f ? anyIn : anyOut) = true;
                }
                if (!anyIn || !anyOut) continue;
                for (const auto& tet : Tetrahedra) {
                    int in[4], out[4], ni = 0, no = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int64_t id = corner[static_cast<size_t>(tet[static_cast<size_t>(k)])];
                        if (value[static_cast<size_t>(id)] < 0.0f)
                            in[ni++] = k;
                        else
                            out[no++] = k;
                    }
                    if (ni == 0 || no == 0) continue;
                    auto id = [&](int k) { return corner[static_cast<size_t>(tet[static_cast<size_t>(k)])]; };
                    Vector3 inside, outside;
                    for (int k = 0; k < ni; ++k) inside += pointOf(id(in[k])) * (1.0f / static_cast<float>(ni));
                    for (int k = 0; k < no; ++k) outside += pointOf(id(out[k])) * (1.0f / static_cast<float>(no));
                    // From the middle of the inside corners to the middle of the outside ones.
                    // Values interpolated over a tetrahedron change linearly, so they rise along
                    // this direction, which is enough for emit to choose the winding.
                    const Vector3 outward = outside - inside;
                    if (ni == 1 || no == 1) {
                        // One corner alone on its side: a triangle round it.
                        const bool loneIn = ni == 1;
                        const int lone = loneIn ? in[0] : out[0];
                        const int* others = loneIn ? out : in;
                        emit(vertexOn(id(lone), id(others[0])), vertexOn(id(lone), id(others[1])),
                             vertexOn(id(lone), id(others[2])), outward);
                    } else {
                        // Two and two: a quad through the four crossing edges, in order round it.
                        const int a = vertexOn(id(in[0]), id(out[0])), b = vertexOn(id(in[0]), id(out[1]));
                        const int c = vertexOn(id(in[1]), id(out[1])), d = vertexOn(id(in[1]), id(out[0]));
                        emit(a, b, c, outward);
                        emit(a, c, d, outward);
                    }
                }
            }
    Relax(m, distance, box, cellSize, relaxRounds);
    return m;
}

// Positive amounts move vertices towards the side the faces point to, negative ones the other way.
Model& Displace(Model& model, const std::function<float(const Vector3&)>& amount)
{
    // Normals by place, so split vertices (seams, creases) share one normal and move together.
    std::map<std::array<float, 3>, Vector3> normals;
    // Places must match exactly to share a normal; vertices a hair apart are treated separately
    // and may part. Comparing as floats puts 0.0 and -0.0 under one key.
    auto key = [](const Vector3& p) { return std::array<float, 3>{p.x, p.y, p.z}; };
    for (const ModelFace& f : model.faces) {
        const Vector3& a = model.vertices[static_cast<size_t>(f.a)].position;
        const Vector3& b = model.vertices[static_cast<size_t>(f.b)].position;
        const Vector3& c = model.vertices[static_cast<size_t>(f.c)].position;
        // Left unnormalized on purpose: its length is twice the triangle's area, so large faces
        // weigh more in the sum.
        const Vector3 n = (b - a).Cross(c - a);
        for (const Vector3* p : {&a, &b, &c}) normals[key(*p)] += n;
    }
    for (ModelVertex& v : model.vertices) {
        // The normals were all summed before any vertex moves, so the lookup and the amount both
        // use the original position. Vertices without faces, or whose normals cancel out, stay
        // put.
        auto found = normals.find(key(v.position));
        if (found == normals.end() || found->second.Length() == 0.0f) continue;
        v.position += found->second.Normalized() * amount(v.position);
    }
    return model;
}

float SdSphere(const Vector3& p, const Vector3& centre, float radius) { return (p - centre).Length() - radius; }

float SdBox(const Vector3& p, const Vector3& centre, const Vector3& halfSize, float rounding)
{
    const Vector3 d = p - centre;
    const Vector3 q(std::fabs(d.x) - halfSize.x + rounding, std::fabs(d.y) - halfSize.y + rounding,
                    std::fabs(d.z) - halfSize.z + rounding);
    const Vector3 outside(std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f));
    // The first term measures outside the box, the second inside, and one of them is always zero.
    // The box is shrunk by the rounding and grown back by it, so the flat sides stay at halfSize:
    // with half size 1 and rounding 0.2, the point (1, 0, 0) has q.x = 0.2 and gives 0.2 - 0.2 =
    // 0.
    return outside.Length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - rounding;
}

float SdCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float ra, float rb)
{
    const Vector3 ab = b - a, ap = p - a;
    const float len2 = ab.LengthSquared();
    // The nearest place along the axis, 0 at a and 1 at b, held to the ends so they come out
    // round. When a and b coincide it stays 0 and the shape is a sphere of radius ra.
    const float t = len2 > 0.0f ? std::clamp(ap.Dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    // The radius goes linearly from ra to rb. When they differ, the value along the side is
    // somewhat larger than the true distance, though the surface stays at zero.
    return (ap - ab * t).Length() - (ra + (rb - ra) * t);
}

float SdTorus(const Vector3& p, const Vector3& centre, float majorRadius, float minorRadius)
{
    const Vector3 d = p - centre;
    // Signed distance in the XZ plane from the circle at the tube's centre, which reduces the
    // torus around Y to a circle in (ring, y). With radii 2 and 0.5, the point (3, 0, 0) has ring
    // = 1 and gives 0.5.
    const float ring = std::sqrt(d.x * d.x + d.z * d.z) - majorRadius;
    return std::sqrt(ring * ring + d.y * d.y) - minorRadius;
}

float SmoothUnion(float a, float b, float k)
{
    if (k <= 0.0f) return std::min(a, b);
    // Blending happens only where a and b differ by less than k; beyond that h is 0 or 1 and the
    // result is the plain minimum. It adds most where they are equal: a = b = 0.1 with k = 0.4
    // gives h = 0.5 and 0.1 - 0.4 * 0.25 = 0, so the surface swells by k / 4 there.
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1.0f - h);
}

// Negating cut swaps its inside and outside, so a point stays inside only if it is in from and out
// of cut. The order of the arguments matters.
float Subtract(float from, float cut) { return std::max(from, -cut); }
float Intersect(float a, float b) { return std::max(a, b); }

}  // namespace makedata
