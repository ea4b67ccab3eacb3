/*
 * Draws one mesh by turning its material into texture-stage and blend state on the shared engine,
 * and builds the mesh's flat grids and per-light shadow volumes. A draw runs in a fixed order: the
 * world matrix goes to the engine, the view test relies on it, and only then are the stages set
 * and the buffers sent. Engine state outlives a draw, so the material paths switch blending off
 * and depth writes back on at their end. Shadow volumes are a snapshot of geometry and transform,
 * and go stale when either changes until they are built again.
 */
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

// geometry is non-null from here on, because MakeGrid only swaps in another new buffer; the other
// methods dereference it unchecked.
Mesh::Mesh(Engine* engine_, byte slotCount)
    : engine(engine_), geometry(std::make_unique<GeometryBuffer>(slotCount, engine_))
{
}

Mesh::~Mesh() = default;

void Mesh::SetTextureMatrix(const float matrix[16])
{
    std::copy(matrix, matrix + 16, textureMatrix.Data());
    // Nothing in the class clears this flag, so once set the matrix is sent with every draw that
    // has a base texture.
    useTextureMatrix = 1;
}

void Mesh::MakeGrid(float size, dword subdivisions)
{
    // The slot count is read from the old buffer before the assignment destroys it. Pointers
    // obtained earlier from Geometry() dangle afterwards.
    geometry = BuildGrid(engine, size, subdivisions, geometry->SlotCount());
}

// Grows the list up to index and never shrinks it. The elements are pointers, so growth leaves
// references to earlier volumes valid.
GeometryBuffer& Mesh::VolumeStorage(dword index)
{
    while (shadowVolumes.size() <= index) shadowVolumes.push_back(std::make_unique<GeometryBuffer>(1, nullptr));
    return *shadowVolumes[index];
}

void Mesh::BuildShadowVolumes(const ShadowLight* lights, dword count)
{
    // The count stays 0 while buffers are rewritten, so ShadowVolume gives null until all of them
    // are complete.
    shadowVolumeCount = 0;
    const Matrix4 world = WorldMatrix();
    for (dword i = 0; i < count; ++i) BuildShadowVolume(VolumeStorage(i), *geometry, lights[i], world);
    shadowVolumeCount = count;
}

void Mesh::BuildShadowVolumes(Light* const* lights, dword count)
{
    shadowVolumeCount = 0;
    const Matrix4 world = WorldMatrix();
    // Each pointer is dereferenced, so none of the first count entries may be null.
    for (dword i = 0; i < count; ++i) BuildShadowVolume(VolumeStorage(i), *geometry, ShadowLightOf(*lights[i]), world);
    shadowVolumeCount = count;
}

GeometryBuffer* Mesh::ShadowVolume(dword index) const
{
    // Tests the count, not the vector's size: after a build for three lights and then one for a
    // single light, index 1 gives null though its buffer still exists.
    return index < shadowVolumeCount ? shadowVolumes[index].get() : nullptr;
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
    // Under the world matrix the caller has set; outside the view the buffers are not even brought up to date.
    if (engine->OutsideView(geometry->GetBounds(), CullKind::Mesh)) return;
    engine->DrawBuffers(geometry->GetVertexBuffer(0), geometry->GetIndexBuffer(0));
}

void Mesh::Draw()
{
    ApplyState();
    // Must follow ApplyState, since the box is tested under the world matrix set there.
    const bool inView = !engine->OutsideView(geometry->GetBounds(), CullKind::Mesh);
    DrawMaterial(engine->MaxTextureStages() >= 4, inView);
}

