/*
 * Turns in the object's own space, so a tilted object keeps its axis; 0.02 s adds 16 degrees.
 */
#include "presentation/wingsrotate.h"

#include "platform/reflect.h"

namespace {
constexpr float kDegreesPerSecond = 800;
}  // namespace

void wingsrotate::update() {
  object().rotate({0, runtime().time().delta_time() * kDegreesPerSecond, 0}, platform::Object::Space::self);
}

REFLECT_COMPONENT(wingsrotate) {
  (void)r;
}
