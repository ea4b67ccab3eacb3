/*
 * Checks the light classes through their getters and through the calls they make on a graphics
 * device, with no real rendering. Placement and direction tests read results straight from the
 * light. The Apply and DrawMarker tests start an engine on a recording device that keeps the
 * latest state in maps, the call names in a log and a full copy of that state at each indexed draw
 * from memory. A test therefore reads the draw copy for what held while a marker was drawn, and
 * the live maps for what was left afterwards. Light records reach the device only on Apply, so
 * each change to a light needs another Apply before its record is read.
 */
#include "headers/3dari/lights.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {


// Compares each axis with an absolute tolerance, because a turn by Pi / 2 in floats leaves tiny
// residues where the exact result is 0. The checks are EXPECTs, so one wrong axis does not hide
// the other two, but a failure is reported at the line in this helper and not at the caller's.
void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// The same comparison for the device's own vector type, so positions and directions in a
// LightRecord can be checked without converting them to Vector3.
void ExpectNear(const gfx::Float3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A device that records what the engine sends it. It keeps the current state (render
// states, textures, transforms, lights) and a snapshot of that state at every draw from
// memory. Without a device to pass calls on to, every call succeeds and creates nothing.
class StateRecorder : public gfx::GraphicsDevice {
public:
    // Everything here is held by value except the textures, which are bare pointers used for
    // identity and null checks. Later state changes, such as a marker restoring the render states,
    // cannot alter a stored draw.
    struct Draw {
        std::vector<Vertex> vertices;
        std::vector<word> indices;
        std::uint32_t type;
        // Holds just the states that were set at least once before the draw. Looking up another
        // one with at() throws, which fails the test instead of passing on a default.
        std::map<std::uint32_t, std::uint32_t> renderStates;
        std::map<std::uint32_t, gfx::Texture*> textures;
        std::map<std::uint32_t, Matrix4> transforms;
        gfx::MaterialRecord material;
    };

    // Takes ownership of the inner device and deletes it in the destructor, so the caller must
    // hand over a heap object and not delete it.
    explicit StateRecorder(gfx::GraphicsDevice* inner_ = nullptr) : inner(inner_) {}
    ~StateRecorder() override { delete inner; }

    // Buffer, shader, texture stage, clear and present calls are forwarded without an entry, so
    // comparing the whole log says nothing about them.
    std::vector<std::string> log;  // names of the state and draw calls, in order
    std::map<std::uint32_t, std::uint32_t> renderStates;
    std::map<std::uint32_t, gfx::Texture*> textures;
    std::map<std::uint32_t, Matrix4> transforms;
    // Keyed by light index and overwritten on each SetLight, so an entry is the last record sent
    // for that index.
    std::map<std::uint32_t, gfx::LightRecord> lights;
    std::map<std::uint32_t, bool> lightEnabled;
    gfx::MaterialRecord material{};
    std::vector<Draw> draws;

    gfx::Surface* GetRenderTarget() override { return inner ? inner->GetRenderTarget() : nullptr; }
    gfx::Surface* GetDepthStencilSurface() override {
        return inner ? inner->GetDepthStencilSurface() : nullptr;
    }
    gfx::Result SetRenderTarget(gfx::Surface* c, gfx::Surface* d) override {
        return inner ? inner->SetRenderTarget(c, d) : gfx::Result::Ok;
    }
    gfx::Result Clear(std::uint32_t f, std::uint32_t argb, float z, std::uint32_t s) override {
        return inner ? inner->Clear(f, argb, z, s) : gfx::Result::Ok;
    }
    gfx::Result Present() override { return inner ? inner->Present() : gfx::Result::Ok; }
    // Records first and forwards second, so the maps and the log show what the engine asked for
    // even when the inner device rejects the call.
    gfx::Result SetRenderState(std::uint32_t state, std::uint32_t value) override {
        log.push_back("SetRenderState " + std::to_string(state) + " " + std::to_string(value));
        renderStates[state] = value;
        return inner ? inner->SetRenderState(state, value) : gfx::Result::Ok;
    }
    // The getters do not answer from the recorded maps. With no inner device this one returns Ok
    // and leaves *value as the caller set it.
    gfx::Result GetRenderState(std::uint32_t state, std::uint32_t* value) const override {
        return inner ? inner->GetRenderState(state, value) : gfx::Result::Ok;
    }
    gfx::Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override {
        return inner ? inner->SetTextureStageState(stage, type, value) : gfx::Result::Ok;
    }
    // With no inner device the result is null whatever SetTexture recorded; tests look in the
    // textures map instead.
    gfx::Result GetTexture(std::uint32_t stage, gfx::Texture** out) const override {
        if (inner) return inner->GetTexture(stage, out);
        *out = nullptr;
        return gfx::Result::Ok;
    }
    gfx::Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const override {
        return inner ? inner->GetTextureStageState(stage, type, value) : gfx::Result::Ok;
    }
    gfx::Result SetTexture(std::uint32_t stage, gfx::Texture* texture) override {
        log.push_back("SetTexture " + std::to_string(stage));
        textures[stage] = texture;
        return inner ? inner->SetTexture(stage, texture) : gfx::Result::Ok;
    }
    // The matrix arrives as a bare pointer to 16 floats, so it is copied into a Matrix4 that
    // outlives the call. Tests can then read it by row and column.
    gfx::Result SetTransform(std::uint32_t transform, const float matrix[16]) override {
        Matrix4 m;
        std::memcpy(m.Data(), matrix, sizeof(float) * 16);
        transforms[transform] = m;
        log.push_back("SetTransform " + std::to_string(transform));
        return inner ? inner->SetTransform(transform, matrix) : gfx::Result::Ok;
    }
    gfx::Result GetTransform(std::uint32_t transform, float matrix[16]) const override {
        return inner ? inner->GetTransform(transform, matrix) : gfx::Result::Ok;
    }
    gfx::Result SetMaterial(const gfx::MaterialRecord& m) override {
        log.push_back("SetMaterial");
        material = m;
        return inner ? inner->SetMaterial(m) : gfx::Result::Ok;
    }
    gfx::Result SetLight(std::uint32_t index, const gfx::LightRecord& light) override {
        log.push_back("SetLight " + std::to_string(index));
        lights[index] = light;
        return inner ? inner->SetLight(index, light) : gfx::Result::Ok;
    }
    // SetLight and LightEnable are kept apart, in separate maps and log entries, so a test can
    // tell a light that was described from one that was also switched on.
    gfx::Result LightEnable(std::uint32_t index, bool enable) override {
        log.push_back("LightEnable " + std::to_string(index) + (enable ? " on" : " off"));
        lightEnabled[index] = enable;
        return inner ? inner->LightEnable(index, enable) : gfx::Result::Ok;
    }
    gfx::Result SetVertexShader(std::uint32_t h) override {
        return inner ? inner->SetVertexShader(h) : gfx::Result::Ok;
    }
    gfx::Result SetPixelShader(std::uint32_t h) override {
        return inner ? inner->SetPixelShader(h) : gfx::Result::Ok;
    }
    // With no inner device the create calls fail with NotAvailable and null the out pointer, so a
    // caller sees that there is no buffer and not an Ok with nothing behind it.
    gfx::Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf,
                                   std::uint32_t pool, gfx::VertexBuffer** out) override {
        if (inner) return inner->CreateVertexBuffer(bytes, usage, fvf, pool, out);
        *out = nullptr;
        return gfx::Result::NotAvailable;
    }
    gfx::Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format,
                                  std::uint32_t pool, gfx::IndexBuffer** out) override {
        if (inner) return inner->CreateIndexBuffer(bytes, usage, format, pool, out);
        *out = nullptr;
        return gfx::Result::NotAvailable;
    }
    gfx::Result SetStreamSource(std::uint32_t s, gfx::VertexBuffer* b, std::uint32_t stride) override {
        return inner ? inner->SetStreamSource(s, b, stride) : gfx::Result::Ok;
    }
    gfx::Result SetIndices(gfx::IndexBuffer* b, std::uint32_t base) override {
        return inner ? inner->SetIndices(b, base) : gfx::Result::Ok;
    }
    gfx::Result DrawPrimitive(std::uint32_t t, std::uint32_t s, std::uint32_t n) override {
        return inner ? inner->DrawPrimitive(t, s, n) : gfx::Result::Ok;
    }
    gfx::Result DrawIndexedPrimitive(std::uint32_t t, std::uint32_t mi, std::uint32_t nv, std::uint32_t si,
                                     std::uint32_t n) override {
        return inner ? inner->DrawIndexedPrimitive(t, mi, nv, si, n) : gfx::Result::Ok;
    }
    gfx::Result DrawPrimitiveUP(std::uint32_t t, std::uint32_t n, const void* v, std::uint32_t stride) override {
        return inner ? inner->DrawPrimitiveUP(t, n, v, stride) : gfx::Result::Ok;
    }
    // Copies the geometry during the call, since the pointers belong to the caller and may not
    // stay valid after it. The casts fix the layout: the vertices must be Vertex and the indices
    // 16-bit, because stride and indexFormat are forwarded but not used for the copy.
    gfx::Result DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                       std::uint32_t primitiveCount, const void* indices,
                                       std::uint32_t indexFormat, const void* vertices,
                                       std::uint32_t stride) override {
        log.push_back("DrawIndexedPrimitiveUP");
        Draw d;
        const Vertex* v = static_cast<const Vertex*>(vertices);
        // Keeps just the range the draw names. With a minIndex above 0 the stored indices are not
        // shifted, so index i would stand for vertices[i - minIndex].
        d.vertices.assign(v + minIndex, v + minIndex + numVertices);
        const word* i = static_cast<const word*>(indices);
        // Three indices per primitive holds for triangle lists: the square marker's 2 triangles
        // give 6 indices, the pointer's 4 give 12.
        d.indices.assign(i, i + primitiveCount * 3);
        d.type = type;
        // The maps are copied at this moment because a marker puts its states back after drawing;
        // reading the live maps later would show the restored values.
        d.renderStates = renderStates;
        d.textures = textures;
        d.transforms = transforms;
        d.material = material;
        draws.push_back(d);
        return inner ? inner->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices,
                                                     indexFormat, vertices, stride)
                     : gfx::Result::Ok;
    }
    gfx::Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                              gfx::Format format, std::uint32_t pool, gfx::Texture** out) override {
        if (inner) return inner->CreateTexture(w, h, levels, usage, format, pool, out);
        *out = nullptr;
        return gfx::Result::NotAvailable;
    }
    // With no inner device, copying a texture and reading back pixels report InvalidCall. There is
    // nothing to copy or read, and the output arguments stay untouched.
    gfx::Result UpdateTexture(gfx::Texture* s, gfx::Texture* d) override {
        return inner ? inner->UpdateTexture(s, d) : gfx::Result::InvalidCall;
    }
    gfx::Result CreateTextureFromFile(const char* path, gfx::Texture** out) override {
        if (inner) return inner->CreateTextureFromFile(path, out);
        *out = nullptr;
        return gfx::Result::NotAvailable;
    }
    gfx::Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* w, std::uint32_t* h) override {
        return inner ? inner->ReadBackBuffer(pixels, w, h) : gfx::Result::InvalidCall;
    }
    std::uint32_t BackBufferWidth() const override { return inner ? inner->BackBufferWidth() : 0; }
    std::uint32_t BackBufferHeight() const override { return inner ? inner->BackBufferHeight() : 0; }
    float MaxPointSize() const override { return inner ? inner->MaxPointSize() : 1.0f; }
    std::uint32_t MaxTextureSize() const override { return inner ? inner->MaxTextureSize() : 0; }

