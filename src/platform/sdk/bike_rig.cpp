/*
 * Turns a probe hit or a script's fall command into a motorbike crash. Both paths end in the rig's
 * crash routine, which sets the crash marks before raising the event, so listeners already see the
 * bike as crashed.
 */
#include "platform/sdk/bike_rig.h"

#include "platform/object.h"

namespace platform {

Vec3 MotorbikeRig::probe_direction() const {
  // Normalised so that the slanted direction has length 1 like the level one; (0, -0.25, 1) is
  // about 1.03 long.
  return airborne ? Vec3{0, -0.25f, 1}.normalized() : Vec3{0, 0, 1};
}

bool MotorbikeRig::probe(const Object* hit) {
  // Exactly 50 does not crash, and the negated comparison also turns away a NaN speed.
  if (!(speed > kCrashSpeed) || !hit || !hit->compare_tag(kObstacleTag)) return false;
  if (hit->is_descendant_of(object())) return false;
  crash();
  return true;
}

void MotorbikeRig::crash() {
  if (AudioSource* sound = crash_sound.get()) sound->play_one_shot(sound->clip);
  rider_thrown = true;
  crashed = true;
  on_crash.raise();
}

void MotorbikeRig::recover() {
  rider_thrown = false;
  crashed = false;
}

void BikeRig::fall(ObjectRef bike) {
  Object* o = bike.get();
  if (!o) {
    runtime_.log().error("bike fall: no bike there");
    return;
  }
  MotorbikeRig* rig = o->get_component<MotorbikeRig>();
  if (!rig) rig = o->get_component_in_children<MotorbikeRig>();
  if (!rig) {
    runtime_.log().error("bike fall: \"" + o->name() + "\" has no motorbike rig");
    return;
  }
  // Bypasses the speed and tag checks of probe(), so a bike at rest falls too.
  rig->crash();
}

}  // namespace platform

using platform::BikeRig;
using platform::MotorbikeRig;

REFLECT_COMPONENT(MotorbikeRig) {
  r.field("speed", &MotorbikeRig::speed)
      .field("airborne", &MotorbikeRig::airborne)
      .field("crashed", &MotorbikeRig::crashed)
      .field("rider_thrown", &MotorbikeRig::rider_thrown)
      .field("crash_sound", &MotorbikeRig::crash_sound)
      .field("on_crash", &MotorbikeRig::on_crash)
      .op("recover", &MotorbikeRig::recover);
}

REFLECT_SERVICE(BikeRig, "bike") {
  r.op("fall", &BikeRig::fall);
}
