/*
 * Checks the vector, matrix, basis, colour and random-number code against values worked out by
 * hand, and checks in-place operations against their operator forms. Points are row vectors
 * multiplied from the left, so translation sits in row 3 and a later in-place call acts on the
 * result of the earlier ones. Most cases build a matrix, send a point through it with Transformed
 * and compare with an absolute tolerance. Some cases pin edge behaviour that callers have to know
 * about, such as non-finite results for a zero-length vector or a singular matrix. The cases are
 * independent except for the process-wide random sequence, which moves on with each draw.
 */
#include "headers/3dari/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The tolerance is absolute. Pi / 2 is rounded to a float, so rotated components that should be 0
// come out as tiny non-zero values and an exact comparison would fail.
constexpr float kEps = 1e-5f;

// The checks are non-fatal, so one run reports each component that is off. A NaN component fails
// too, because EXPECT_NEAR is not satisfied by NaN.
void ExpectNear(const Vector3& v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float eps = kEps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "at " << i << "," << j;
}

// TransformPoint changes its vector in place. Taking v by value gives it a copy, so callers can
// pass temporaries and constants and still use their own vector afterwards.
Vector3 Transformed(Vector3 v, const Matrix4& m) {
    v.TransformPoint(m);
    return v;
}

// A general invertible matrix: rotation, non-uniform scale, translation and a shear term.
Matrix4 SomeMatrix() {
    // A new Matrix4 starts as the identity. SetRotation replaces the contents, while Scale and
    // Translate multiply onto them, so the order of these calls matters. Row 3 ends up as (4, -5,
    // 6, 1).
    Matrix4 m;
    m.SetRotation(0.3f, -1.1f, 2.0f);
    m.Scale(2.0f, 0.5f, 3.0f);
    m.Translate(4.0f, -5.0f, 6.0f);
    m.m[1][0] += 0.7f;
    m.m[0][3] = 0.1f;  // not affine, so the whole 4x4 inverse is exercised
    return m;
}

}  // namespace

TEST(Math, LayoutIsRawFloatArrays) {
    Matrix4 m;
    m.m[3][1] = 7.0f;
    // Index 13 is 3 * 4 + 1. The float array must have no padding and no column-major order for
    // this to hold.
    EXPECT_EQ(m.Data()[13], 7.0f);  // row-major: row 3, column 1
    ColorRGBA c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(c.Data()[2], 0.3f);
}

TEST(Math, Vector2IndexAndLength) {
    Vector2 v(3.0f, 4.0f);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], 4.0f);
    // Indices 2 and -1 lie outside the vector and still have to give y, the same as index 1,
    // rather than touch neighbouring memory.
    EXPECT_EQ(v[2], 4.0f);
    EXPECT_EQ(v[-1], 4.0f);
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    EXPECT_FLOAT_EQ(v.LengthSquared(), 25.0f);
    Vector2 d = Vector2(1.0f, 1.0f) - v;
    EXPECT_EQ(d.x, -2.0f);
    EXPECT_EQ(d.y, -3.0f);
    EXPECT_EQ(Vector2().x, 0.0f);
}

TEST(Math, Vector3Basics) {
    const Vector3 a(1, 2, 3), b(4, 5, 6);
    ExpectNear(a + b, 5, 7, 9);
    ExpectNear(a - b, -3, -3, -3);
    ExpectNear(a * 2.0f, 2, 4, 6);
    ExpectNear(2.0f * a, 2, 4, 6);
    EXPECT_FLOAT_EQ(Dot(a, b), 32.0f);
    // Right-handed order of the cross product: x × y = z.
    ExpectNear(Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, 1);
    ExpectNear(Cross(a, b), -3, 6, -3);
    EXPECT_FLOAT_EQ(Vector3(2, 3, 6).Length(), 7.0f);
    ExpectNear(Vector3(0, 3, 4).Normalized(), 0, 0.6f, 0.8f);
    Vector3 c = a;
    c.Add(1, -2, 0.5f);
    ExpectNear(c, 2, 0, 3.5f);
    // Dividing by a length of 0 gives a non-finite result instead of a zero vector, so a caller
    // that may hold a zero vector has to check the length first.
    const Vector3 zero = Vector3().Normalized();
    EXPECT_FALSE(std::isfinite(zero.x));  // no test for zero length
}

