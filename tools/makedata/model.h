// Modelling kit: triangle meshes built in code, in the engine's Y-up terms.
//
// What it does: a Model is a list of vertices (position, texture coordinate) and triangles, each
// triangle with a material number (an index into the material list the scene author hands the
// scene builder) and a smoothing group. Models are appended into one another through a
// transform, transformed, flipped, welded and measured. The primitives below build the usual
// shapes with their tessellation in the caller's hands; the UV mappings replace the texture
// coordinates of a whole model.
//
// Facing: a triangle (a, b, c) faces the side its normal (b - a) x (c - a) points to: that is
// the side the engine draws (it culls triangles seen counter-clockwise on its left-handed
// screen) and the normal it lights with. Every primitive faces outward; Flip turns a model
// inside out (a room seen from within). Transforms that mirror (negative determinant) reverse
// the corners so the facing survives.
//
// Vertices: the engine smooths normals over the faces that share a vertex number and ignores
// smoothing groups, so a hard edge needs its own vertices on each side. Primitives share
// vertices over smooth surfaces and split them at creases, at caps and along texture seams.
// Shadow volumes find silhouettes by vertex numbers, so a shadow caster must be closed by
// numbers: Welded() merges vertices at the same place into one (their first texture
// coordinate wins), which turns every closed primitive into a mesh whose every edge is used by
// exactly two faces.
//
// What it does not: no normals (the engine computes them), no second texture set, no
// vertex colours, no limit checks while building: the scene builder rejects a model of more
// than 65535 vertices or faces (the file's limit) when it is written.
//
// How it fails: it does not report. Degenerate input (fewer than three profile points, zero
// segments) gives an empty model; a self-intersecting polygon is triangulated as far as ear
// clipping gets and the rest is fanned.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"

#include <vector>

namespace makedata {

struct ModelVertex {
    Vector3 position;  // world units, Y up
    Vector2 uv;        // texture coordinate, v down the picture
};

struct ModelFace {
    int a = 0, b = 0, c = 0;  // vertex numbers; front side is (b - a) x (c - a)
    int material = 0;         // index into the scene author's material list
    dword smoothing = 1;      // smoothing group bits, written to the file
};

struct Bounds {
    Vector3 min{0.0f, 0.0f, 0.0f};
    Vector3 max{0.0f, 0.0f, 0.0f};
    bool empty = true;
    Vector3 Centre() const { return (min + max) * 0.5f; }
    Vector3 Size() const { return max - min; }
};

class Model {
public:
    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;

    int VertexCount() const { return static_cast<int>(vertices.size()); }
    int FaceCount() const { return static_cast<int>(faces.size()); }
    bool Empty() const { return faces.empty(); }

    int AddVertex(const Vector3& position, const Vector2& uv = Vector2());
    void AddTriangle(int a, int b, int c, int material = 0, dword smoothing = 1);
    // Two triangles (a, b, c) and (a, c, d): corners in order around the front side, seen
    // clockwise from the front like the triangles.
    void AddQuad(int a, int b, int c, int d, int material = 0, dword smoothing = 1);

    // Appends `other`, its positions transformed by `transform` (mirrors keep their facing)
    // and its material numbers shifted by `materialOffset`.
    Model& Append(const Model& other, const Matrix4& transform = Matrix4(), int materialOffset = 0);

    // Positions as p·M; a mirroring matrix reverses every triangle's corners.
    Model& Transform(const Matrix4& m);
    Model& Translate(const Vector3& offset);
    Model& Scale(const Vector3& factors);
    // Turns about the Y axis by `radians`, counter-clockwise seen from above (+x towards -z).
    Model& RotateY(float radians);
    Model& RotateX(float radians);
    Model& RotateZ(float radians);
    // Reverses every triangle's corners: the model faces the other way.
    Model& Flip();
    // Every face gets this material number / smoothing group.
    Model& SetMaterial(int material);
    Model& SetSmoothing(dword group);
    // Texture coordinates times `scale` plus `offset`.
    Model& ScaleUv(const Vector2& scale, const Vector2& offset = Vector2());

    Bounds GetBounds() const;

