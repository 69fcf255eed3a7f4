#pragma once
// Where the level view looks: at the follow camera's point while the player drives, and along the
// game's own cut scenes while one of them is on. The opening cut scene flies from the level's goal
// back along its route to the vehicle, the closing one circles the parked vehicle, each over exactly
// the time the game keeps that cut-scene object switched on. The camera only reads the game.

#include <optional>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/runtime.h"
#include "window/physics/level_physics.h"

namespace window {

struct CameraView {
  platform::Vec2 centre;        // the world point (x, z) at the middle of the view
  float pixels_per_metre = 25;  // of the 1920x1080 reference screen
  bool cut_scene = false;
};

class LevelCamera {
 public:
  // After each fixed step of the runtime (and the physics, when there is one).
  void update(platform::Runtime& runtime, const LevelPhysics* physics);
  // Forgets the level it looked at (a new runtime).
  void reset();
  // Where it looks now; empty when there is nothing to look at.
  std::optional<CameraView> view() const;

  // A level's route from its vehicle to its goal (x, z): the vehicle, the checkpoints in the order
  // their chain reveals them, the handover zones in the order they hand over, the landing zones and
  // the parking zone, each whether it is on yet or not.
  static std::vector<platform::Vec2> route(const platform::Object& level, const platform::Object* vehicle);

 private:
  struct Playing {
    platform::ObjectRef scene;
    bool opening = true;
    double from = 0, seconds = 0;  // game time
    std::vector<platform::Vec2> route;
    bool from_vehicle = false;  // the route starts at the vehicle, which it follows
    float reach = 10;           // the closing circle's radius, m
  };
  std::optional<Playing> find_cut_scene(platform::Runtime& runtime, const LevelPhysics* physics) const;

  platform::ObjectRef game_;  // the gameplay controller of the level looked at
  std::optional<Playing> playing_;
  std::optional<platform::Vec2> follow_;  // the follow camera's point
  float scale_ = 0;                       // the driving view's pixels per metre; 0 before the first
  double now_ = 0;
};

}  // namespace window
