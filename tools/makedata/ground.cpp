/*
 * Builds a ground mesh whose cells are small only where the caller asks for it. The constructor
 * splits a square into a quadtree with Refine and evens it out with Balance; Build then turns the
 * leaves into triangles and uses Find to see which neighbours are finer. Nodes refer to each other
 * by index in one growing vector. Build relies on Balance having run, since it allows for just one
 * extra point on a cell's side.
 */
#include "tools/makedata/ground.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace makedata {

// Measures in the x-z plane and ignores height. With fewer than two points there is no segment and
// 1e30 comes back.
float DistanceToPolyline(const std::vector<Vector3>& line, float x, float z)
{
    float best = 1e30f;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const float ax = line[i].x, az = line[i].z, bx = line[i + 1].x, bz = line[i + 1].z;
        const float dx = bx - ax, dz = bz - az, len2 = dx * dx + dz * dz;
        float t = len2 > 0.0f ? ((x - ax) * dx + (z - az) * dz) / len2 : 0.0f;
        // Clamping measures to an end point when the foot lies beyond the segment: from (0,0) to
        // (10,0), the point (13,4) has t = 1.3, cut to 1, and the distance is 5.
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = ax + t * dx - x, pz = az + t * dz - z;
        best = std::min(best, std::sqrt(px * px + pz * pz));
    }
    return best;
}

AdaptiveGround::AdaptiveGround(float x0, float z0, float size, float finestCell, DesiredCell desired, Surface surface)
    : finestCell(finestCell), desired(std::move(desired)), surface(std::move(surface))
{
    nodes.push_back({x0, z0, size, -1});
    Refine(0);
    Balance();
}

Model AdaptiveGround::Build(float uvUnits) const
{
    Model m;
    std::map<int64_t, int> index;
    // Cells made by splitting stay larger than half of finestCell, so neighbouring vertices round
    // to different steps of this unit.
    const float unit = finestCell * 0.5f;
    auto vertex = [&](float x, float z) {
        const int64_t ix = std::llround((x - nodes[0].x0) / unit), iz = std::llround((z - nodes[0].z0) / unit);
        // Keys are unique while iz stays below 100000, that is, for a ground less than 50000
        // finest cells wide.
        const int64_t key = ix * 100000 + iz;
        auto it = index.find(key);
        // Reusing the index makes adjoining cells share their vertices, even if their coordinates
        // differ by a rounding error.
        if (it != index.end()) return it->second;
        const int v = m.AddVertex(surface(x, z), Vector2(x / uvUnits, z / uvUnits));
        index.emplace(key, v);
        return v;
    };
    auto triangle = [&](int a, int b, int c) {
        // Facing up: (b - a) x (c - a) must point to +y.
        const Vector3 n =
            (m.vertices[b].position - m.vertices[a].position).Cross(m.vertices[c].position - m.vertices[a].position);
        if (n.y >= 0.0f)
            m.AddTriangle(a, b, c);
        else
            m.AddTriangle(a, c, b);
    };
    for (const Node& n : nodes) {
        if (n.child >= 0) continue;
        // The probe is shorter than a split cell's side, so it lands in the direct neighbour and
        // not past it.
        const float s = n.size, x0 = n.x0, z0 = n.z0, h = s * 0.5f, probe = finestCell * 0.25f;
        // Corners and edge midpoints in order around the cell; a midpoint only where the neighbour is finer.
        const float cx[8] = {x0, x0 + h, x0 + s, x0 + s, x0 + s, x0 + h, x0, x0};
        const float cz[8] = {z0, z0, z0, z0 + h, z0 + s, z0 + s, z0 + s, z0 + h};
        const float ox[8] = {0, 0, 0, probe, 0, 0, 0, -probe};
        const float oz[8] = {0, -probe, 0, 0, 0, probe, 0, 0};
        std::vector<int> ring;
        bool split = false;
        for (int k = 0; k < 8; ++k) {
            if (k % 2 == 1) {
                const int nb = Find(cx[k] + ox[k], cz[k] + oz[k]);
                // At the ground's border Find gives -1 and no midpoint is needed.
                if (nb < 0 || nodes[nb].size >= s) continue;
                split = true;
            }
            ring.push_back(vertex(cx[k], cz[k]));
        }
        if (!split) {
            triangle(ring[0], ring[1], ring[2]);
            triangle(ring[0], ring[2], ring[3]);
        } else {
            // A fan round the centre takes in the midpoints, so no finer neighbour's corner is
            // left hanging on a longer edge, where a crack could open. One finer side gives five
            // ring points and five triangles.
            const int centre = vertex(x0 + h, z0 + h);
            for (size_t k = 0; k < ring.size(); ++k) triangle(centre, ring[k], ring[(k + 1) % ring.size()]);
        }
    }
    return m;
}

