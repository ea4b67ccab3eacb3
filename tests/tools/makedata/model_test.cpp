// The modelling kit: closed shapes are closed (every edge of the welded mesh used by exactly two
// faces, once each way) and face outward (positive enclosed volume close to the shape's own),
// open surfaces face the way they say, transforms keep the facing, polygons triangulate to their
// area, and curves pass through their points.
#include "tools/makedata/model.h"
#include "tools/makedata/model_sdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace makedata {
namespace {


// Signed volume by the divergence theorem: positive when the faces' normals point outward.
float SignedVolume(const Model& m)
{
    // Each face adds the signed volume of the tetrahedron it forms with the origin. On a closed
    // mesh the parts outside the shape cancel, so the result doesn't depend on where the shape
    // stands; on an open mesh it would.
    double v = 0.0;
    for (const ModelFace& f : m.faces) {
        const Vector3& a = m.vertices[size_t(f.a)].position;
        const Vector3& b = m.vertices[size_t(f.b)].position;
        const Vector3& c = m.vertices[size_t(f.c)].position;
        v += double(a.Dot(b.Cross(c))) / 6.0;
    }
    return float(v);
}

// Not normalised: the length is twice the triangle's area, so zero marks a degenerate face.
// Callers that compare directions normalise it first.
Vector3 FaceNormal(const Model& m, const ModelFace& f)
{
    const Vector3& a = m.vertices[size_t(f.a)].position;
    return (m.vertices[size_t(f.b)].position - a).Cross(m.vertices[size_t(f.c)].position - a);
}

// Every directed edge once and its reverse once: closed and consistently wound.
::testing::AssertionResult ClosedByNumbers(const Model& m)
{
    // Edges are keyed by vertex index, not position, so split vertices along a seam look like open
    // edges; weld such a mesh first. Faces (0,1,2) and (2,1,3) share 1-2 and 2-1, which match,
    // while 0-1 has no reverse and fails.
    std::map<std::pair<int, int>, int> directed;
    for (const ModelFace& f : m.faces) {
        ++directed[{f.a, f.b}];
        ++directed[{f.b, f.c}];
        ++directed[{f.c, f.a}];
    }
    for (const auto& [edge, count] : directed) {
        // A count of two means that neighbouring faces are wound against each other or that more
        // than two faces meet at the edge.
        if (count != 1)
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " used " << count
                                                 << " times the same way";
        if (!directed.count({edge.second, edge.first}))
            return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " has one face";
    }
    // A mesh without faces also gets here, so callers check for emptiness separately.
    return ::testing::AssertionSuccess();
}

struct ClosedCase {
    std::string name;
    std::function<Model()> make;
    // A value of zero or less skips the comparison of sizes; the volume must still be positive.
    float volume;     // of the ideal shape
    float tolerance;  // relative, for the tessellation
};

// Runs counter-clockwise from the bottom left, and the closing edge back to the first point is
// implied. The tests reverse it to get the clockwise case.
std::vector<Vector2> ArchOutline()
{
    // A door: straight sides and a pointed top, with a notch that makes it non-convex.
    std::vector<Vector2> p{{-1, 0}, {-0.2f, 0}, {-0.2f, 0.5f}, {0.2f, 0.5f}, {0.2f, 0}, {1, 0}, {1, 2}};
    // The loop leaves out t = 0 and t = 1 because the corner and the tip are pushed on their own;
    // a repeated point would make an edge of no length. Halfway, at t = 0.5, the point is (0.5,
    // 2.85), mirrored on the left by the cosine loop.
    for (int i = 1; i < 8; ++i) {
        const float t = float(i) / 8.0f;
        p.push_back({1.0f - t, 2.0f + 1.2f * std::sin(t * Pi * 0.5f)});
    }
    p.push_back({0.0f, 3.2f});
    for (int i = 1; i < 8; ++i) {
        const float t = float(i) / 8.0f;
        p.push_back({-t, 2.0f + 1.2f * std::cos(t * Pi * 0.5f)});
    }
    p.push_back({-1, 2});
    return p;
}

// Shoelace sum, with the modulo joining the last point to the first. The absolute value makes it
// independent of winding, so both directions of an outline share one expected area.
float PolygonArea(const std::vector<Vector2>& p)
{
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::fabs(a) * 0.5f;
}

std::vector<ClosedCase> ClosedCases()
{
    // The lambdas capture this by copy, since they run after the function has returned.
    const std::vector<Vector2> arch = ArchOutline();
    // The tolerances allow for flat facets inside round shapes: a 32-sided polygon inscribed in a
    // circle has about 0.6% less area, a 24-sided one about 1.1%. The box and the extrusions have
    // no curve to approximate, so theirs are far tighter.
    return {
        {"box", [] { return Box(Vector3(2, 3, 4), 2, 3, 1); }, 24.0f, 1e-5f},
        {"sphere", [] { return Sphere(2.0f, 24, 12); }, 4.0f / 3.0f * Pi * 8.0f, 0.05f},
        {"cylinder", [] { return Cylinder(1.0f, 3.0f, 32, 4); }, Pi * 3.0f, 0.02f},
        {"cone", [] { return Cone(1.0f, 3.0f, 32, 2); }, Pi, 0.02f},
        {"frustum", [] { return Cylinder(1.0f, 2.0f, 32, 1, true, true, 0.5f); }, Pi * 2.0f / 3.0f * (1 + 0.5f + 0.25f), 0.02f},
        {"torus", [] { return Torus(2.0f, 0.5f, 32, 16); }, 2.0f * Pi * Pi * 2.0f * 0.25f, 0.04f},
        {"extruded arch", [arch] { return Extrude(arch, 0.5f); }, PolygonArea(arch) * 0.5f, 1e-4f},
        {"extruded arch, clockwise", [arch] { return Extrude({arch.rbegin(), arch.rend()}, 0.5f); },
         PolygonArea(arch) * 0.5f, 1e-4f},
        {"lathe closed at both ends",
         [] { return Lathe({{0, 0}, {1, 0}, {1, 1}, {0.5f, 1.5f}, {0.5f, 2}, {0, 2}}, 24); },
         // Cylinder, frustum and cylinder: pi (1 + (1 + 0.5 + 0.25) / 6 + 0.125).
         Pi * (1.0f + 0.5f * (1.0f + 0.5f + 0.25f) / 3.0f + 0.125f), 0.02f},
        {"lathe with caps", [] { return Lathe({{1, 0}, {1, 1}, {0.5f, 2}}, 24, true); },
         Pi * (1.0f + (1.0f + 0.5f + 0.25f) / 3.0f), 0.02f},
        {"swept tube with caps",
         [] {
             return Sweep(CircleProfile(0.2f, 12), SampleCurve({{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}, 8, false));
         },
         -1.0f, 0.0f},
        {"horn swept to a point",
         [] {
             // One scale for each path point; the final 0 shrinks the profile to a single point,
             // where careless triangulation would leave faces without area.
             return Sweep(CircleProfile(0.3f, 10), {{0, 0, 0}, {0, 1, 0.2f}, {0, 1.8f, 0.7f}, {0, 2.2f, 1.4f}},
                          {1.0f, 0.7f, 0.35f, 0.0f});
         },
         -1.0f, 0.0f},
    };
}

TEST(ModelClosedShapes, WeldedMeshesAreClosedAndFaceOutward)
{
    for (const ClosedCase& c : ClosedCases()) {
        SCOPED_TRACE(c.name);
        const Model m = c.make();
        ASSERT_FALSE(m.Empty());
        // Corners with differing normals or texture coordinates are separate vertices in m, so the
        // edge check needs the welded copy. Volume depends on positions alone and must survive the
        // welding.
        const Model w = m.Welded();
        EXPECT_TRUE(ClosedByNumbers(w));
        EXPECT_LT(w.VertexCount(), m.VertexCount()) << "seams and creases should have split vertices";
        const float v = SignedVolume(m);
        EXPECT_GT(v, 0.0f);
        EXPECT_NEAR(SignedVolume(w), v, std::fabs(v) * 1e-4f);
        if (c.volume > 0.0f) {
            EXPECT_NEAR(v, c.volume, c.volume * c.tolerance);
        }
        // Checked on its own because a face without area can still pair up its edges and adds
        // nothing to the volume, so the checks above would miss it.
        for (const ModelFace& f : m.faces) ASSERT_GT(FaceNormal(m, f).Length(), 0.0f) << "degenerate face";
    }
}

TEST(ModelClosedShapes, SweptTubeVolumeMatchesItsLength)
{
    // A straight tube along x: volume = pi r^2 length, whatever the frames chose.
    const Model m = Sweep(CircleProfile(0.5f, 48), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    // The ideal is pi * 0.25 * 4 = 3.14; a 48-sided section inscribed in the circle loses about
    // 0.3%, well within the 1% allowed. The last span is twice as long as the others, so uneven
    // spacing is covered too.
    EXPECT_NEAR(SignedVolume(m), Pi * 0.25f * 4.0f, Pi * 0.25f * 4.0f * 0.01f);
}

TEST(ModelSurfaces, OpenSurfacesFaceAsDocumented)
{
    // A zero `facing` means that the faces share no single direction; the loop then checks that
    // each normal is perpendicular to z.
    const struct {
        const char* name;
        Model model;
        Vector3 facing;
    } cases[] = {
        {"grid", Grid(4, 2, 4, 2), {0, 1, 0}},
        {"disc", Disc(2.0f, 16, 3), {0, 1, 0}},
        {"flipped grid", Grid(1, 1, 1, 1).Flip(), {0, -1, 0}},
        {"wall seen from -z", Quad(Vector3(-1, 2, 0), Vector3(2, 0, 0), Vector3(0, -2, 0), 3, 2), {0, 0, -1}},
        {"ceiling seen from below", Quad(Vector3(-1, 3, -1), Vector3(2, 0, 0), Vector3(0, 0, 2)), {0, -1, 0}},
        {"extrusion without caps seen end-on", Extrude({{0, 0}, {1, 0}, {0, 1}}, 1.0f, false), {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.model.Empty());
        for (const ModelFace& f : c.model.faces) {
            const Vector3 n = FaceNormal(c.model, f).Normalized();
            // With both vectors of unit length the dot product is the cosine of the angle between
            // them, so 0.999 allows about 2.6 degrees.
            if (c.facing.Length() > 0)
                EXPECT_GT(n.Dot(c.facing), 0.999f);
            else
                EXPECT_NEAR(n.z, 0.0f, 1e-6f);  // every side is upright
        }
    }
}

TEST(ModelSurfaces, BoxFacesPointAwayFromItsCentreAndTextureReadsRight)
{
    const Model m = Box(Vector3(2, 2, 2));
    ASSERT_EQ(m.FaceCount(), 12);
    for (const ModelFace& f : m.faces) {
        const Vector3 centroid = (m.vertices[size_t(f.a)].position + m.vertices[size_t(f.b)].position +
                                  m.vertices[size_t(f.c)].position) *
                                 (1.0f / 3.0f);
        // The box is centred on the origin, so a face's centroid also serves as its outward
        // direction.
        EXPECT_GT(FaceNormal(m, f).Dot(centroid), 0.0f);
    }
    // On the face towards -z (the one a camera at -z sees), u grows to the right (+x) and v
    // downward (-y), so pictures read the right way round.
    int seen = 0;
    for (const ModelFace& f : m.faces) {
        if (FaceNormal(m, f).Normalized().z > -0.999f) continue;
        for (int i : {f.a, f.b, f.c}) {
            const ModelVertex& v = m.vertices[size_t(i)];
            EXPECT_NEAR(v.uv.x, 0.5f * (v.position.x + 1.0f), 1e-6f);
            EXPECT_NEAR(v.uv.y, 0.5f * (1.0f - v.position.y), 1e-6f);
            ++seen;
        }
    }
    // Two triangles of three corners each. Without this count the test would pass if no face
    // pointed towards -z.
    EXPECT_EQ(seen, 6);
}

TEST(ModelSurfaces, QuadTextureRunsFromCornerToCorner)
{
    const Model q = Quad(Vector3(0, 4, 0), Vector3(8, 0, 0), Vector3(0, -4, 0), 4, 2, Vector2(0.25f, 0.5f), Vector2(1.25f, 1.0f));
    // 4 by 2 cells of two triangles each. Texture coordinates run from (0.25, 0.5) at the first
    // corner to (1.25, 1) at the opposite one; at x = 4, u is 0.75.
    EXPECT_EQ(q.FaceCount(), 16);
    for (const ModelVertex& v : q.vertices) {
        EXPECT_NEAR(v.uv.x, 0.25f + v.position.x / 8.0f, 1e-6f);
        EXPECT_NEAR(v.uv.y, 0.5f + 0.5f * (4.0f - v.position.y) / 4.0f, 1e-6f);
    }
}

TEST(ModelTransforms, MirrorsKeepFacingAndFlipTurnsInsideOut)
{
    const Model box = Box(Vector3(1, 2, 3));
    const float v = SignedVolume(box);
    Model mirrored = box;
    // Negating one axis reverses the winding, which would turn the volume negative unless the
    // faces are rewound. The -2 below does the same while doubling the volume from 6 to 12.
    mirrored.Scale(Vector3(-1, 1, 1));
    EXPECT_NEAR(SignedVolume(mirrored), v, 1e-5f);
    Model appended;
    appended.Append(box, ScaleMatrix(Vector3(1, -2, 1)), 3);
    EXPECT_NEAR(SignedVolume(appended), 2.0f * v, 1e-4f);
    EXPECT_EQ(appended.faces.front().material, 3);
    Model flipped = box;
    flipped.Flip();
    EXPECT_NEAR(SignedVolume(flipped), -v, 1e-5f);
    Model moved = box;
    moved.Translate(Vector3(10, 0, 0)).RotateY(0.7f);
    // Looser than the checks above: away from the origin the volume is a small difference of large
    // terms, so rounding weighs more.
    EXPECT_NEAR(SignedVolume(moved), v, 1e-3f);
    const Bounds b = Box(Vector3(1, 2, 3)).Translate(Vector3(5, 6, 7)).GetBounds();
    EXPECT_NEAR(b.min.x, 4.5f, 1e-6f);
    EXPECT_NEAR(b.max.z, 8.5f, 1e-6f);
}

TEST(ModelClosedShapes, EveryVertexIsUsed)
{
    for (const ClosedCase& c : ClosedCases()) {
        SCOPED_TRACE(c.name);
        const Model m = c.make();
        // The other checks mostly walk the faces, so a vertex that no face refers to would slip
        // past them.
        std::vector<bool> used(m.vertices.size());
        for (const ModelFace& f : m.faces) used[size_t(f.a)] = used[size_t(f.b)] = used[size_t(f.c)] = true;
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    }
}

TEST(ModelMaterials, MergedModelsKeepTheirMaterialsAndSplitBack)
{
    Model merged;
    merged.Append(Box(Vector3(1, 1, 1)).SetMaterial(0));
    merged.Append(Sphere(1.0f, 8, 4).SetMaterial(1), TranslationMatrix(Vector3(3, 0, 0)));
    EXPECT_EQ(merged.MaterialCount(), 2);
    // Equal counts show that the box's vertices were left behind and the sphere's were not
    // duplicated; the centre at x = 3 shows that the appended transform reached the positions.
    const Model sphere = merged.WithMaterial(1);
    EXPECT_EQ(sphere.FaceCount(), Sphere(1.0f, 8, 4).FaceCount());
    EXPECT_EQ(sphere.VertexCount(), Sphere(1.0f, 8, 4).VertexCount());
    EXPECT_NEAR(sphere.GetBounds().Centre().x, 3.0f, 1e-5f);
}

TEST(ModelPolygons, EarClippingCoversThePolygonOnce)
{
    const std::vector<std::vector<Vector2>> polygons = {
        ArchOutline(),
        {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}},  // a U
        {{0, 0}, {0, 3}, {3, 3}, {3, 0}},                                  // clockwise square
        {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}},                          // a repeated point
    };
    for (const auto& p : polygons) {
        const std::vector<int> t = TriangulatePolygon(p);
        ASSERT_EQ(t.size() % 3, 0u);
        float area = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vector2 &a = p[size_t(t[i])], &b = p[size_t(t[i + 1])], &c = p[size_t(t[i + 2])];
            const float signedArea = 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
            // Triangles must come out counter-clockwise even from the clockwise square. Zero is
            // allowed because the repeated point can yield a flat triangle.
            EXPECT_GE(signedArea, 0.0f);
            area += signedArea;
        }
        // With no negative triangle to hide behind, an overlap raises the sum and a gap lowers it.
        // The U must give 16 - 6 = 10.
        EXPECT_NEAR(area, PolygonArea(p), 1e-4f);
    }
}

TEST(ModelCurves, SampledCurvesPassThroughTheirPoints)
{
    const std::vector<Vector3> points{{0, 0, 0}, {5, 1, 0}, {5, 3, 4}, {-2, 2, 2}};
    for (bool closed : {false, true}) {
        const std::vector<Vector3> s = SampleCurve(points, 6, closed);
        // Six steps a span: three spans and the end point make 19 when open; four spans make 24
        // when closed, without repeating the start. Point k therefore sits at sample 6k, the last
        // at 18.
        EXPECT_EQ(s.size(), closed ? 24u : 19u);
        for (size_t k = 0; k < points.size(); ++k) {
            const Vector3 d = s[k * 6] - points[k];
            EXPECT_LT(d.Length(), 1e-5f);
        }
        // Smooth: no sample far from the middle of its neighbours.
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            // Zero on a straight, evenly spaced run. The longest span is about 7.3 units, so its
            // samples lie roughly 1.2 apart and a kink there would exceed the limit.
            const Vector3 bend = (s[i - 1] + s[i + 1]) * 0.5f - s[i];
            EXPECT_LT(bend.Length(), 0.4f) << i;
        }
    }
}

