// Particle systems: a point emitter whose particles are drawn as textured point sprites.
//
// What it does
//  - Update(t) advances the simulation by one fixed step, at most updateRate (30) times a
//    second of the caller's clock t: it removes the dead particles, draws one random turn
//    of `direction` shared by this step's particles, emits emitCount particles around the
//    emitter (position jitter of width `spread`, optional random offset of length
//    sphereRadius added to the velocity), then steps every living particle once: the
//    velocity loses the fraction `damping`, the position moves by velocity plus a
//    constant (0, -gravity, 0), and the life counts down by one. Gravity is a fixed
//    displacement per step, never added into the velocity. The effect's speed therefore
//    does not depend on the frame rate.
//  - Draw() fills a device vertex buffer with one point per particle (position, colour
//    fading from startColor to endColor over the particle's life) and draws them as point
//    sprites with the blend factors (one, one: additive by default), lighting and depth
//    writes off, the sprite size pointSize scaled by 1/distance from the eye. The caller has
//    set the frame's view and projection; the world matrix is the identity. The buffer is
//    kept from frame to frame and made anew only when the particles outgrow it, and the
//    particles live in one array whose room is taken at the first step for the number a
//    running system holds (about emitCount × lifetime): a running system does not allocate.
//  - View culling: when the box around the particles, widened by the sprites' reach, lies
//    wholly outside the view (Engine::OutsideView), Draw sets every state it sets otherwise
//    and leaves out only the buffer's filling and the draw.
//  - Jitters of width w are Random(w) - w/2, drawn z first, then y, then x; the draws
//    come from the one process-wide sequence, so they depend on every draw before them.
//
// What it does not do: no sorting (the default blending is additive and order-free), no
// collision, no per-particle size. Draw leaves point sprites and scaling off, lighting
// on, depth writes on, alpha blending off, colour vertex off, and the texture bound.
//
// How it fails: nothing is reported. When the vertex buffer cannot be created or locked,
// Draw draws nothing for that frame. A lifetime of zero or less gives particles that are
// dead at birth (drawn in the end colour, removed at the next step) rather than particles
// that never die, so the list always stays bounded by about emitCount × lifetime.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"
#include "platform/gfx/device.h"

#include <cstdint>
#include <vector>

class Engine;

struct Particle {
    Vector3 position;   // world units
    Vector3 velocity;   // world units per update, before gravity
    std::int32_t life;  // updates left; 0 (or less) means dead
};

class ParticleSystem {
public:
    explicit ParticleSystem(Engine* engine);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    void SetPosition(const Vector3& v) { position = v; }
    void SetDirection(const Vector3& v) { direction = v; }
    void SetPointSize(float v) { pointSize = v; }
    void SetDamping(float v) { damping = v; }
    // Truncated toward zero; NaN gives 0 and values beyond the 32-bit range saturate.
    void SetEmitCount(float v);
    void SetSpread(float v) { spread = v; }
    void SetGravity(float v) { gravity = v; }
    void SetAngularJitter(float v) { angularJitter = v; }
    void SetLifetime(std::int32_t v) { lifetime = v; }
    void SetSphereRadius(float v) { sphereRadius = v; }
    void SetStartColor(float r, float g, float b) { startColor[0] = r; startColor[1] = g; startColor[2] = b; }
    void SetEndColor(float r, float g, float b) { endColor[0] = r; endColor[1] = g; endColor[2] = b; }
    // Not owned: the texture manager keeps it alive.
    void SetSpriteTexture(gfx::Texture* t) { texture = t; }
    void SetBlend(dword source, dword destination) { srcBlend = source; dstBlend = destination; }
    // 1: at most updateRate updates a second (the default); 0: every Update steps.
    void SetRateLimited(byte on) { rateLimited = on; }

    // One simulation step at time t (seconds, the caller's clock), unless the last step
    // was less than 1/updateRate before t.
    void Update(float t);
    // Draws every particle as a point sprite.
    void Draw();
    // Back to no particles and no step yet, the settings kept (a show that replays from its start).
    void Reset();

    // The colour a particle is drawn in, packed ARGB with alpha 1.
    dword ColorOf(const Particle& particle) const;

    const std::vector<Particle>& Particles() const { return particles; }
    const Vector3& Position() const { return position; }
    const Vector3& Direction() const { return direction; }
    std::int32_t EmitCount() const { return emitCount; }
    std::int32_t Lifetime() const { return lifetime; }
    float PointSize() const { return pointSize; }
    float LastUpdate() const { return lastUpdate; }

private:
    Engine* engine;                        // not owned
    byte rateLimited = 1;                  // steps limited to updateRate a second
    float updateRate = 30.0f;              // steps per second
    float lastUpdate = -1.0f / 30.0f;      // seconds, time of the last step
    dword srcBlend = 2;                    // platform blend factor (one)
    dword dstBlend = 2;                    // platform blend factor (one)
    Vector3 position;                      // emitter, world units
    Vector3 direction;                     // base velocity of new particles, world units per step
    std::vector<Particle> particles;       // in order of emission
    float pointSize = 1.0f;                // sprite size: viewport height × pointSize / eye distance pixels
    float damping = 0.0f;                  // fraction of the velocity lost per step
    std::int32_t emitCount = 5;            // particles emitted per step
    float spread = 0.0f;                   // world units, width of the position jitter
    float gravity = 0.0f;                  // world units of downward displacement per step
    float angularJitter = 0.01f;           // radians, width of the random turn of `direction`
    std::int32_t lifetime = 100;           // steps a particle lives
    float sphereRadius = 0.0f;             // world units, length of the random velocity offset; 0: none
    float startColor[3] = {1.0f, 1.0f, 1.0f};  // r, g, b of a new particle
    float endColor[3] = {0.0f, 0.0f, 0.0f};    // r, g, b of a dead particle
    gfx::Texture* texture = nullptr;       // not owned; the sprite image
    gfx::VertexBuffer* buffer = nullptr;   // owned reference; the points Draw sends, kept between frames
    dword bufferCapacity = 0;              // vertices the buffer holds

    // Fills the buffer with the n particles, making it anew when they do not fit; false when it cannot be made or
    // locked.
    bool FillBuffer(dword n);
};
