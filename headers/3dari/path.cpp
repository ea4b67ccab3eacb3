#include "headers/3dari/path.h"

#include <cmath>

namespace {

constexpr int SamplesPerSegment = 30;

// The Catmull-Rom basis, rows (-1 3 -3 1), (2 -5 4 -1), (-1 0 1 0), (0 2 0 0), stored
// transposed: a row vector G of four control values transformed by it gives M·G.
Matrix4 CatmullRomBasisTransposed()
{
    Matrix4 m(-1.0f, 3.0f, -3.0f, 1.0f,
              2.0f, -5.0f, 4.0f, -1.0f,
              -1.0f, 0.0f, 1.0f, 0.0f,
              0.0f, 2.0f, 0.0f, 0.0f);
    m.Transpose();
    return m;
}

const Matrix4& CatmullRomBasis()
{
    static const Matrix4 basis = CatmullRomBasisTransposed();
    return basis;
}

// One coordinate of the segment: T·(M·G)/2 with T = (f³, f², f, 1).
float SegmentCoordinate(float g0, float g1, float g2, float g3, const Vector4& t)
{
    Vector4 g(g0, g1, g2, g3);
    g.Transform(CatmullRomBasis());
    g.DivideBy(2.0f);
    return t.Dot(g);
}

}  // namespace

int FindArcLengthIndex(const Vector2* table, float s, int lo, int hi)
{
    const int last = hi - 1;
    // The search never reads at hi: once lo meets hi, lo is the answer.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const float length = table[mid].y;
        if (length == s)
            return mid;
        if (s < length)
            hi = mid;
        else if (s > length)
            lo = mid + 1;
        else
            return -1;  // s is NaN
    }
    return lo > last ? last : lo;
}

void Path::AddPoint(Vector3 point)
{
    points.push_back(point);
    arcTable.clear();
    arcTable.shrink_to_fit();
}

void Path::SetArcLength(byte on)
{
    arcLengthMode = on;
}

void Path::BuildArcLengthTable()
{
    const int n = SegmentCount() * SamplesPerSegment;
    arcLengthMode = 0;  // sample by the curve parameter itself
    arcTable.assign(n > 0 ? static_cast<size_t>(n) : 0, Vector2(0.0f, 0.0f));
    if (n < 2) {
        arcLengthMode = 1;
        return;
    }

    const float step = 1.0f / static_cast<float>(n - 1);
    Vector3 previous;
    for (int i = 0; i < n; ++i) {
        const float u = static_cast<float>(i) * step;
        const Vector3 p = Evaluate(u);
        const float length = i == 0 ? 0.0f : arcTable[i - 1].y + (p - previous).Length();
        arcTable[i] = Vector2(u, length);
        previous = p;
    }

    const float total = arcTable[n - 1].y;
    if (total > 0.0f && std::isfinite(total)) {
        const float k = 1.0f / total;
        for (Vector2& entry : arcTable)
            entry.y *= k;
    } else {
        // A curve of no length (every point the same): let length follow the parameter so
        // the search stays well defined; every parameter gives the same point anyway.
        for (Vector2& entry : arcTable)
            entry.y = entry.x;
    }
    arcLengthMode = 1;
}

float Path::ArcLengthToParameter(float s)
{
    if (arcTable.empty())
        BuildArcLengthTable();
    if (arcTable.empty())
        return 0.0f;

    const int i = FindArcLengthIndex(arcTable.data(), s, 0, ArcTableSize());
    if (i < 0)
        return 0.0f;  // s was NaN
    const Vector2& hit = arcTable[i];
    if (hit.y - s < 1e-8f || i == 0)
        return hit.x;  // exact hit, the start, or s at or beyond the end

    // s lies between entries i - 1 and i.
    const Vector2& before = arcTable[i - 1];
    return before.x + (s - before.y) / (hit.y - before.y) * (hit.x - before.x);
}

int SplinePath::SegmentCount() const
{
    return PointCount() - 1;
}

Vector3 SplinePath::Evaluate(float u)
{
    const int count = PointCount();
    if (count < 2)
        return Vector3();

    if (arcLengthMode == 1)
        u = ArcLengthToParameter(u);
    if (!(u >= 0.0f))
        u = 0.0f;  // below the curve's start, or NaN
    if (u > 1.0f)
        u = 1.0f;

    const float x = static_cast<float>(count - 1) * u;
    int i = static_cast<int>(x);
    float f = x - std::floor(x);
    const int segments = SegmentCount();
    if (i >= segments) {
        i = segments - 1;
        f = 1.0f;
    }

    const Vector3& p1 = points[i];
    const Vector3& p2 = points[i + 1];
    const Vector3& p0 = i == 0 ? p1 : points[i - 1];
    const Vector3& p3 = i == count - 2 ? p2 : points[i + 2];

    const Vector4 t(f * f * f, f * f, f, 1.0f);
    return Vector3(SegmentCoordinate(p0.x, p1.x, p2.x, p3.x, t),
                   SegmentCoordinate(p0.y, p1.y, p2.y, p3.y, t),
                   SegmentCoordinate(p0.z, p1.z, p2.z, p3.z, t));
}
