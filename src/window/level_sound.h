#pragma once
// What the window hears of a level beyond the scene's own sound sources: the engine and the tyres of
// the vehicle the player drives, a chime for every cash pick-up and a thud for every crash, all read
// from the level's physics.

#include "window/physics/level_physics.h"
#include "window/sound/mixer.h"

namespace window {

class LevelSound {
 public:
  // After every step of the physics: what the step did to the driven vehicle.
  void after_step(const LevelPhysics& physics);
  // Once a drawn frame, before the mixer's update: the vehicle as it is now, and the chimes and
  // thuds of the steps since the last frame.
  void tell(Mixer& mixer);

  // What the next tell() hands over: the vehicle, whether a coin chimes, how loud a thud sounds (0: none).
  const Vehicle& vehicle() const { return vehicle_; }
  bool coin() const { return coin_; }
  float crash() const { return crash_; }

 private:
  Vehicle vehicle_;
  bool coin_ = false;
  float crash_ = 0;   // the loudest thud asked for since the last frame, 0..1
  int settling_ = 0;  // steps left in which a bounce off the same blow makes no second thud
};

// The engine voice of a vehicle object: the motorbike's, the airplane's, the truck's (a car-physics
// vehicle that drives with the trucks' handling), else the car's.
Engine engine_of(const platform::Object& vehicle);

}  // namespace window
