/*
 * Orbits by speed times the frame's game time, whatever the frame rate: speed 90 over 0.02 s gives
 * 1.8 degrees.
 */
#include "presentation/rotatearround.h"

#include "platform/reflect.h"

void rotatearround::update() {
  const platform::Object* centre = target.get();
  if (!centre) return;
  object().rotate_around(centre->position(), platform::Vec3::up(),
                         runtime().time().delta_time() * static_cast<float>(speed));
}

REFLECT_COMPONENT(rotatearround) {
  r.field("target", &rotatearround::target).field("speed", &rotatearround::speed);
}