TEST(ModelUv, MappingsFollowTheirAxes)
{
    Model g = Grid(2, 2, 2, 2);
    PlanarUv(g, Vector3(0.5f, 0, 0), Vector3(0, 0, -0.5f), Vector2(0.5f, 0.5f));
    for (const ModelVertex& v : g.vertices) {
        EXPECT_NEAR(v.uv.x, v.position.x * 0.5f + 0.5f, 1e-6f);
        EXPECT_NEAR(v.uv.y, -v.position.z * 0.5f + 0.5f, 1e-6f);
    }
    Model s = Sphere(1.0f, 16, 8);
    SphericalUv(s, Vector3());
    for (const ModelVertex& v : s.vertices) {
        // v is the angle from the top pole: 0 at y = 1, 0.5 at the equator, 1 at the bottom. The
        // clamp keeps rounding just past 1 from making acos return NaN.
        EXPECT_NEAR(v.uv.y, std::acos(std::clamp(v.position.y, -1.0f, 1.0f)) / Pi, 1e-4f);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LT(v.uv.x, 1.0f);
    }
    Model c = Cylinder(1.0f, 2.0f, 8, 1, false, false);
    CylindricalUv(c, Vector3(), 2.0f, 1.0f);
    for (const ModelVertex& v : c.vertices) EXPECT_NEAR(v.uv.y, -v.position.y, 1e-6f);
}

