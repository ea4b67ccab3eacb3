/*
 * Builds a view matrix from an eye, a target and an up hint, and moves those by placing, orbiting,
 * dollying or sampling paths. The moves leave viewMatrix alone, so UpdateViewMatrix has to run
 * after the last of them. FollowPaths overwrites what the other moves left in a vector that has a
 * path.
 */
#include "headers/3dari/camera.h"

#include "headers/3dari/path.h"

#include <cmath>

Matrix4 LookAtMatrix(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    const Vector3 z = (at - eye).Normalized();
    const Vector3 x = up.Cross(z).Normalized();
    // Needs no normalising, since z and x are already of unit length and perpendicular.
    const Vector3 y = z.Cross(x);
    return Matrix4(x.x, y.x, z.x, 0.0f,
                   x.y, y.y, z.y, 0.0f,
                   x.z, y.z, z.z, 0.0f,
                   -x.Dot(eye), -y.Dot(eye), -z.Dot(eye), 1.0f);
}

Camera::Camera()
{
    UpdateViewMatrix();
}

void Camera::Place(const Vector3& newPosition, const Vector3& newTarget, const Vector3& newUp)
{
    position = newPosition;
    target = newTarget;
    up = newUp;
}

void Camera::UpdateViewMatrix()
{
    viewMatrix = LookAtMatrix(position, target, up);
}

void Camera::Orbit(float ax, float ay, float az)
{
    const Vector3 d = position - target;
    Matrix4 rotation;
    rotation.Rotate(ax, ay, az);
    Vector3 turned = d;
    turned.TransformPoint(rotation);

    // The turn reaches the eye as a translation. With the eye at the origin, the target at (0, 0,
    // 5) and a half turn about Y, d goes from (0, 0, -5) to (0, 0, 5), so the eye shifts by (0, 0,
    // 10).
    const Vector3 shift = turned - d;
    orbitTranslation.SetIdentity();
    orbitTranslation.Translate(shift.x, shift.y, shift.z);
    orbitRotation = rotation;

    position.TransformPoint(orbitTranslation);
    up.TransformPoint(orbitRotation);
}

void Camera::Dolly(float k)
{
    position = position + (target - position) * k;
}

void Camera::SetPaths(Path* newPositionPath, Path* newTargetPath, dword startMs, dword endMs)
{
    positionPath = newPositionPath;
    targetPath = newTargetPath;
    pathStartMs = startMs;
    pathEndMs = endMs;
}

void Camera::FollowPaths(dword timeMs, byte loop)
{
    if (positionPath == nullptr && targetPath == nullptr)
        return;
    // An empty window has no time to spread the path over.
    if (pathEndMs == pathStartMs)
        return;
    if (!loop && (timeMs < pathStartMs || timeMs >= pathEndMs))
        return;

    float t = static_cast<float>(timeMs - pathStartMs) / static_cast<float>(pathEndMs - pathStartMs);
    // With a window of 1000 to 3000, time 4500 gives 1.75, which wraps to 0.75.
    if (loop)
        t = std::fmod(t, 1.0f);
    else
        t = Clamp(t, 0.0f, 1.0f);

    if (positionPath != nullptr)
        position = positionPath->Evaluate(t);
    if (targetPath != nullptr)
        target = targetPath->Evaluate(t);
}