TEST(Math, TranslateThenTransformPoint) {
    Matrix4 m;
    // Many later checks use Matrix4() as the identity, so they depend on this exact result from
    // the default constructor.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
    m.Translate(1, 2, 3);
    ExpectNear(Transformed(Vector3(), m), 1, 2, 3);
    // The offset goes to row 3 and column 3 stays (0, 0, 0, 1). A transposed layout would swap
    // these two elements.
    EXPECT_EQ(m.m[3][0], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);
}

TEST(Math, ProductAppliesLeftOperandFirst) {
    // Translation first, rotation after: (0,0,0) -> (1,0,0) -> (0,1,0).
    Matrix4 m;
    m.SetTranslation(1, 0, 0);
    m.Rotate(0, 0, Pi / 2);
    ExpectNear(Transformed(Vector3(), m), 0, 1, 0);

    // The reverse order leaves the translation unrotated.
    Matrix4 r;
    r.SetRotation(0, 0, Pi / 2);
    r.Translate(1, 0, 0);
    ExpectNear(Transformed(Vector3(), r), 1, 0, 0);
    // The point is turned first, (1,0,0) -> (0,1,0), and then moved by (1,0,0) to (1,1,0).
    ExpectNear(Transformed(Vector3(1, 0, 0), r), 1, 1, 0);

    // operator* agrees with the in-place forms and with applying one after the other.
    Matrix4 t, rot;
    t.SetTranslation(1, 0, 0);
    rot.SetRotation(0, 0, Pi / 2);
    ExpectMatrixNear(t * rot, m);
    const Vector3 p(0.3f, -2.0f, 5.0f);
    Matrix4 a;
    a.SetRotation(0.3f, -1.1f, 2.0f);
    a.Scale(2.0f, 0.5f, 3.0f);
    a.Translate(4.0f, -5.0f, 6.0f);
    Matrix4 b;
    b.SetRotation(1.0f, 0.2f, -0.4f);
    b.Translate(-1.0f, 2.0f, 0.5f);
    // Going through a and then b must equal one step through a * b. The two routes round
    // differently and the coordinates are larger here, which is why the next check uses 1e-4.
    const Vector3 stepwise = Transformed(Transformed(p, a), b);
    ExpectNear(Transformed(p, a * b), stepwise.x, stepwise.y, stepwise.z, 1e-4f);
}

TEST(Math, ProductIsSafeWhenOperandsAlias) {
    const Matrix4 a = SomeMatrix();
    const Matrix4 expected = a * a;
    Matrix4 m = a;
    // Source and destination are the same sixteen floats. A product written straight into m would
    // compute later elements from ones already overwritten, so it has to be finished elsewhere
    // before it is stored. The expected value comes from the constant a, which the in-place
    // product cannot disturb.
    m *= m;
    ExpectMatrixNear(m, expected);
}

TEST(Math, ElementaryRotationsHaveTheirSense) {
    // Rz(pi/2) maps x to y; Rx(pi/2) maps y to z; Ry(pi/2) maps z to x.
    Matrix4 m;
    m.SetRotation(0, 0, Pi / 2);
    ExpectNear(Transformed(Vector3(1, 0, 0), m), 0, 1, 0);
    m.SetRotation(Pi / 2, 0, 0);
    ExpectNear(Transformed(Vector3(0, 1, 0), m), 0, 0, 1);
    m.SetRotation(0, Pi / 2, 0);
    ExpectNear(Transformed(Vector3(0, 0, 1), m), 1, 0, 0);

    // Rotate multiplies X first, then Y, then Z.
    Matrix4 seq;
    // Starting from the identity, three single-angle calls must give the same matrix as one
    // SetRotation with all three angles. Any other order of the axes would give a different
    // matrix.
    seq.Rotate(0.4f, 0.0f, 0.0f);
    seq.Rotate(0.0f, 0.5f, 0.0f);
    seq.Rotate(0.0f, 0.0f, 0.6f);
    m.SetRotation(0.4f, 0.5f, 0.6f);
    ExpectMatrixNear(m, seq);

    Vector3 v(1, 2, 3);
    // The vector's own Euler rotation has to use the same axis order and sense as the matrix, so
    // the matrix result serves as the reference.
    v.RotateEuler(0.4f, 0.5f, 0.6f);
    const Vector3 w = Transformed(Vector3(1, 2, 3), m);
    ExpectNear(v, w.x, w.y, w.z);
}