private:
    // Each override tests this for null before forwarding; a new override has to do the same,
    // since the tests here run without an inner device.
    gfx::GraphicsDevice* inner;  // owned; may be null
};

// An engine started on a recording device without GL underneath.
struct RecordedEngine {
    Engine engine;
    // Valid only as long as the engine keeps its device.
    StateRecorder* device = nullptr;  // owned by the engine

    // The raw pointer is taken before the unique_ptr moves into the setup. Moving transfers
    // ownership but not the object, so the pointer still refers to the recorder the engine now
    // holds.
    RecordedEngine() {
        auto recorder = std::make_unique<StateRecorder>();
        device = recorder.get();
        EngineSetup setup;
        setup.device = std::move(recorder);
        engine.Start(std::move(setup));
        // Drops whatever starting the engine logged, so a test can compare the log exactly. The
        // state maps are not cleared and still hold anything set during the start.
        device->log.clear();
    }
};

}  // namespace

TEST(Lights, DefaultsAndTypes) {
    DirectionalLight directional(Vector3(0, 0, 1));
    OmniLight omni;
    SpotLight spot;
    TargetSpotLight target(Vector3(0, 10, 0), Vector3(), 0.5f, 0.6f, 1000.0f, 1.0f, 0.0f, 0.0f);

    EXPECT_EQ(directional.GetType(), 3u);
    EXPECT_EQ(omni.GetType(), 1u);
    EXPECT_EQ(spot.GetType(), 2u);
    // A target spot reports the same type as a plain spot, so GetType cannot tell the two apart.
    EXPECT_EQ(target.GetType(), 2u);

    // Going through base pointers checks the defaults shared by the four classes in one loop, as
    // code that holds a Light* would see them.
    for (Light* l : std::initializer_list<Light*>{&directional, &omni, &spot, &target}) {
        EXPECT_EQ(l->GetIntensity(), 1.0f);
        EXPECT_EQ(l->GetColor().r, 1.0f);
        EXPECT_EQ(l->GetColor().a, 1.0f);
        EXPECT_EQ(l->CastsShadows(), 0);
        EXPECT_EQ(l->name, "");
    }

    // Properties a class does not have read as 0: a directional light has no range, cone or
    // attenuation, and an omni light has no cone.
    EXPECT_EQ(directional.GetRange(), 0.0f);
    EXPECT_EQ(directional.GetTheta(), 0.0f);
    EXPECT_EQ(directional.GetPhi(), 0.0f);
    EXPECT_EQ(directional.GetFalloff(), 0.0f);
    EXPECT_EQ(directional.GetAttenuation(0), 0.0f);
    EXPECT_EQ(omni.GetTheta(), 0.0f);
    EXPECT_EQ(omni.GetFalloff(), 0.0f);

    ExpectNear(omni.GetPosition(), 0, 100, 0);
    EXPECT_EQ(omni.GetRange(), 300.0f);
    EXPECT_EQ(omni.GetAttenuation(0), 1.0f);
    EXPECT_EQ(omni.GetAttenuation(1), 0.0f);
    EXPECT_EQ(omni.GetAttenuation(2), 0.0f);
    EXPECT_EQ(omni.GetAttenuation(3), 0.0f);  // outside 0..2: no read past the terms
    EXPECT_EQ(omni.GetAttenuation(-1), 0.0f);

    // The default cone angles are in radians: 0.6981317 is 40° and 0.7853982 is 45°.
    EXPECT_FLOAT_EQ(spot.GetTheta(), 0.6981317f);
    EXPECT_FLOAT_EQ(spot.GetPhi(), 0.7853982f);
    EXPECT_EQ(spot.GetFalloff(), 1.0f);
    ExpectNear(spot.GetDirection(), 0, -1, 0);
    ExpectNear(spot.GetPosition(), 0, 100, 0);
    EXPECT_EQ(spot.GetRange(), 300.0f);

    EXPECT_EQ(target.GetTheta(), 0.5f);
    EXPECT_EQ(target.GetPhi(), 0.6f);
    EXPECT_EQ(target.GetRange(), 1000.0f);
    EXPECT_EQ(target.GetFalloff(), 1.0f);
    ExpectNear(target.GetPosition(), 0, 10, 0);

    // The three attenuation terms differ, so a swapped constructor argument would show. They are
    // powers of two, which floats hold exactly, so the term can be compared with EXPECT_EQ.
    OmniLight placed(Vector3(1, 2, 3), 50.0f, 0.5f, 0.25f, 0.125f);
    ExpectNear(placed.GetPosition(), 1, 2, 3);
    ExpectNear(placed.GetDirection(), 1, 2, 3);  // an omni light reports its local position
    EXPECT_EQ(placed.GetAttenuation(2), 0.125f);
    ExpectNear(directional.GetPosition(), 0, 0, 1);  // a directional light reports its direction
}

