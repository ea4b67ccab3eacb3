// Paths: the curves every moving thing of the show follows.
//
// What it does: a Path is a list of control points with a name. SplinePath turns the
// points into a uniform Catmull-Rom spline that passes through every point, with the end
// points doubled so the first and last segments start and end with half the chord as
// tangent. Evaluate(u) takes u in [0, 1] either as the curve parameter (each segment gets
// an equal share of u, so speed changes with segment length) or, in arc-length mode, as
// the fraction of the curve's length from the start; the arc-length table (30 samples
// per segment) is built at the first evaluation that needs it and dropped by AddPoint.
//
// What it does not do: points are only ever appended; nothing removes them. There is no
// tangent, no closed curve and no keyframe timing: the camera maps time onto u.
//
// How it fails: nothing is reported. A path of fewer than two points evaluates to the
// origin in both modes. A parameter below 0 or not a number is taken as 0 (the first
// point), one above 1 as 1 (the last point). A path whose points all coincide has no
// length; its arc-length table then falls back to the curve parameter, which gives the
// same (single) point.
#pragma once

#include "headers/3dari/math.h"

#include <string>
#include <vector>

// Binary search of s among the normalised lengths (the y of each entry) of table[lo] to
// table[hi - 1], lo < hi. Returns the entry whose length equals s, else the smallest
// index whose length exceeds s, else (s beyond every length) hi - 1. A NaN s matches
// nothing and gives -1.
int FindArcLengthIndex(const Vector2* table, float s, int lo, int hi);

class Path {
public:
    Path() = default;
    virtual ~Path() = default;

    // Appends a control point and drops the arc-length table, which no longer fits.
    virtual void AddPoint(Vector3 point);
    // Number of segments: points - 1 (-1 for an empty path).
    virtual int SegmentCount() const = 0;
    // Switches arc-length mode on (1) or off (0); the table is built when first needed.
    virtual void SetArcLength(byte on);
    // The point of the curve at u in [0, 1].
    virtual Vector3 Evaluate(float u) = 0;

    // Samples the curve 30 times per segment, evenly in the parameter, and stores the
    // running chord length of each sample, normalised to end at 1. Leaves arc-length
    // mode on. Needs at least two points.
    void BuildArcLengthTable();
    // The curve parameter at which the normalised arc length from the start is s,
    // interpolated linearly between the two table entries around s.
    float ArcLengthToParameter(float s);

    int PointCount() const { return static_cast<int>(points.size()); }
    const std::vector<Vector3>& Points() const { return points; }
    // Entries of the arc-length table; 0 while there is none.
    int ArcTableSize() const { return static_cast<int>(arcTable.size()); }
    // Entry i: x = curve parameter, y = normalised arc length. Valid while ArcTableSize() > i.
    const Vector2& ArcTableEntry(int i) const { return arcTable[i]; }
    byte ArcLengthMode() const { return arcLengthMode; }

    std::string name;  // object name from the scene file; set by the loader

protected:
    std::vector<Vector3> points;    // control points in the order added; owned
    std::vector<Vector2> arcTable;  // (parameter, normalised length) samples; empty = none
    byte arcLengthMode = 0;         // 1: Evaluate takes u as a normalised arc length
};

class SplinePath : public Path {
public:
    int SegmentCount() const override;
    Vector3 Evaluate(float u) override;
};
