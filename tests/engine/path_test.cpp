#include "headers/3dari/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

SplinePath MakePath(std::initializer_list<Vector3> points)
{
    SplinePath path;
    for (const Vector3& p : points)
        path.AddPoint(p);
    return path;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(SplinePath, FewerThanTwoPointsGiveTheOriginAndBuildNoTable)
{
    for (int pointCount : {0, 1}) {
        for (byte arcMode : {byte(0), byte(1)}) {
            SCOPED_TRACE(testing::Message() << pointCount << " points, arc-length mode " << int(arcMode));
            SplinePath path;
            if (pointCount == 1)
                path.AddPoint(Vector3(4, 5, 6));
            path.SetArcLength(arcMode);
            for (float u : {0.0f, 0.3f, 1.0f})
                EXPECT_EQ(path.Evaluate(u), Vector3(0, 0, 0));
            EXPECT_EQ(path.ArcTableSize(), 0);
            EXPECT_EQ(path.SegmentCount(), pointCount - 1);
        }
    }
}

TEST(SplinePath, TwoPointsEaseInAndOut)
{
    const Vector3 a(1, 2, 3), b(5, -2, 11);
    SplinePath path = MakePath({a, b});
    struct Case { float u; float share; };
    // Both ends are doubled, so the curve is 3f² - 2f³ of the way from A to B.
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 13.0f / 64.0f}, {0.5f, 0.5f}, {0.75f, 51.0f / 64.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        ExpectNear(path.Evaluate(c.u), a + (b - a) * c.share, 1e-5f);
    }
}

TEST(SplinePath, PassesThroughEveryControlPoint)
{
    const std::vector<Vector3> points = {{0, 0, 0}, {3, 1, -2}, {4, 7, 1}, {-2, 5, 9}, {10, 0, 4}, {11, 1, 4}};
    SplinePath path;
    for (const Vector3& p : points)
        path.AddPoint(p);
    const int last = static_cast<int>(points.size()) - 1;
    for (int k = 0; k <= last; ++k) {
        SCOPED_TRACE(k);
        ExpectNear(path.Evaluate(static_cast<float>(k) / static_cast<float>(last)), points[k], 1e-4f);
    }
}

