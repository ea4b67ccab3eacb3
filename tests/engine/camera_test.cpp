/*
 * Checks the view matrix, orbiting, dollying and the following of paths over a time window. Place
 * sets eye, target and up; Orbit, Dolly and FollowPaths change these directly, while the view
 * matrix keeps its old content until UpdateViewMatrix. SetPaths attaches an eye path and a target
 * path, either of which may be null, with a start and end time. ProbePath logs the parameter it is
 * asked for, so the time mapping can be read without spline arithmetic.
 */
#include "headers/3dari/camera.h"

#include "headers/3dari/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;

// A tolerance of 0 demands exact equality; the tests use it for values that must not have been
// touched.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Takes the point by value because TransformPoint changes it in place.
Vector3 Transformed(Vector3 p, const Matrix4& m)
{
    p.TransformPoint(m);
    return p;
}

// A path that reports the parameter it was asked for: (u, offset, 0).
class ProbePath : public Path {
public:
    // The offset comes back as y, which tells the eye path (1) from the target path (2).
    explicit ProbePath(float offset_) : offset(offset_) {}
    int SegmentCount() const override { return 1; }
    Vector3 Evaluate(float u) override
    {
        calls.push_back(u);
        return Vector3(u, offset, 0.0f);
    }
    // Stays empty when the camera never consulted the path.
    std::vector<float> calls;
    float offset;
};

}  // namespace

TEST(Camera, NewCameraHasTheIdentityView)
{
    Camera camera;
    const Matrix4 identity;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(camera.ViewMatrix().m[r][c], identity.m[r][c], 1e-7f) << r << "," << c;
    // The identity view belongs to an eye at the origin looking down +z, so the default target
    // lies ahead on that axis.
    ExpectNear(camera.GetTarget(), Vector3(0, 0, 5));
    float zNear = 0, zFar = 0;
    camera.GetNearFar(zNear, zFar);
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 10000.0f);
    EXPECT_FLOAT_EQ(camera.fov, std::numbers::pi_v<float> / 4.0f);
}

TEST(LookAtMatrix, MapsTheWorldIntoALeftHandedView)
{
    struct Case { Vector3 eye, at, up, world, view; };
    const Case cases[] = {
        // Looking down +z from behind the origin: distance becomes view z.
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 10}},
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 2, 10}},
        // Looking down -x: world +z lies to the right (left-handed).
        {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 10}},
        // An up hint of any length that is not perpendicular to the view gives the same frame.
        {{10, 0, 0}, {0, 0, 0}, {3, 5, 0}, {0, 3, 1}, {1, 3, 10}},
        // Looking straight down with z as up.
        {{0, 10, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        ExpectNear(Transformed(c.world, LookAtMatrix(c.eye, c.at, c.up)), c.view);
    }
}

// With the eye on the target the view direction has no length, and with up along the view the
// cross product is zero, so normalising divides by zero. The result is passed on as it is; callers
// must avoid such input.
TEST(LookAtMatrix, DegenerateInputsGiveNonFiniteElements)
{
    const Matrix4 eyeOnTarget = LookAtMatrix({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
    const Matrix4 upAlongView = LookAtMatrix({0, 0, 0}, {0, 5, 0}, {0, 1, 0});
    // Passes if either element is not finite.
    EXPECT_FALSE(std::isfinite(eyeOnTarget.m[0][0]) && std::isfinite(eyeOnTarget.m[2][2]));
    EXPECT_FALSE(std::isfinite(upAlongView.m[0][0]));
}

TEST(Camera, OrbitTurnsAboutTheTarget)
{
    // Angles are in radians and turn the offset from target to eye, together with up. In the last
    // row up goes from (0,1,0) to (0,0,1) about X, then to (1,0,0) about Y.
    struct Case { Vector3 position, target, up; float ax, ay, az; Vector3 position2, up2; };
    const Case cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 0, HalfPi, 0, {-10, 0, 0}, {0, 1, 0}},
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, 0, 0, HalfPi, {0, 0, -10}, {-1, 0, 0}},
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, HalfPi, 0, 0, {0, 10, 0}, {0, 0, 1}},
        // Away from the origin: only the offset to the target turns.
        {{5, 3, -5}, {5, 3, 5}, {0, 1, 0}, 0, HalfPi, 0, {-5, 3, 5}, {0, 1, 0}},
        // X first, then Y: (0,0,-10) goes up to (0,10,0), which Y leaves in place.
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, HalfPi, HalfPi, 0, {0, 10, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << c.ax << "," << c.ay << "," << c.az);
        Camera camera;
        camera.Place(c.position, c.target, c.up);
        const float distance = (c.position - c.target).Length();
        camera.Orbit(c.ax, c.ay, c.az);
        ExpectNear(camera.GetPosition(), c.position2);
        ExpectNear(camera.GetUp(), c.up2);
        ExpectNear(camera.GetTarget(), c.target);
        EXPECT_NEAR((camera.GetPosition() - camera.GetTarget()).Length(), distance, 1e-4f);
        const Vector3 shift = c.position2 - c.position;
        // Transforming the zero vector isolates the translation: the first row moves from
        // (0,0,-10) to (-10,0,0), a shift of (-10,0,10).
        ExpectNear(Transformed(Vector3(), camera.OrbitTranslation()), shift);
    }
}

