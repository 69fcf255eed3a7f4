// The window's level physics on the shipped "game1" scene: driving, the presets and schemes, the
// kinematic switch, zones entered through the game's own trigger path, the motorbike's crash probe,
// the airplane's labels, vehicles that vanish mid-run, and every level won with the keys alone.
// Headless: no window is opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "case_names.h"
#include "gameplay/Player.h"
#include "gameplay/gp_gameplay.h"
#include "level_harness.h"
#include "platform/physics.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/car_physics.h"
#include "platform/widgets.h"

namespace {

using level_harness::flat;
using level_harness::heading_of;
using level_harness::kCutScene;
using level_harness::KeyboardPlayer;
using level_harness::kStep;
using level_harness::Level;
using level_harness::turned;
using platform::Object;
using platform::Vec3;
using window::DriveInput;
namespace keys = core::keys;

TEST(LevelPhysics, ThrottleDrivesTheCarAlongItsHeadingAndSteerTurnsIt) {
  Level level(1, 1);
  Object& car = level.obj("L1Car");
  const Vec3 start = car.position();
  DriveInput full;
  full.throttle = 1;
  // The opening cut scene hides the controls: the keys do nothing until it is over.
  level.run(3, full);
  EXPECT_EQ(car.position(), start);
  level.run(kCutScene - 3);
  ASSERT_EQ(level.physics.driven().get(), &car);

  const float heading = heading_of(car);
  const Vec3 forward = car.forward();
  level.run(2, full);
  const Vec3 moved = flat(car.position() - start);
  EXPECT_GT(platform::dot(moved, forward), 10);
  EXPECT_LT((moved - forward * platform::dot(moved, forward)).length(), 0.05f);
  EXPECT_NEAR(turned(heading, heading_of(car)), 0, 0.1f);
  EXPECT_EQ(car.position().y, start.y);

  DriveInput right = full;
  right.steer = 1;
  level.run(1, right);
  const float after_right = heading_of(car);
  EXPECT_GT(turned(heading, after_right), 45);
  DriveInput left = full;
  left.steer = -1;
  level.run(1, left);
  EXPECT_LT(turned(after_right, heading_of(car)), -45);

  // Braking brings it to a stop, and the shape it is drawn with goes with it.
  DriveInput brake;
  brake.brake = 1;
  level.run(4, brake);
  const Vec3 stopped = car.position();
  level.run(0.5, brake);
  EXPECT_LT((car.position() - stopped).length(), 1e-3f);
  int outlines = 0;
  for (const window::Shape& s : level.physics.shapes()) {
    if (s.object.get() != &car) continue;
    ++outlines;
    ASSERT_EQ(s.outline.size(), 4u);
    float area = 0, cx = 0, cz = 0;
    for (size_t i = 0; i < 4; ++i) {
      const platform::Vec2 a = s.outline[i], b = s.outline[(i + 1) % 4];
      area += (a.x * b.y - b.x * a.y) / 2;
      cx += a.x / 4;
      cz += a.y / 4;
    }
    EXPECT_NEAR(std::fabs(area), 2.0f * 4.5f, 1e-2f);
    EXPECT_NEAR(cx, stopped.x, 1e-2f);
    EXPECT_NEAR(cz, stopped.z, 1e-2f);
    EXPECT_FALSE(s.sensor);
    EXPECT_EQ(s.tag, "Player");
  }
  EXPECT_EQ(outlines, 1);
  // A pick-up (the one the car has not driven over) is a round trigger of radius 1.
  const Vec3 cash = level.obj("L1Cash2").position();
  for (const window::Shape& s : level.physics.shapes()) {
    if (s.name != "L1Cash2") continue;
    ++outlines;
    EXPECT_TRUE(s.sensor);
    EXPECT_EQ(s.tag, "cash");
    EXPECT_EQ(s.outline.size(), 16u);
    for (const platform::Vec2& p : s.outline) EXPECT_NEAR(std::hypot(p.x - cash.x, p.y - cash.z), 1, 1e-3f);
  }
  EXPECT_EQ(outlines, 2);

  // Reversing with the steering to the right swings the nose to the left, as a car does.
  DriveInput back;
  back.throttle = -1;
  back.steer = 1;
  const float facing = heading_of(car);
  level.run(2, back);
  EXPECT_LT(platform::dot(flat(car.position() - stopped), car.forward()), -2);
  EXPECT_LT(turned(facing, heading_of(car)), -10);
  level.run(4, brake);
  const Vec3 parked = car.position();

  const auto centre = level.physics.camera_target();
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, parked.x, 1e-3f);
  EXPECT_NEAR(centre->y, parked.z, 1e-3f);
}

