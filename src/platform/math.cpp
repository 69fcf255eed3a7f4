/*
 * Vector and quaternion arithmetic behind object transforms. Angles come in and go out in degrees
 * and become radians only around the trigonometric calls. Quat::euler multiplies three angle_axis
 * turns and euler_angles takes that product apart again, so both depend on the same axis order.
 * Lengths close to zero give a zero vector or the identity rather than a division by almost
 * nothing.
 */
#include "platform/math.h"

#include <algorithm>
#include <numbers>

namespace platform {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// fmod keeps the sign of its input, so -90 stays -90 and is then lifted to 270.
float wrap_degrees(float d) {
  float r = std::fmod(d, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative remainder such as -1e-9 rounds to exactly 360 once 360 is added; this turns it
  // into 0 and keeps the upper bound exclusive.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Vec3 Vec3::normalized() const {
  float len = length();
  if (len <= 1e-12f) return {};
  return {x / len, y / len, z / len};
}

float dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Quat Quat::angle_axis(float degrees, const Vec3& axis) {
  Vec3 n = axis.normalized();
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {std::cos(half), n.x * s, n.y * s, n.z * s};
}

Quat Quat::euler(const Vec3& d) {
  return angle_axis(d.y, {0, 1, 0}) * angle_axis(d.x, {1, 0, 0}) * angle_axis(d.z, {0, 0, 1});
}

// In a product the right-hand rotation acts first, which is why euler() lists y, x, z to apply z,
// x, y.
Quat Quat::operator*(const Quat& o) const {
  return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

// Expands q * v * inverse(q) into two cross products. This holds only for a unit quaternion; any
// other length would distort the result.
Vec3 Quat::operator*(const Vec3& v) const {
  Vec3 u{x, y, z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Quat Quat::normalized() const {
  float n = std::sqrt(w * w + x * x + y * y + z * z);
  if (n <= 1e-12f) return identity();
  return {w / n, x / n, y / n, z / n};
}

Vec3 Quat::euler_angles() const {
  // Inverse of euler(): R = Ry * Rx * Rz.
  float sin_x = 2.0f * (w * x - y * z);
  // Rounding can push the value just past 1, where asin would return NaN.
  sin_x = std::clamp(sin_x, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sin_x) > 0.99999f) {
    // Gimbal lock: fold z into y.
    ex = std::asin(sin_x);
    // With x at 90 degrees, y and z turn about the same line and only their difference can be
    // recovered: euler({90, 30, 10}) reads back as about (90, 20, 0).
    ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
    ez = 0;
  } else {
    ex = std::asin(sin_x);
    ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
    ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
  }
  return {wrap_degrees(ex * kRadToDeg), wrap_degrees(ey * kRadToDeg), wrap_degrees(ez * kRadToDeg)};
}

Quat Quat::look_rotation(const Vec3& forward, const Vec3& up) {
  Vec3 f = forward.normalized();
  if (f.length() == 0) return identity();
  Vec3 r = cross(up, f).normalized();
  if (r.length() == 0) {
    // Looking straight along the up axis: any right vector perpendicular to it will do.
    r = cross(Vec3{0, 0, 1}, f).normalized();
    // Forward runs along z here, so x is perpendicular to it.
    if (r.length() == 0) r = {1, 0, 0};
  }
  Vec3 u = cross(f, r);
  // Rotation matrix with columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch first derives a component that is well away from zero, then divides by s, which is
  // four times that component. A half turn about y has trace -1 and m11 = 1, so the third branch
  // gets s = 4 and y = 1, where the first would take the root of 0.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {(m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
  }
  return q.normalized();
}

}  // namespace platform