TEST(Lights, OperationsThatDoNotApplyChangeNothing) {
    // Every light gets every operation that is a no-op for its class; what it reports must
    // stay as it was.
    struct Snapshot {
        // Gathers what the getters report. The comparison is exact and not within a tolerance,
        // because an operation that does nothing must not even round a value.
        Vector3 position, direction;
        float range, a0, a1, a2, theta, phi, falloff;
        bool operator==(const Snapshot& o) const {
            return position == o.position && direction == o.direction && range == o.range &&
                   a0 == o.a0 && a1 == o.a1 && a2 == o.a2 && theta == o.theta && phi == o.phi &&
                   falloff == o.falloff;
        }
    };
    const auto snap = [](const Light& l) {
        return Snapshot{l.GetPosition(), l.GetDirection(), l.GetRange(), l.GetAttenuation(0),
                        l.GetAttenuation(1), l.GetAttenuation(2), l.GetTheta(), l.GetPhi(),
                        l.GetFalloff()};
    };
    // The lambdas below capture this matrix and the axis by reference, so both have to outlive
    // every call made in the loop over the cases.
    Matrix4 shift;
    shift.SetTranslation(3, 4, 5);
    const Vector3 axis(0, 0, 1);
    const std::function<void(Light&)> placement[] = {
        [](Light& l) { l.SetPosition(Vector3(7, 7, 7)); },
        [](Light& l) { l.SetRange(5.0f); },
        [](Light& l) { l.SetAttenuation(9, 9, 9); },
        [&](Light& l) { l.Transform(shift); },
        [](Light& l) { l.Translate(1, 2, 3); },
        [&](Light& l) { l.RotateAxis(axis, 1.0f); },
        [](Light& l) { l.Rotate(1, 2, 3); },
    };
    const std::function<void(Light&)> direction[] = {
        [](Light& l) { l.SetDirection(Vector3(5, 5, 5)); },
        [&](Light& l) { l.TransformDirection(shift); },
        [&](Light& l) { l.RotateDirectionAxis(axis, 1.0f); },
        [](Light& l) { l.RotateDirection(1, 2, 3); },
    };
    const std::function<void(Light&)> cone[] = {
        [](Light& l) { l.SetCone(0.1f, 0.2f); },
        [](Light& l) { l.SetFalloff(3.0f); },
    };
    const std::function<void(Light&)> target[] = {
        [&](Light& l) { l.TransformTarget(shift); },
        [](Light& l) { l.TranslateTarget(1, 2, 3); },
        [&](Light& l) { l.RotateTargetAxis(axis, 1.0f); },
        [](Light& l) { l.RotateTarget(1, 2, 3); },
    };

    DirectionalLight directional(Vector3(0, 0, 1));
    OmniLight omni;
    SpotLight spot;
    TargetSpotLight targetSpot(Vector3(0, 10, 0), Vector3(), 0.5f, 0.6f, 1000.0f, 1.0f, 0.0f, 0.0f);

    struct Case {
        const char* name;
        Light& light;
        // Points into the operation arrays above and copies no functions, so those arrays must
        // stay alive and in place while the cases run.
        std::vector<const std::function<void(Light&)>*> ops;
    };
    // The order matters: the loops below pick cases by number, 0 for directional, 1 for omni, 2
    // for spot and 3 for target spot.
    std::vector<Case> cases = {{"directional", directional, {}}, {"omni", omni, {}},
                               {"spot", spot, {}}, {"target spot", targetSpot, {}}};
    // The directional light gets 13 operations (7 placement, 2 cone, 4 target), the omni light 10
    // (4 direction, 2 cone, 4 target), the spot the 4 target ones and the target spot the 4
    // direction ones. An operation that gains an effect on some class has to leave that class's
    // list.
    for (auto& op : placement) cases[0].ops.push_back(&op);
    for (auto& op : direction) cases[1].ops.push_back(&op);
    for (auto& op : direction) cases[3].ops.push_back(&op);
    for (auto& op : cone) {
        cases[0].ops.push_back(&op);
        cases[1].ops.push_back(&op);
    }
    for (auto& op : target)
        for (int c = 0; c < 3; ++c) cases[c].ops.push_back(&op);

    for (Case& c : cases) {
        const Snapshot before = snap(c.light);
        // The operations run one after another and the light is compared once at the end, so a
        // failure names the light but not the operation that changed it.
        for (auto* op : c.ops) (*op)(c.light);
        EXPECT_TRUE(snap(c.light) == before) << c.name;
    }
    // The direction operations of a target spot leave its direction transform alone.
    Matrix4 identity;
    // Looks at the stored matrix itself and not through a getter. The comparison is by bytes, so
    // even -0.0 in place of 0.0 would fail.
    EXPECT_EQ(std::memcmp(&targetSpot.directionTransform, &identity, sizeof identity), 0);
}

