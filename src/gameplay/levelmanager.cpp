#include "gameplay/levelmanager.h"

#include "core/scene_util.h"

void levelmanager::activenewplayer() {
  if (myvehicles.empty()) {
    log().error("completed");
    return;
  }
  // The list is never shortened: every call brings in the first entry.
  const vehicles first = myvehicles.front();
  core::set_shown(first.vehicle, true);
  first.giveposition();
}

REFLECT_COMPONENT(levelmanager) {
  r.field("myvehicles", &levelmanager::myvehicles).op("activenewplayer", &levelmanager::activenewplayer);
}
