// Math: the value types every layer shares.
//
// What it does: vectors of two, three and four floats, a 3x3 and a 4x4 matrix, an
// orientation basis, a clamped colour, Clamp, Pi, and one process-wide pseudo-random
// sequence (Random).
//
// Conventions:
//  - Vectors are row vectors: a point p is transformed as p' = p·M, so the translation
//    of a Matrix4 lies in row 3 (m[3][0], m[3][1], m[3][2]).
//  - In a product A·B, A applies first, then B.
//  - Angles are radians. The elementary rotations, row by row (c = cos a, s = sin a):
//      Rx(a) = [1 0 0; 0 c s; 0 -s c]   Ry(a) = [c 0 -s; 0 1 0; s 0 c]   Rz(a) = [c s 0; -s c 0; 0 0 1]
//    RotateAxis/SetRotationAxis with a unit axis u turn the opposite way:
//    R((1,0,0), t) == Rx(-t), and likewise for y and z.
//  - Matrix elements are read and written as m[row][col]. Matrix4 is exactly 16
//    contiguous floats in row-major order and ColorRGBA exactly four floats r, g, b, a,
//    so both go to the graphics layer as raw float arrays (Data()).
//
// What it does not do: no type owns memory, allocates, or reports errors. Normalising a
// zero vector, inverting a singular matrix or a degenerate FromDirection produce
// whatever the arithmetic gives (zeros, infinities or NaNs); nothing is tested.
//
// Random draws from one sequence with a fixed starting state that is never reseeded,
// so every run of the program sees the same values. It is not thread-safe: the whole
// program runs on one thread.
#pragma once

#include "headers/3dari/types.h"

#include <cmath>

struct Matrix4;

// π, as the nearest float.
constexpr float Pi = 3.14159265358979f;

struct Vector2 {
    float x, y;

    Vector2() : x(0.0f), y(0.0f) {}
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2 operator+(const Vector2& b) const { return {x + b.x, y + b.y}; }
    Vector2 operator-(const Vector2& b) const { return {x - b.x, y - b.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }

    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }

    // Index 0 is x; every other index (1, 2, -1, ...) is y.
    float& operator[](int i) { return i == 0 ? x : y; }
    const float& operator[](int i) const { return i == 0 ? x : y; }
};

struct Vector3 {
    float x, y, z;

    Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vector3& operator-=(const Vector3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3& b) const { return x == b.x && y == b.y && z == b.z; }

    float Dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
    // a × b = (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x)
    Vector3 Cross(const Vector3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float LengthSquared() const { return x * x + y * y + z * z; }

    // A copy times 1/length; a zero vector gives non-finite components.
    Vector3 Normalized() const {
        const float k = 1.0f / std::sqrt(x * x + y * y + z * z);
        return {x * k, y * k, z * k};
    }
    // Adds the three scalars in place.
    void Add(float dx, float dy, float dz) { x += dx; y += dy; z += dz; }
    // In place: v = v·M, translation included (w taken as 1, the result's w dropped).
    void TransformPoint(const Matrix4& m);
    // In place: v = v·(Rx(ax)·Ry(ay)·Rz(az)).
    void RotateEuler(float ax, float ay, float az);
    // In place: v = v·R(axis, angle); the axis must be of unit length.
    void RotateAxis(const Vector3& axis, float angle);
};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.Dot(b); }
inline Vector3 Cross(const Vector3& a, const Vector3& b) { return a.Cross(b); }

struct Vector4 {
    float x, y, z, w;

    // No default construction: a Vector4 is always built from four values.
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float Dot(const Vector4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    // In place: every component times 1/s.
    void DivideBy(float s) {
        const float k = 1.0f / s;
        x *= k; y *= k; z *= k; w *= k;
    }
    // A copy divided by its four-component length.
    Vector4 Normalized() const {
        const float k = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
        return {x * k, y * k, z * k, w * k};
    }
    // In place: v = v·M over all four components.
    void Transform(const Matrix4& m);
};

struct Matrix3 {
    float m[3][3];  // m[row][col], row-major

    // Identity.
    Matrix3();
    Matrix3(float m00, float m01, float m02,
            float m10, float m11, float m12,
            float m20, float m21, float m22);

    // Column i (0 to 2) is (m[0][i], m[1][i], m[2][i]).
    void SetColumn(int i, const Vector3& v);
    Vector3 GetColumn(int i) const;
    Matrix3 Transposed() const;
    // With P, Q the current columns 1 and 2: column 0 = A = P×Q, column 1 = B = Q×A,
    // column 2 = A×B. Nothing is normalised: the columns keep the cross products' lengths.
    void Orthogonalize();
};

struct Matrix4 {
    float m[4][4];  // m[row][col], row-major; row 3 holds the translation

    // Identity.
    Matrix4();
    Matrix4(float m00, float m01, float m02, float m03,
            float m10, float m11, float m12, float m13,
            float m20, float m21, float m22, float m23,
            float m30, float m31, float m32, float m33);
    // Rows 0 to 2 from the 3x3 rows with 0 in column 3; row 3 is (0, 0, 0, 1).
    explicit Matrix4(const Matrix3& r);

