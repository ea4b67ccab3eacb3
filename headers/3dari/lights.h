// Lights: the light family that scenes hold and apply to the device.
//
// What it does
//  - Light is the abstract base: colour, intensity, a shadow-casting switch and a name,
//    and 41 virtual operations (numbered 0 to 40 below) so that every light can be
//    treated alike. DirectionalLight, OmniLight, SpotLight (an OmniLight with a cone and
//    a direction) and TargetSpotLight (a SpotLight aimed at a target point) implement the
//    operations that mean something for them; the others do nothing or return 0.
//  - Apply(index, engine) turns the light into the device's light record and sends it as
//    device light `index`, enabled. Colours go to the device unclamped: diffuse and
//    specular are intensity·(r, g, b) with alpha 0; ambient stays 0.
//  - DrawMarker(engine, size) draws a marker at the light: a camera-facing glowing square
//    for omni and spot lights, a small fixed red-and-blue pointer for a directional light.
//
// Placement
//  - An omni or spot light's world position is `position` taken through WorldMatrix() =
//    transform·rotation·translation (the point goes through `transform` first, then is
//    rotated, then translated). A target spot's target goes the same way through
//    TargetWorldMatrix() = targetTransform·targetRotation·targetTranslation.
//  - A direction is taken through `directionTransform` as a point (Vector3::TransformPoint),
//    so it would pick up a translation row; the direction operations only ever rotate
//    and multiply it. Directions are not normalised, except the target spot's, which is
//    normalise(world target − world position), recomputed by Apply and DrawMarker.
//  - The matrices accumulate (in-place products) until reset.
//
// What it does not do: no validation, no messages. Device results are not examined.
// GetAttenuation with an index outside 0..2 returns 0 rather than reading past the
// three terms. An engine without a device makes Apply and DrawMarker do nothing.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"
#include "platform/gfx/device.h"

#include <string>

class Engine;

// Light types as GetType reports them: the device's own light type numbers.
constexpr dword LightType_Point = 1;
constexpr dword LightType_Spot = 2;
constexpr dword LightType_Directional = 3;

class Light {
public:
    Light() = default;
    Light(const Light&) = default;
    Light& operator=(const Light&) = default;

    // "no-op" / "0" in a subclass means the operation does nothing there or returns 0.
    virtual void SetPosition(const Vector3& v) = 0;
    virtual void SetDirection(const Vector3& v) = 0;
    virtual void SetColor(const ColorRGBA& c) { color = c; }
    virtual void SetIntensity(float v) { intensity = v; }
    virtual void SetRange(float v) = 0;
    virtual void SetAttenuation(float a0, float a1, float a2) = 0;
    virtual void SetCastsShadows(byte flag) { castsShadows = flag; }
    virtual Vector3 GetPosition() const = 0;
    virtual Vector3 GetDirection() const = 0;
    virtual ColorRGBA& GetColor() { return color; }
    virtual float GetIntensity() const { return intensity; }
    virtual float GetRange() const = 0;
    virtual float GetAttenuation(int i) const = 0;
    virtual byte CastsShadows() const { return castsShadows; }
    virtual dword GetType() const = 0;
    virtual void SetCone(float theta, float phi) = 0;
    virtual float GetTheta() const = 0;
    virtual float GetPhi() const = 0;
    virtual void SetFalloff(float v) = 0;
    virtual float GetFalloff() const = 0;
    virtual void ResetTransform() = 0;
    virtual void ResetTranslation() = 0;
    virtual void ResetRotation() = 0;
    virtual void Transform(const Matrix4& m) = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void RotateAxis(const Vector3& axis, float angle) = 0;
    virtual void Rotate(float ax, float ay, float az) = 0;
    virtual void ResetDirectionTransform() = 0;
    virtual void ResetDirectionRotation() = 0;
    virtual void TransformDirection(const Matrix4& m) = 0;
    virtual void RotateDirectionAxis(const Vector3& axis, float angle) = 0;
    virtual void RotateDirection(float ax, float ay, float az) = 0;
    virtual void ResetTargetTransform() = 0;
    virtual void ResetTargetTranslation() = 0;
    virtual void ResetTargetRotation() = 0;
    virtual void TransformTarget(const Matrix4& m) = 0;
    virtual void TranslateTarget(float x, float y, float z) = 0;
    virtual void RotateTargetAxis(const Vector3& axis, float angle) = 0;
    virtual void RotateTarget(float ax, float ay, float az) = 0;
    virtual void Apply(dword index, Engine* engine) = 0;
    virtual void DrawMarker(Engine* engine, float size) = 0;

