/*
 * Passes a chain of checkpoints along: a collider tagged Player or Player2 plays the gameplay
 * controller's coin sound if there is one, removes this object and reveals the object in
 * next_check.
 */
#include "gameplay/checkpointCollecter.h"

#include "core/scene_util.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"

void checkpointCollecter::on_trigger_enter(platform::Collider& other) {
  const platform::Object& vehicle = other.object();
  if (!vehicle.compare_tag("Player") && !vehicle.compare_tag("Player2")) return;
  // Collected earlier in this frame: it is on its way out.
  if (object().destroy_pending()) return;
  if (gp_gameplay* g = gp_gameplay::instance.get()) {
    if (platform::AudioSource* sound = g->coinsound.get()) sound->play();
  }
  runtime().destroy(object_ref());
  core::set_shown(next_check, true);
}

REFLECT_COMPONENT(checkpointCollecter) {
  r.field("next_check", &checkpointCollecter::next_check);
}