Bounds Cube(float half)
{
    Bounds b;
    b.min = Vector3(-half, -half, -half);
    b.max = Vector3(half, half, half);
    // Setting the corners doesn't clear this flag, so it is done by hand.
    b.empty = false;
    return b;
}

TEST(ModelDistanceShapes, PolygonizedShapesAreClosedSharedAndOutward)
{
    // The rounded box's straight edges are its sides less twice the 0.2 radius: 2.6, 1.6 and 1.2.
    // From 9.6 that takes about 0.185 for the edges and 0.03 for the corners, leaving 9.38.
    const struct {
        const char* name;
        DistanceFunction shape;
        float volume;
        float offSurface = 0.02f;  // how far from zero a vertex may read: combinations are not exact distances
    } cases[] = {
        {"sphere", [](const Vector3& p) { return SdSphere(p, Vector3(0.1f, 0, -0.2f), 1.5f); }, 4.0f / 3.0f * Pi * 3.375f},
        {"rounded box", [](const Vector3& p) { return SdBox(p, Vector3(), Vector3(1.5f, 1, 0.8f), 0.2f); },
         // The box less its rounded edges and corners.
         3 * 2 * 1.6f - (1 - Pi / 4) * 0.04f * 4 * (2.6f + 1.6f + 1.2f) - (8 - 4.0f / 3.0f * Pi) * 0.008f},
        {"two blobs blended",
         [](const Vector3& p) {
             return SmoothUnion(SdSphere(p, Vector3(-0.8f, 0, 0), 1), SdCapsule(p, Vector3(0.5f, -1, 0), Vector3(1, 1.5f, 0), 0.6f, 0.3f), 0.4f);
         },
         -1.0f, 0.05f},
        {"torus with a bite",
         [](const Vector3& p) { return Subtract(SdTorus(p, Vector3(), 1.6f, 0.5f), SdSphere(p, Vector3(1.6f, 0.5f, 0), 0.4f)); },
         -1.0f, 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each shape must fit inside the cube, or it would be cut open at the boundary; the torus
        // reaches 2.1 of the 2.5. The edge check then runs without welding, which also requires
        // neighbouring cells to share vertices.
        const Model m = Polygonize(c.shape, Cube(2.5f), 0.1f);
        ASSERT_FALSE(m.Empty());
        EXPECT_TRUE(ClosedByNumbers(m));
        EXPECT_EQ(m.Welded(1e-6f).VertexCount(), m.VertexCount()) << "vertices should be shared already";
        const float v = SignedVolume(m);
        EXPECT_GT(v, 0.0f);
        if (c.volume > 0) {
            EXPECT_NEAR(v, c.volume, c.volume * 0.02f);
        }
        // Every vertex on the surface, to a fraction of a cell.
        for (const ModelVertex& vert : m.vertices) ASSERT_LT(std::fabs(c.shape(vert.position)), c.offSurface);
    }
}

TEST(ModelDistanceShapes, ShapesLeavingTheBoxAreCutOpenAndBadGridsGiveNothing)
{
    // The sphere's centre lies on the box's +x face, so half of it is outside and the rim is left
    // with one face per edge.
    const Model cut = Polygonize([](const Vector3& p) { return SdSphere(p, Vector3(2.5f, 0, 0), 1); }, Cube(2.5f), 0.2f);
    EXPECT_FALSE(cut.Empty());
    EXPECT_FALSE(ClosedByNumbers(cut));
    EXPECT_TRUE(Polygonize([](const Vector3& p) { return SdSphere(p, Vector3(), 1); }, Cube(2), 0.0f).Empty());
    EXPECT_TRUE(Polygonize([](const Vector3& p) { return SdSphere(p, Vector3(), 1); }, Bounds(), 0.1f).Empty());
}

TEST(ModelDistanceShapes, DisplacementKeepsSeamsTogether)
{
    for (const Model& shape : {Box(Vector3(2, 2, 2), 4, 4, 4), Sphere(1, 16, 8), Cylinder(1, 2, 16, 4)}) {
        Model m = shape;
        const float before = SignedVolume(m);
        // The distance ranges from 0 to 0.1, never inward, so the volume has to grow. It depends
        // on position alone, giving split copies the same distance; they must also move in the
        // same direction, or the box would tear along its edges.
        Displace(m, [](const Vector3& p) { return 0.05f + 0.05f * std::sin(p.x * 5.0f) * std::cos(p.y * 3.0f); });
        EXPECT_GT(SignedVolume(m), before);
        // Split vertices moved alike: welding still closes the surface.
        EXPECT_TRUE(ClosedByNumbers(m.Welded()));
        // An unchanged count means that no seam came apart and no separate points ran together.
        EXPECT_EQ(m.Welded().VertexCount(), shape.Welded().VertexCount());
    }
    Model sphere = Sphere(1, 24, 12);
    Displace(sphere, [](const Vector3&) { return 0.5f; });
    for (const ModelVertex& v : sphere.vertices) EXPECT_NEAR(v.position.Length(), 1.5f, 0.01f);
}

}  // namespace
}  // namespace makedata
