#pragma once

#include "platform/component.h"
#include "platform/math.h"
#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace platform {

// The motorbike rig on a bike: its speed reading, the rider, and the crash detection. A crash plays
// the crash sound, throws the rider off and marks the bike as crashed, then raises `on_crash`, where
// the game hooks its own reaction.
class MotorbikeRig : public Component {
 public:
  // The detection only fires above this speed reading.
  static constexpr float kCrashSpeed = 50;
  // The probe's length, from the rider's event point.
  static constexpr float kProbeLength = 1;
  static constexpr std::string_view kObstacleTag = "crash";

  float speed = 0;        // the speed reading
  bool airborne = false;  // no wheel touches the ground
  bool crashed = false;
  bool rider_thrown = false;  // the rider is off the bike, as a ragdoll
  Ref<AudioSource> crash_sound;
  Event on_crash;

  // The probe's direction in the event point's own frame: straight ahead on the ground, ahead and
  // slightly downward in the air.
  Vec3 probe_direction() const;
  // What the probe hit within its length: a crash when the bike is fast enough and `hit` is an
  // obstacle that is not part of this bike. True when it crashed.
  bool probe(const Object* hit);
  // The rider falls: sound, ragdoll, the crashed mark, then the listeners.
  void crash();
  // The rider is back on the bike.
  void recover();
};

// The motorbike rider-fall detection, driven by scripts as @bike.fall PATH.
class BikeRig : public Service {
 public:
  explicit BikeRig(Runtime& runtime) : runtime_(runtime) {}

  // The detection fires for the bike at `bike` (its own rig or the first one under it).
  void fall(ObjectRef bike);

 private:
  Runtime& runtime_;
};

}  // namespace platform
