#include "window/level_camera.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "gameplay/checkpointCollecter.h"
#include "gameplay/gp_gameplay.h"
#include "gameplay/parkingController.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/flight.h"
#include "platform/sdk/vehicle_physics.h"
#include "window/flat.h"

namespace window {

namespace {

using platform::Object;
using platform::ObjectRef;
using platform::Vec2;

constexpr float kPi = 3.14159265358979f;
// The opening flight sees the whole way from further up, half-way along it.
constexpr float kOverview = 0.35f;
// The closing circle comes this much closer.
constexpr float kCloser = 0.25f;
// The driving view: a car's follow camera 6 m behind it gives 25 pixels a metre (a truck's, further
// back, fewer); a motorbike is seen closer and an airplane from high up.
constexpr float kFollowScale = 150;
constexpr float kCarScale = 25, kBikeScale = 30, kPlaneScale = 10;
constexpr float kScaleEase = 3;  // 1/s: a change of vehicle zooms over about a second

float driving_scale(const Object* vehicle) {
  if (const auto* car = vehicle->get_component<platform::CarPhysicsVehicle>())
    return car->camera_distance > 0 ? std::clamp(kFollowScale / car->camera_distance, 6.0f, 32.0f)
                                    : kCarScale;
  if (vehicle->get_component<platform::MotorbikeRig>()) return kBikeScale;
  if (vehicle->get_component<platform::AirplaneReset>()) return kPlaneScale;
  return kCarScale;
}

Vec2 ground_of(const Object& o) {
  const platform::Vec3 p = o.position();
  return {p.x, p.z};
}

void descendants(const Object& o, std::vector<const Object*>& out) {
  for (size_t i = 0; i < o.child_count(); ++i) {
    if (const Object* child = o.child(i).get()) {
      out.push_back(child);
      descendants(*child, out);
    }
  }
}

// The members of a chain in its order: first those that no other member names as its next, then
// each one's next while that is a member. Members of a loop come last, in the order found.
template <class C>
std::vector<const Object*> chained(const std::vector<const Object*>& all, ObjectRef C::*next) {
  std::vector<const Object*> members;
  for (const Object* o : all) {
    if (o->get_component<C>()) members.push_back(o);
  }
  auto next_of = [&](const Object* o) -> const Object* {
    const Object* n = (o->get_component<C>()->*next).get();
    return n && std::find(members.begin(), members.end(), n) != members.end() ? n : nullptr;
  };
  std::set<const Object*> named;
  for (const Object* o : members) {
    if (const Object* n = next_of(o)) named.insert(n);
  }
  std::vector<const Object*> out;
  std::set<const Object*> taken;
  auto follow = [&](const Object* o) {
    for (; o && taken.insert(o).second; o = next_of(o)) out.push_back(o);
  };
  for (const Object* o : members) {
    if (!named.count(o)) follow(o);
  }
  for (const Object* o : members) follow(o);
  return out;
}

bool shown(const ObjectRef& ref) {
  const Object* o = ref.get();
  return o && o->active_in_hierarchy();
}

// The point a fraction of the way along a polyline, by length.
Vec2 along(const std::vector<Vec2>& line, float fraction) {
  if (line.empty()) return {};
  float total = 0;
  for (size_t i = 1; i < line.size(); ++i) total += length(line[i] - line[i - 1]);
  float left = std::clamp(fraction, 0.0f, 1.0f) * total;
  for (size_t i = 1; i < line.size(); ++i) {
    const float piece = length(line[i] - line[i - 1]);
    if (left <= piece && piece > 0) return line[i - 1] + (line[i] - line[i - 1]) * (left / piece);
    left -= piece;
  }
  return line.back();
}

float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

std::vector<Vec2> LevelCamera::route(const Object& level, const Object* vehicle) {
  std::vector<const Object*> all;
  descendants(level, all);
  std::vector<Vec2> out;
  if (vehicle) out.push_back(ground_of(*vehicle));
  for (const Object* o : chained(all, &checkpointCollecter::next_check)) out.push_back(ground_of(*o));
  for (const Object* o : chained(all, &parkingController::secondparking)) out.push_back(ground_of(*o));
  for (const char* tag : {"landing", "parking"}) {
    for (const Object* o : all) {
      if (o->compare_tag(tag)) out.push_back(ground_of(*o));
    }
  }
  return out;
}

std::optional<LevelCamera::Playing> LevelCamera::find_cut_scene(platform::Runtime& rt,
                                                                const LevelPhysics* physics) const {
  const gp_gameplay* g = gp_gameplay::instance.get();
  if (!g || &g->runtime() != &rt) return std::nullopt;
  const auto level = static_cast<size_t>(std::max(0, g->LevelToPlay));
  const bool plane_rig = level < g->carrerModeControll.size() && g->carrerModeControll[level] == "plane";
  const double airplane_end = level < g->EndCutscenetime.size() ? g->EndCutscenetime[level] : 0;
  struct Kind {
    const std::vector<ObjectRef>* scenes;
    bool opening;
    double seconds;
  };
  const Kind kinds[] = {
      {&g->cut_scene, true, plane_rig ? gp_gameplay::kAirCutScene : gp_gameplay::kGroundCutScene},
      {&g->AirPlaneStartCutscene, true, gp_gameplay::kAirplaneOpening},
      {&g->EndCutscene, false, gp_gameplay::kCareerClosing},
      {&g->AirPlaneEndCutscene, false, airplane_end},
  };
  for (const Kind& kind : kinds) {
    for (const ObjectRef& scene : *kind.scenes) {
      if (!shown(scene)) continue;
      Playing p;
      p.scene = scene;
      p.opening = kind.opening;
      p.seconds = kind.seconds;
      // The cut scene belongs to its level: its route is the level's.
      const Object* root = scene.get()->parent().get();
      const Object* vehicle = physics ? physics->driven().get() : nullptr;
      if (root && !vehicle) {
        std::vector<const Object*> all;
        descendants(*root, all);
        for (const Object* o : all) {
          if (o->active_in_hierarchy() && (o->compare_tag("Player") || o->compare_tag("Player2"))) {
            vehicle = o;
            break;
          }
        }
      }
      if (root) p.route = route(*root, vehicle);
      p.from_vehicle = root && vehicle;
      if (vehicle) {
        if (const auto* c = vehicle->get_component<platform::Collider>())
          p.reach = std::clamp(std::max(c->size.x, c->size.z) * 2.5f, 8.0f, 30.0f);
      }
      return p;
    }
  }
  return std::nullopt;
}

void LevelCamera::update(platform::Runtime& rt, const LevelPhysics* physics) {
  // A new level (a load of the gameplay scene) starts with its own vehicle's view at once.
  const gp_gameplay* g = gp_gameplay::instance.get();
  const ObjectRef game = g && &g->runtime() == &rt ? g->object_ref() : ObjectRef{};
  if (game != game_) {
    reset();
    game_ = game;
  }
  const double was = now_;
  now_ = rt.time().time();
  if (physics) {
    if (const std::optional<Vec2> point = physics->camera_target()) follow_ = point;
    // A new vehicle eases the view to its own; the first one sets it.
    if (const Object* vehicle = physics->driven().get()) {
      const float wanted = driving_scale(vehicle);
      const float ease = std::clamp(static_cast<float>(now_ - was) * kScaleEase, 0.0f, 1.0f);
      scale_ = scale_ > 0 ? scale_ + (wanted - scale_) * ease : wanted;
    }
  }
  std::optional<Playing> found = find_cut_scene(rt, physics);
  if (!found) {
    playing_.reset();
    return;
  }
  // The same cut scene goes on from when it came on; another one starts now.
  if (playing_ && playing_->scene == found->scene && playing_->opening == found->opening) {
    if (follow_ && playing_->from_vehicle) playing_->route.front() = *follow_;
    return;
  }
  found->from = now_;
  playing_ = std::move(found);
}

void LevelCamera::reset() {
  game_ = {};
  playing_.reset();
  follow_.reset();
  scale_ = 0;
  now_ = 0;
}

std::optional<CameraView> LevelCamera::view() const {
  const float scale = scale_ > 0 ? scale_ : kCarScale;
  if (!playing_ || playing_->route.empty()) {
    if (!follow_) return std::nullopt;
    return CameraView{*follow_, scale, false};
  }
  const Playing& p = *playing_;
  const float t = p.seconds > 0 ? static_cast<float>(std::clamp((now_ - p.from) / p.seconds, 0.0, 1.0)) : 1;
  CameraView v;
  v.cut_scene = true;
  if (p.opening) {
    // From the goal back to the vehicle, up for the overview on the way, down again at the vehicle.
    std::vector<Vec2> back(p.route.rbegin(), p.route.rend());
    const float e = smooth(t);
    v.centre = along(back, e);
    v.pixels_per_metre = scale * (1 - kOverview * std::sin(kPi * e));
  } else {
    // Once round the vehicle (or where it parked), out and back in, ending on it.
    const Vec2 middle = follow_ ? *follow_ : p.route.back();
    const float out = p.reach * std::sin(kPi * t);
    v.centre = middle + Vec2{out * std::sin(2 * kPi * t), out * std::cos(2 * kPi * t)};
    v.pixels_per_metre = scale * (1 + kCloser * std::sin(kPi * t));
  }
  return v;
}

}  // namespace window
