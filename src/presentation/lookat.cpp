#include "presentation/lookat.h"

#include "platform/reflect.h"

void lookat::update() {
  if (!target) target = runtime().find_with_tag("check");
  // With nothing to face the object stays as it is this frame.
  if (const platform::Object* facing = target.get())
    object().look_at(facing->position(), platform::Vec3::up());
}

REFLECT_COMPONENT(lookat) {
  r.field("target", &lookat::target);
}
