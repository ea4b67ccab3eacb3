/*
 * Keeps vertex and face arrays in step with the device buffers made from them. Edits go to slot 0
 * and clear the uploaded flags; Propagate then carries the arrays to the other slots, and the
 * buffer getters upload whatever is still stale. Writes made through BeginEdit reach the other
 * slots only when Propagate runs afterwards, while SetGeometry and RecomputeNormals call it
 * themselves. The bounds have a stale flag of their own, because they are measured on request and
 * need no device.
 */
#include "headers/3dari/geometry.h"

#include "headers/3dari/3dengine.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

Vertex::Vertex()
    : position(), blendWeight(0.0f), blendIndices{0, 0, 0, 0}, normal(), diffuse(0x00FFFFFF),
      texCoords{}
{
}

Vertex::Vertex(const Vector3& position_, float u, float v, dword color)
    : position(position_), blendWeight(0.0f), blendIndices{0, 0, 0, 0}, normal(), diffuse(color),
      texCoords{{u, v}, {u, v}, {u, v}, {u, v}}
{
}

// ---- Buffer helpers -------------------------------------------------------------------

bool LockVertexBuffer(VertexBuffer* buffer, void** data)
{
    *data = nullptr;
    // The order matters: a null buffer stops the test before Lock is called, and *data is read
    // only after Lock has had its chance to fill it.
    return buffer && Succeeded(buffer->Lock(data)) && *data;
}

bool LockIndexBuffer(IndexBuffer* buffer, void** data)
{
    *data = nullptr;
    return buffer && Succeeded(buffer->Lock(data)) && *data;
}

void UnlockBuffer(VertexBuffer* buffer)
{
    if (buffer) buffer->Unlock();
}

void UnlockBuffer(IndexBuffer* buffer)
{
    if (buffer) buffer->Unlock();
}

// ---- GeometryBuffer -------------------------------------------------------------------

GeometryBuffer::GeometryBuffer(byte slotCount_, Engine* engine_)
    : engine(engine_), slots(slotCount_ == 0 ? 1 : slotCount_), slotCount(slotCount_ == 0 ? 1 : slotCount_)
{
}

GeometryBuffer::~GeometryBuffer()
{
    for (Slot& slot : slots) {
        // The slot holds one counted reference to each buffer, so it is given back with Release,
        // not delete.
        if (slot.vertexBuffer) slot.vertexBuffer->Release();
        if (slot.indexBuffer) slot.indexBuffer->Release();
    }
}

Vertex* GeometryBuffer::GetVertices(dword slot)
{
    if (slot >= slotCount || slots[slot].vertices.empty()) return nullptr;
    // Points into the vector's own storage, so do not keep it across SetGeometry or Propagate,
    // which may reallocate the array.
    return slots[slot].vertices.data();
}

const Vertex* GeometryBuffer::GetVertices(dword slot) const
{
    // The non-const overload only reads the slot, so casting const away here modifies nothing.
    return const_cast<GeometryBuffer*>(this)->GetVertices(slot);
}

Face* GeometryBuffer::GetFaces(dword slot)
{
    if (slot >= slotCount || slots[slot].faces.empty()) return nullptr;
    return slots[slot].faces.data();
}

const Face* GeometryBuffer::GetFaces(dword slot) const
{
    return const_cast<GeometryBuffer*>(this)->GetFaces(slot);
}

dword GeometryBuffer::VertexCount(dword slot) const
{
    // The marker is a huge number, not zero, so compare with NoSuchSlot before using the result as
    // a loop limit.
    return slot < slotCount ? slots[slot].vertexCount : NoSuchSlot;
}

dword GeometryBuffer::FaceCount(dword slot) const
{
    return slot < slotCount ? slots[slot].faceCount : NoSuchSlot;
}

bool GeometryBuffer::IsUploaded(dword slot) const
{
    return slot < slotCount && slots[slot].uploaded;
}

void GeometryBuffer::MarkAllStale()
{
    for (Slot& slot : slots) slot.uploaded = false;
    boundsStale = true;
}

const Bounds& GeometryBuffer::GetBounds()
{
    if (boundsStale) {
        // Starting from a fresh box lets the bounds shrink as well as grow after an edit.
        bounds = Bounds();
        const Slot& master = slots[0];
        for (dword v = 0; v < master.vertexCount; ++v) bounds.Add(master.vertices[v].position);
        boundsStale = false;
    }
    return bounds;
}

Vertex* GeometryBuffer::BeginEdit()
{
    // The flags are cleared before the caller writes. Finish writing before asking for bounds or
    // buffers: either request marks its data current again, and later writes through the same
    // pointer would go unnoticed.
    MarkAllStale();
    return GetVertices(0);
}

void GeometryBuffer::SetGeometry(const Vertex* vertices, const Face* faces, dword vertexCount,
                                 dword faceCount)
{
    MarkAllStale();
    Slot& master = slots[0];
    // Fresh arrays of defaults, then the given entries over them.
    master.vertices.assign(vertexCount, Vertex());
    master.faces.assign(faceCount, Face());
    // The source must not be slot 0's own array, because the assign above has already overwritten
    // it with defaults.
    if (vertices && vertexCount) std::memcpy(master.vertices.data(), vertices, vertexCount * sizeof(Vertex));
    if (faces && faceCount) std::memcpy(master.faces.data(), faces, faceCount * sizeof(Face));
    master.vertexCount = vertexCount;
    master.faceCount = faceCount;
    Propagate();
}