TEST(Math, AxisRotationTurnsOppositeToElementary) {
    const float angles[] = {0.3f, Pi / 2, -2.0f};
    const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (float t : angles)
        for (int k = 0; k < 3; ++k) {
            Matrix4 axis, euler;
            axis.SetRotationAxis(axes[k], t);
            // Only the angle belonging to axis k is set, and it is negated. For k = 2 and t = 0.3
            // the matching call is SetRotation(0, 0, -0.3).
            euler.SetRotation(k == 0 ? -t : 0, k == 1 ? -t : 0, k == 2 ? -t : 0);
            ExpectMatrixNear(axis, euler);
        }

    // About a tilted unit axis, the axis itself stays put and lengths are kept.
    const Vector3 u = Vector3(1, 2, 2) * (1.0f / 3.0f);
    // u has length 1 because 1 + 4 + 4 = 9 and the vector is divided by 3. The length check below
    // relies on a unit axis.
    Vector3 v = u;
    v.RotateAxis(u, 1.3f);
    ExpectNear(v, u.x, u.y, u.z);
    Vector3 p(3, -1, 2);
    p.RotateAxis(u, 1.3f);
    EXPECT_NEAR(p.Length(), Vector3(3, -1, 2).Length(), 1e-5f);

    // RotateAxis post-multiplies.
    Matrix4 m;
    m.SetTranslation(1, 0, 0);
    m.RotateAxis(Vector3(0, 0, 1), Pi / 2);  // = Rz(-pi/2): (1,0,0) -> (0,-1,0)
    ExpectNear(Transformed(Vector3(), m), 0, -1, 0);
}

TEST(Math, ScaleAndSetters) {
    Matrix4 m;
    m.SetScale(2, 3, 4);
    ExpectNear(Transformed(Vector3(1, 1, 1), m), 2, 3, 4);
    m.SetTranslation(5, 0, 0);
    m.Scale(2, 1, 1);  // translate first, then scale
    // The origin goes to (5,0,0) and the scale then doubles it to 10. Scaling first would have
    // left 5.
    ExpectNear(Transformed(Vector3(), m), 10, 0, 0);

    m.SetIdentity();
    m.SetRow(2, Vector4(1, 2, 3, 4));
    const Vector4 r = m.GetRow(2);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.w, 4.0f);
    EXPECT_EQ(m.m[2][3], 4.0f);
    // Transposing works in place: the 4 at [2][3] moves to [3][2], the 1 at [2][0] moves to
    // [0][2], and the 3 on the diagonal stays.
    m.Transpose();
    EXPECT_EQ(m.m[3][2], 4.0f);
    EXPECT_EQ(m.m[0][2], 1.0f);
    EXPECT_EQ(m.m[2][2], 3.0f);

    const Matrix4 s = SomeMatrix() * 2.0f;
    EXPECT_FLOAT_EQ(s.m[3][0], SomeMatrix().m[3][0] * 2.0f);
    // The factor reaches the bottom-right element as well, 1 * 2 = 2, so the scaled matrix is no
    // longer an affine transform.
    EXPECT_FLOAT_EQ(s.m[3][3], 2.0f);
}

