#pragma once

#include <cmath>

namespace platform {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  friend bool operator==(const Vec3&, const Vec3&) = default;

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 normalized() const;
  static Vec3 up() { return {0, 1, 0}; }
};

float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);

// Rotation as a unit quaternion. Euler angles are in degrees and follow the engine convention the
// scenes are authored in: applied about z, then x, then y (so yaw is the outermost rotation).
struct Quat {
  float w = 1, x = 0, y = 0, z = 0;

  static Quat identity() { return {}; }
  static Quat angle_axis(float degrees, const Vec3& axis);
  static Quat euler(const Vec3& degrees);
  static Quat look_rotation(const Vec3& forward, const Vec3& up = Vec3::up());

  Quat operator*(const Quat& o) const;
  Vec3 operator*(const Vec3& v) const;
  Quat inverse() const { return {w, -x, -y, -z}; }
  Quat normalized() const;
  Vec3 euler_angles() const;  // degrees, each in [0, 360)
  friend bool operator==(const Quat&, const Quat&) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;

  static Color white() { return {1, 1, 1, 1}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color grey() { return {0.5f, 0.5f, 0.5f, 1}; }
  static Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
};

}  // namespace platform
