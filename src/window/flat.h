#pragma once
// Arithmetic on points and directions of the ground plane (world x and z, as platform::Vec2), for the
// window's level view, camera and effects.

#include <cmath>
#include <vector>

#include "platform/math.h"

namespace window {

inline platform::Vec2 operator+(platform::Vec2 a, platform::Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline platform::Vec2 operator-(platform::Vec2 a, platform::Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline platform::Vec2 operator*(platform::Vec2 a, float s) {
  return {a.x * s, a.y * s};
}
inline float length(platform::Vec2 a) {
  return std::hypot(a.x, a.y);
}
// The middle of a polygon's corners.
inline platform::Vec2 middle(const std::vector<platform::Vec2>& points) {
  platform::Vec2 m;
  for (const platform::Vec2& p : points) m = m + p * (1.0f / static_cast<float>(points.size()));
  return m;
}

}  // namespace window
