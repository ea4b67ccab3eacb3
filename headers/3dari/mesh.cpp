#include "headers/3dari/mesh.h"

#include "headers/3dari/3dengine.h"

#include <algorithm>

using namespace gfx;

Material::Material(float r, float g, float b, float a) : diffuse(r, g, b, a), ambient(r, g, b, a) {}

MaterialRecord Material::Record() const
{
    MaterialRecord record;
    record.diffuse = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    record.ambient = {ambient.r, ambient.g, ambient.b, ambient.a};
    record.specular = {specular.r, specular.g, specular.b, specular.a};
    record.emissive = {emissive.r, emissive.g, emissive.b, emissive.a};
    record.power = power;
    return record;
}

Mesh::Mesh(Engine* engine_, byte slotCount)
    : engine(engine_), geometry(std::make_unique<GeometryBuffer>(slotCount, engine_))
{
}

Mesh::~Mesh() = default;

void Mesh::SetTextureMatrix(const float matrix[16])
{
    std::copy(matrix, matrix + 16, textureMatrix.Data());
    useTextureMatrix = 1;
}

void Mesh::MakeGrid(float size, dword subdivisions)
{
    geometry = BuildGrid(engine, size, subdivisions, geometry->SlotCount());
}

void Mesh::BuildShadowVolumes(const ShadowLight* lights, dword count)
{
    shadowVolumes.clear();
    const Matrix4 world = WorldMatrix();
    for (dword i = 0; i < count; ++i) shadowVolumes.push_back(BuildShadowVolume(*geometry, lights[i], world));
}

void Mesh::BuildShadowVolumes(Light* const* lights, dword count)
{
    shadowVolumes.clear();
    const Matrix4 world = WorldMatrix();
    for (dword i = 0; i < count; ++i) shadowVolumes.push_back(BuildShadowVolume(*geometry, *lights[i], world));
}

GeometryBuffer* Mesh::ShadowVolume(dword index) const
{
    return index < shadowVolumes.size() ? shadowVolumes[index].get() : nullptr;
}

void Mesh::ApplyState()
{
    engine->SetWorldMatrix(WorldMatrix(), 0);
    engine->SetMaterial(material.Record());
    engine->SetSpecular(material.specularEnabled);
    engine->SetVertexShader(vertexShader);
    engine->SetPixelShader(pixelShader);
    engine->SetShadeMode(shadeMode);
}

void Mesh::DrawGeometry()
{
    engine->DrawBuffers(geometry->GetVertexBuffer(0), geometry->GetIndexBuffer(0));
}

void Mesh::Draw()
{
    ApplyState();
    DrawMaterial(engine->MaxTextureStages() >= 4);
}