    // The 16 floats in row-major order, as the graphics layer takes them.
    const float* Data() const { return &m[0][0]; }
    float* Data() { return &m[0][0]; }

    void SetIdentity();

    // (A·B)[i][j] = Σk A[i][k]·B[k][j]; A applies first. Safe when operands alias.
    Matrix4 operator*(const Matrix4& b) const;
    Matrix4& operator*=(const Matrix4& b);
    // All 16 elements times s.
    Matrix4 operator*(float s) const;

    // this = this·T(x, y, z)
    void Translate(float x, float y, float z);
    // this = this·Rx(ax)·Ry(ay)·Rz(az)
    void Rotate(float ax, float ay, float az);
    // this = this·R(axis, angle); the axis must be of unit length
    void RotateAxis(const Vector3& axis, float angle);
    // this = this·S(sx, sy, sz)
    void Scale(float sx, float sy, float sz);

    // this = T(x, y, z)
    void SetTranslation(float x, float y, float z);
    // this = Rx(ax)·Ry(ay)·Rz(az)
    void SetRotation(float ax, float ay, float az);
    // this = R(axis, angle)
    void SetRotationAxis(const Vector3& axis, float angle);
    // this = S(sx, sy, sz)
    void SetScale(float sx, float sy, float sz);

    // Row i (0 to 3) as a Vector4.
    void SetRow(int i, const Vector4& v);
    Vector4 GetRow(int i) const;

    void Transpose();
    float Determinant() const;
    // The classical adjoint: the transpose of the cofactor matrix.
    Matrix4 Adjugate() const;
    // Adjugate()·(1/Determinant()); a singular matrix gives non-finite elements.
    Matrix4 Inverse() const;
};

struct Basis {
    Vector3 xAxis{1.0f, 0.0f, 0.0f};
    Vector3 yAxis{0.0f, 1.0f, 0.0f};
    Vector3 zAxis{0.0f, 0.0f, 1.0f};

    // Rows are xAxis, yAxis, zAxis: maps local x, y, z onto the three axes.
    Matrix3 ToMatrix3() const;
    // zAxis = d, xAxis = (0,1,0)×d, yAxis = d×xAxis. Nothing is normalised; d parallel to
    // (0,1,0) gives zero x and y axes.
    void FromDirection(const Vector3& d);
};

// Returns hi when v > hi, else lo when v < lo, else v.
inline float Clamp(float v, float lo, float hi) { return v > hi ? hi : (v < lo ? lo : v); }
inline int Clamp(int v, int lo, int hi) { return v > hi ? hi : (v < lo ? lo : v); }

struct ColorRGBA {
    float r, g, b, a;  // nominal range 0 to 1

    // Grey v on all three colour channels, clamped to [0, 1]; alpha 1.
    explicit ColorRGBA(float v) : r(Clamp(v, 0.0f, 1.0f)), g(r), b(r), a(1.0f) {}
    // Each component clamped to [0, 1].
    ColorRGBA(float r_, float g_, float b_, float a_)
        : r(Clamp(r_, 0.0f, 1.0f)), g(Clamp(g_, 0.0f, 1.0f)), b(Clamp(b_, 0.0f, 1.0f)),
          a(Clamp(a_, 0.0f, 1.0f)) {}

    // Each integer clamped to [0, 255], then times 1/255.
    static ColorRGBA FromBytes(int r, int g, int b, int a);
    // The four values stored as given, without clamping (scene-file colours).
    static ColorRGBA Unclamped(float r, float g, float b, float a);

    const float* Data() const { return &r; }

    // (r·k, g·k, b·k, a), clamped like the four-float constructor.
    ColorRGBA Scaled(float k) const { return ColorRGBA(r * k, g * k, b * k, a); }
    // a·2^24 + r·2^16 + g·2^8 + b, each channel its component times 255 truncated toward
    // zero with the low 8 bits kept. A non-finite or enormous channel packs as 0.
    dword ToARGB() const;
};

// The process-wide pseudo-random sequence: 16-bit values uniformly over 0..65535 from a
// fixed starting state. One object holds the state; it is never reseeded.
class RandomSequence {
public:
    RandomSequence();  // the fixed starting state every run begins with
    // The next value of the sequence, 0 to 65535.
    unsigned Next();

private:
    std::uint64_t state;  // generator state, advanced by Next()
};

// The one sequence that Random draws from.
RandomSequence& TheRandomSequence();

// max·r/65535 with r the next value of TheRandomSequence(): covers [0, max] inclusive.
float Random(float max);

static_assert(sizeof(Vector2) == 2 * sizeof(float));
static_assert(sizeof(Vector3) == 3 * sizeof(float));
static_assert(sizeof(Vector4) == 4 * sizeof(float));
static_assert(sizeof(Matrix3) == 9 * sizeof(float));
static_assert(sizeof(Matrix4) == 16 * sizeof(float));
static_assert(sizeof(ColorRGBA) == 4 * sizeof(float));
static_assert(sizeof(Basis) == 9 * sizeof(float));
