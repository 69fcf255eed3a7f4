#include "window/effects.h"

#include <algorithm>
#include <cmath>

#include "gameplay/gp_gameplay.h"
#include "gameplay/parkingController.h"
#include "gameplay/planecrash.h"
#include "platform/physics.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/vehicle_physics.h"
#include "window/flat.h"

namespace window {

namespace {

using platform::Object;
using platform::ObjectRef;
using platform::Vec2;

constexpr float kKnock = 5;          // m/s taken off by a knock that shakes the view
constexpr float kHardKnock = 12;     // and one that flashes too
constexpr float kFlashFade = 3;      // 1/s
constexpr float kShakeFade = 4;      // 1/s
constexpr float kShakeReach = 0.6f;  // m at full strength

uint64_t key_of(const ObjectRef& ref) {
  return (uint64_t{ref.id().index} << 32) | ref.id().generation;
}

template <class T>
void age_out(std::vector<T>& items, float dt, float life) {
  for (T& item : items) item.age += dt;
  std::erase_if(items, [&](const T& item) { return item.age > life; });
}

// Where a vehicle's rear wheels touch the ground: two at the back corners' axle of a car or truck
// (its outline is its box, corners from the rear left round), one at the back of a motorbike.
std::vector<Vec2> rear_wheels(const Shape& s, bool motorbike) {
  if (s.outline.size() != 4) return {};
  const Vec2 rear_left = s.outline[0], rear_right = s.outline[1], front_left = s.outline[3];
  const Vec2 across = rear_right - rear_left, ahead = front_left - rear_left;
  const Vec2 axle = rear_left + ahead * 0.18f;
  if (motorbike) return {axle + across * 0.5f};
  return {axle + across * 0.12f, axle + across * 0.88f};
}

}  // namespace

Vec2 Effects::shake() const {
  if (shake_ <= 0) return {};
  const float reach = kShakeReach * shake_;
  const double t = time_ * 40;
  return {reach * static_cast<float>(std::sin(t * 1.3)), reach * static_cast<float>(std::cos(t * 1.7))};
}

void Effects::clear() {
  skids_.clear();
  puffs_.clear();
  lit_.clear();
  bursts_.clear();
  coins_.clear();
  wheels_.clear();
  crashed_.clear();
  flash_ = shake_ = 0;
}

void Effects::reset() {
  clear();
  game_ = {};
}

void Effects::crash(float strength) {
  shake_ = std::max(shake_, std::clamp(strength, 0.0f, 1.0f));
  if (strength >= 1) flash_ = 1;
}

void Effects::slide(const Shape& vehicle, bool motorbike) {
  const uint64_t key = key_of(vehicle.object);
  if (std::fabs(vehicle.slide) < kSliding) {
    wheels_.erase(key);
    return;
  }
  const std::vector<Vec2> now = rear_wheels(vehicle, motorbike);
  auto was = wheels_.find(key);
  const float strength = std::min(1.0f, (std::fabs(vehicle.slide) - kSliding) / 6 + 0.3f);
  for (size_t i = 0; i < now.size(); ++i) {
    if (was != wheels_.end() && i < was->second.size())
      skids_.push_back({was->second[i], now[i], motorbike ? 0.15f : 0.25f, 0});
    // A puff every other step and wheel, drifting out to the side the tyres slide from.
    if (++puff_count_ % 2 == 0) {
      const Vec2 side = vehicle.outline[1] - vehicle.outline[0];
      const float w = length(side);
      const Vec2 out = w > 0 ? side * ((vehicle.slide > 0 ? -1.0f : 1.0f) / w) : Vec2{};
      puffs_.push_back({now[i], out * (1.5f * strength), 0, 0.5f + 0.7f * strength});
    }
  }
  wheels_[key] = now;
  if (skids_.size() > kMostSkids) skids_.erase(skids_.begin(), skids_.begin() + (skids_.size() - kMostSkids));
  if (puffs_.size() > kMostPuffs) puffs_.erase(puffs_.begin(), puffs_.begin() + (puffs_.size() - kMostPuffs));
}

void Effects::update(platform::Runtime& rt, const LevelPhysics& physics, float dt) {
  // A new level (or none) starts with none of the last one's marks.
  const gp_gameplay* g = gp_gameplay::instance.get();
  const ObjectRef game = g && &g->runtime() == &rt ? g->object_ref() : ObjectRef{};
  if (game != game_) {
    clear();
    game_ = game;
  }
  time_ = rt.time().time();
  dt = std::isfinite(dt) ? std::max(0.0f, dt) : 0;
  age_out(skids_, dt, kSkidLife);
  age_out(bursts_, dt, kBurstLife);
  age_out(coins_, dt, kCoinFlight);
  for (Puff& p : puffs_) p.at = p.at + p.drift * dt;
  age_out(puffs_, dt, kPuffLife);
  for (Lit& l : lit_) l.age += dt;
  flash_ = std::max(0.0f, flash_ - kFlashFade * dt);
  shake_ = std::max(0.0f, shake_ - kShakeFade * dt);

  for (const Shape& s : physics.shapes()) {
    const Object* o = s.object.get();
    if (!o || s.sensor || !o->get_component<platform::RigidBody>()) continue;
    const auto* rig = o->get_component<platform::MotorbikeRig>();
    if (rig || o->get_component<platform::CarPhysicsVehicle>()) slide(s, rig != nullptr);
    // The game's own crashes: the rider thrown off, the airplane's crash effect switched on.
    bool crashed = rig && rig->crashed;
    if (const auto* plane = o->get_component<planecrash>()) {
      const Object* fx = plane->crashparticle.get();
      crashed = fx && fx->active_self();
    }
    bool& was = crashed_[key_of(s.object)];
    if (crashed && !was) crash(1);
    was = crashed;
  }
  for (const Impact& i : physics.impacts()) {
    if (i.speed >= kKnock) crash(i.speed >= kHardKnock ? 1 : (i.speed - kKnock) / (kHardKnock - kKnock));
  }
  // What the game made of the triggers entered: a pick-up it took away, a bay it took the vehicle
  // into (a parking zone it switched off, a handover zone), a checkpoint it collected.
  for (const Entry& e : physics.entries()) {
    const Object* zone = e.zone.object.get();
    const Object* entering = e.entering.get();
    const Vec2 at = middle(e.zone.outline);
    if (e.zone.tag == "cash" && !zone) {
      for (int k = 0; k < 3; ++k) coins_.push_back({at, -0.08f * static_cast<float>(k)});
    } else if (e.zone.tag == "check" && !zone) {
      float reach = 0;
      for (const Vec2& p : e.zone.outline) reach = std::max(reach, length(p - at));
      bursts_.push_back({at, reach, 0});
    } else if (zone && ((e.zone.tag == "parking" && !zone->active_in_hierarchy()) ||
                        (zone->get_component<parkingController>() && entering &&
                         (entering->compare_tag("Player") || entering->compare_tag("Player2"))))) {
      lit_.push_back({e.zone.outline, 0});
    }
  }
}

}  // namespace window
