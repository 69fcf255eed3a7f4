#pragma once
// The level's physics for the desktop window: a top-down Box2D world in the ground plane that mirrors
// the active scene, drives the player's vehicle from the keyboard and delivers trigger contacts through
// the runtime's own contact queue, so the game reacts exactly as it does to a script's contacts.
//
// Units: one world unit is one metre, speeds are units per second, headings degrees about the vertical
// axis as the scenes author them (0 faces +z, 90 faces +x). World x and z are Box2D's x and y; y is
// height, kept by the airplane's flight model and compared when two shapes meet (a contact needs the
// shapes' heights to overlap, so the airplane flies over a pick-up on the ground).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/runtime.h"

namespace window {

// One fixed step's controls, each -1..1 (brake 0..1): throttle forward (negative reverses), brake,
// steer (positive turns right), handbrake; climb raises (positive) or lowers the airplane's nose.
struct DriveInput {
  float throttle = 0, brake = 0, steer = 0;
  bool handbrake = false;
  float climb = 0;
};

// What the level view draws, in world units (x, z plane).
struct Shape {
  platform::ObjectRef object;           // may be empty or destroyed by the time it is drawn
  std::vector<platform::Vec2> outline;  // polygon in world units, already rotated and placed
  bool sensor = false;                  // a trigger zone
  std::string tag, name;
  // Of a vehicle: its front wheels' steering (-1..1, positive to the right) and its sideways speed
  // (m/s, positive to the right), which is the tyres sliding once it exceeds what they grip.
  float steer = 0, slide = 0;
};

// A solid contact of a vehicle during the last step: where, and the speed it took off the vehicle.
struct Impact {
  platform::ObjectRef vehicle;
  platform::Vec2 at;
  float speed = 0;  // m/s
};

// A trigger entered during the last step, the trigger's shape as it was then.
struct Entry {
  platform::ObjectRef entering;
  Shape zone;
};

class LevelPhysics {
 public:
  // The runtime must outlive this; a fresh runtime (a new launch) needs a fresh LevelPhysics.
  explicit LevelPhysics(platform::Runtime& runtime);
  ~LevelPhysics();
  LevelPhysics(const LevelPhysics&) = delete;
  LevelPhysics& operator=(const LevelPhysics&) = delete;

  // One fixed step of `dt` seconds of real time (scaled by the game's time scale): brings the bodies
  // in step with the scene (objects created, destroyed or switched off, the kinematic switch, moved
  // transforms), drives the player's vehicle with `input`, steps the world, writes positions and
  // headings back to the objects, queues the trigger entries, runs the motorbike's crash probe and
  // reports the airplane's state to the flight model.
  void step(float dt, const DriveInput& input);

  // Every fixture as of the last step, as a world-space polygon.
  std::vector<Shape> shapes() const;
  // What happened during the last step: the vehicles' solid contacts (the hardest of each) and the
  // triggers entered.
  const std::vector<Impact>& impacts() const;
  const std::vector<Entry>& entries() const;
  // Where the follow camera looks: its target vehicle, or the driven vehicle while it has none.
  std::optional<platform::Vec2> camera_target() const;
  // Where the minimap centres: its target object, or the camera's point while it has none.
  std::optional<platform::Vec2> minimap_centre() const;
  // The vehicle the input drives now (a car or truck with its controller on, else the motorbike,
  // else the airplane); empty when there is none.
  platform::ObjectRef driven() const;

  // How the driven vehicle moved in the last step, for its sound.
  struct Motion {
    float forward = 0;   // m/s along its heading, negative in reverse; the airplane's airspeed
    float sideways = 0;  // m/s across its heading: the slip its tyres have not taken away
    float throttle = 0;  // what the step applied, -1..1 (0 when the input does not drive it); the
                         // airplane's throttle lever, 0..1
    float impact = 0;    // the largest change of speed a solid contact gave it, m/s (see impacts())
  };
  // Empty when no vehicle is driven.
  std::optional<Motion> motion() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
};

}  // namespace window
