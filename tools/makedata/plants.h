// Plants kit: bare trees built in code, in the engine's Y-up terms.
//
// What it does: DeadTree grows a gnarled, leafless tree from a seed: a trunk swept along a crooked path, limbs
// forking off it three levels deep and tapering to points, and four roots spreading into the ground. The same
// seed gives the same tree. Texture u runs around each limb, v along it, one repeat every 150 units.
// What it does not: no leaves, no welding (limbs overlap where they fork; the tree casts no shadow volume).
// How it fails: it does not.
#pragma once

#include <cstdint>

#include "tools/makedata/model.h"

namespace makedata {

// A tree standing at `at` (its roots just below), about `height` tall.
Model DeadTree(const Vector3& at, float height, uint64_t seed);

}  // namespace makedata
