#pragma once
// The shipped scenes played headless with the window's level physics, as the window steps them, and a
// player at the keyboard: for the physics suite, which drives every level with it, and the window's
// suite, which plays what it pressed in drive-window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_store.h"
#include "core/progress_store.h"
#include "core/store_keys.h"
#include "gameplay/checkpointCollecter.h"
#include "gameplay/gp_gameplay.h"
#include "gameplay/parkingController.h"
#include "platform/runtime.h"
#include "platform/sdk/flight.h"
#include "session/scene_library.h"
#include "window/physics/level_physics.h"

namespace level_harness {

using platform::Object;
using platform::Vec3;
using window::DriveInput;
namespace keys = core::keys;

constexpr float kDegrees = 57.2957795f;
constexpr float kStep = 1.0f / 60;
constexpr double kCutScene = 10;  // the longest opening cut scene of a ground level, and a little

inline float heading_of(const Object& o) {
  const Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * kDegrees;
}
inline float turned(float from, float to) {
  return std::remainder(to - from, 360.0f);
}
inline Vec3 flat(Vec3 v) {
  return {v.x, 0, v.z};
}

// The shipped scenes on a fresh runtime with an in-memory store, one level started, and the
// window's physics stepped before every frame as the window does.
class Level {
 public:
  Level(int mode, int level_number) {
    scenes_.install(rt);
    core::install_store(rt, *store_);
    store_->set_int(keys::kUnlockedLevelsCareer, 1);  // as the menu's first run leaves it
    store_->set_int(keys::kSelectedMode, mode);
    store_->set_int(mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel, level_number);
    EXPECT_TRUE(rt.load_scene_now("game1"));
    rt.frame();
  }

  Object& obj(const std::string& name) {
    Object* o = rt.find(name).get();
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  core::ProgressStore& store() { return *store_; }

  void frame(const DriveInput& input = {}) {
    physics.step(kStep, input);
    rt.frame();
    if (after_frame) after_frame();
  }
  void run(double seconds, const DriveInput& input = {}) {
    for (double t = 0; t < seconds; t += kStep) frame(input);
  }
  // Runs with the input `steer(vehicle)` gives until `done` or the time is up; false on time-out.
  bool run_until(double seconds, const std::function<DriveInput()>& input,
                 const std::function<bool()>& done) {
    for (double t = 0; t < seconds; t += kStep) {
      if (done()) return true;
      frame(input());
    }
    return done();
  }

 private:
  // The store outlives the runtime, the runtime the physics.
  std::unique_ptr<core::ProgressStore> store_ = core::ProgressStore::in_memory();
  session::SceneLibrary scenes_{DRIVE_SOURCE_DIR "/scenes"};

 public:
  platform::Runtime rt;
  window::LevelPhysics physics{rt};
  // What the window does after each step it runs (its camera, its effects).
  std::function<void()> after_frame;
};

// A player at the keyboard: full throttle, brake or nothing, full lock left, right or none, the
// airplane's nose up, down or level, each decided every few steps, as keys are. It drives the
// vehicle the game gives the controls of at what the level asks for next: the checkpoint that is on,
// else the zone that takes the vehicle (a handover zone of its own, the bay), in the air at the
// checkpoint's height and down to the ground for the strip.
class KeyboardPlayer {
 public:
  explicit KeyboardPlayer(Level& level) : level_(level) {}