// The same drive on each preset and scheme: three seconds of full throttle, a light touch of the
// steering, then a full turn at speed.
struct Handled {
  float distance = 0;  // after three seconds from rest
  float flick = 0;     // degrees turned by a tenth of a second at full steering, from straight
  float touch = 0;     // degrees turned by the next second at 40 % steering
  float slip = 0;      // the most sideways speed during the turn, as a share of the speed
};

Handled drive_with(const std::string& preset, const std::string& scheme) {
  Level level(1, 1);
  level.run(kCutScene);
  auto& settings = level.rt.service<platform::CarPhysicsSettings>();
  settings.preset = preset;
  settings.scheme = scheme;
  Object& car = level.obj("L1Car");
  Handled h;
  const Vec3 start = car.position();
  DriveInput in;
  in.throttle = 1;
  level.run(3, in);
  h.distance = flat(car.position() - start).length();
  float before = heading_of(car);
  in.steer = 1;
  level.run(0.1, in);
  h.flick = turned(before, heading_of(car));
  before = heading_of(car);
  in.steer = 0.4f;
  level.run(1, in);
  h.touch = turned(before, heading_of(car));
  in.steer = 1;
  for (int i = 0; i < 90; ++i) {
    const Vec3 was = car.position();
    level.frame(in);
    const Vec3 v = flat(car.position() - was);
    const Vec3 f = flat(car.forward());
    const float side = (v - f * platform::dot(v, f)).length();
    if (v.length() > 1e-4f) h.slip = std::max(h.slip, side / v.length());
  }
  return h;
}

TEST(LevelPhysics, PresetsAndSchemesDriveDifferently) {
  const Handled arcade_buttons = drive_with("arcade", "buttons");
  const Handled arcade_wheel = drive_with("arcade", "wheel");
  const Handled simulation_buttons = drive_with("simulation", "buttons");
  const Handled simulation_wheel = drive_with("simulation", "wheel");
  // Arcade accelerates harder; the scheme does not change the engine.
  EXPECT_GT(arcade_buttons.distance, simulation_buttons.distance * 1.3f);
  EXPECT_NEAR(arcade_wheel.distance, arcade_buttons.distance, 1e-3f);
  // Buttons steer at full lock at once whatever the touch; the wheel turns towards the touch at its
  // own pace and holds it.
  for (const auto& [buttons, wheel] :
       {std::pair{arcade_buttons, arcade_wheel}, {simulation_buttons, simulation_wheel}}) {
    EXPECT_GT(buttons.flick, wheel.flick * 2);
    EXPECT_GT(wheel.flick, 0.2f);
    EXPECT_GT(wheel.touch, buttons.touch * 0.25f);
    EXPECT_LT(wheel.touch, buttons.touch * 0.55f);
  }
  // Simulation tyres slide in a turn that arcade tyres hold.
  EXPECT_GT(simulation_buttons.slip, arcade_buttons.slip * 2);
  EXPECT_GT(simulation_buttons.slip, 0.1f);
}

TEST(LevelPhysics, TheKinematicSwitchFreezesTheCar) {
  Level level(1, 1);
  level.run(kCutScene);
  Object& car = level.obj("L1Car");
  DriveInput full;
  full.throttle = 1;
  level.run(1, full);
  gp_gameplay& game = *gp_gameplay::instance.get();
  game.pausegame();
  ASSERT_TRUE(Player::Rig->is_kinematic);
  const Vec3 frozen = car.position();
  level.run(1, full);
  EXPECT_EQ(car.position(), frozen);
  game.resumegame();
  level.run(1, full);
  EXPECT_GT(flat(car.position() - frozen).length(), 3);
}

// The car is driven along its level into a zone and the game's own contact path does the rest.
struct ZoneCase {
  std::string zone;
  std::function<bool(Level&)> done;  // the game's reaction, seen in its own state
};

void PrintTo(const ZoneCase& c, std::ostream* out) {
  *out << c.zone;
}

class DrivingInto : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DrivingInto, TheGameReacts) {
  const ZoneCase& c = GetParam();
  Level level(1, 1);
  level.run(kCutScene);
  KeyboardPlayer player(level);
  const int coins = level.store().get_int(keys::kCurrency);
  EXPECT_TRUE(level.run_until(
      60, [&] { return player.keys(); }, [&] { return c.done(level); }))
      << "coins " << level.store().get_int(keys::kCurrency) - coins;
}

bool completed(Level& level) {
  Object& car = level.obj("L1Car");
  return level.obj("CompletedPanel").active_self() && Player::Rig && Player::Rig->is_kinematic &&
         (car.position() - level.obj("L1Parking").position()).length() < 1e-3f &&
         level.store().get_int(keys::kUnlockedLevelsCareer) >= 2;
}

