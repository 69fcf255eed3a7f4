#pragma once

#include "platform/physics.h"
#include "platform/runtime.h"

// On every player vehicle: finishes the level at parking zones, starts the landing message at
// landing zones and collects cash.
class Player : public platform::Component {
 public:
  // The rigid body of the vehicle whose Player started last.
  static platform::Ref<platform::RigidBody> Rig;

  int LevelToPlay = 0;  // the airplane level index, in every mode

  void start() override;
  void on_trigger_enter(platform::Collider& z) override;

 private:
  void park_career(platform::Object& zone);
  void park_airplane(platform::Object& zone);
  void freeze_at(const platform::Object& zone);
};