void Mesh::DrawMaterial(bool multiStage)
{
    // The paths read the material as it stands; nothing changes it during a draw, so a
    // reference serves where a copy would allocate its name in every frame.
    const Material& m = material;
    const bool translucent = m.opacity < 1.0f;
    const dword factor = ColorRGBA(m.opacity, m.opacity, m.opacity, m.opacity).ToARGB();
    VertexBuffer* vertexBuffer = geometry->GetVertexBuffer(0);
    IndexBuffer* indexBuffer = geometry->GetIndexBuffer(0);
    Engine& e = *engine;

    if (translucent) e.SetDepthWrite(0);

    const bool anyMap = std::any_of(std::begin(m.maps), std::end(m.maps), [](Texture* t) { return t != nullptr; });
    if (anyMap) {
        dword s = 0;
        if (m.maps[Map_Texture]) {
            if (useTextureMatrix) e.SetTextureMatrix(textureMatrix, 0);
            e.SetTexture(0, m.maps[Map_Texture]);
            e.SetColorOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
            if (translucent) {
                e.SetTextureFactor(factor);
                e.SetAlphaOp(0, TextureOp::Modulate, TextureArg::Texture, TextureArg::TFactor);
            } else {
                e.SetAlphaOp(0, TextureOp::SelectArg2, TextureArg::Current, TextureArg::Texture);
            }
            e.SetTexCoordIndex(0, 0);
            s = 1;
        }
        if (multiStage && m.maps[Map_SecondTexture]) {
            e.SetTexture(s, m.maps[Map_SecondTexture]);
            e.SetColorOp(s, TextureOp::Add, TextureArg::Current, TextureArg::Texture);
            e.SetAlphaOp(s, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture);
            e.SetTexCoordIndex(s, 1);
            ++s;
        }
        if (m.maps[Map_Reflection]) {
            // Sphere map from the camera-space normal: u = 0.5 nx + 0.5, v = 0.5 - 0.5 ny.
            static const Matrix4 sphereMap(0.5f, 0.0f, 0.0f, 0.0f,
                                           0.0f, -0.5f, 0.0f, 0.0f,
                                           0.0f, 0.0f, 1.0f, 0.0f,
                                           0.5f, 0.5f, 0.0f, 1.0f);
            e.SetTexture(s, m.maps[Map_Reflection]);
            e.SetColorOp(s, TextureOp::Add, TextureArg::Current, TextureArg::Texture);
            e.SetAlphaOp(s, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture);
            e.SetTextureMatrix(sphereMap, s);
            e.SetTextureTransformFlags(s, TextureTransform::Count2);
            e.SetTexCoordIndex(s, TexCoordIndex::CameraSpaceNormal);
            ++s;
        }
        e.SetTexture(s, nullptr);
        e.DisableStage(s);

        if (s > 0) {
            e.SetAlphaBlending(1);
            e.SetBlendFactors(Blend::SrcAlpha, Blend::InvSrcAlpha);
            e.DrawBuffers(vertexBuffer, indexBuffer);
            e.SetAlphaBlending(0);
            const Matrix4 identity;
            const dword resetStages = multiStage ? 3 : 2;
            for (dword stage = 0; stage < resetStages; ++stage) e.SetTextureMatrix(identity, stage);
            // Ready for the light-map pass: the frame times the map.
            e.SetAlphaBlending(1);
            e.SetBlendFactors(Blend::DestColor, Blend::Zero);
        }

        dword t = 0;
        if (m.maps[Map_SelfIllumination]) {
            e.SetTexture(0, m.maps[Map_SelfIllumination]);
            e.SetColorOp(0, TextureOp::SelectArg2, TextureArg::Current, TextureArg::Texture);
            e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture);
            e.SetTexCoordIndex(0, 1);
            t = 1;
        }
        e.SetTexture(t, nullptr);
        e.DisableStage(t);
        if (m.maps[Map_SelfIllumination]) e.DrawBuffers(vertexBuffer, indexBuffer);
    } else {
        e.SetTexture(0, nullptr);
        e.SetColorOp(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Texture);
        if (translucent) {
            e.SetTextureFactor(factor);
            e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::TFactor, TextureArg::Diffuse);
        } else {
            e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture);
        }
        e.DisableStage(1);
        e.SetAlphaBlending(1);
        e.SetBlendFactors(Blend::SrcAlpha, Blend::InvSrcAlpha);
        e.DrawBuffers(vertexBuffer, indexBuffer);
    }

    e.SetAlphaBlending(0);
    if (translucent) e.SetDepthWrite(1);
}

std::unique_ptr<GeometryBuffer> BuildGrid(Engine* engine, float size, dword subdivisions, byte slotCount)
{
    // 16-bit indices reach 65535: at most 256 vertices a row.
    const dword n = std::min<dword>(subdivisions, 254);
    const dword row = n + 2;
    const dword cells = (n + 1) * (n + 1);
    std::vector<Vertex> vertices(row * row);
    std::vector<Face> faces(cells * 2);
    for (dword j = 0; j < row; ++j) {
        for (dword k = 0; k < row; ++k) {
            const float u = float(k) / float(n + 1);
            const float v = float(j) / float(n + 1);
            Vertex& vertex = vertices[j * row + k];
            vertex = Vertex(Vector3((u - 0.5f) * size, (0.5f - v) * size, 0.0f), u, v, 0x00FFFFFF);
            vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
        }
    }
    for (dword i = 0; i < cells; ++i) {
        const dword g = i + i / (n + 1);
        const dword e = row;
        faces[2 * i].indices[0] = word(g);
        faces[2 * i].indices[1] = word(g + 1);
        faces[2 * i].indices[2] = word(g + e + 1);
        faces[2 * i + 1].indices[0] = word(g);
        faces[2 * i + 1].indices[1] = word(g + e + 1);
        faces[2 * i + 1].indices[2] = word(g + e);
    }
    auto grid = std::make_unique<GeometryBuffer>(slotCount, engine);
    grid->SetGeometry(vertices.data(), faces.data(), dword(vertices.size()), dword(faces.size()));
    return grid;
}