const ZoneCase kZoneCases[] = {
    {"L1Parking", completed},
    {"L1Cash2", [](Level& l) { return !l.rt.find("L1Cash2") && l.store().get_int(keys::kCurrency) >= 15; }},
    {"L1Check1", [](Level& l) { return !l.rt.find("L1Check1") && l.obj("L1Check2").active_self(); }},
};

INSTANTIATE_TEST_SUITE_P(Zones, DrivingInto, ::testing::ValuesIn(kZoneCases), test_names::printed);

// The motorbike rides at the rocks from 40 m away: fast it throws the rider and the level fails four
// seconds later; slowly it bumps into them and stops, the rider on.
struct BikeCase {
  float throttle;
  bool crashes;
};

void PrintTo(const BikeCase& c, std::ostream* out) {
  *out << (c.crashes ? "fast" : "slow") << " throttle " << c.throttle;
}

class BikeIntoRocks : public ::testing::TestWithParam<BikeCase> {};

TEST_P(BikeIntoRocks, CrashesOnlyWhenFast) {
  const BikeCase& c = GetParam();
  Level level(1, 2);
  level.run(kCutScene);
  Object& bike = level.obj("L2Bike");
  auto& rig = *bike.get_component<platform::MotorbikeRig>();
  const Vec3 rocks = level.obj("L2Rocks").position();
  // The game puts the bike on a run-up; the physics takes it from there.
  bike.set_position(rocks - Vec3{0, 0, 40});
  bike.set_euler_angles({0, 0, 0});
  float fastest = 0, crashed_at = 0;
  level.run_until(
      12,
      [&] {
        fastest = std::max(fastest, rig.speed);
        DriveInput in;
        in.throttle = c.throttle;
        return in;
      },
      [&] {
        crashed_at = bike.position().z - rocks.z;
        return rig.crashed || crashed_at > 5;
      });
  EXPECT_EQ(rig.crashed, c.crashes);
  EXPECT_EQ(rig.rider_thrown, c.crashes);
  if (c.crashes) {
    // Straight ahead, within a probe's length of the rocks' near side (their centre less 1.5).
    const float front = crashed_at + 1.1f;
    EXPECT_LT(front, -1.5f);
    EXPECT_GT(front + platform::MotorbikeRig::kProbeLength, -1.5f - 0.6f);
  }
  EXPECT_EQ(fastest > platform::MotorbikeRig::kCrashSpeed, c.crashes) << fastest;
  EXPECT_FALSE(rig.airborne);
  if (!c.crashes) {
    EXPECT_LT(bike.position().z, rocks.z - 1.5f);  // stopped at the rocks' near side
    EXPECT_GT(bike.position().z, rocks.z - 3);
  }
  level.run(4.1);
  EXPECT_EQ(level.obj("FailedPanel").active_self(), c.crashes);
  // The rider falls once, however long the bike slides on through the rocks.
  EXPECT_EQ(bike.get_component<platform::AudioSource>()->one_shots(), c.crashes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, BikeIntoRocks, ::testing::Values(BikeCase{1, true}, BikeCase{0.3f, false}),
                         test_names::printed);

TEST(LevelPhysics, TheAirplaneLabelsFollowItsSpeedAndHeight) {
  Level level(3, 1);
  auto* speed = level.obj("SpeedLabel").get_component<platform::Text>();
  auto* altitude = level.obj("AltitudeLabel").get_component<platform::Text>();
  ASSERT_TRUE(speed && altitude);
  Object& plane = level.obj("A1Plane");
  auto reading = [](const platform::Text* label) { return std::stoi(label->text); };
  // It flies on at the speed its lever (in the middle) holds, and at its height.
  level.run(1);
  EXPECT_EQ(reading(speed), 40);
  EXPECT_EQ(reading(altitude), 50);
  // A pause holds it where it is; it flies on from there after the pause.
  gp_gameplay& game = *gp_gameplay::instance.get();
  game.pausegame();
  const Vec3 paused = plane.position();
  level.run(1);
  EXPECT_EQ(plane.position(), paused);
  EXPECT_EQ(reading(speed), 0);
  game.resumegame();
  level.run(1);
  EXPECT_EQ(reading(speed), 40);
  EXPECT_EQ(reading(altitude), 50);
  const float ahead = plane.position().z;
  DriveInput in;
  in.throttle = 1;
  level.run(3, in);
  EXPECT_GT(reading(speed), 45);
  EXPECT_GT(plane.position().z, ahead + 100);
  // It passed over the pick-up below its path without touching it.
  EXPECT_GT(plane.position().z, level.obj("A1Cash1").position().z + 20);
  EXPECT_TRUE(level.rt.find("A1Cash1"));
  in = {};
  in.climb = 1;
  level.run(2, in);
  EXPECT_GT(reading(altitude), 65);
  EXPECT_EQ(reading(altitude), std::lround(plane.position().y));
  in.climb = -1;
  level.run(4, in);
  EXPECT_LT(reading(altitude), 40);
  // Put at the pick-up's height on a line through it, the airplane collects it.
  Object& cash = level.obj("A1Cash1");
  plane.set_position(cash.position() + Vec3{0, 1, -60});
  plane.set_euler_angles({0, 0, 0});
  const int coins = level.store().get_int(keys::kCurrency);
  in = {};
  in.throttle = 1;
  level.run(2, in);
  EXPECT_FALSE(level.rt.find("A1Cash1"));
  EXPECT_EQ(level.store().get_int(keys::kCurrency), coins + 15);

  // Throttle back and brake: it slows, and without lift it sinks.
  in = {};
  in.throttle = -1;
  in.brake = 1;
  const int fast = reading(speed), high = reading(altitude);
  level.run(6, in);
  EXPECT_LT(reading(speed), fast - 10);
  EXPECT_LT(reading(altitude), high - 5);
}

TEST(LevelPhysics, VehiclesThatVanishMidRunLeaveTheWorld) {
  Level level(1, 1);
  level.run(kCutScene);
  DriveInput full;
  full.throttle = 1;
  level.run(1, full);
  auto has = [&](const std::string& name) {
    for (const window::Shape& s : level.physics.shapes()) {
      if (s.name == name) return true;
    }
    return false;
  };
  ASSERT_TRUE(has("L1Car"));
  ASSERT_TRUE(has("L1Parking"));
  // Switched off, it leaves the world; on again, it comes back where it is.
  level.obj("L1Car").set_active(false);
  level.run(0.5, full);
  EXPECT_FALSE(has("L1Car"));
  EXPECT_FALSE(level.physics.driven());
  level.obj("L1Car").set_active(true);
  level.run(0.5, full);
  EXPECT_TRUE(has("L1Car"));

  // Destroyed mid-frame: the physics steps while the destroy is pending, then after it took effect.
  level.rt.destroy(level.rt.find("L1Car"));
  level.rt.destroy(level.rt.find("L1Parking"));
  level.physics.step(kStep, full);
  level.rt.frame();
  level.run(0.5, full);
  EXPECT_FALSE(has("L1Car"));
  EXPECT_FALSE(has("L1Parking"));
  EXPECT_FALSE(level.physics.driven());
  EXPECT_FALSE(level.physics.camera_target());
  for (const window::Shape& s : level.physics.shapes()) EXPECT_TRUE(s.object) << s.name;
}

struct LevelCase {
  int mode, level;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << (c.mode == 3 ? "airplane_level_" : "career_level_") << c.level;
}

class ByKeyboard : public ::testing::TestWithParam<LevelCase> {};

// Every level is won with the keys alone: through its checkpoints (and handovers) into its bay, or
// down onto its strip, without touching what would fail it.
TEST_P(ByKeyboard, TheLevelIsWon) {
  const LevelCase& c = GetParam();
  Level level(c.mode, c.level);
  KeyboardPlayer player(level);
  const bool won = level.run_until(
      120, [&] { return player.keys(); },
      [&] { return level.obj("CompletedPanel").active_self() || level.obj("FailedPanel").active_self(); });
  const Object* v = level.physics.driven().get();
  const Vec3 at = v ? v->position() : Vec3{};
  EXPECT_TRUE(won && level.obj("CompletedPanel").active_self())
      << "at " << at.x << " " << at.y << " " << at.z << (v ? " driving " + v->name() : " driving nothing")
      << (level.obj("FailedPanel").active_self() ? ", failed" : "");
}

INSTANTIATE_TEST_SUITE_P(Levels, ByKeyboard,
                         ::testing::Values(LevelCase{1, 1}, LevelCase{1, 2}, LevelCase{1, 3}, LevelCase{1, 4},
                                           LevelCase{1, 5}, LevelCase{1, 6}, LevelCase{1, 7}, LevelCase{1, 8},
                                           LevelCase{1, 9}, LevelCase{1, 10}, LevelCase{3, 1},
                                           LevelCase{3, 2}, LevelCase{3, 3}, LevelCase{3, 4}, LevelCase{3, 5},
                                           LevelCase{3, 6}, LevelCase{3, 7}, LevelCase{3, 8}, LevelCase{3, 9},
                                           LevelCase{3, 10}),
                         test_names::printed);

}  // namespace
