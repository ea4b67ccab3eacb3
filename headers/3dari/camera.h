// Camera: an eye point, a target point and an up hint, with a vertical field of view and
// near and far distances, from which a left-handed look-at view matrix is built.
//
// What it does: moves in three ways. FollowPaths puts the eye on one path and the target
// on another over a window of part time in milliseconds; Orbit turns the eye and the up
// hint about the target; Dolly slides the eye along the line to the target. The view
// matrix is rebuilt only by UpdateViewMatrix (the scene calls it once a frame before it
// hands ViewMatrix() to the engine), so Place and the other setters show at the next
// render.
//
// What it does not do: it owns nothing. Its paths belong to the scene; attaching a path
// does not move the camera until FollowPaths runs. The projection is built by the scene
// from fov and GetNearFar.
//
// How it fails: nothing is reported. An eye on its target or an up hint parallel to the
// view direction gives a view matrix of non-finite elements. FollowPaths with no path
// attached, or with an empty window (start equal to end), changes nothing.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"

#include <string>

class Path;

// Left-handed look-at under the row-vector convention: z = normalise(at - eye),
// x = normalise(up × z), y = z × x; rows (x.x y.x z.x 0), (x.y y.y z.y 0),
// (x.z y.z z.z 0), (-x·eye, -y·eye, -z·eye, 1).
Matrix4 LookAtMatrix(const Vector3& eye, const Vector3& at, const Vector3& up);

class Camera {
public:
    // Eye at the origin looking at (0, 0, 5), up (0, 1, 0), fov π/4, near 1, far 10000;
    // the view matrix is built from these, which gives the identity.
    Camera();

    // Copies the three vectors; the view matrix waits for UpdateViewMatrix.
    void Place(const Vector3& newPosition, const Vector3& newTarget, const Vector3& newUp);
    void SetPosition(const Vector3& p) { position = p; }
    void SetTarget(const Vector3& t) { target = t; }
    Vector3 GetPosition() const { return position; }
    Vector3 GetTarget() const { return target; }
    Vector3 GetUp() const { return up; }

    void SetNearFar(float newNear, float newFar) { zNear = newNear; zFar = newFar; }
    void GetNearFar(float& outNear, float& outFar) const { outNear = zNear; outFar = zFar; }

    Matrix4& ViewMatrix() { return viewMatrix; }
    const Matrix4& ViewMatrix() const { return viewMatrix; }
    // viewMatrix = LookAtMatrix(position, target, up).
    void UpdateViewMatrix();

    // Turns the eye and the up hint about the target by the angles about X, then Y,
    // then Z (radians). The target stays; the distance to it is kept.
    void Orbit(float ax, float ay, float az);
    // position += k·(target - position): 0.05 goes 5 % of the way to the target, -0.05
    // backs off by 5 % of the distance, -1 doubles the distance.
    void Dolly(float k);

    // Attaches the paths (either may be null) for the window [startMs, endMs) of part time.
    // No paths detach the camera.
    void SetPaths(Path* newPositionPath, Path* newTargetPath, dword startMs, dword endMs);
    // Moves the eye and the target to their paths at part time timeMs. Without loop the
    // camera keeps its state outside the window and u runs from 0 to 1 inside it; with
    // loop, u starts over every endMs - startMs milliseconds. Up is not touched.
    void FollowPaths(dword timeMs, byte loop);

    Path* PositionPath() const { return positionPath; }
    Path* TargetPath() const { return targetPath; }
    const Matrix4& OrbitTranslation() const { return orbitTranslation; }
    const Matrix4& OrbitRotation() const { return orbitRotation; }

    float fov = 0.7853982f;  // vertical field of view, radians; written by the scene loader
    std::string name;        // object name from the scene file

private:
    Vector3 position{0.0f, 0.0f, 0.0f};  // eye point, world units
    Vector3 target{0.0f, 0.0f, 5.0f};    // point looked at, world units
    Vector3 up{0.0f, 1.0f, 0.0f};        // up hint, any length, need not be perpendicular
    float zNear = 1.0f;                  // near plane distance, world units
    float zFar = 10000.0f;               // far plane distance, world units
    Matrix4 orbitTranslation;            // translation built by the last Orbit
    Matrix4 orbitRotation;               // rotation built by the last Orbit
    Path* positionPath = nullptr;        // path the eye follows; owned by the scene
    Path* targetPath = nullptr;          // path the target follows; owned by the scene
    dword pathStartMs = 0;               // first millisecond of the path window, part time
    dword pathEndMs = 0;                 // first millisecond after the path window
    Matrix4 viewMatrix;                  // view transform from the last UpdateViewMatrix
};