TEST(SplinePath, InteriorSegmentUsesNeighboursAsTangents)
{
    // Points on a parabola-free line but unevenly spaced: the midpoint of the middle
    // segment depends on both outer neighbours, (-P0 + 9P1 + 9P2 - P3) / 16.
    SplinePath path = MakePath({{0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {4, 8, 0}});
    const Vector3 expected = (Vector3(0, 0, 0) * -1 + Vector3(1, 0, 0) * 9 + Vector3(4, 0, 0) * 9 - Vector3(4, 8, 0)) * (1.0f / 16);
    ExpectNear(path.Evaluate(0.5f), expected, 1e-5f);
}

TEST(SplinePath, ArcLengthModeSpacesByDistance)
{
    // Collinear points at x = 0, 1, 3: the second segment is twice the first.
    SplinePath path = MakePath({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    EXPECT_NEAR(path.Evaluate(0.5f).x, 1.0f, 1e-6f);

    path.SetArcLength(1);
    struct Case { float s; float x; float tolerance; };
    const Case cases[] = {{0.0f, 0.0f, 1e-6f}, {1.0f / 3.0f, 1.0f, 0.02f}, {0.5f, 1.5f, 0.02f}, {1.0f, 3.0f, 1e-5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_NEAR(path.Evaluate(c.s).x, c.x, c.tolerance);
    }
}

TEST(SplinePath, ArcLengthModeGivesEvenStepsAlongACurve)
{
    SplinePath path = MakePath({{0, 0, 0}, {1, 0, 0}, {1, 6, 0}, {9, 6, 2}, {9, 7, 2}});
    path.SetArcLength(1);
    // Length along the curve between u = k/20 and (k+1)/20, measured finely.
    std::vector<float> steps;
    for (int k = 0; k < 20; ++k) {
        float length = 0.0f;
        Vector3 previous = path.Evaluate(static_cast<float>(k) / 20.0f);
        for (int j = 1; j <= 40; ++j) {
            const Vector3 p = path.Evaluate((static_cast<float>(k) + static_cast<float>(j) / 40.0f) / 20.0f);
            length += (p - previous).Length();
            previous = p;
        }
        steps.push_back(length);
    }
    const float first = steps.front();
    for (float step : steps)
        EXPECT_NEAR(step, first, first * 0.03f);
}

TEST(SplinePath, ArcLengthTableShapeAndRebuild)
{
    SplinePath path = MakePath({{0, 0, 0}, {2, 1, 0}, {3, 3, 3}});
    EXPECT_EQ(path.ArcTableSize(), 0);  // built lazily
    path.SetArcLength(1);
    EXPECT_EQ(path.ArcTableSize(), 0);
    path.Evaluate(0.4f);
    ASSERT_EQ(path.ArcTableSize(), 60);
    EXPECT_EQ(path.ArcTableEntry(0).x, 0.0f);
    EXPECT_EQ(path.ArcTableEntry(0).y, 0.0f);
    EXPECT_NEAR(path.ArcTableEntry(59).x, 1.0f, 1e-6f);
    EXPECT_NEAR(path.ArcTableEntry(59).y, 1.0f, 1e-6f);
    for (int i = 1; i < 60; ++i)
        EXPECT_GT(path.ArcTableEntry(i).y, path.ArcTableEntry(i - 1).y) << i;

    path.AddPoint(Vector3(5, 3, 3));
    EXPECT_EQ(path.ArcTableSize(), 0);  // dropped: it no longer fits the points
    EXPECT_EQ(path.ArcLengthMode(), 1);
    ExpectNear(path.Evaluate(1.0f), Vector3(5, 3, 3), 1e-4f);
    EXPECT_EQ(path.ArcTableSize(), 90);
}

TEST(SplinePath, EndOfArcLengthRangeGivesTheLastPoint)
{
    // The normalised last length may round to just below 1; asking for 1 (and a little
    // more) must land on the last point, not beyond the table.
    SplinePath path = MakePath({{0.1f, 0, 0}, {0.7f, 0.3f, 0}, {1.9f, 0.3f, 0.2f}, {2.3f, 1.1f, 0.7f}});
    path.SetArcLength(1);
    for (float s : {1.0f, std::nextafter(1.0f, 2.0f), 1.5f}) {
        SCOPED_TRACE(s);
        ExpectNear(path.Evaluate(s), Vector3(2.3f, 1.1f, 0.7f), 1e-4f);
    }
}

TEST(SplinePath, OutOfRangeParametersClampToTheEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (byte arcMode : {byte(0), byte(1)}) {
        SplinePath path = MakePath({{1, 1, 1}, {2, 0, 0}, {3, 3, 0}});
        path.SetArcLength(arcMode);
        SCOPED_TRACE(int(arcMode));
        ExpectNear(path.Evaluate(-0.5f), Vector3(1, 1, 1), 1e-6f);
        ExpectNear(path.Evaluate(nan), Vector3(1, 1, 1), 1e-6f);
        ExpectNear(path.Evaluate(1e30f), Vector3(3, 3, 0), 1e-5f);
    }
}

TEST(SplinePath, CoincidentPointsStayFiniteInArcLengthMode)
{
    SplinePath path = MakePath({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}});
    path.SetArcLength(1);
    for (float u : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(path.Evaluate(u), Vector3(2, 2, 2));
}

TEST(FindArcLengthIndex, SearchCases)
{
    const Vector2 table[] = {{0.0f, 0.0f}, {0.25f, 0.1f}, {0.5f, 0.4f}, {0.75f, 0.7f}, {1.0f, 1.0f}};
    struct Case { float s; int expected; };
    const Case cases[] = {
        {0.0f, 0},   // exact hit on the first entry
        {0.4f, 2},   // exact hit inside
        {1.0f, 4},   // exact hit on the last
        {0.05f, 1},  // between: the first entry that exceeds
        {0.69f, 3},
        {0.71f, 4},
        {-1.0f, 0},  // below every length
        {1.5f, 4},   // beyond every length: the last entry, never past it
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindArcLengthIndex(table, c.s, 0, 5), c.expected) << c.s;
    EXPECT_EQ(FindArcLengthIndex(table, std::numeric_limits<float>::quiet_NaN(), 0, 5), -1);
    // A single-entry range.
    EXPECT_EQ(FindArcLengthIndex(table, 2.0f, 0, 1), 0);
}
