/*
 * Links a motorbike rig's crash event to a delayed level failure. The listener is attached once at
 * creation, and each crash then checks the mode and the gameplay controller.
 */
#include "gameplay/bikecrash.h"

#include "core/game_store.h"
#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"
#include "platform/sdk/bike_rig.h"

namespace keys = core::keys;

namespace {
constexpr double kFailDelay = 4;
constexpr int kFreeMode = 2;
}  // namespace

void bikecrash::on_create() {
  platform::MotorbikeRig* rig = object().get_component<platform::MotorbikeRig>();
  // The rig may sit on a child object, so children are searched only when this object has none.
  if (!rig) rig = object().get_component_in_children<platform::MotorbikeRig>();
  if (!rig) {
    log().error("bikecrash on \"" + object().name() + "\" finds no motorbike rig");
    return;
  }
  // The weak reference lets a crash event that outlives this component do nothing.
  rig->on_crash.add_listener([self = platform::Ref<bikecrash>(this)] {
    if (bikecrash* hook = self.get()) hook->riderfall();
  });
}

void bikecrash::riderfall() {
  // Free mode has no level to fail.
  if (core::store(runtime()).get_int(keys::kSelectedMode) == kFreeMode) return;
  gp_gameplay* g = gp_gameplay::instance.get();
  if (!g) return;
  // Scheduled on the controller, so the failure comes whatever happens to the bike meanwhile.
  g->invoke(
      [controller = platform::Ref<gp_gameplay>(g)] {
        if (gp_gameplay* c = controller.get()) c->levelfailed();
      },
      kFailDelay);
}

REFLECT_COMPONENT(bikecrash) {
  r.op("riderfall", &bikecrash::riderfall);
}
