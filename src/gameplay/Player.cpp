/*
 * Reacts to the trigger zones a vehicle enters, chosen by tag. Parking depends on the stored mode,
 * and each parking path switches its zone off and ends by reporting completion to the gameplay
 * controller. Landing and cash work in every mode. The controller is looked up at each event, so
 * its absence skips only the report.
 */
#include "gameplay/Player.h"

#include "core/game_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"

namespace keys = core::keys;

platform::Ref<platform::RigidBody> Player::Rig;

namespace {
// Part of a vehicle that parking switches off (scene data decides what it holds).
constexpr size_t kParkedChild = 4;
// The third career level parks without stopping the vehicle.
constexpr int kCareerLevelParkedLoose = 3;

void hide_parked_child(platform::Object& vehicle) {
  core::set_shown(vehicle.child(kParkedChild), false);
}
}  // namespace

void Player::start() {
  // Rig is static, so each Player that starts replaces it for all users.
  Rig = object().get_component<platform::RigidBody>();
  LevelToPlay = core::index_of_number(core::store(runtime()).get_int(keys::kAirplaneSelectedLevel));
}

void Player::on_trigger_enter(platform::Collider& z) {
  const platform::ObjectRef zone = z.object_ref();
  const int mode = core::store(runtime()).get_int(keys::kSelectedMode);
  if (zone && zone->compare_tag("parking")) {
    if (mode == 1) park_career(*zone.get());
    if (mode == 3) park_airplane(*zone.get());
  }
  if (zone && zone->compare_tag("landing")) {
    if (gp_gameplay* g = gp_gameplay::instance.get()) g->landing();
  }
  // A pick-up destroyed earlier in this frame is gone already.
  if (zone && zone->compare_tag("cash") && !zone->destroy_pending()) {
    // Marked for destruction before the payout, so another contact in the same frame fails the
    // check above and pays nothing.
    runtime().destroy(zone);
    if (gp_gameplay* g = gp_gameplay::instance.get()) g->coins();
  }
}

void Player::freeze_at(const platform::Object& zone) {
  // A kinematic body ignores forces, so physics cannot push the vehicle off the spot it is moved
  // to next.
  if (platform::RigidBody* body = Rig.get()) body->is_kinematic = true;
  core::move_to(object(), zone);
}

void Player::park_career(platform::Object& zone) {
  zone.set_active(false);
  // The level is read at parking time, unlike the airplane level, which is kept from start().
  if (core::store(runtime()).get_int(keys::kCareerSelectedLevel) == kCareerLevelParkedLoose) {
    log().info("park else");
    hide_parked_child(object());
  } else {
    freeze_at(zone);
  }
  if (gp_gameplay* g = gp_gameplay::instance.get()) g->levelcompleted();
}

void Player::park_airplane(platform::Object& zone) {
  hide_parked_child(object());
  zone.set_active(false);
  // Cases are zero-based, so the third airplane level is case 2. An index outside 0 to 9 still
  // completes the level, without moving the vehicle.
  switch (LevelToPlay) {
    case 0:
    case 2:
    case 6:
    case 7:
      object().set_active(false);  // the airplane leaves the scene
      break;
    case 3:
    case 4:
    case 5:
    case 9:
      freeze_at(zone);
      break;
    case 1:
    case 8:
      log().info("park else");
      core::move_to(object(), zone);
      hide_parked_child(object());
      break;
    default:
      break;
  }
  if (gp_gameplay* g = gp_gameplay::instance.get()) g->levelcompleted();
}

REFLECT_COMPONENT(Player) {
  r.static_field("Rig", &Player::Rig).field("LevelToPlay", &Player::LevelToPlay, platform::kNotNegative);
}
