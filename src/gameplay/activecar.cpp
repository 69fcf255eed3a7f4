/*
 * Spawns one copy of the template at this object's position and rotation; an empty reference
 * spawns nothing.
 */
#include "gameplay/activecar.h"

#include "platform/reflect.h"

void activecar::start() {
  if (const platform::Object* original = selected_veh.get())
    runtime().instantiate(*original, object().position(), object().rotation());
}

REFLECT_COMPONENT(activecar) {
  r.field("selected_veh", &activecar::selected_veh);
}