    // A copy with vertices closer than `tolerance` on every axis merged (first texture
    // coordinate wins) and faces that became degenerate dropped; vertex order follows first use.
    Model Welded(float tolerance = 1e-4f) const;
    // The faces of one material, with only the vertices they use.
    Model WithMaterial(int material) const;
    // The highest material number used plus one (0 for an empty model).
    int MaterialCount() const;
};

// Matrix helpers in the engine's row-vector terms (p' = p·M).
Matrix4 TranslationMatrix(const Vector3& offset);
Matrix4 ScaleMatrix(const Vector3& factors);
Matrix4 RotationYMatrix(float radians);  // counter-clockwise seen from above
// Maps local x, y, z onto the given axes and then moves to `origin`.
Matrix4 FrameMatrix(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Vector3& origin);

// ---- Primitives. All centred or based as stated, outward-facing. ----

// An axis-aligned box centred on the origin with `cells` subdivisions along x, y and z on each
// face (1 = two triangles a face). Each face has its own vertices (hard edges) and texture
// coordinates 0..1 across it, times `uvPerUnit` when that is not zero (then one repeat every
// 1/uvPerUnit world units).
Model Box(const Vector3& size, int cellsX = 1, int cellsY = 1, int cellsZ = 1, float uvPerUnit = 0.0f);

// A cylinder along Y from y = 0 to y = height; the top radius may differ (a cone when 0).
// `segments` around, `rings` along the side; caps optional. Side u runs 0..1 around (a seam of
// doubled vertices), v 0 at the top to 1 at the bottom; caps map planar over the disc.
Model Cylinder(float radius, float height, int segments, int rings = 1, bool capBottom = true, bool capTop = true,
               float topRadius = -1.0f);
Model Cone(float radius, float height, int segments, int rings = 1, bool capBottom = true);

// A uv-sphere centred on the origin: `segments` around, `rings` from pole to pole.
Model Sphere(float radius, int segments, int rings);

// A flat rectangle from `topLeft` spanning `right` (u) and `down` (v), cut into cellsU x cellsV
// cells, its texture running from uvTopLeft to uvBottomRight. It faces right x down: seen from the
// front, `right` points right and `down` points down (a wall seen from -z: right (w, 0, 0), down
// (0, -h, 0)).
Model Quad(const Vector3& topLeft, const Vector3& right, const Vector3& down, int cellsU = 1, int cellsV = 1,
           const Vector2& uvTopLeft = Vector2(0.0f, 0.0f), const Vector2& uvBottomRight = Vector2(1.0f, 1.0f));

// A flat panel from `corner` along `along` (u) and `up` (v), both full lengths, cut into cellsU x cellsV cells and
// wound to face the side `facing` points to. Its texture is repeated repeatU x repeatV times over it (v from 0
// at the top edge), or laid in world units, one repeat every 1 / uvPerUnit units.
Model PanelRepeated(const Vector3& corner, const Vector3& along, const Vector3& up, int cellsU, int cellsV,
                    const Vector3& facing, float repeatU, float repeatV);
Model PanelPerUnit(const Vector3& corner, const Vector3& along, const Vector3& up, int cellsU, int cellsV,
                   const Vector3& facing, float uvPerUnit);
// How many cells `length` is cut into (at least one): cells of about `cell` (rounded), or of at most `cell`.
int CellsAbout(float length, float cell);
int CellsAtMost(float length, float cell);

// A box standing on y = 0, centred on x and z, its faces cut into cells of at most `cell` units and textured in
// world units (PanelPerUnit); no bottom face.
Model Block(float w, float h, float d, float cell, float uvPerUnit);
// A triangle a, b, apex subdivided n times along each side, wound to face the side `facing` points to, textured
// in world units by x and -y.
Model TrianglePanel(const Vector3& a, const Vector3& b, const Vector3& apex, int n, const Vector3& facing,
                    float uvPerUnit);
// A pointed arch's outline in the plane z: from the left foot (-halfWidth, 0) up the springing line at `spring`,
// over the apex at `apex` in `steps` steps a side, down to the right foot (halfWidth, 0).
std::vector<Vector3> ArchCurve(float halfWidth, float spring, float apex, float z, int steps);

// One quad on the plane z facing -z (a camera on the -z side looking along +z): x0..x1 by y0..y1, its texture
// (u0, v0) at the top left to (u1, v1) at the bottom right. Four vertices, two triangles.
Model FacingQuad(float x0, float x1, float y0, float y1, float z, float u0 = 0.0f, float u1 = 1.0f, float v0 = 0.0f,
                 float v1 = 1.0f);

// A flat grid in the XZ plane at y = 0, facing up, centred on the origin: `cellsX` by
// `cellsZ` cells, texture 0..1 over the whole (times `uvRepeat`).
Model Grid(float sizeX, float sizeZ, int cellsX, int cellsZ, const Vector2& uvRepeat = Vector2(1.0f, 1.0f));

// A disc in the XZ plane at y = 0, facing up: `segments` around, `rings` from centre to rim
// (rings of quads keep cells small for lighting). Texture planar, 0..1 across the diameter.
Model Disc(float radius, int segments, int rings = 1);

// A ring torus around the Y axis: `majorRadius` to the tube's centre, `minorRadius` the tube.
Model Torus(float majorRadius, float minorRadius, int segments, int tubeSegments);

// A surface of revolution about Y. `profile` points are (radius, height) from the first to
// the last; the surface faces away from the axis when the profile climbs (rises with
// increasing height on the outside). A point of radius 0 closes the surface there. `capEnds`
// adds flat discs at a first or last point whose radius is not zero. u runs around, v along the
// profile by length.
Model Lathe(const std::vector<Vector2>& profile, int segments, bool capEnds = false);

// A prism: the simple polygon `outline` (x, y; either winding) extruded along +z from z = 0 to
// z = depth, caps optional, triangulated by ear clipping. Sides have hard edges where the
// outline turns by more than `creaseDegrees`, and u by length around the outline.
Model Extrude(const std::vector<Vector2>& outline, float depth, bool caps = true, float creaseDegrees = 30.0f);

// Triangulates a simple polygon (either winding) by ear clipping; returns corner triples into
// `polygon`, wound counter-clockwise in the polygon's x-y plane (normal along +z with y up).
std::vector<int> TriangulatePolygon(const std::vector<Vector2>& polygon);

// A tube: the closed `profile` (x, y; counter-clockwise) carried along the 3D `path`, its
// plane kept square to the path with frames that turn as little as possible. `scales` (one
// per path point, or empty for 1) narrows or widens the profile: horns and branches taper.
// `capStart`/`capEnd` close the ends with fans (a point of scale 0 needs no cap). u runs
// around the profile, v along the path by length times `vPerUnit` (0: 0..1 over the path).
Model Sweep(const std::vector<Vector2>& profile, const std::vector<Vector3>& path,
            const std::vector<float>& scales = {}, bool capStart = true, bool capEnd = true, float vPerUnit = 0.0f);
// A circle of `segments` points (counter-clockwise) for Sweep.
std::vector<Vector2> CircleProfile(float radius, int segments);

// Points on a Catmull-Rom curve through `points`: `perSegment` samples per segment; a closed
// curve joins the last point to the first (and does not repeat the first point at the end).
std::vector<Vector3> SampleCurve(const std::vector<Vector3>& points, int perSegment, bool closed);

// ---- Texture coordinate mappings: replace the uv of every vertex. ----

// u along `uAxis`, v along `vAxis` (world units times the axes' lengths, so pass axis/size).
Model& PlanarUv(Model& model, const Vector3& uAxis, const Vector3& vAxis, const Vector2& offset = Vector2());
// Each vertex projected along the major axis of the faces around it, `perUnit` repeats a unit.
Model& BoxUv(Model& model, float perUnit);
// u by angle around the Y axis through `centre` (0..1 per turn times uRepeat), v by height.
Model& CylindricalUv(Model& model, const Vector3& centre, float uRepeat, float vPerUnit);
// u by angle around Y, v by latitude 0 (top) to 1 (bottom), about `centre`.
Model& SphericalUv(Model& model, const Vector3& centre);

}  // namespace makedata