    // Declared after the operations, which come first in the virtual table.
    virtual ~Light() = default;

    float intensity = 1.0f;                   // multiplier of the colour
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};  // alpha unused by the device
    byte castsShadows = 0;                    // nonzero: the scene builds shadow volumes for it
    std::string name;                         // object name from the scene file
};

class DirectionalLight : public Light {
public:
    explicit DirectionalLight(const Vector3& direction);

    void SetPosition(const Vector3&) override {}
    void SetDirection(const Vector3& v) override { direction = v; }
    void SetRange(float) override {}
    void SetAttenuation(float, float, float) override {}
    // The stored direction, untransformed.
    Vector3 GetPosition() const override { return direction; }
    // The direction through directionTransform.
    Vector3 GetDirection() const override;
    float GetRange() const override { return 0.0f; }
    float GetAttenuation(int) const override { return 0.0f; }
    dword GetType() const override { return LightType_Directional; }
    void SetCone(float, float) override {}
    float GetTheta() const override { return 0.0f; }
    float GetPhi() const override { return 0.0f; }
    void SetFalloff(float) override {}
    float GetFalloff() const override { return 0.0f; }
    void ResetTransform() override {}
    void ResetTranslation() override {}
    void ResetRotation() override {}
    void Transform(const Matrix4&) override {}
    void Translate(float, float, float) override {}
    void RotateAxis(const Vector3&, float) override {}
    void Rotate(float, float, float) override {}
    void ResetDirectionTransform() override { directionTransform.SetIdentity(); }
    void ResetDirectionRotation() override { directionTransform.SetIdentity(); }
    void TransformDirection(const Matrix4& m) override { directionTransform *= m; }
    void RotateDirectionAxis(const Vector3& axis, float angle) override {
        directionTransform.RotateAxis(axis, angle);
    }
    void RotateDirection(float ax, float ay, float az) override { directionTransform.Rotate(ax, ay, az); }
    void ResetTargetTransform() override {}
    void ResetTargetTranslation() override {}
    void ResetTargetRotation() override {}
    void TransformTarget(const Matrix4&) override {}
    void TranslateTarget(float, float, float) override {}
    void RotateTargetAxis(const Vector3&, float) override {}
    void RotateTarget(float, float, float) override {}
    void Apply(dword index, Engine* engine) override;
    void DrawMarker(Engine* engine, float size) override;

    Vector3 direction;           // direction the light shines along, local
    Matrix4 directionTransform;  // rotations accumulated by the direction operations
};

class OmniLight : public Light {
public:
    // At (0, 100, 0), range 300, attenuation (1, 0, 0).
    OmniLight();
    OmniLight(const Vector3& position, float range, float attenuation0, float attenuation1,
              float attenuation2);

    void SetPosition(const Vector3& v) override { position = v; }
    void SetDirection(const Vector3&) override {}
    void SetRange(float v) override { range = v; }
    void SetAttenuation(float a0, float a1, float a2) override;
    // The position through WorldMatrix().
    Vector3 GetPosition() const override;
    // The stored position, untransformed.
    Vector3 GetDirection() const override { return position; }
    float GetRange() const override { return range; }
    // attenuation[i] for i in 0..2, else 0.
    float GetAttenuation(int i) const override;
    dword GetType() const override { return LightType_Point; }
    void SetCone(float, float) override {}
    float GetTheta() const override { return 0.0f; }
    float GetPhi() const override { return 0.0f; }
    void SetFalloff(float) override {}
    float GetFalloff() const override { return 0.0f; }
    void ResetTransform() override;
    void ResetTranslation() override { translation.SetIdentity(); }
    void ResetRotation() override { rotation.SetIdentity(); }
    void Transform(const Matrix4& m) override { transform *= m; }
    void Translate(float x, float y, float z) override { translation.Translate(x, y, z); }
    void RotateAxis(const Vector3& axis, float angle) override { rotation.RotateAxis(axis, angle); }
    void Rotate(float ax, float ay, float az) override { rotation.Rotate(ax, ay, az); }
    void ResetDirectionTransform() override {}
    void ResetDirectionRotation() override {}
    void TransformDirection(const Matrix4&) override {}
    void RotateDirectionAxis(const Vector3&, float) override {}
    void RotateDirection(float, float, float) override {}
    void ResetTargetTransform() override {}
    void ResetTargetTranslation() override {}
    void ResetTargetRotation() override {}
    void TransformTarget(const Matrix4&) override {}
    void TranslateTarget(float, float, float) override {}
    void RotateTargetAxis(const Vector3&, float) override {}
    void RotateTarget(float, float, float) override {}
    void Apply(dword index, Engine* engine) override;
    void DrawMarker(Engine* engine, float size) override;