TEST(Math, DeterminantAndInverse) {
    Matrix4 t;
    t.SetTranslation(1, 2, 3);
    Matrix4 expected;
    expected.SetTranslation(-1, -2, -3);
    ExpectMatrixNear(t.Inverse(), expected);

    Matrix4 s;
    s.SetScale(2, 3, 4);
    EXPECT_FLOAT_EQ(s.Determinant(), 24.0f);
    // Swapping two rows flips the sign.
    Matrix4 swapped = s;
    // Both rows are read from s. Reading row 0 back from swapped after this line would give the
    // row just written there.
    swapped.SetRow(0, s.GetRow(1));
    swapped.SetRow(1, s.GetRow(0));
    EXPECT_FLOAT_EQ(swapped.Determinant(), -24.0f);

    // A matrix with every element in play: known determinant, M^-1·M = M·M^-1 = I.
    const Matrix4 g(2, -1, 0, 3,
                    1, 4, -2, 0,
                    0, 5, 1, -1,
                    3, 0, 2, 1);
    // Along row 0 the terms are 2 * 22, 1 * 9, 0 and -3 * 52, and 44 + 9 - 156 = -103.
    EXPECT_NEAR(g.Determinant(), -103.0f, 1e-3f);  // cofactor expansion by hand
    ExpectMatrixNear(g.Inverse() * g, Matrix4(), 1e-5f);
    ExpectMatrixNear(g * g.Inverse(), Matrix4(), 1e-5f);
    ExpectMatrixNear(SomeMatrix().Inverse() * SomeMatrix(), Matrix4(), 1e-5f);

    // The adjugate satisfies M·adj(M) = det(M)·I.
    ExpectMatrixNear(g * g.Adjugate(), Matrix4() * g.Determinant(), 1e-3f);
}

TEST(Math, SingularInverseIsNonFinite) {
    Matrix4 m;
    m.SetScale(1, 0, 1);
    EXPECT_EQ(m.Determinant(), 0.0f);
    // Inverse returns a matrix and no status, so the non-finite elements are the sign of failure.
    // The loop accepts any one of the sixteen, which leaves the exact pattern of infinities and
    // NaNs open.
    const Matrix4 inv = m.Inverse();
    bool anyNonFinite = false;
    for (int i = 0; i < 16; ++i) anyNonFinite |= !std::isfinite(inv.Data()[i]);
    EXPECT_TRUE(anyNonFinite);
}

TEST(Math, Vector4Operations) {
    Vector4 v(1, 2, 3, 4);
    EXPECT_FLOAT_EQ(v.Dot(Vector4(1, 1, 1, 2)), 14.0f);
    v.DivideBy(2.0f);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.w, 2.0f);
    const Vector4 n = Vector4(1, 1, 1, 1).Normalized();
    EXPECT_FLOAT_EQ(n.z, 0.5f);

    // Transform uses all four components, including column 3 for w.
    const Matrix4 g(2, -1, 0, 3,
                    1, 4, -2, 0,
                    0, 5, 1, -1,
                    3, 0, 2, 1);
    Vector4 p(1, 2, 3, 4);
    // The vector is multiplied from the left, so each result component takes one column of g: x is
    // 2 + 2 + 0 + 12 = 16. There is no division by w afterwards.
    p.Transform(g);
    EXPECT_FLOAT_EQ(p.x, 1 * 2 + 2 * 1 + 3 * 0 + 4 * 3);
    EXPECT_FLOAT_EQ(p.y, 1 * -1 + 2 * 4 + 3 * 5 + 4 * 0);
    EXPECT_FLOAT_EQ(p.z, 1 * 0 + 2 * -2 + 3 * 1 + 4 * 2);
    EXPECT_FLOAT_EQ(p.w, 1 * 3 + 2 * 0 + 3 * -1 + 4 * 1);
}

TEST(Math, Matrix3ColumnsAndConversion) {
    Matrix3 m(1, 2, 3,
              4, 5, 6,
              7, 8, 9);
    ExpectNear(m.GetColumn(1), 2, 5, 8);
    m.SetColumn(2, Vector3(-1, -2, -3));
    EXPECT_EQ(m.m[1][2], -2.0f);
    const Matrix3 t = m.Transposed();
    EXPECT_EQ(t.m[2][1], -2.0f);
    EXPECT_EQ(t.m[0][1], 4.0f);

    // The nine values fill the upper-left block, and the fourth row and column come from the
    // identity, so the converted matrix carries no translation.
    const Matrix4 four(m);
    EXPECT_EQ(four.m[1][0], 4.0f);
    EXPECT_EQ(four.m[1][2], -2.0f);
    EXPECT_EQ(four.m[1][3], 0.0f);
    EXPECT_EQ(four.m[3][0], 0.0f);
    EXPECT_EQ(four.m[3][3], 1.0f);
}

