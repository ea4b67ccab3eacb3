// Math: the out-of-line operations of the shared value types (see math.h).
#include "headers/3dari/math.h"

namespace {

// R(u, t) for a unit axis u, as laid out row by row in RotationAxis below. Under the
// row-vector convention it turns the opposite way from Rx, Ry, Rz.
Matrix4 RotationAxis(const Vector3& u, float angle) {
    // The axis must be of unit length, because the diagonal x² + c(1 − x²) and the t and s terms
    // assume it. With u = (2, 0, 0) and a quarter turn (c = 0, s = 1), element [0][0] becomes 4
    // and [1][2] becomes -2, so the matrix stretches as well as turns.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = u.x, y = u.y, z = u.z;
    return Matrix4(x * x + c * (1.0f - x * x), t * x * y - s * z, t * x * z + s * y, 0.0f,
                   t * x * y + s * z, y * y + c * (1.0f - y * y), t * y * z - s * x, 0.0f,
                   t * x * z - s * y, t * y * z + s * x, z * z + c * (1.0f - z * z), 0.0f,
                   0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix4 RotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(1, 0, 0, 0,
                   0, c, s, 0,
                   0, -s, c, 0,
                   0, 0, 0, 1);
}

Matrix4 RotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(c, 0, -s, 0,
                   0, 1, 0, 0,
                   s, 0, c, 0,
                   0, 0, 0, 1);
}

Matrix4 RotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(c, s, 0, 0,
                   -s, c, 0, 0,
                   0, 0, 1, 0,
                   0, 0, 0, 1);
}