    // transform·rotation·translation.
    virtual Matrix4 WorldMatrix() const;

    Vector3 position{0.0f, 100.0f, 0.0f};  // local point, world units
    float range = 300.0f;                  // world units; beyond it the light adds nothing
    float attenuation[3] = {1.0f, 0.0f, 0.0f};  // constant, linear, quadratic terms
    Matrix4 rotation;     // rotations accumulated by Rotate/RotateAxis
    Matrix4 translation;  // translations accumulated by Translate
    Matrix4 transform;    // products accumulated by Transform

protected:
    // The device record of a point light: colours, world position, range, attenuation.
    gfx::LightRecord PointRecord() const;
    // The glowing square shared by omni and spot markers.
    void DrawSquareMarker(Engine* engine, float size) const;
};

class SpotLight : public OmniLight {
public:
    // The omni defaults, pointing along (0, -1, 0), cone 40° inside 45°, falloff 1.
    SpotLight();

    void SetDirection(const Vector3& v) override { direction = v; }
    // The direction through directionTransform.
    Vector3 GetDirection() const override;
    dword GetType() const override { return LightType_Spot; }
    void SetCone(float theta_, float phi_) override { theta = theta_; phi = phi_; }
    float GetTheta() const override { return theta; }
    float GetPhi() const override { return phi; }
    void SetFalloff(float v) override { falloff = v; }
    float GetFalloff() const override { return falloff; }
    void ResetDirectionTransform() override { directionTransform.SetIdentity(); }
    void ResetDirectionRotation() override { directionTransform.SetIdentity(); }
    void TransformDirection(const Matrix4& m) override { directionTransform *= m; }
    void RotateDirectionAxis(const Vector3& axis, float angle) override {
        directionTransform.RotateAxis(axis, angle);
    }
    void RotateDirection(float ax, float ay, float az) override { directionTransform.Rotate(ax, ay, az); }
    void Apply(dword index, Engine* engine) override;
    void DrawMarker(Engine* engine, float size) override;

    Vector3 direction{0.0f, -1.0f, 0.0f};  // local direction of the cone's axis
    Matrix4 directionTransform;            // rotations accumulated by the direction operations
    float falloff = 1.0f;                  // exponent between the inner and the outer cone
    float theta = 0.7853982f * 8.0f / 9.0f;  // inner cone, full angle, radians (40°): phi × 8/9
    float phi = 0.7853982f;                // outer cone, full angle, radians (45°)
};

class TargetSpotLight : public SpotLight {
public:
    TargetSpotLight(const Vector3& position, const Vector3& target, float theta, float phi,
                    float range, float attenuation0, float attenuation1, float attenuation2);

    // The direction follows the target: these do nothing.
    void SetDirection(const Vector3&) override {}
    Vector3 GetDirection() const override { return Vector3(0.0f, 0.0f, 0.0f); }
    void ResetDirectionTransform() override {}
    void ResetDirectionRotation() override {}
    void TransformDirection(const Matrix4&) override {}
    void RotateDirectionAxis(const Vector3&, float) override {}
    void RotateDirection(float, float, float) override {}
    void ResetTargetTransform() override;
    void ResetTargetTranslation() override { targetTranslation.SetIdentity(); }
    void ResetTargetRotation() override { targetRotation.SetIdentity(); }
    void TransformTarget(const Matrix4& m) override { targetTransform *= m; }
    void TranslateTarget(float x, float y, float z) override { targetTranslation.Translate(x, y, z); }
    void RotateTargetAxis(const Vector3& axis, float angle) override {
        targetRotation.RotateAxis(axis, angle);
    }
    void RotateTarget(float ax, float ay, float az) override { targetRotation.Rotate(ax, ay, az); }
    // Aims `direction` at the target, then applies as a spot light.
    void Apply(dword index, Engine* engine) override;
    // Aims `direction` at the target, then draws the spot light's marker.
    void DrawMarker(Engine* engine, float size) override;

    // targetTransform·targetRotation·targetTranslation.
    virtual Matrix4 TargetWorldMatrix() const;

    Vector3 target;             // local point the light is aimed at
    Matrix4 targetRotation;     // rotations accumulated by RotateTarget/RotateTargetAxis
    Matrix4 targetTranslation;  // translations accumulated by TranslateTarget
    Matrix4 targetTransform;    // products accumulated by TransformTarget

private:
    // direction = normalise(target through TargetWorldMatrix() − position through WorldMatrix()).
    void AimAtTarget();
};
