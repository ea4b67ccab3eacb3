#include "headers/3dari/particles.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace gfx;

namespace {

// Random(w) - w/2: uniform over [-w/2, w/2].
float Jitter(float width) { return Random(width) - width * 0.5f; }

// A jitter of the same width for each coordinate, drawn z first, then y, then x.
Vector3 JitterVector(float width)
{
    const float z = Jitter(width);
    const float y = Jitter(width);
    const float x = Jitter(width);
    return Vector3(x, y, z);
}

}  // namespace

ParticleSystem::ParticleSystem(Engine* engine_) : engine(engine_) {}

ParticleSystem::~ParticleSystem()
{
    if (buffer) buffer->Release();
}

void ParticleSystem::SetEmitCount(float v)
{
    if (std::isnan(v))
        emitCount = 0;
    else if (v >= 2147483647.0f)
        emitCount = std::numeric_limits<std::int32_t>::max();
    else if (v <= -2147483648.0f)
        emitCount = std::numeric_limits<std::int32_t>::min();
    else
        emitCount = static_cast<std::int32_t>(v);  // truncation toward zero
}

void ParticleSystem::Reset()
{
    particles.clear();
    lastUpdate = -1.0f / updateRate;
}

void ParticleSystem::Update(float t)
{
    if (rateLimited == 1 && t - lastUpdate < 1.0f / updateRate) return;
    lastUpdate = t;

    std::erase_if(particles, [](const Particle& p) { return p.life <= 0; });
    // Room, once, for what a running system holds: emitCount new particles a step, each living lifetime steps.
    if (particles.capacity() == 0 && emitCount > 0) {
        constexpr std::int64_t Most = 1 << 16;  // a bound for odd settings; beyond it the array grows as it must
        const std::int64_t steady = std::int64_t(emitCount) * (std::max<std::int64_t>(lifetime, 0) + 1);
        particles.reserve(std::size_t(std::min(steady, Most)));
    }

    // One turn of the base direction per step, shared by every particle of the step.
    const Vector3 turn = JitterVector(angularJitter);
    Matrix4 rotation;
    rotation.Rotate(turn.x, turn.y, turn.z);
    Vector3 base = direction;
    base.TransformPoint(rotation);

    const Vector3 gravityStep(0.0f, -gravity, 0.0f);

    for (std::int32_t i = 0; i < emitCount; ++i) {
        Particle particle;
        particle.position = position + JitterVector(spread);
        Vector3 offset;
        if (sphereRadius > 0.0f) {
            const Vector3 r = JitterVector(1.0f);
            offset = r * (sphereRadius / r.Length());
        }
        particle.velocity = base + offset;
        particle.life = lifetime;
        particles.push_back(particle);
    }

    for (Particle& p : particles) {
        if (p.life <= 0) continue;
        p.velocity = p.velocity * (1.0f - damping);
        p.position = p.position + p.velocity + gravityStep;
        p.life -= 1;
    }
}

dword ParticleSystem::ColorOf(const Particle& particle) const
{
    // Age as a fraction of the lifetime: 0 when new, 1 when dead.
    const float f = lifetime > 0 ? 1.0f - float(particle.life) / float(lifetime) : 1.0f;
    return ColorRGBA(startColor[0] + f * (endColor[0] - startColor[0]),
                     startColor[1] + f * (endColor[1] - startColor[1]),
                     startColor[2] + f * (endColor[2] - startColor[2]), 1.0f)
        .ToARGB();
}

bool ParticleSystem::FillBuffer(dword n)
{
    if (n > bufferCapacity || !buffer) {
        // Room for as many as the particle array has: a growing system makes its buffer once, not at every step.
        const dword capacity = std::max<dword>(n, dword(std::min<std::size_t>(particles.capacity(), 1u << 16)));
        if (buffer) buffer->Release();
        buffer = nullptr;
        bufferCapacity = 0;
        if (!engine->CreateVertexBuffer(capacity, 0, &buffer) || !buffer) {
            buffer = nullptr;
            return false;
        }
        bufferCapacity = capacity;
    }
    void* data = nullptr;
    if (!LockVertexBuffer(buffer, &data) || !data) return false;
    // Only the position and the colour are written: the other fields keep the zeros the buffer was made with.
    Vertex* vertices = static_cast<Vertex*>(data);
    dword i = 0;
    for (const Particle& p : particles) {
        vertices[i].position = p.position;
        vertices[i].diffuse = ColorOf(p);
        ++i;
    }
    UnlockBuffer(buffer);
    return true;
}

void ParticleSystem::Draw()
{
    const dword n = dword(particles.size());
    if (n == 0) return;

    Engine& e = *engine;
    // A sprite's side is viewport height × pointSize / distance pixels: it reaches pointSize × w / distance clip
    // units above and below its centre, and height / width times that to its sides. The scenes' projections give
    // w = z + 1 and see nothing nearer than 1, so w / distance is below 2.
    Bounds box;
    for (const Particle& p : particles) box.Add(p.position);
    const float aspect = e.TargetWidth() ? float(e.TargetHeight()) / float(e.TargetWidth()) : 1.0f;
    const float reach = 2.0f * pointSize * std::max(1.0f, aspect);
    const bool inView = !e.OutsideView(box, Matrix4(), CullKind::ParticleSystem, reach);
    if (inView && !FillBuffer(n)) return;

    e.SetWorldMatrix(Matrix4(), 0);
    e.SetLighting(0);
    e.SetDepthWrite(0);
    e.SetTexture(0, texture);
    e.SetColorOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture, 0);
    e.SetAlphaBlending(1);
    e.SetBlendFactors(srcBlend, dstBlend);
    e.SetVertexShader(VertexFormatCode);
    e.SetColorVertex(1);

    GraphicsDevice* device = e.GetDevice();
    device->SetRenderState(RenderState::PointSpriteEnable, 1);
    device->SetRenderState(RenderState::PointScaleEnable, 1);
    device->SetRenderState(RenderState::PointSize, FloatBits(pointSize));
    // Constant 0, linear 0, quadratic 1: the sprite's screen size is inversely
    // proportional to its distance from the eye.
    device->SetRenderState(RenderState::PointScaleA, FloatBits(0.0f));
    device->SetRenderState(RenderState::PointScaleB, FloatBits(0.0f));
    device->SetRenderState(RenderState::PointScaleC, FloatBits(1.0f));

    // Outside the view every state above is still set, as later draws may rely on it; only the draw is left out.
    if (inView) {
        device->SetStreamSource(0, buffer, VertexStride);
        device->DrawPrimitive(PrimitiveType::PointList, 0, n);
    }

    device->SetRenderState(RenderState::PointSpriteEnable, 0);
    device->SetRenderState(RenderState::PointScaleEnable, 0);
    e.SetColorVertex(0);
    e.SetLighting(1);
    e.SetDepthWrite(1);
    e.SetAlphaBlending(0);
}