  // The next step's keys.
  DriveInput keys() {
    const Object* vehicle = level_.physics.driven().get();
    const Vec3 was = last_;
    if (vehicle) last_ = vehicle->position();
    const float speed = vehicle ? flat(last_ - was).length() / kStep : 0;
    if (held_ > 0) {
      --held_;
      return input_;
    }
    held_ = kReaction;
    input_ = {};
    const std::optional<Vec3> target = vehicle ? next_target(*vehicle) : std::nullopt;
    if (!target) return input_;
    const Vec3 at = vehicle->position();
    const Vec3 to = *target - at;
    const float distance = std::hypot(to.x, to.z);
    const float error = turned(heading_of(*vehicle), std::atan2(to.x, to.z) * kDegrees);
    input_.steer = error > 3 ? 1.0f : error < -3 ? -1.0f : 0.0f;
    const bool plane = vehicle->get_component<platform::AirplaneReset>() != nullptr;
    if (plane) {
      // Level with the target: the checkpoint's height, or down on a glide to the strip.
      const float wanted = target->y > 1 ? target->y : std::max(0.0f, (distance - 90) * 0.25f);
      input_.climb = at.y < wanted - 1.5f ? 1.0f : at.y > wanted + 1.5f ? -1.0f : 0.0f;
      return input_;
    }

    // Slow enough for the turn ahead: quick on a straight, slow into a sharp turn or a bay.
    const float limit = std::fabs(error) > 35 ? 6.0f : std::clamp(distance * 0.3f + 5, 7.0f, 20.0f);
    input_.throttle = speed < limit ? 1.0f : 0.0f;
    input_.brake = speed > limit + 1 ? 1.0f : 0.0f;
    return input_;
  }

 private:
  static constexpr int kReaction = 2;  // steps a choice of keys is held

  std::optional<Vec3> next_target(const Object& vehicle) {
    const gp_gameplay* g = gp_gameplay::instance.get();
    const Object* root =
        g ? (g->ModeToPlay == 3 ? g->AirPlanelevels : g->levels)[g->LevelToPlay].get() : nullptr;
    if (!root) return std::nullopt;
    std::vector<const Object*> all;
    std::function<void(const Object&)> walk = [&](const Object& o) {
      for (size_t i = 0; i < o.child_count(); ++i) {
        if (const Object* c = o.child(i).get()) {
          all.push_back(c);
          walk(*c);
        }
      }
    };
    walk(*root);
    for (const Object* o : all) {
      if (o->active_in_hierarchy() && o->get_component<checkpointCollecter>()) return o->position();
    }
    for (const Object* o : all) {
      const auto* handover = o->get_component<parkingController>();
      if (o->active_in_hierarchy() && handover && handover->currentPlayer.get() == &vehicle)
        return o->position();
    }
    for (const Object* o : all) {
      if (o->active_in_hierarchy() && o->compare_tag("parking")) return o->position();
    }
    return std::nullopt;
  }

  Level& level_;
  DriveInput input_;
  int held_ = 0;
  Vec3 last_;
};

// The keys the player presses, step by step, as the lines of a drive-window events file: a key goes
// down or up between steps, and a wait runs whole steps.
class KeyRecording {
 public:
  void add(const DriveInput& in) {
    const std::vector<std::string> now = keys_of(in);
    for (const std::string& k : held_) {
      if (std::find(now.begin(), now.end(), k) == now.end()) flush(), lines_ += "key up " + k + "\n";
    }
    for (const std::string& k : now) {
      if (std::find(held_.begin(), held_.end(), k) == held_.end()) flush(), lines_ += "key down " + k + "\n";
    }
    held_ = now;
    ++steps_;
  }
  // The lines so far, the keys let go at the end.
  std::string lines() {
    flush();
    std::string out = lines_;
    for (const std::string& k : held_) out += "key up " + k + "\n";
    return out;
  }

 private:
  static std::vector<std::string> keys_of(const DriveInput& in) {
    std::vector<std::string> k;
    if (in.throttle > 0) k.push_back("Up");
    if (in.brake > 0) k.push_back("Down");
    if (in.steer > 0) k.push_back("Right");
    if (in.steer < 0) k.push_back("Left");
    if (in.climb > 0) k.push_back("E");
    if (in.climb < 0) k.push_back("Q");
    return k;
  }
  void flush() {
    if (steps_ == 0) return;
    char wait[64];
    std::snprintf(wait, sizeof wait, "wait %.6f\n", static_cast<double>(steps_) * kStep);
    lines_ += wait;
    steps_ = 0;
  }
  std::vector<std::string> held_;
  std::string lines_;
  long long steps_ = 0;
};

}  // namespace level_harness
