/*
 * Starts a vehicle's run: giveposition moves it to its start point, then shows the end unless
 * loopCollecterOnly is set.
 */
#include "gameplay/vehicles.h"

#include "core/scene_util.h"

void vehicles::giveposition() const {
  platform::Object* v = vehicle.get();
  const platform::Object* start = startpoint.get();
  if (v && start) core::move_to(*v, *start);
  if (loopCollecterOnly) return;
  core::set_shown(endPointEffect, true);
  core::set_shown(loopObject, true);
  core::set_shown(endpoint, true);
}
