/*
 * Fails the level 2 seconds after this object meets a collider tagged crash. The body to freeze
 * comes from the AirplaneReset that start looks up, and levelfailed is called if a gameplay
 * controller still exists after the wait.
 */
#include "gameplay/planecrash.h"

#include "core/scene_util.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"

void planecrash::start() {
  reset_ = object().get_component<platform::AirplaneReset>();
}

void planecrash::on_trigger_enter(platform::Collider& other) {
  if (!other.object().compare_tag("crash")) return;
  log().info("crash");
  core::set_shown(crashparticle, true);
  if (platform::AirplaneReset* reset = reset_.get()) {
    if (platform::RigidBody* body = reset->body.get()) body->is_kinematic = true;
  }
  start_sequence(fail_after_crash());
}

platform::Sequence planecrash::fail_after_crash() {
  co_await platform::wait(2);
  if (gp_gameplay* g = gp_gameplay::instance.get()) g->levelfailed();
}

REFLECT_COMPONENT(planecrash) {
  r.field("crashparticle", &planecrash::crashparticle);
}
