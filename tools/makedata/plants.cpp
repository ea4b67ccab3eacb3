/*
 * Builds a tree mesh by recursion. DeadTree seeds one generator and starts the trunk; Limb sweeps
 * a tube along a random path, appends it to the shared model, then calls itself from points on
 * that path until depth 3. The generator goes by reference through the whole recursion, so adding
 * or moving one random draw reshapes what is grown after it.
 */
#include "tools/makedata/plants.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/makedata/noise.h"

namespace makedata {

namespace {

// A gnarled limb: a tapering tube along a crooked path, with smaller limbs forking off it.
void Limb(Model& m, Pcg& rng, Vector3 at, Vector3 dir, float length, float radius, int depth)
{
    // Both tables are indexed by depth, 0 for the trunk to 3 for the twigs; a fifth level needs a
    // new entry in each.
    const int sides[] = {7, 5, 4, 3};
    const int steps[] = {7, 5, 3, 2};
    const int n = steps[depth];
    std::vector<Vector3> path{at};
    std::vector<float> scales{1.0f};
    Vector3 d = dir.Normalized();
    for (int i = 1; i <= n; ++i) {
        // Crooked: every step turns a little, the thin limbs reaching up and out.
        d = (d + Vector3(rng.Range(-0.45f, 0.45f), rng.Range(-0.2f, 0.35f), rng.Range(-0.45f, 0.45f))).Normalized();
        if (depth == 0) d = (d + Vector3(0, 1.6f, 0)).Normalized();
        at = at + d * (length / float(n));
        path.push_back(at);
        scales.push_back(depth == 3 && i == n ? 0.0f : 1.0f - 0.55f * float(i) / float(n));
    }
    Model tube = Sweep(CircleProfile(radius, sides[depth]), path, scales, false, false, 1.0f / 150.0f);
    m.Append(tube);
    if (depth == 3) return;
    const int forks = depth == 0 ? 4 : depth == 1 ? 3 : 2;
    for (int k = 0; k < forks; ++k) {
        const int i = std::min(n, int(std::round(n * rng.Range(depth == 0 ? 0.45f : 0.35f, 1.0f))));
        const float s = scales[i];
        const Vector3 base = path[i];
        const float yaw = rng.Range(0.0f, 2.0f * Pi) + float(k) * 2.0f * Pi / float(forks);
        Vector3 out(std::cos(yaw), rng.Range(0.15f, 0.8f), std::sin(yaw));
        // i is at least 1 here, since the smallest case, 3 steps times 0.35, gives 1.05 and rounds
        // to 1, so this segment has a length to normalise.
        const Vector3 along = (path[std::min(i, n)] - path[std::max(0, i - 1)]).Normalized();
        out = (out + along * 0.4f).Normalized();
        Limb(m, rng, base, out, length * rng.Range(0.55f, 0.72f), radius * s * 0.62f, depth + 1);
    }
}

}  // namespace

Model DeadTree(const Vector3& at, float height, uint64_t seed)
{
    Model m;
    Pcg rng(seed);
    // For height 400 the trunk path is 200 long with a radius of 18, and a first fork is at most
    // 144 long.
    Limb(m, rng, at + Vector3(0, -20, 0), Vector3(rng.Range(-0.2f, 0.2f), 1, rng.Range(-0.2f, 0.2f)), height * 0.5f,
         height * 0.045f, 0);
    // Roots spreading into the ground.
    for (int k = 0; k < 4; ++k) {
        const float yaw = float(k) * Pi * 0.5f + rng.Range(-0.4f, 0.4f);
        std::vector<Vector3> root{at + Vector3(0, 35, 0), at + Vector3(std::cos(yaw) * 45, 8, std::sin(yaw) * 45),
                                  at + Vector3(std::cos(yaw) * 110, -12, std::sin(yaw) * 110)};
        m.Append(Sweep(CircleProfile(height * 0.025f, 5), root, {1.0f, 0.7f, 0.0f}, false, false, 1.0f / 150.0f));
    }
    return m;
}

}  // namespace makedata
