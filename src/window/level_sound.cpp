#include "window/level_sound.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Player.h"
#include "gameplay/controltypechange.h"
#include "gameplay/planecrash.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/flight.h"

namespace window {
namespace {

// A blow that changes the vehicle's speed by this much (m/s) in a step is a crash: more than any
// brake or the engine pushing against a wall does, less than running into something at a walk.
constexpr float kCrashFrom = 2.5f;
constexpr float kCrashLoudest = 15;  // m/s: a blow this hard or harder thuds at full volume
constexpr float kCrashQuietest = 0.25f;
constexpr int kSettlingSteps = 15;  // a quarter of a second at 60 steps a second
constexpr float kCoinVolume = 0.8f;

}  // namespace

Engine engine_of(const platform::Object& vehicle) {
  if (vehicle.get_component<platform::MotorbikeRig>()) return Engine::bike;
  if (vehicle.get_component<platform::AirplaneReset>()) return Engine::plane;
  if (vehicle.get_component<controltypechange>()) return Engine::truck;
  return Engine::car;
}

void LevelSound::after_step(const LevelPhysics& physics) {
  const platform::Object* driven = physics.driven().get();
  const std::optional<LevelPhysics::Motion> motion = physics.motion();
  vehicle_ = {};
  if (driven && motion) {
    vehicle_.engine = engine_of(*driven);
    vehicle_.speed = std::fabs(motion->forward);
    vehicle_.throttle = std::fabs(motion->throttle);
    vehicle_.slide = std::fabs(motion->sideways);
    if (settling_ > 0) {
      --settling_;
    } else if (motion->impact >= kCrashFrom) {
      crash_ = std::max(crash_, std::clamp(motion->impact / kCrashLoudest, kCrashQuietest, 1.0f));
      settling_ = kSettlingSteps;
    }
  }
  for (const Entry& entry : physics.entries()) {
    const platform::Object* who = entry.entering.get();
    const platform::Object* zone = entry.zone.object.get();
    if (!who || !zone) continue;
    // The game pays for cash that a player's vehicle enters, and an airplane crashes into anything
    // tagged "crash" (a motorbike's crash plays the bike's own clip).
    if (zone->compare_tag("cash") && who->get_component<Player>()) coin_ = true;
    if (zone->compare_tag("crash") && who->get_component<planecrash>()) crash_ = 1;
  }
}

void LevelSound::tell(Mixer& mixer) {
  mixer.set_vehicle(vehicle_);
  if (coin_) mixer.play(kCoinClip, kCoinVolume);
  if (crash_ > 0) mixer.play(kCrashClip, crash_);
  coin_ = false;
  crash_ = 0;
}

}  // namespace window