// Determinant of the 3x3 minor of m that leaves out row `row` and column `col`.
float Minor(const Matrix4& m, int row, int col) {
    // r and c list the kept rows and columns in ascending order: leaving out row 1 gives r = {0,
    // 2, 3}. Both row and col must lie in 0..3, as Adjugate's loops ensure, since otherwise a
    // fourth index would be written past the three-element arrays.
    int r[3], c[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != row) r[k++] = i;
    for (int j = 0, k = 0; j < 4; ++j)
        if (j != col) c[k++] = j;
    const auto e = [&](int i, int j) { return m.m[r[i]][c[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace

// ---- Vector3 ----

void Vector3::TransformPoint(const Matrix4& mat) {
    const auto& m = mat.m;
    // The new components go into locals because each one needs the old x, y and z. Column 3 of the
    // matrix is not read, so there is no perspective divide.
    const float nx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float ny = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float nz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    x = nx;
    y = ny;
    z = nz;
}

void Vector3::RotateEuler(float ax, float ay, float az) {
    Matrix4 r;
    // SetRotation leaves row 3 at (0, 0, 0, 1), so TransformPoint adds no translation here and the
    // vector only turns about the origin.
    r.SetRotation(ax, ay, az);
    TransformPoint(r);
}

void Vector3::RotateAxis(const Vector3& axis, float angle) {
    TransformPoint(RotationAxis(axis, angle));
}

// ---- Vector4 ----

void Vector4::Transform(const Matrix4& mat) {
    const auto& m = mat.m;
    // w scales row 3: with w = 1 the translation counts in full, with w = 0 it drops out. The
    // result is not divided by its w.
    const float nx = x * m[0][0] + y * m[1][0] + z * m[2][0] + w * m[3][0];
    const float ny = x * m[0][1] + y * m[1][1] + z * m[2][1] + w * m[3][1];
    const float nz = x * m[0][2] + y * m[1][2] + z * m[2][2] + w * m[3][2];
    const float nw = x * m[0][3] + y * m[1][3] + z * m[2][3] + w * m[3][3];
    x = nx;
    y = ny;
    z = nz;
    w = nw;
}

// ---- Matrix3 ----

Matrix3::Matrix3() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

Matrix3::Matrix3(float m00, float m01, float m02,
                 float m10, float m11, float m12,
                 float m20, float m21, float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

void Matrix3::SetColumn(int i, const Vector3& v) {
    m[0][i] = v.x;
    m[1][i] = v.y;
    m[2][i] = v.z;
}

Vector3 Matrix3::GetColumn(int i) const { return {m[0][i], m[1][i], m[2][i]}; }

Matrix3 Matrix3::Transposed() const {
    return Matrix3(m[0][0], m[1][0], m[2][0],
                   m[0][1], m[1][1], m[2][1],
                   m[0][2], m[1][2], m[2][2]);
}

void Matrix3::Orthogonalize() {
    // GetColumn returns copies, so writing the columns below cannot disturb the inputs. The old
    // column 0 is discarded, and column 2 keeps its direction while its length changes. With P =
    // (0, 2, 0) and Q = (0, 0, 3), the new columns are (6, 0, 0), (0, 18, 0) and (0, 0, 108).
    const Vector3 p = GetColumn(1);
    const Vector3 q = GetColumn(2);
    const Vector3 a = p.Cross(q);
    const Vector3 b = q.Cross(a);
    const Vector3 c = a.Cross(b);
    SetColumn(0, a);
    SetColumn(1, b);
    SetColumn(2, c);
}

// ---- Matrix4 ----

Matrix4::Matrix4() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}

Matrix4::Matrix4(float m00, float m01, float m02, float m03,
                 float m10, float m11, float m12, float m13,
                 float m20, float m21, float m22, float m23,
                 float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

Matrix4::Matrix4(const Matrix3& r)
    : m{{r.m[0][0], r.m[0][1], r.m[0][2], 0},
        {r.m[1][0], r.m[1][1], r.m[1][2], 0},
        {r.m[2][0], r.m[2][1], r.m[2][2], 0},
        {0, 0, 0, 1}} {}

void Matrix4::SetIdentity() { *this = Matrix4(); }

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    // The result is built in a local, so a product whose result aliases an operand
    // (A *= A) reads only unmodified elements.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] +
                        m[i][3] * b.m[3][j];
    return r;
}

// The current matrix is the left operand, so b takes effect after everything already accumulated.
Matrix4& Matrix4::operator*=(const Matrix4& b) {
    *this = *this * b;
    return *this;
}

Matrix4 Matrix4::operator*(float s) const {
    Matrix4 r = *this;
    for (auto& row : r.m)
        for (float& e : row) e *= s;
    return r;
}

// The translation is applied last, so earlier scales and rotations do not affect it: Scale(2, 2,
// 2) then Translate(1, 0, 0) takes x to 2x + 1, while the reverse order gives 2(x + 1).
void Matrix4::Translate(float x, float y, float z) {
    Matrix4 t;
    t.SetTranslation(x, y, z);
    *this *= t;
}

// The order of the three products matters. With ax and ay both a quarter turn, (0, 1, 0) goes to
// (0, 0, 1) about x and then to (1, 0, 0) about y; turning about y first would end at (0, 0, 1). A
// translation already in the matrix is rotated too.
void Matrix4::Rotate(float ax, float ay, float az) {
    *this *= RotationX(ax);
    *this *= RotationY(ay);
    *this *= RotationZ(az);
}

void Matrix4::RotateAxis(const Vector3& axis, float angle) { *this *= RotationAxis(axis, angle); }

void Matrix4::Scale(float sx, float sy, float sz) {
    Matrix4 s;
    s.SetScale(sx, sy, sz);
    *this *= s;
}

void Matrix4::SetTranslation(float x, float y, float z) {
    SetIdentity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
}

void Matrix4::SetRotation(float ax, float ay, float az) {
    // Rotate multiplies onto the current contents, so they must be reset first.
    SetIdentity();
    Rotate(ax, ay, az);
}

void Matrix4::SetRotationAxis(const Vector3& axis, float angle) { *this = RotationAxis(axis, angle); }

void Matrix4::SetScale(float sx, float sy, float sz) {
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
}

void Matrix4::SetRow(int i, const Vector4& v) {
    m[i][0] = v.x;
    m[i][1] = v.y;
    m[i][2] = v.z;
    m[i][3] = v.w;
}

Vector4 Matrix4::GetRow(int i) const { return {m[i][0], m[i][1], m[i][2], m[i][3]}; }

void Matrix4::Transpose() {
    // j starts at i + 1 so that each off-diagonal pair is swapped once; a full inner loop would
    // swap every pair twice and leave the matrix unchanged.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const float t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
}

float Matrix4::Determinant() const {
    // Expansion along row 0; the 3x3 minors are built from 2x2 sub-determinants of rows
    // 2 and 3 (s_jk uses columns j and k).
    const float s01 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const float s02 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const float s03 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const float s12 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const float s13 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const float s23 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    // c0 to c3 are the minors of row 0, without their signs; the alternating signs are applied in
    // the return expression. For a diagonal matrix (2, 3, 4, 1), s23 = 4, c0 = 12 and the
    // determinant is 24.
    const float c0 = m[1][1] * s23 - m[1][2] * s13 + m[1][3] * s12;
    const float c1 = m[1][0] * s23 - m[1][2] * s03 + m[1][3] * s02;
    const float c2 = m[1][0] * s13 - m[1][1] * s03 + m[1][3] * s01;
    const float c3 = m[1][0] * s12 - m[1][1] * s02 + m[1][2] * s01;
    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

Matrix4 Matrix4::Adjugate() const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float sign = ((i + j) & 1) ? -1.0f : 1.0f;
            r.m[j][i] = sign * Minor(*this, i, j);  // cofactor (i, j), transposed
        }
    return r;
}

// For a diagonal matrix (2, 2, 2, 1) the adjugate is (4, 4, 4, 8) and the determinant 8, which
// gives (0.5, 0.5, 0.5, 1).
Matrix4 Matrix4::Inverse() const { return Adjugate() * (1.0f / Determinant()); }

// ---- Basis ----

Matrix3 Basis::ToMatrix3() const {
    return Matrix3(xAxis.x, xAxis.y, xAxis.z,
                   yAxis.x, yAxis.y, yAxis.z,
                   zAxis.x, zAxis.y, zAxis.z);
}

void Basis::FromDirection(const Vector3& d) {
    // yAxis first holds the up vector needed for xAxis and is then replaced by the real axis, so d
    // must not refer to this basis's own xAxis or yAxis. With d = (0, 3, 4), xAxis is (4, 0, 0)
    // and yAxis is (0, 16, -12).
    zAxis = d;
    yAxis = Vector3(0.0f, 1.0f, 0.0f);
    xAxis = yAxis.Cross(d);
    yAxis = d.Cross(xAxis);
}

// ---- ColorRGBA ----

ColorRGBA ColorRGBA::FromBytes(int r, int g, int b, int a) {
    const float k = 1.0f / 255.0f;
    return ColorRGBA(Clamp(r, 0, 255) * k, Clamp(g, 0, 255) * k, Clamp(b, 0, 255) * k,
                     Clamp(a, 0, 255) * k);
}

ColorRGBA ColorRGBA::Unclamped(float r, float g, float b, float a) {
    // The four-float constructor clamps, so the values are assigned to the fields afterwards; a
    // component of 2.5 stays 2.5.
    ColorRGBA c(0.0f, 0.0f, 0.0f, 0.0f);
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

namespace {

// One channel: component·255 truncated toward zero, low 8 bits of the integer kept.
// Colours read unclamped from a file can be out of range; a value too large for an
// exact integer conversion (or NaN) packs as 0 instead of an undefined conversion.
dword PackChannel(float v) {
    const float scaled = v * 255.0f;
    // The comparison is negated so that NaN, which fails every ordered comparison, also returns 0.
    // The limit lies just below 2^63, the end of the int64 range.
    if (!(std::fabs(scaled) < 9.0e18f)) return 0;
    // 0.5 gives 127. Out-of-range values wrap instead of saturating: 2.0 gives 510, which packs as
    // 254, and -0.1 gives -25, which packs as 231.
    return static_cast<dword>(static_cast<std::int64_t>(scaled) & 0xFF);
}

}  // namespace

dword ColorRGBA::ToARGB() const {
    // PackChannel returns at most 255, so no channel spills into its neighbour. Opaque red (1, 0,
    // 0, 1) packs as 0xFFFF0000.
    return (PackChannel(a) << 24) | (PackChannel(r) << 16) | (PackChannel(g) << 8) | PackChannel(b);
}

// ---- Random ----

// A PCG generator (64-bit linear congruential state, permuted 32-bit output) of which
// the top 16 bits make each draw.
RandomSequence::RandomSequence() : state(0x853c49e6748fea9bULL) {}

unsigned RandomSequence::Next() {
    // The output is computed from the state before the step, so the first draw comes from the
    // starting state itself. The step relies on unsigned arithmetic wrapping modulo 2^64.
    const std::uint64_t old = state;
    state = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const std::uint32_t rot = static_cast<std::uint32_t>(old >> 59u);
    // This rotates right by rot, the top five bits of the old state (0 to 31). The mask matters
    // when rot is 0: an unmasked left shift by 32 would be undefined, while the masked shift by 0
    // leaves the value unchanged.
    const std::uint32_t out = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    return out >> 16;
}

RandomSequence& TheRandomSequence() {
    // The sequence is constructed on the first call and shared by all callers, so adding or
    // removing a draw anywhere changes the values that later draws receive.
    static RandomSequence sequence;
    return sequence;
}

float Random(float max) {
    // r/65535 is at most exactly 1, so the result never leaves [0, max].
    return static_cast<float>(TheRandomSequence().Next()) / 65535.0f * max;
}
