// Lights: placement, the device light records and the markers (see lights.h).
#include "headers/3dari/lights.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/textureman.h"

namespace {

gfx::Float3 ToFloat3(const Vector3& v) { return {v.x, v.y, v.z}; }

// A record with every field zero and the light's colours: diffuse and specular are
// intensity·(r, g, b) with alpha 0, unclamped; ambient stays 0.
gfx::LightRecord ColouredRecord(const Light& light, dword type) {
    gfx::LightRecord record{};
    record.type = type;
    const float k = light.intensity;
    record.diffuse = {k * light.color.r, k * light.color.g, k * light.color.b, 0.0f};
    record.specular = record.diffuse;
    return record;
}

void Send(Engine* engine, dword index, const gfx::LightRecord& record) {
    // A null engine or one without a device makes Apply do nothing, so lights can be set up before
    // a device exists.
    gfx::GraphicsDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device) return;
    device->SetLight(index, record);
    // No Apply here switches an index off again; a caller that uses fewer lights than before has
    // to disable the rest itself.
    device->LightEnable(index, true);
}

// Takes v by value, so the stored position or direction stays untransformed and transforms do not
// pile up from call to call.
Vector3 Through(Vector3 v, const Matrix4& m) {
    v.TransformPoint(m);
    return v;
}

// Pure red and pure blue with alpha 0, packed ARGB.
constexpr dword kMarkerRed = 0x00FF0000u;
constexpr dword kMarkerBlue = 0x000000FFu;

// The directional light's pointer: a small tetrahedron whose tip points along +z.
// Built once, on first use.
const Vertex* PointerVertices() {
    static const Vertex vertices[4] = {
        Vertex(Vector3(0.0f, 0.0f, 0.1f), 0.0f, 0.0f, kMarkerRed),
        Vertex(Vector3(0.03f, 0.03f, 0.0f), 0.0f, 0.0f, kMarkerBlue),
        Vertex(Vector3(-0.03f, 0.03f, 0.0f), 0.0f, 0.0f, kMarkerBlue),
        Vertex(Vector3(0.0f, -0.03f, 0.0f), 0.0f, 0.0f, kMarkerBlue),
    };
    return vertices;
}
// The first three triangles are the sides that meet at the tip, vertex 0; the last one closes the
// base.
constexpr word kPointerIndices[12] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
// Two triangles that share the diagonal from corner 0 to corner 2.
constexpr word kSquareIndices[6] = {0, 2, 1, 0, 3, 2};

}  // namespace

// ---- DirectionalLight ----

DirectionalLight::DirectionalLight(const Vector3& direction_) : direction(direction_) {}

// TransformPoint is also what moves positions, so directionTransform should hold rotations only: a
// translation in it would be added to the direction.
Vector3 DirectionalLight::GetDirection() const { return Through(direction, directionTransform); }

void DirectionalLight::Apply(dword index, Engine* engine) {
    gfx::LightRecord record = ColouredRecord(*this, LightType_Directional);
    record.direction = ToFloat3(GetDirection());
    Send(engine, index, record);
}

// The size argument is ignored; the pointer's dimensions are fixed in its vertices.
void DirectionalLight::DrawMarker(Engine* engine, float) {
    if (!engine || !engine->GetDevice()) return;
    engine->SetMaterial(Material(0.9f, 0.8f, 0.3f, 1.0f).Record());
    engine->SetTexture(0, nullptr);
    // With vertex colours on and lighting off, the red tip and blue base show as they are, and
    // without the depth test scene geometry does not cover the pointer.
    engine->SetColorVertex(1);
    engine->SetLighting(0);
    engine->SetDepthTest(0);

    Basis basis;
    basis.FromDirection(direction);
    // With row vectors the left matrix acts first: the basis aims the pointer along direction,
    // then directionTransform turns it, matching GetDirection.
    engine->SetWorldMatrix(Matrix4(basis.ToMatrix3()) * directionTransform, 0);

    // A view whose rows are each of unit length: the pointer keeps its size on screen
    // whatever the scale of the real view.
    const Matrix4 view = engine->GetViewMatrix();
    Matrix4 unitView = view;
    // The loop includes row 3, the view's translation, as well as the three rows of its axes.
    for (int i = 0; i < 4; ++i) unitView.SetRow(i, view.GetRow(i).Normalized());
    engine->SetViewMatrix(unitView);

    engine->DrawIndexedVertices(PointerVertices(), kPointerIndices, 4, 12);

    // The real view was copied before the change and must go back, or everything drawn later would
    // use the unit-length one.
    engine->SetViewMatrix(view);
    // These are fixed values, not the ones found on entry, so a caller that draws with other
    // settings has to set them again. The material and world matrix stay as the marker left them.
    engine->SetDepthTest(1);
    engine->SetLighting(1);
    engine->SetColorVertex(0);
}

// ---- OmniLight ----

OmniLight::OmniLight() = default;

OmniLight::OmniLight(const Vector3& position_, float range_, float attenuation0, float attenuation1,
                     float attenuation2)
    : position(position_), range(range_), attenuation{attenuation0, attenuation1, attenuation2} {}

void OmniLight::SetAttenuation(float a0, float a1, float a2) {
    attenuation[0] = a0;
    attenuation[1] = a1;
    attenuation[2] = a2;
}

Vector3 OmniLight::GetPosition() const { return Through(position, WorldMatrix()); }

float OmniLight::GetAttenuation(int i) const { return (i >= 0 && i < 3) ? attenuation[i] : 0.0f; }