void GeometryBuffer::RecomputeNormals()
{
    MarkAllStale();
    Slot& master = slots[0];
    const dword vertexCount = master.vertexCount;
    Vertex* vertices = master.vertices.data();

    // Face normals: (P1 - P0) x (P2 - P0), unnormalised so that faces weigh by area.
    for (dword f = 0; f < master.faceCount; ++f) {
        Face& face = master.faces[f];
        const word i0 = face.indices[0], i1 = face.indices[1], i2 = face.indices[2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            face.normal = Vector3();
            continue;
        }
        const Vector3& p0 = vertices[i0].position;
        // For corners (0, 0, 0), (2, 0, 0) and (0, 2, 0) this gives (0, 0, 4), whose length is
        // twice the triangle's area of 2.
        face.normal = (vertices[i1].position - p0).Cross(vertices[i2].position - p0);
    }

    // Vertex normals in one pass over the faces. Each face adds its normal once to every
    // distinct vertex it names, and the faces are visited in order, so every vertex sees
    // exactly the additions, in exactly the order, of scanning all faces per vertex: the
    // sums are bit-identical to that quadratic form.
    // The sums gather in the vertices' own normals, which saves scratch memory (and its allocation when a part
    // deforms a mesh for the first time).
    for (dword v = 0; v < vertexCount; ++v) vertices[v].normal = Vector3();
    for (dword f = 0; f < master.faceCount; ++f) {
        const Face& face = master.faces[f];
        const word i0 = face.indices[0], i1 = face.indices[1], i2 = face.indices[2];
        // Each index is tested again because a face rejected above still comes through this loop;
        // its zero normal adds nothing, but a bad index must not be written through.
        if (i0 < vertexCount) vertices[i0].normal += face.normal;
        if (i1 != i0 && i1 < vertexCount) vertices[i1].normal += face.normal;
        if (i2 != i0 && i2 != i1 && i2 < vertexCount) vertices[i2].normal += face.normal;
    }
    for (dword v = 0; v < vertexCount; ++v) vertices[v].normal = vertices[v].normal.Normalized();

    Propagate();
}

VertexBuffer* GeometryBuffer::GetVertexBuffer(dword slot)
{
    if (slot >= slotCount) return nullptr;
    // Upload fills both buffers of the slot, so whichever getter is called first does the work for
    // the other one too.
    if (!slots[slot].uploaded && !Upload(slot)) return nullptr;
    return slots[slot].vertexBuffer;
}

IndexBuffer* GeometryBuffer::GetIndexBuffer(dword slot)
{
    if (slot >= slotCount) return nullptr;
    if (!slots[slot].uploaded && !Upload(slot)) return nullptr;
    return slots[slot].indexBuffer;
}

bool GeometryBuffer::Upload(dword slotNumber)
{
    if (!engine || !engine->GetDevice() || slotNumber >= slotCount) return false;
    GraphicsDevice* device = engine->GetDevice();
    Slot& slot = slots[slotNumber];

    // Vertex buffer: recreated only when the count changed.
    if (slot.vertexBuffer && slot.vertexBuffer->GetDesc().size / VertexStride != slot.vertexCount) {
        // A buffer of 6800 bytes holds 100 vertices, so it is kept for a count of 100 and dropped
        // for any other. Clearing the pointer makes the creation below run and keeps the
        // destructor from releasing the old buffer twice.
        slot.vertexBuffer->Release();
        slot.vertexBuffer = nullptr;
    }
    if (!slot.vertexBuffer &&
        Failed(device->CreateVertexBuffer(slot.vertexCount * VertexStride, UsageNone, VertexFormatCode,
                                          Pool::Default, &slot.vertexBuffer))) {
        slot.vertexBuffer = nullptr;
        return false;
    }
    void* data = nullptr;
    if (!LockVertexBuffer(slot.vertexBuffer, &data)) return false;
    // One block copy is enough because the static_assert in the header ties sizeof(Vertex) to
    // VertexStride.
    std::memcpy(data, slot.vertices.data(), std::size_t(slot.vertexCount) * VertexStride);
    UnlockBuffer(slot.vertexBuffer);

    // Index buffer: three 16-bit indices a face.
    if (slot.indexBuffer && slot.indexBuffer->GetDesc().size / 2 != slot.faceCount * 3) {
        // Twelve faces need 36 indices, or 72 bytes; a buffer of another size is replaced.
        slot.indexBuffer->Release();
        slot.indexBuffer = nullptr;
    }
    if (!slot.indexBuffer &&
        Failed(device->CreateIndexBuffer(slot.faceCount * 6, UsageNone, IndexFormat::Index16, Pool::Default,
                                         &slot.indexBuffer))) {
        slot.indexBuffer = nullptr;
        return false;
    }
    if (!LockIndexBuffer(slot.indexBuffer, &data)) return false;
    word* indices = static_cast<word*>(data);
    // Indices are copied one at a time because each Face also carries a normal, which the device
    // buffer must not contain.
    for (dword f = 0; f < slot.faceCount; ++f) {
        indices[3 * f + 0] = slot.faces[f].indices[0];
        indices[3 * f + 1] = slot.faces[f].indices[1];
        indices[3 * f + 2] = slot.faces[f].indices[2];
    }
    UnlockBuffer(slot.indexBuffer);

    // Set only after both buffers have been filled, since one flag answers for the pair.
    slot.uploaded = true;
    return true;
}

void GeometryBuffer::Propagate()
{
    const Slot& master = slots[0];
    for (dword s = 1; s < slotCount; ++s) {
        Slot& copy = slots[s];
        copy.vertexCount = master.vertexCount;
        copy.faceCount = master.faceCount;
        copy.vertices = master.vertices;
        copy.faces = master.faces;
        // Uploaded without looking at the flag, as the arrays have just been replaced. When an
        // edit marked the slot stale and this upload fails, the flag stays false and the getters
        // try again.
        Upload(s);
    }
    if (!slots[0].uploaded) Upload(0);
}