TEST(Math, OrthogonalizeDoesNotNormalise) {
    Matrix3 id;
    id.Orthogonalize();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(id.m[i][j], i == j ? 1.0f : 0.0f);

    Matrix3 m;
    m.SetColumn(1, Vector3(0, 2, 0));
    m.SetColumn(2, Vector3(0, 0, 3));
    // The expected columns are successive cross products: (0,2,0) x (0,0,3) = (6,0,0), then
    // (0,0,3) x (6,0,0) = (0,18,0), then (6,0,0) x (0,18,0) = (0,0,108). Lengths multiply up, so
    // code that needs unit columns has to normalise them itself.
    m.Orthogonalize();
    ExpectNear(m.GetColumn(0), 6, 0, 0);
    ExpectNear(m.GetColumn(1), 0, 18, 0);
    ExpectNear(m.GetColumn(2), 0, 0, 108);

    // A skewed frame comes out with mutually perpendicular columns.
    Matrix3 s;
    s.SetColumn(0, Vector3(9, 9, 9));  // ignored: column 0 is rebuilt from 1 and 2
    s.SetColumn(1, Vector3(0.2f, 1, 0.1f));
    s.SetColumn(2, Vector3(0.3f, 0.4f, 1));
    s.Orthogonalize();
    EXPECT_NEAR(Dot(s.GetColumn(0), s.GetColumn(1)), 0, 1e-5f);
    EXPECT_NEAR(Dot(s.GetColumn(1), s.GetColumn(2)), 0, 1e-5f);
    EXPECT_NEAR(Dot(s.GetColumn(0), s.GetColumn(2)), 0, 1e-5f);
}