TEST(Lights, WorldPlacementOrder) {
    // Rotation before translation: (1,0,0) turns to (0,1,0), then moves up by 5.
    OmniLight omni(Vector3(1, 0, 0), 100.0f, 1, 0, 0);
    omni.Rotate(0, 0, Pi / 2);
    omni.Translate(0, 5, 0);
    // (1,0,0) turns to (0,1,0) and rises to (0,6,0). In the opposite order (1,5,0) would turn to
    // (-5,1,0).
    ExpectNear(omni.GetPosition(), 0, 6, 0);

    // The order is transform, rotation, translation whatever order the calls come in.
    OmniLight later(Vector3(1, 0, 0), 100.0f, 1, 0, 0);
    later.Translate(0, 5, 0);
    later.RotateAxis(Vector3(0, 0, 1), -Pi / 2);  // the axis rotation turns the other way
    Matrix4 shift;
    shift.SetTranslation(1, 0, 0);
    later.Transform(shift);  // (1,0,0) -> (2,0,0) first
    // The transform gives (2,0,0), the rotation (0,2,0) and the translation (0,7,0), although the
    // calls were made in the reverse order.
    ExpectNear(later.GetPosition(), 0, 7, 0);
    ExpectNear(later.GetDirection(), 1, 0, 0);  // the local position, untransformed

    later.ResetRotation();
    // Just the rotation is gone: (2,0,0) from the transform plus (0,5,0) from the translation.
    ExpectNear(later.GetPosition(), 2, 5, 0);
    later.ResetTranslation();
    ExpectNear(later.GetPosition(), 2, 0, 0);
    later.Rotate(0, 0, Pi / 2);
    later.Translate(1, 1, 1);
    // Clears the rotation and the translation as well as the matrix. If it cleared the matrix
    // alone, (1,0,0) would turn to (0,1,0) and move to (1,2,1).
    later.ResetTransform();
    ExpectNear(later.GetPosition(), 1, 0, 0);

    // Accumulation: two quarter turns make a half turn.
    OmniLight twice(Vector3(1, 0, 0), 100.0f, 1, 0, 0);
    twice.Rotate(0, 0, Pi / 2);
    twice.Rotate(0, 0, Pi / 2);
    ExpectNear(twice.GetPosition(), -1, 0, 0);

    // Directions go through their own transform.
    DirectionalLight directional(Vector3(1, 0, 0));
    directional.RotateDirection(0, 0, Pi / 2);
    ExpectNear(directional.GetDirection(), 0, 1, 0);
    // The same positive angle undoes the turn, because the axis rotation runs opposite to the one
    // by Euler angles.
    directional.RotateDirectionAxis(Vector3(0, 0, 1), Pi / 2);  // back again
    ExpectNear(directional.GetDirection(), 1, 0, 0);
    directional.ResetDirectionRotation();
    // Vectors are rows multiplied from the left, so (1,0,0) picks out the matrix's first row,
    // (0,0,2). The length of 2 also shows that the direction is not rescaled.
    directional.TransformDirection(Matrix4(0, 0, 2, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    ExpectNear(directional.GetDirection(), 0, 0, 2);  // not normalised
    directional.ResetDirectionTransform();
    ExpectNear(directional.GetDirection(), 1, 0, 0);

    SpotLight spot;
    spot.SetDirection(Vector3(0, 0, 1));
    spot.RotateDirection(Pi / 2, 0, 0);  // Rx: z goes to -y
    ExpectNear(spot.GetDirection(), 0, -1, 0);
}

TEST(Lights, ApplySendsTheDeviceRecord) {
    RecordedEngine r;

    OmniLight omni;
    omni.Apply(2, &r.engine);
    // The whole log is compared, so this also requires the record to be sent before the light is
    // enabled and no other logged call to be made.
    ASSERT_EQ(r.device->log, (std::vector<std::string>{"SetLight 2", "LightEnable 2 on"}));
    // A copy, so later Apply calls cannot change it; it has to be read again after each one.
    gfx::LightRecord rec = r.device->lights[2];
    EXPECT_EQ(rec.type, gfx::LightType::Point);
    ExpectNear(rec.position, 0, 100, 0);
    ExpectNear(rec.direction, 0, 0, 0);
    EXPECT_EQ(rec.range, 300.0f);
    EXPECT_EQ(rec.attenuation0, 1.0f);
    EXPECT_EQ(rec.attenuation1, 0.0f);
    EXPECT_EQ(rec.attenuation2, 0.0f);
    EXPECT_EQ(rec.theta, 0.0f);
    EXPECT_EQ(rec.phi, 0.0f);
    EXPECT_EQ(rec.falloff, 0.0f);
    EXPECT_EQ(rec.diffuse.r, 1.0f);
    // The light's own alpha is 1, yet the record carries 0.
    EXPECT_EQ(rec.diffuse.a, 0.0f);
    EXPECT_EQ(rec.ambient.r, 0.0f);
    EXPECT_EQ(rec.ambient.a, 0.0f);

    // Intensity multiplies the colour and is not clamped; alpha is dropped.
    omni.SetColor(ColorRGBA(1, 0.5f, 0, 1));
    omni.SetIntensity(2.0f);
    omni.Translate(0, -50, 0);
    omni.Apply(0, &r.engine);
    rec = r.device->lights[0];
    // Red is 1 × 2 = 2 and green 0.5 × 2 = 1.
    EXPECT_EQ(rec.diffuse.r, 2.0f);
    EXPECT_EQ(rec.diffuse.g, 1.0f);
    EXPECT_EQ(rec.diffuse.b, 0.0f);
    EXPECT_EQ(rec.diffuse.a, 0.0f);
    // Specular gets the same scaled colour as diffuse, in all four components.
    EXPECT_EQ(std::memcmp(&rec.specular, &rec.diffuse, sizeof rec.diffuse), 0);
    ExpectNear(rec.position, 0, 50, 0);  // world position
    EXPECT_TRUE(r.device->lightEnabled[0]);

    DirectionalLight directional(Vector3(0, 0, 1));
    directional.SetIntensity(1.5f);
    directional.RotateDirection(0, Pi / 2, 0);  // Ry: z goes to x
    directional.Apply(1, &r.engine);
    rec = r.device->lights[1];
    EXPECT_EQ(rec.type, gfx::LightType::Directional);
    ExpectNear(rec.direction, 1, 0, 0);
    // GetPosition on a directional light returns its direction, but the record's position stays
    // zero.
    ExpectNear(rec.position, 0, 0, 0);
    EXPECT_EQ(rec.range, 0.0f);
    EXPECT_EQ(rec.attenuation0, 0.0f);
    EXPECT_EQ(rec.diffuse.g, 1.5f);

    SpotLight spot;
    spot.SetCone(0.3f, 0.4f);
    spot.SetFalloff(2.0f);
    spot.SetDirection(Vector3(0, 0, 2));
    spot.SetAttenuation(0.5f, 0.25f, 0.125f);
    spot.Apply(3, &r.engine);
    rec = r.device->lights[3];
    EXPECT_EQ(rec.type, gfx::LightType::Spot);
    ExpectNear(rec.direction, 0, 0, 2);  // not normalised
    ExpectNear(rec.position, 0, 100, 0);
    EXPECT_EQ(rec.theta, 0.3f);
    EXPECT_EQ(rec.phi, 0.4f);
    EXPECT_EQ(rec.falloff, 2.0f);
    EXPECT_EQ(rec.range, 300.0f);
    EXPECT_EQ(rec.attenuation1, 0.25f);
    EXPECT_EQ(rec.attenuation2, 0.125f);
}

TEST(Lights, TargetSpotAimsAtItsTarget) {
    RecordedEngine r;
    TargetSpotLight spot(Vector3(0, 10, 0), Vector3(0, 0, 0), 0.5f, 0.6f, 1000.0f, 1.0f, 0.0f, 0.0f);
    spot.SetDirection(Vector3(1, 0, 0));  // ignored
    spot.Apply(0, &r.engine);
    gfx::LightRecord rec = r.device->lights[0];
    EXPECT_EQ(rec.type, gfx::LightType::Spot);
    // The target (0,0,0) minus the light (0,10,0) is (0,-10,0), which normalises to (0,-1,0). The
    // direction set above plays no part.
    ExpectNear(rec.direction, 0, -1, 0);
    ExpectNear(rec.position, 0, 10, 0);
    EXPECT_EQ(rec.theta, 0.5f);
    EXPECT_EQ(rec.phi, 0.6f);
    EXPECT_EQ(rec.falloff, 1.0f);
    EXPECT_EQ(rec.range, 1000.0f);
    ExpectNear(spot.GetDirection(), 0, 0, 0);

    // Moving the target and the light: direction = normalise(world target - world position).
    spot.TranslateTarget(10, 0, 0);
    spot.Translate(0, 0, 0);
    spot.Apply(0, &r.engine);
    rec = r.device->lights[0];
    const float s = 1.0f / std::sqrt(2.0f);
    // (10,0,0) - (0,10,0) = (10,-10,0), whose unit vector is about (0.707, -0.707, 0).
    ExpectNear(rec.direction, s, -s, 0);
    // The sideways shift has to go first; otherwise the lifted target would be at (10,20,0) and
    // the light would aim along (s, s, 0), not straight up.
    spot.ResetTargetTranslation();
    spot.RotateTarget(0, 0, 0);
    Matrix4 lift;
    lift.SetTranslation(0, 20, 0);
    spot.TransformTarget(lift);  // target now above the light
    spot.Apply(0, &r.engine);
    ExpectNear(r.device->lights[0].direction, 0, 1, 0);
    spot.ResetTargetTransform();
    spot.Apply(0, &r.engine);
    ExpectNear(r.device->lights[0].direction, 0, -1, 0);
}

TEST(Lights, SquareMarkerStatesAndVertices) {
    RecordedEngine r;
    OmniLight omni(Vector3(1, 2, 3), 100.0f, 1, 0, 0);
    omni.SetColor(ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f));
    omni.SetIntensity(3.0f);
    omni.Translate(10, 0, 0);
    omni.DrawMarker(&r.engine, 4.0f);

    ASSERT_EQ(r.device->draws.size(), 1u);
    const StateRecorder::Draw& d = r.device->draws[0];
    ASSERT_EQ(d.vertices.size(), 4u);
    // Two triangles share the diagonal from corner 0 to corner 2, with the corners numbered as in
    // the table below.
    EXPECT_EQ(d.indices, (std::vector<word>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleList);
    // Colour scaled by the intensity and clamped, alpha kept: (1, 0.75, 1, 0.5).
    for (const Vertex& v : d.vertices) EXPECT_EQ(v.diffuse, 0x7FFFBFFFu);
    // Each row is x, y, u, v. The size 4 is the full side, so the corners lie at ±2 around the
    // origin; the world matrix moves them to the light.
    const float corners[4][4] = {{-2, 2, 0, 0}, {2, 2, 1, 0}, {2, -2, 1, 1}, {-2, -2, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        ExpectNear(d.vertices[i].position, corners[i][0], corners[i][1], 0);
        EXPECT_EQ(d.vertices[i].texCoords[0].x, corners[i][2]);
        EXPECT_EQ(d.vertices[i].texCoords[0].y, corners[i][3]);
    }
    // Additive, unlit, vertex-coloured, without depth writes while drawing.
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::SrcBlend), gfx::Blend::One);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::DestBlend), gfx::Blend::One);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::Lighting), 0u);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::ColorVertex), 1u);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::ZWriteEnable), 0u);
    // The count check tells a stage that was explicitly set to null from one that was never
    // touched.
    EXPECT_EQ(d.textures.count(1), 1u);
    EXPECT_EQ(d.textures.at(1), nullptr);

    // The engine holds the world matrix: the light's position, then its world placement.
    Matrix4 expected;
    expected.SetTranslation(11, 2, 3);
    // The x of 11 is the light's own 1 plus the translation of 10.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.engine.GetWorldMatrix(0).Data()[i], expected.Data()[i], 1e-5f);
    EXPECT_EQ(r.engine.Billboard(), 0);  // restored

    // Restored afterwards.
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::Lighting), 1u);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::ColorVertex), 0u);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(r.device->textures.at(0), nullptr);
}

