/*
 * Turns one finger's movement into a steering angle and a climb value, and draws either the wheel
 * or the two pads. A touch is first matched with `at`; the wheel then goes through grab, drag for
 * the moves and release, and a drag without a grab is ignored. The angle sums the turns between
 * successive points, while the climb is measured afresh from the grab point. Points are in
 * reference-screen units; draw alone converts them to window pixels.
 */
#include "window/touch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace window {

namespace {

using platform::Rect;
using platform::Vec2;

constexpr float kPi = 3.14159265f;
// Nearer the middle than this the finger's angle says little, so the wheel stays as it is.
constexpr float kDeadRadius = 0.2f * TouchSteering::kWheelRadius;
// Pixels of the reference screen from where the wheel was taken to a full climb or dive.
constexpr float kClimbReach = 160;

bool inside(const Rect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Screen y grows downward, hence the minus: (0, -1) gives 0 and (1, 0) gives 90. The result jumps
// between 180 and -180 straight below the middle, which drag has to undo.
float degrees_of(Vec2 d) {
  return std::atan2(d.x, -d.y) * 180 / kPi;  // 0 straight up, positive clockwise (right)
}

// Splits n points into n - 2 triangles that share the first point, so the outline must be convex:
// a spoke's four corners give two triangles.
void fill_polygon(SDL_Renderer* renderer, const std::vector<SDL_FPoint>& points, SDL_Color c) {
  if (points.size() < 3) return;
  std::vector<SDL_Vertex> fan;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    for (const SDL_FPoint& p : {points[0], points[i], points[i + 1]}) fan.push_back({p, c, {0, 0}});
  }
  SDL_RenderGeometry(renderer, nullptr, fan.data(), static_cast<int>(fan.size()), nullptr, 0);
}

// A band between two circles, as quads round the middle.
void ring(SDL_Renderer* renderer, SDL_FPoint centre, float inner, float outer, SDL_Color c) {
  constexpr int kSteps = 48;
  std::vector<SDL_Vertex> strip;
  // With an inner radius of 0 the quads shrink to triangles, which is how draw gets the solid hub.
  for (int i = 0; i < kSteps; ++i) {
    const float a0 = 2 * kPi * static_cast<float>(i) / kSteps,
                a1 = 2 * kPi * static_cast<float>(i + 1) / kSteps;
    auto at = [&](float a, float r) {
      return SDL_Vertex{{centre.x + r * std::cos(a), centre.y + r * std::sin(a)}, c, {0, 0}};
    };
    const SDL_Vertex p[4] = {at(a0, inner), at(a0, outer), at(a1, outer), at(a1, inner)};
    for (int k : {0, 1, 2, 0, 2, 3}) strip.push_back(p[k]);
  }
  SDL_RenderGeometry(renderer, nullptr, strip.data(), static_cast<int>(strip.size()), nullptr, 0);
}

}  // namespace

TouchSteering::Part TouchSteering::at(Vec2 p, bool wheel_scheme) {
  if (wheel_scheme) {
    const float dx = p.x - kWheelCentre.x, dy = p.y - kWheelCentre.y;
    return dx * dx + dy * dy <= kWheelRadius * kWheelRadius ? Part::wheel : Part::none;
  }
  if (inside(kLeftPad, p)) return Part::left;
  if (inside(kRightPad, p)) return Part::right;
  return Part::none;
}

// The angle is left alone, since taking the wheel must not turn it; only later movement does.
void TouchSteering::grab(Vec2 at) {
  held_ = true;
  last_ = start_ = at;
  climb_ = 0;
}

void TouchSteering::drag(Vec2 at) {
  if (!held_) return;
  const Vec2 from{last_.x - kWheelCentre.x, last_.y - kWheelCentre.y};
  const Vec2 to{at.x - kWheelCentre.x, at.y - kWheelCentre.y};
  auto far_enough = [](Vec2 d) { return d.x * d.x + d.y * d.y >= kDeadRadius * kDeadRadius; };
  if (far_enough(from) && far_enough(to)) {
    // The turn between the two, the short way round, so crossing the bottom is no jump.
    float turn = degrees_of(to) - degrees_of(from);
    // From 170 to -170 degrees the plain difference is -340; adding 360 gives the real turn of 20.
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    // Turning past the lock is not stored, so the wheel answers at once when the finger turns
    // back.
    angle_ = std::clamp(angle_ + turn, -kLock, kLock);
  }
  // Kept up to date even when the angle was skipped near the middle, or a finger leaving it would
  // bring in one large turn.
  last_ = at;
  // Moving up lowers y, so 80 units above the grab point gives 0.5.
  climb_ = std::clamp((start_.y - at.y) / kClimbReach, -1.0f, 1.0f);
}

void TouchSteering::release() {
  held_ = false;
  angle_ = 0;
  climb_ = 0;
}

void TouchSteering::draw(SDL_Renderer* renderer, const Letterbox& box, bool wheel_scheme, bool left_held,
                         bool right_held) const {
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  if (!wheel_scheme) {
    for (const bool left : {true, false}) {
      const Rect& pad = left ? kLeftPad : kRightPad;
      const bool pressed = left ? left_held : right_held;
      const SDL_FRect r = box.to_window(pad);
      SDL_SetRenderDrawColor(renderer, 255, 255, 255, pressed ? 110 : 55);
      SDL_RenderFillRectF(renderer, &r);
      // An arrow pointing its way.
      const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, s = r.w * 0.25f, d = left ? -1.0f : 1.0f;
      fill_polygon(renderer, {{cx + d * s, cy}, {cx - d * s, cy - s}, {cx - d * s, cy + s}},
                   {255, 255, 255, 200});
    }
    return;
  }
  const Vec2 c = box.to_window(kWheelCentre);
  const float r = kWheelRadius * box.scale;
  const SDL_Color rim{255, 255, 255, static_cast<Uint8>(held_ ? 200 : 140)};
  ring(renderer, {c.x, c.y}, r * 0.78f, r, rim);
  ring(renderer, {c.x, c.y}, 0, r * 0.2f, rim);
  // Three spokes, turned with the wheel; the top one marks straight ahead.
  const float turn = angle_ * kPi / 180;
  for (const float spoke : {0.0f, 2 * kPi / 3, -2 * kPi / 3}) {
    // Angle 0 points right for cos and sin; taking off a quarter turn puts the first spoke at the
    // top.
    const float a = turn + spoke - kPi / 2;
    const float w = r * 0.07f;
    const Vec2 dir{std::cos(a), std::sin(a)}, side{-dir.y * w, dir.x * w};
    // The ends reach under the hub's edge (0.2) and into the rim (from 0.78), which leaves no gap
    // at either.
    const Vec2 near{c.x + dir.x * r * 0.18f, c.y + dir.y * r * 0.18f},
        far{c.x + dir.x * r * 0.8f, c.y + dir.y * r * 0.8f};
    fill_polygon(renderer,
                 {{near.x + side.x, near.y + side.y},
                  {far.x + side.x, far.y + side.y},
                  {far.x - side.x, far.y - side.y},
                  {near.x - side.x, near.y - side.y}},
                 spoke == 0 ? SDL_Color{255, 200, 40, rim.a} : rim);
  }
}

}  // namespace window