TEST(Math, BasisFromDirection) {
    Basis b;
    ExpectNear(b.xAxis, 1, 0, 0);
    ExpectNear(b.zAxis, 0, 0, 1);

    b.FromDirection(Vector3(0, 0, 1));
    ExpectNear(b.xAxis, 1, 0, 0);
    ExpectNear(b.yAxis, 0, 1, 0);
    ExpectNear(b.zAxis, 0, 0, 1);

    // Looking along +x: left-handed view frame, x axis points to -z.
    b.FromDirection(Vector3(1, 0, 0));
    ExpectNear(b.xAxis, 0, 0, -1);
    ExpectNear(b.yAxis, 0, 1, 0);

    // Not normalised: at 60 degrees from up, the x axis has length sin 60.
    const Vector3 d(0, 0.5f, std::sqrt(3.0f) / 2);
    b.FromDirection(d);
    EXPECT_NEAR(b.xAxis.Length(), std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_NEAR(Dot(b.xAxis, d), 0, 1e-6f);
    EXPECT_NEAR(Dot(b.yAxis, d), 0, 1e-6f);

    // A direction parallel to up makes that cross product zero, so the x and y axes collapse and
    // only z is usable. Callers looking straight up or down get no complete frame.
    b.FromDirection(Vector3(0, 1, 0));
    ExpectNear(b.xAxis, 0, 0, 0);
    ExpectNear(b.yAxis, 0, 0, 0);
    ExpectNear(b.zAxis, 0, 1, 0);

    Basis rows;
    rows.xAxis = Vector3(1, 2, 3);
    const Matrix3 m = rows.ToMatrix3();
    EXPECT_EQ(m.m[0][1], 2.0f);
    // Only xAxis was changed, so row 1 still holds the default y axis. Axes become rows here, not
    // columns.
    EXPECT_EQ(m.m[1][1], 1.0f);
}

TEST(Math, ColourClampingAndPacking) {
    struct Case {
        ColorRGBA c;
        float r, g, b, a;
    };
    // A single value makes a grey with alpha 1. FromBytes divides by 255 and clamps, so 300
    // becomes 1 and -5 becomes 0. Scaled clamps the colour, 0.8 * 1.5 = 1.2 -> 1, but leaves alpha
    // alone. Only Unclamped lets values outside 0 to 1 through.
    const std::vector<Case> cases = {
        {ColorRGBA(1.5f), 1, 1, 1, 1},
        {ColorRGBA(-0.5f), 0, 0, 0, 1},
        {ColorRGBA(0.25f), 0.25f, 0.25f, 0.25f, 1},
        {ColorRGBA(-1, -1, -1, 1), 0, 0, 0, 1},
        {ColorRGBA(2, 0.5f, -3, 7), 1, 0.5f, 0, 1},
        {ColorRGBA::FromBytes(255, 128, 300, -5), 1, 128.0f / 255, 1, 0},
        {ColorRGBA(0.8f, 0.6f, 0.1f, 0.5f).Scaled(1.5f), 1, 0.9f, 0.15f, 0.5f},
        {ColorRGBA(0.8f, 0.6f, 0.1f, 0.5f).Scaled(-1.0f), 0, 0, 0, 0.5f},
        {ColorRGBA::Unclamped(2, -1, 0.5f, 3), 2, -1, 0.5f, 3},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        EXPECT_NEAR(k.c.r, k.r, 1e-6f) << "case " << i;
        EXPECT_NEAR(k.c.g, k.g, 1e-6f) << "case " << i;
        EXPECT_NEAR(k.c.b, k.b, 1e-6f) << "case " << i;
        EXPECT_NEAR(k.c.a, k.a, 1e-6f) << "case " << i;
    }

    struct Pack {
        ColorRGBA c;
        dword argb;
    };
    // Each channel is multiplied by 255 and truncated, with alpha in the top byte: 0.8 gives 204 =
    // 0xCC and 0.2 gives 51 = 0x33. The FromBytes row checks that small byte values survive the
    // division and the truncation.
    const std::vector<Pack> packs = {
        {ColorRGBA(1, 0.5f, 0, 1), 0xFFFF7F00u},  // 127.5 truncates to 127
        {ColorRGBA(0, 0, 0, 0), 0x00000000u},
        {ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
        {ColorRGBA(0.999f, 0.999f, 0.999f, 0.999f), 0xFEFEFEFEu},  // 254.7 -> 254
        {ColorRGBA::FromBytes(1, 2, 3, 4), 0x04010203u},
        // Unclamped channels keep the low 8 bits of the truncated value.
        {ColorRGBA::Unclamped(2, 0, 0, 1), 0xFFFE0000u},  // 510 -> 0xFE
        {ColorRGBA::Unclamped(-0.5f, 0, 0, 1), 0xFF810000u},  // -127 -> 0x81
        {ColorRGBA::Unclamped(NAN, INFINITY, 0, 1), 0xFF000000u},
    };
    for (size_t i = 0; i < packs.size(); ++i)
        EXPECT_EQ(packs[i].c.ToARGB(), packs[i].argb) << "case " << i << std::hex;
}

TEST(Math, ClampBothKinds) {
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-5, 0, 3), 0);
    EXPECT_EQ(Clamp(2, 0, 3), 2);
    EXPECT_EQ(Clamp(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-0.1f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
}

TEST(Math, RandomRangeAndDeterminism) {
    // Two sequences from the fixed starting state agree, and the process-wide one is
    // such a sequence: a copy of it predicts its next draws.
    RandomSequence a, b;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next());
    // The copy must be taken right before the draws, since any Random call in between would put
    // the two out of step. Draws made by earlier code do no harm, because the copy starts from the
    // current state.
    RandomSequence predictor = TheRandomSequence();
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(Random(10.0f), predictor.Next() / 65535.0f * 10.0f);

    // Values stay in [0, max], cover the range and both ends of 16 bits are reachable.
    RandomSequence s;
    // The limits start at the opposite ends, so the first draw replaces both.
    unsigned lo = 65535, hi = 0;
    double sum = 0;
    // With even spread, about 49 of the 200000 draws fall in the lowest 16 values and as many in
    // the highest 16, so the end checks have ample margin. The mean of 0 to 65535 is 32767.5.
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const unsigned r = s.Next();
        ASSERT_LE(r, 65535u);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        sum += r;
    }
    EXPECT_LT(lo, 16u);
    EXPECT_GT(hi, 65519u);
    EXPECT_NEAR(sum / n, 32767.5, 300.0);
    for (int i = 0; i < 10000; ++i) {
        const float v = Random(1.0f);
        ASSERT_GE(v, 0.0f);
        // The upper limit is inclusive, because a draw of 65535 gives 65535 / 65535 * 1 = 1. Code
        // that turns the result into an array index has to allow for that.
        ASSERT_LE(v, 1.0f);
    }
}
