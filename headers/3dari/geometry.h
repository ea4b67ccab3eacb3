// Geometry: the one vertex layout, the triangle record and the geometry buffer.
//
// What it does: every mesh, particle system and shadow volume holds its vertices as
// `Vertex` (68 bytes, vertex format code 0x1458) and its triangles as `Face`. A
// `GeometryBuffer` owns the vertex and face arrays of one or more slots and the device
// vertex and index buffers made from them. Slot 0 is the master copy; `Propagate` copies
// it into the other slots. Arrays are uploaded lazily: editing (BeginEdit, SetGeometry,
// RecomputeNormals) marks every slot stale, and the next GetVertexBuffer/GetIndexBuffer
// of a stale slot uploads it. Device buffers are kept between uploads and recreated
// only when a count changes.
//
// GetBounds gives the box around slot 0's vertex positions that view culling tests (viewculling.h). Every write
// of the positions goes through BeginEdit or SetGeometry, which mark the box stale; it is worked out again, in one
// pass over the vertices, when next asked for, so a mesh that a part deforms every frame is measured once a frame
// and only when it is about to be drawn.
//
// RecomputeNormals computes each face's normal (unnormalised, so it weighs by area) and
// each vertex normal as the normalised sum of the normals of the faces that use the
// vertex, each face once, summed in face order. It does so in one pass over the faces;
// the result is bit-identical to scanning every face for every vertex.
//
// What it does not do: it never draws (Engine::DrawBuffers and DrawVertices do), and a
// buffer without an engine never uploads; its arrays are still usable.
//
// How it fails: a failed device buffer creation makes Upload return false, leaves the
// slot stale and GetVertexBuffer/GetIndexBuffer return null; the next request tries
// again. Out-of-range slots give null arrays and buffers and the count 0xDEADBEEF.
// A face index that names no vertex is ignored by RecomputeNormals (the face's normal
// is left (0, 0, 0) and it adds to no vertex) instead of reading outside the array.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"
#include "headers/3dari/viewculling.h"
#include "platform/gfx/device.h"

#include <vector>

class Engine;

// The vertex format code of Vertex: position, two blend values (the last four unsigned
// bytes), normal, diffuse colour, four texture-coordinate sets.
constexpr dword VertexFormatCode = 0x1458;
constexpr dword VertexStride = 68;  // bytes

// A stale-count marker returned for slots out of range.
constexpr dword NoSuchSlot = 0xDEADBEEF;

struct Vertex {
    Vector3 position;        // object space
    float blendWeight;       // weight of the first blend matrix; written by its users
    byte blendIndices[4];    // world-matrix numbers for indexed vertex blending
    Vector3 normal;          // vertex normal
    dword diffuse;           // vertex colour, packed ARGB
    Vector2 texCoords[4];    // texture coordinates of stages 0 to 3

    // Position and normal (0, 0, 0), coordinates (0, 0), diffuse white with alpha 0.
    Vertex();
    // The position, normal (0, 0, 0), all four coordinate pairs (u, v), the colour.
    Vertex(const Vector3& position, float u, float v, dword color);
};

static_assert(sizeof(Vertex) == VertexStride, "Vertex must match the 68-byte device layout");

struct Face {
    word indices[3];   // vertex numbers of the first, second and third corner
    Vector3 normal;    // face normal, unnormalised (from RecomputeNormals), else (0, 0, 0)

    Face() : indices{0, 0, 0}, normal() {}
};

class GeometryBuffer {
public:
    // slotCount is at least 1 (0 is taken as 1); engine may be null (nothing uploads).
    GeometryBuffer(byte slotCount, Engine* engine);
    ~GeometryBuffer();
    GeometryBuffer(const GeometryBuffer&) = delete;
    GeometryBuffer& operator=(const GeometryBuffer&) = delete;

    // The slot's arrays; null for a slot out of range or with no array.
    Vertex* GetVertices(dword slot);
    const Vertex* GetVertices(dword slot) const;
    Face* GetFaces(dword slot);
    const Face* GetFaces(dword slot) const;
    // The slot's counts; NoSuchSlot for a slot out of range.
    dword VertexCount(dword slot) const;
    dword FaceCount(dword slot) const;
    byte SlotCount() const { return slotCount; }
    Engine* GetEngine() const { return engine; }
    // Whether the slot's device buffers hold its arrays (false out of range).
    bool IsUploaded(dword slot) const;

    // Marks every slot and the bounds stale and hands out slot 0's vertices for writing.
    Vertex* BeginEdit();
    // Replaces slot 0 by vertexCount vertices and faceCount faces, copied from the arrays
    // where given and defaults where null, then propagates (and so uploads, with an engine).
    void SetGeometry(const Vertex* vertices, const Face* faces, dword vertexCount, dword faceCount);
    // Face normals, then area-weighted vertex normals of slot 0; then propagates.
    void RecomputeNormals();

    // Upload the slot first when it is stale; null out of range or when the upload fails.
    gfx::VertexBuffer* GetVertexBuffer(dword slot);
    gfx::IndexBuffer* GetIndexBuffer(dword slot);
    // The box around slot 0's vertex positions as they stand (empty without vertices).
    const Bounds& GetBounds();

    // Writes the slot's arrays into its device buffers, (re)creating them when the counts
    // changed. False without an engine, out of range, or when a buffer cannot be made.
    bool Upload(dword slot);
    // Copies slot 0 into every other slot and uploads them, then uploads slot 0 if stale.
    void Propagate();

private:
    struct Slot {
        std::vector<Vertex> vertices;        // owned array; empty = absent
        std::vector<Face> faces;             // owned array; empty = absent
        gfx::VertexBuffer* vertexBuffer = nullptr;  // device buffer, owned reference
        gfx::IndexBuffer* indexBuffer = nullptr;    // device buffer, owned reference
        dword vertexCount = 0;
        dword faceCount = 0;
        bool uploaded = false;               // device buffers hold the arrays
    };

    void MarkAllStale();

    Engine* engine;                 // not owned; may be null
    std::vector<Slot> slots;        // slotCount entries
    byte slotCount;                 // at least 1, fixed at construction
    Bounds bounds;                  // around slot 0's positions; valid while boundsStale is false
    bool boundsStale = true;        // set by every edit, cleared by GetBounds
};

// Locks the whole buffer for writing; false (and *data null) when the lock fails.
bool LockVertexBuffer(gfx::VertexBuffer* buffer, void** data);
bool LockIndexBuffer(gfx::IndexBuffer* buffer, void** data);
// Unlocks a buffer locked by the two above.
void UnlockBuffer(gfx::VertexBuffer* buffer);
void UnlockBuffer(gfx::IndexBuffer* buffer);
