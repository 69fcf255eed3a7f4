#include "gameplay/vehicles.h"

#include "gameplay/scene_util.h"

void vehicles::giveposition() const {
  platform::Object* v = vehicle.get();
  const platform::Object* start = startpoint.get();
  if (v && start) gameplay::move_to(*v, *start);
  if (loopCollecterOnly) return;
  gameplay::set_shown(endPointEffect, true);
  gameplay::set_shown(loopObject, true);
  gameplay::set_shown(endpoint, true);
}
