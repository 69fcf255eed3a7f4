#pragma once
// The level's physics as the window uses it: what the keyboard asks of the driven vehicle and the
// shapes the level view draws. Until the physics lands this is a provisional copy of those two types
// (and there is no LevelPhysics to step).

#if __has_include("window/physics/level_physics.h")
#include "window/physics/level_physics.h"
#else
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace window {
struct DriveInput {
  float throttle = 0, brake = 0, steer = 0;  // -1..1
  bool handbrake = false;
};
struct Shape {
  platform::ObjectRef object;
  std::vector<platform::Vec2> outline;
  bool sensor = false;
  std::string tag, name;
};
}  // namespace window
#endif
