// View culling: whether something about to be drawn can reach the picture at all, decided before it is sent.
//
// What it does
//  - Bounds: an axis-aligned box around points of an object's own space (a mesh's vertices, a shadow volume's, a
//    particle system's particles). Empty until a point is added; a point with a coordinate that is not finite makes
//    it unbounded.
//  - ViewVolume: the six planes of the device's clip volume, -w <= x <= w, -w <= y <= w and 0 <= z <= w (the
//    device's depth convention, which the graphics layer keeps with its z' = 2z - w remap), taken back into an
//    object's space through the matrix that carries its points to clip space (world · view · projection under the
//    row-vector convention). A box that lies wholly on the outer side of one plane has every point outside the
//    clip volume, so every triangle and point drawn from inside it is clipped away whole: the draw would change no
//    pixel, no depth and no stencil value. Behind the eye is on the outer side of the near plane.
//  - Conservative: the planes are moved outward by margins given in parts of the view's half-width, half-height and
//    depth range, so that the device's half-pixel shift, its fill rule and rounding never decide a pixel the draw
//    would have touched; `reach` moves them out by a further amount of clip units, for point sprites, whose squares
//    reach beyond their centres.
//
// What it does not do: no occlusion (a box behind another is drawn), no test per triangle; a box the planes cut
// is drawn whole.
//
// How it fails: it does not. An empty or unbounded box is never outside, and planes made from non-finite matrix
// elements put nothing outside (every comparison with a NaN fails): the draw then goes ahead as without culling.
#pragma once

#include "headers/3dari/math.h"

struct Bounds {
    Vector3 minimum;         // smallest x, y, z of the points added
    Vector3 maximum;         // largest x, y, z of the points added
    bool empty = true;       // no point added yet
    bool unbounded = false;  // a point with a non-finite coordinate was added

    void Add(const Vector3& point);
};

// Margins of a ViewVolume: how far each pair of planes is moved outward.
struct ViewMargins {
    float x = 0.0f;      // parts of the half-width: the side planes are at |x| = (1 + x) w
    float y = 0.0f;      // parts of the half-height: |y| = (1 + y) w
    float depth = 0.0f;  // parts of the depth range: -depth w <= z <= (1 + depth) w
    float reach = 0.0f;  // clip units on every plane, besides the three above
};

class ViewVolume {
public:
    // The planes of the clip volume of `objectToClip` (a point p of the object goes to clip space as p · M),
    // moved outward by the margins.
    ViewVolume(const Matrix4& objectToClip, const ViewMargins& margins);

    // True when the box lies wholly on the outer side of one of the six planes.
    bool Outside(const Bounds& box) const;

private:
    Vector4 planes[6];  // a·x + b·y + c·z + d >= 0 inside, as (a, b, c, d); left, right, bottom, top, near, far
};