TEST(Camera, DollyMovesAlongTheLineToTheTarget)
{
    // k is the share of the present distance to cover: 100 * (1 - 0.05) = 95. Negative values back
    // away, and 1 puts the eye on the target.
    struct Case { float k; float distance; };
    const Case cases[] = {{0.05f, 95.0f}, {-0.05f, 105.0f}, {-1.0f, 200.0f}, {1.0f, 0.0f}, {0.0f, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        Camera camera;
        camera.Place({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
        camera.Dolly(c.k);
        ExpectNear(camera.GetPosition(), Vector3(0, 0, -c.distance));
        ExpectNear(camera.GetTarget(), Vector3(0, 0, 0));
    }
}

TEST(Camera, FollowPathsMapsTimeOntoThePaths)
{
    struct Case {
        dword start, end, time;
        byte loop;
        bool moves;
        // (time - start) / (end - start), so 42500 in 40000-45000 gives 0.5. Looping wraps the
        // time first: 12000 in a window of 8000 becomes 4000, again 0.5. An empty window must be
        // caught before the division.
        float u;
    };
    const Case cases[] = {
        {0, 1500, 750, 0, true, 0.5f},
        {0, 1500, 0, 0, true, 0.0f},
        {0, 1500, 1499, 0, true, 1499.0f / 1500.0f},
        {0, 1500, 1500, 0, false, 0},  // the end is outside the window
        {0, 8000, 12000, 1, true, 0.5f},
        {0, 8000, 8000, 1, true, 0.0f},
        {0, 8000, 3000, 1, true, 3000.0f / 8000.0f},
        {40000, 45000, 39999, 0, false, 0},
        {40000, 45000, 42500, 0, true, 0.5f},
        {500, 500, 500, 1, false, 0},  // an empty window has nowhere to go
        {500, 500, 500, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.start << "-" << c.end << " time " << c.time
                                        << " loop " << int(c.loop));
        ProbePath eyePath(1.0f), targetPath(2.0f);
        Camera camera;
        camera.Place({7, 7, 7}, {8, 8, 8}, {0, 1, 0});
        camera.SetPaths(&eyePath, &targetPath, c.start, c.end);
        camera.FollowPaths(c.time, c.loop);
        if (c.moves) {
            // Fatal, because the log is indexed below.
            ASSERT_EQ(eyePath.calls.size(), 1u);
            ASSERT_EQ(targetPath.calls.size(), 1u);
            EXPECT_FLOAT_EQ(eyePath.calls[0], c.u);
            EXPECT_FLOAT_EQ(targetPath.calls[0], c.u);
            ExpectNear(camera.GetPosition(), Vector3(c.u, 1, 0), 1e-6f);
            ExpectNear(camera.GetTarget(), Vector3(c.u, 2, 0), 1e-6f);
        } else {
            EXPECT_TRUE(eyePath.calls.empty());
            ExpectNear(camera.GetPosition(), Vector3(7, 7, 7), 0);
            ExpectNear(camera.GetTarget(), Vector3(8, 8, 8), 0);
        }
        ExpectNear(camera.GetUp(), Vector3(0, 1, 0), 0);
    }
}

TEST(Camera, FollowPathsWithOnePathMovesOnlyThatPoint)
{
    SplinePath eyePath;
    eyePath.AddPoint({0, 0, 0});
    eyePath.AddPoint({10, 0, 0});
    Camera camera;
    camera.Place({1, 2, 3}, {4, 5, 6}, {0, 1, 0});
    camera.SetPaths(&eyePath, nullptr, 1000, 2000);
    camera.FollowPaths(2500, 0);  // after the window: the camera keeps its last state
    ExpectNear(camera.GetPosition(), {1, 2, 3}, 0);
    // Halfway through 1000-2000 gives parameter 0.5, so the eye stands at x = 5; the target has no
    // path and stays put.
    camera.FollowPaths(1500, 0);
    ExpectNear(camera.GetPosition(), {5, 0, 0});
    ExpectNear(camera.GetTarget(), {4, 5, 6}, 0);
}

TEST(Camera, DetachedCameraNeverMoves)
{
    ProbePath path(0.0f);
    Camera camera;
    camera.Place({1, 2, 3}, {4, 5, 6}, {0, 1, 0});
    camera.SetPaths(&path, &path, 0, 1000);
    camera.SetPaths(nullptr, nullptr, 0, 0);
    // The times lie inside and outside the former window, so a remembered path or window would
    // show in the log.
    for (dword t : {0u, 1u, 500u, 1000u, 100000u})
        for (byte loop : {byte(0), byte(1)})
            camera.FollowPaths(t, loop);
    EXPECT_TRUE(path.calls.empty());
    ExpectNear(camera.GetPosition(), {1, 2, 3}, 0);
    ExpectNear(camera.GetTarget(), {4, 5, 6}, 0);
}

// Place alone leaves the matrix stale, so whoever moves the camera must call UpdateViewMatrix
// before using the view.
TEST(Camera, ViewMatrixWaitsForUpdate)
{
    Camera camera;
    camera.Place({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(Transformed({0, 0, 0}, camera.ViewMatrix()), {0, 0, 0}, 0);  // still the identity
    camera.UpdateViewMatrix();
    ExpectNear(Transformed({0, 0, 0}, camera.ViewMatrix()), {0, 0, 10});
}