TEST(Lights, DirectionalMarkerStatesAndVertices) {
    RecordedEngine r;
    Matrix4 view;
    // A scaled and shifted view makes the normalisation checked below visible; with an identity
    // view, the rows would already be of unit length.
    view.SetScale(2, 2, 2);
    view.Translate(0, 0, 8);
    r.engine.SetViewMatrix(view);

    DirectionalLight directional(Vector3(0, 0, 1));
    // The odd size is there to show that it has no effect: the vertices checked below keep their
    // fixed offsets of 0.1 and 0.03.
    directional.DrawMarker(&r.engine, 123.0f);

    ASSERT_EQ(r.device->draws.size(), 1u);
    const StateRecorder::Draw& d = r.device->draws[0];
    ASSERT_EQ(d.vertices.size(), 4u);
    // Four triangles close a tetrahedron: three sides meet at the tip, vertex 0, and the last
    // triangle is the base.
    EXPECT_EQ(d.indices, (std::vector<word>{0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}));
    ExpectNear(d.vertices[0].position, 0, 0, 0.1f);
    ExpectNear(d.vertices[1].position, 0.03f, 0.03f, 0);
    ExpectNear(d.vertices[2].position, -0.03f, 0.03f, 0);
    ExpectNear(d.vertices[3].position, 0, -0.03f, 0);
    EXPECT_EQ(d.vertices[0].diffuse, 0x00FF0000u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(d.vertices[i].diffuse, 0x000000FFu);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::Lighting), 0u);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::ColorVertex), 1u);
    EXPECT_EQ(d.renderStates.at(gfx::RenderState::ZEnable), 0u);
    EXPECT_FLOAT_EQ(d.material.diffuse.r, 0.9f);
    EXPECT_FLOAT_EQ(d.material.ambient.g, 0.8f);
    EXPECT_FLOAT_EQ(d.material.diffuse.b, 0.3f);
    EXPECT_EQ(d.textures.at(0), nullptr);

    // While drawing, the view's rows are of unit length: scale 2 removed, translation
    // row (0, 0, 8, 1) normalised.
    const Matrix4& drawnView = d.transforms.at(gfx::TransformType::View);
    EXPECT_NEAR(drawnView.m[0][0], 1.0f, 1e-6f);
    // The translation row's length is √(64 + 0 + 0 + 1) = √65 ≈ 8.06, so the 8 becomes about 0.992
    // and the 1 about 0.124. All four components are divided, not just the first three.
    EXPECT_NEAR(drawnView.m[3][2], 8.0f / std::sqrt(65.0f), 1e-5f);
    EXPECT_NEAR(drawnView.m[3][3], 1.0f / std::sqrt(65.0f), 1e-5f);

    // Afterwards the real view is back, with depth test and lighting on, colour vertex off.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.device->transforms.at(gfx::TransformType::View).Data()[i], view.Data()[i]);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::ZEnable), 1u);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::Lighting), 1u);
    EXPECT_EQ(r.device->renderStates.at(gfx::RenderState::ColorVertex), 0u);

    // The pointer's orientation follows the direction: (1, 0, 0) maps local z onto x.
    DirectionalLight sideways(Vector3(1, 0, 0));
    // This second draw is appended to the draws vector, which may move its elements, so the
    // references d and drawnView must not be used from here on.
    sideways.DrawMarker(&r.engine, 1.0f);
    Vector3 tip(0, 0, 1);
    // The marker leaves its world matrix in the engine, so the orientation can be tested by
    // sending the local z axis through it.
    tip.TransformPoint(r.engine.GetWorldMatrix(0));
    ExpectNear(tip, 1, 0, 0);
}

// Nothing is compared: the test passes when each call returns without crashing, first with a null
// engine and then with an engine that has no device.
TEST(Lights, NoEngineOrDeviceDoesNothing) {
    OmniLight omni;
    omni.Apply(0, nullptr);
    omni.DrawMarker(nullptr, 1.0f);
    Engine bare;  // never started: no device
    omni.Apply(0, &bare);
    omni.DrawMarker(&bare, 1.0f);
    DirectionalLight directional(Vector3(0, 0, 1));
    directional.Apply(0, &bare);
    directional.DrawMarker(&bare, 1.0f);
    SUCCEED();
}
