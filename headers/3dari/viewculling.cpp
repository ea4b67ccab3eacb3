#include "headers/3dari/viewculling.h"

#include <algorithm>
#include <cmath>

void Bounds::Add(const Vector3& point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        unbounded = true;
        return;
    }
    if (empty) {
        minimum = maximum = point;
        empty = false;
        return;
    }
    minimum = Vector3(std::min(minimum.x, point.x), std::min(minimum.y, point.y), std::min(minimum.z, point.z));
    maximum = Vector3(std::max(maximum.x, point.x), std::max(maximum.y, point.y), std::max(maximum.z, point.z));
}

namespace {

// Column i of M as the plane a·x + b·y + c·z + d: the clip coordinate i of a point (x, y, z, 1).
Vector4 Column(const Matrix4& m, int i) { return Vector4(m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i]); }

Vector4 Combine(float s, const Vector4& a, float t, const Vector4& b, float reach)
{
    return Vector4(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w + reach);
}

}  // namespace

ViewVolume::ViewVolume(const Matrix4& objectToClip, const ViewMargins& margins)
    : planes{Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0),
             Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0)}
{
    const Vector4 x = Column(objectToClip, 0), y = Column(objectToClip, 1);
    const Vector4 z = Column(objectToClip, 2), w = Column(objectToClip, 3);
    const float r = margins.reach;
    planes[0] = Combine(1.0f + margins.x, w, 1.0f, x, r);       // x >= -(1 + mx) w
    planes[1] = Combine(1.0f + margins.x, w, -1.0f, x, r);      // x <= (1 + mx) w
    planes[2] = Combine(1.0f + margins.y, w, 1.0f, y, r);       // y >= -(1 + my) w
    planes[3] = Combine(1.0f + margins.y, w, -1.0f, y, r);      // y <= (1 + my) w
    planes[4] = Combine(margins.depth, w, 1.0f, z, r);          // z >= -md w
    planes[5] = Combine(1.0f + margins.depth, w, -1.0f, z, r);  // z <= (1 + md) w
}

bool ViewVolume::Outside(const Bounds& box) const
{
    if (box.empty || box.unbounded) return false;
    for (const Vector4& p : planes) {
        // The corner of the box farthest along the plane's normal: when even it is outside, all of the box is.
        const float farthest = p.x * (p.x > 0.0f ? box.maximum.x : box.minimum.x) +
                               p.y * (p.y > 0.0f ? box.maximum.y : box.minimum.y) +
                               p.z * (p.z > 0.0f ? box.maximum.z : box.minimum.z) + p.w;
        if (farthest < 0.0f) return true;
    }
    return false;
}