void AdaptiveGround::Split(int i)
{
    // A copy, because push_back may move the vector's storage. Children sit next to each other, x
    // first and then z, the order Find computes.
    const Node n = nodes[i];
    const float h = n.size * 0.5f;
    nodes[i].child = int(nodes.size());
    nodes.push_back({n.x0, n.z0, h, -1});
    nodes.push_back({n.x0 + h, n.z0, h, -1});
    nodes.push_back({n.x0, n.z0 + h, h, -1});
    nodes.push_back({n.x0 + h, n.z0 + h, h, -1});
}

void AdaptiveGround::Refine(int i)
{
    // The 1 percent margin keeps rounding from causing one more split: from 64 with finestCell 1,
    // halving stops at 1.
    if (nodes[i].size > finestCell * 1.01f && nodes[i].size > desired(nodes[i].x0, nodes[i].z0, nodes[i].size)) {
        Split(i);
        const int c = nodes[i].child;
        for (int k = 0; k < 4; ++k) Refine(c + k);
    }
}

int AdaptiveGround::Find(float x, float z) const
{
    const Node& root = nodes[0];
    // The far edges count as outside, so a point belongs to exactly one leaf.
    if (x < root.x0 || z < root.z0 || x >= root.x0 + root.size || z >= root.z0 + root.size) return -1;
    int i = 0;
    while (nodes[i].child >= 0) {
        const Node& n = nodes[i];
        const float h = n.size * 0.5f;
        // In a node at 0 of size 8, the point (5,3) is past 4 in x only and goes to child + 1.
        i = n.child + (x >= n.x0 + h ? 1 : 0) + (z >= n.z0 + h ? 2 : 0);
    }
    return i;
}

void AdaptiveGround::Balance()
{
    // A split can unsettle a neighbour already visited, so passes repeat until one changes
    // nothing. This ends because a cell splits only while its halves are still larger than an
    // existing neighbour.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].child >= 0) continue;
            const Node n = nodes[i];
            const float e = finestCell * 0.25f;
            // Two probes per side, at a quarter and three quarters, because just one half of a
            // side may border finer cells.
            const float px[8] = {n.x0 + n.size * 0.25f, n.x0 + n.size * 0.75f, n.x0 + n.size + e, n.x0 + n.size + e,
                                 n.x0 + n.size * 0.25f, n.x0 + n.size * 0.75f, n.x0 - e,          n.x0 - e};
            const float pz[8] = {n.z0 - e,          n.z0 - e,          n.z0 + n.size * 0.25f, n.z0 + n.size * 0.75f,
                                 n.z0 + n.size + e, n.z0 + n.size + e, n.z0 + n.size * 0.25f, n.z0 + n.size * 0.75f};
            for (int k = 0; k < 8; ++k) {
                const int nb = Find(px[k], pz[k]);
                // A cell of size 8 beside one of size 2 splits, since 2 is less than 4; beside a
                // cell of size 4 it stays.
                if (nb >= 0 && nodes[nb].size < n.size * 0.5f) {
                    Split(int(i));
                    changed = true;
                    break;
                }
            }
        }
    }
}

}  // namespace makedata