// The position field is kept, so the light goes back to the place it was given.
void OmniLight::ResetTransform() {
    rotation.SetIdentity();
    translation.SetIdentity();
    transform.SetIdentity();
}

// Applied left to right, so rotation swings the light about the origin, not about itself. With
// transform at identity, position (1, 0, 0), a half turn about Y and a translation of (5, 0, 0),
// the light ends at (4, 0, 0).
Matrix4 OmniLight::WorldMatrix() const { return transform * rotation * translation; }

gfx::LightRecord OmniLight::PointRecord() const {
    // SpotLight::Apply starts from this record too and adds the direction and cone fields.
    gfx::LightRecord record = ColouredRecord(*this, GetType());
    record.position = ToFloat3(GetPosition());
    record.range = range;
    record.attenuation0 = attenuation[0];
    record.attenuation1 = attenuation[1];
    record.attenuation2 = attenuation[2];
    return record;
}

void OmniLight::Apply(dword index, Engine* engine) { Send(engine, index, PointRecord()); }

void OmniLight::DrawMarker(Engine* engine, float size) { DrawSquareMarker(engine, size); }

void OmniLight::DrawSquareMarker(Engine* engine, float size) const {
    if (!engine || !engine->GetDevice()) return;
    const dword argb = color.Scaled(intensity).ToARGB();
    // size is the full edge length: 2 puts the corners at -1 and 1.
    const float h = size / 2.0f;
    const Vertex vertices[4] = {
        Vertex(Vector3(-h, h, 0.0f), 0.0f, 0.0f, argb),
        Vertex(Vector3(h, h, 0.0f), 1.0f, 0.0f, argb),
        Vertex(Vector3(h, -h, 0.0f), 1.0f, 1.0f, argb),
        Vertex(Vector3(-h, -h, 0.0f), 0.0f, 1.0f, argb),
    };

    TextureManager* textures = engine->GetTextureManager();
    engine->SetTexture(0, textures ? textures->Load("STOCKTEX_BLOB") : nullptr);
    engine->SetColorOp(0, gfx::TextureOp::Modulate, gfx::TextureArg::Texture, gfx::TextureArg::Current, 0);
    engine->SetTexture(1, nullptr);
    engine->SetAlphaBlending(1);
    // One and One add the marker to the picture, so black texels leave it unchanged.
    engine->SetBlendFactors(gfx::Blend::One, gfx::Blend::One);
    engine->SetColorVertex(1);
    engine->SetLighting(0);

    Matrix4 world;
    // Moving by position first and then through WorldMatrix puts the square's centre where
    // GetPosition reports the light.
    world.Translate(position.x, position.y, position.z);
    world *= WorldMatrix();
    engine->SetWorldMatrix(world, 0);
    // Keeps the blended square out of the depth buffer, where it would hide things drawn behind it
    // later.
    engine->SetDepthWrite(0);
    engine->SetBillboard(1);

    engine->DrawIndexedVertices(vertices, kSquareIndices, 4, 6);

    // Billboarding, depth writes, blending and lighting return to fixed values. The blend factors,
    // the stage 0 colour operation and the world matrix are not restored.
    engine->SetBillboard(0);
    engine->SetDepthWrite(1);
    engine->SetAlphaBlending(0);
    engine->SetLighting(1);
    engine->SetColorVertex(0);
    engine->SetTexture(0, nullptr);
}

// ---- SpotLight ----

SpotLight::SpotLight() = default;

Vector3 SpotLight::GetDirection() const { return Through(direction, directionTransform); }

void SpotLight::Apply(dword index, Engine* engine) {
    gfx::LightRecord record = PointRecord();
    record.direction = ToFloat3(Through(direction, directionTransform));
    record.falloff = falloff;
    record.theta = theta;
    record.phi = phi;
    Send(engine, index, record);
}

void SpotLight::DrawMarker(Engine* engine, float size) { DrawSquareMarker(engine, size); }

// ---- TargetSpotLight ----

TargetSpotLight::TargetSpotLight(const Vector3& position_, const Vector3& target_, float theta_,
                                 float phi_, float range_, float attenuation0, float attenuation1,
                                 float attenuation2)
    : target(target_) {
    // Inherited members are assigned in the body because an initialiser list can name only the
    // class's own members and its bases.
    position = position_;
    theta = theta_;
    phi = phi_;
    range = range_;
    SetAttenuation(attenuation0, attenuation1, attenuation2);
    falloff = 1.0f;
}

void TargetSpotLight::ResetTargetTransform() {
    targetRotation.SetIdentity();
    targetTranslation.SetIdentity();
    targetTransform.SetIdentity();
}

Matrix4 TargetSpotLight::TargetWorldMatrix() const {
    // Same order as WorldMatrix, so the target and the light respond alike to equal transforms.
    return targetTransform * targetRotation * targetTranslation;
}

void TargetSpotLight::AimAtTarget() {
    // Both ends are taken to world space first, so either can be animated alone. With identity
    // transforms, a light at (0, 10, 0) and a target at the origin give (0, -1, 0).
    // SpotLight::Apply still puts the result through directionTransform.
    direction = (Through(target, TargetWorldMatrix()) - Through(position, WorldMatrix())).Normalized();
}

void TargetSpotLight::Apply(dword index, Engine* engine) {
    // Must come before the base call, which copies direction into the record; otherwise a moved
    // light or target would be sent with its old aim.
    AimAtTarget();
    SpotLight::Apply(index, engine);
}

void TargetSpotLight::DrawMarker(Engine* engine, float size) {
    // The square itself does not depend on direction; aiming here just keeps the stored value
    // current.
    AimAtTarget();
    SpotLight::DrawMarker(engine, size);
}