void Mesh::DrawMaterial(bool multiStage, bool inView)
{
    // The paths read the material as it stands; nothing changes it during a draw, so a
    // reference serves where a copy would allocate its name in every frame.
    const Material& m = material;
    const bool translucent = m.opacity < 1.0f;
    const dword factor = ColorRGBA(m.opacity, m.opacity, m.opacity, m.opacity).ToARGB();
    // A mesh outside the view still sets every state of its paths, which later draws may rely on; only its draws
    // are left out (and its buffers are not brought up to date: a later draw in view does that).
    VertexBuffer* vertexBuffer = inView ? geometry->GetVertexBuffer(0) : nullptr;
    IndexBuffer* indexBuffer = inView ? geometry->GetIndexBuffer(0) : nullptr;
    Engine& e = *engine;
    const auto drawBuffers = [&] {
        if (inView) e.DrawBuffers(vertexBuffer, indexBuffer);
    };

    if (translucent) e.SetDepthWrite(0);

    // Counts undrawn kinds too: a lone bump map enters this branch, leaves s at 0 and sends no
    // draw.
    const bool anyMap = std::any_of(std::begin(m.maps), std::end(m.maps), [](Texture* t) { return t != nullptr; });
    if (anyMap) {
        // s is the next free stage, so absent maps leave no gap: with only a reflection map, that
        // map lands on stage 0.
        dword s = 0;
        if (m.maps[Map_Texture]) {
            if (useTextureMatrix) e.SetTextureMatrix(textureMatrix, 0);
            e.SetTexture(0, m.maps[Map_Texture]);
            e.SetColorOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
            if (translucent) {
                e.SetTextureFactor(factor);
                // Texture alpha times opacity: 0.5 in the texture at opacity 0.5 blends at 0.25.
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
            // Passes the alpha so far through unchanged, so the added map brightens the colour
            // without altering translucency.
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
            // For example, normal (1, 0, 0) gives (1, 0.5) and (0, 1, 0) gives (0.5, 0).
            e.SetTextureMatrix(sphereMap, s);
            e.SetTextureTransformFlags(s, TextureTransform::Count2);
            e.SetTexCoordIndex(s, TexCoordIndex::CameraSpaceNormal);
            ++s;
        }
        // Ends the chain after the last stage used, so stages left by an earlier draw do not join
        // in.
        e.SetTexture(s, nullptr);
        e.DisableStage(s);

        if (s > 0) {
            e.SetAlphaBlending(1);
            e.SetBlendFactors(Blend::SrcAlpha, Blend::InvSrcAlpha);
            drawBuffers();
            e.SetAlphaBlending(0);
            const Matrix4 identity;
            // The most stages pass 1 can fill: texture, second texture and reflection, or two
            // without the second. Without the reset the sphere-map matrix would distort later
            // draws.
            const dword resetStages = multiStage ? 3 : 2;
            for (dword stage = 0; stage < resetStages; ++stage) e.SetTextureMatrix(identity, stage);
            // Ready for the light-map pass: the frame times the map.
            e.SetAlphaBlending(1);
            e.SetBlendFactors(Blend::DestColor, Blend::Zero);
        }

        dword t = 0;
        if (m.maps[Map_SelfIllumination]) {
            e.SetTexture(0, m.maps[Map_SelfIllumination]);
            // Takes the map alone, without the lit colour, because pass 1 has already put the
            // lighting into the frame.
            e.SetColorOp(0, TextureOp::SelectArg2, TextureArg::Current, TextureArg::Texture);
            e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture);
            e.SetTexCoordIndex(0, 1);
            t = 1;
        }
        // With no light map t is 0, so this leaves stage 0 without a texture for whatever is drawn
        // next.
        e.SetTexture(t, nullptr);
        e.DisableStage(t);
        if (m.maps[Map_SelfIllumination]) drawBuffers();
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
        drawBuffers();
    }

    e.SetAlphaBlending(0);
    if (translucent) e.SetDepthWrite(1);
}

std::unique_ptr<GeometryBuffer> BuildGrid(Engine* engine, float size, dword subdivisions, byte slotCount)
{
    // 16-bit indices reach 65535: at most 256 vertices a row.
    const dword n = std::min<dword>(subdivisions, 254);
    // At the cap of 254 this is 256, and the last index is 256 * 256 - 1 = 65535. With 0
    // subdivisions it is 2: one cell with four corners.
    const dword row = n + 2;
    const dword cells = (n + 1) * (n + 1);
    std::vector<Vertex> vertices(row * row);
    std::vector<Face> faces(cells * 2);
    for (dword j = 0; j < row; ++j) {
        for (dword k = 0; k < row; ++k) {
            const float u = float(k) / float(n + 1);
            const float v = float(j) / float(n + 1);
            Vertex& vertex = vertices[j * row + k];
            // v grows downwards while y grows upwards, hence the swapped subtraction. Size 10 runs
            // from (-5, 5) to (5, -5).
            vertex = Vertex(Vector3((u - 0.5f) * size, (0.5f - v) * size, 0.0f), u, v, 0x00FFFFFF);
            vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
        }
    }
    for (dword i = 0; i < cells; ++i) {
        // Each row has one more vertex than cells, so the cell's row number is added. With n = 1,
        // cell 2 gives 2 + 2 / 2 = 3, the first vertex of the second row.
        const dword g = i + i / (n + 1);
        const dword e = row;
        // Both triangles share the diagonal from g to g + e + 1 and wind the same way, their edge
        // cross product pointing along -z like the normals; reordering the indices would flip a
        // face.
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
