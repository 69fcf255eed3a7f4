#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/math.h"
#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace platform {

// The labels the flight model writes; either may be missing.
struct FlightLabels {
  Text* speed = nullptr;
  Text* altitude = nullptr;
};

// The airplane's flight model, as far as the game sees it: each state update writes the forward
// speed and the altitude, rounded to whole units, to the labels the gameplay scene provides.
class FlightModel : public Service {
 public:
  // The altitude probe starts this far below the airplane.
  static constexpr float kProbeOffset = 10;

  // Finds the labels at the moment of each update; unset or returning none, nothing is written.
  std::function<FlightLabels()> labels;

  // One state update: the airplane's velocity and nose direction, its world height, and the
  // distance of the surface that the downward probe hit (none when it hit nothing).
  void report(Vec3 velocity, Vec3 nose, float height, std::optional<float> hit_distance);

  // The component of the velocity along the nose, never below 0, rounded halves to even; nothing
  // when either vector is not finite.
  static std::optional<long> forward_speed(Vec3 velocity, Vec3 nose);
  // Hit distance + the probe offset when the probe hit a surface, otherwise the world height.
  static std::optional<long> altitude(float height, std::optional<float> hit_distance);
};

// The flight model's position reset on the airplane; it holds the airplane's rigid body (its own
// object's when none is set).
class AirplaneReset : public Component {
 public:
  Ref<RigidBody> body;

  void on_create() override {
    if (!body) body = object().get_component<RigidBody>();
  }
};

namespace detail {
// A number that may be absent, written `none` in scripts.
template <>
struct Traits<std::optional<float>> {
  static constexpr Kind kind = Kind::number;
  static const char* name() { return "float or none"; }
  static Value read(const std::optional<float>& v) { return v ? Value(*v) : Value(); }
  static bool write(std::optional<float>& t, const Value& v, std::string* why) {
    if (v.empty()) return t = std::nullopt, true;
    if (auto* f = v.as<float>()) return t = *f, true;
    if (auto* i = v.as<int>()) return t = static_cast<float>(*i), true;
    return mismatch(why, "a float or none", v);
  }
};
}  // namespace detail

}  // namespace platform
