// What the window makes of a level without drawing it: the camera through the game's cut scenes, the
// route it flies, the effects of the game's events, and the sizes pictures are rasterised at.
// Headless: the shipped "game1" scene with the window's physics, no window.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "gameplay/gp_gameplay.h"
#include "level_harness.h"
#include "platform/physics.h"
#include "platform/sdk/bike_rig.h"
#include "window/effects.h"
#include "window/flat.h"
#include "window/level_camera.h"
#include "window/level_view.h"

namespace {

using level_harness::KeyboardPlayer;
using level_harness::Level;
using platform::Object;
using platform::Vec2;
using window::CameraView;
using window::DriveInput;

Vec2 ground(const Object& o) {
  return {o.position().x, o.position().z};
}
float apart(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// A level with the window's camera and effects following each step, as the window runs them.
struct Watched : Level {
  window::LevelCamera camera;
  window::Effects effects;
  Watched(int mode, int number) : Level(mode, number) {
    after_frame = [this] {
      effects.update(rt, physics, rt.time().delta_time());
      camera.update(rt, &physics);
    };
    after_frame();
  }
  CameraView view() {
    const std::optional<CameraView> v = camera.view();
    EXPECT_TRUE(v);
    return v.value_or(CameraView{});
  }
};

struct RouteCase {
  int mode, level;
  std::vector<std::string> through;  // after the vehicle
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << (c.mode == 3 ? "airplane_level_" : "career_level_") << c.level;
}

class Route : public ::testing::TestWithParam<RouteCase> {};

// From the vehicle through the checkpoints in their chain's order (whether on yet or not), the
// handovers in theirs, the landing zone, to the bay.
TEST_P(Route, RunsFromTheVehicleToTheGoal) {
  const RouteCase& c = GetParam();
  Level level(c.mode, c.level);
  level.frame();
  const gp_gameplay& g = *gp_gameplay::instance.get();
  const Object& root = *(c.mode == 3 ? g.AirPlanelevels : g.levels)[c.level - 1].get();
  const Object* vehicle = level.physics.driven().get();
  ASSERT_NE(vehicle, nullptr);
  const std::vector<Vec2> route = window::LevelCamera::route(root, vehicle);
  ASSERT_EQ(route.size(), c.through.size() + 1);
  EXPECT_EQ(route[0], ground(*vehicle));
  for (size_t i = 0; i < c.through.size(); ++i) EXPECT_EQ(route[i + 1], ground(level.obj(c.through[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Route,
    ::testing::Values(
        RouteCase{1, 2, {"L2Check1", "L2Check2", "L2Check3", "L2Parking"}},
        RouteCase{1, 8, {"L8Check1", "L8Check2", "L8Check3", "L8Handover1", "L8Handover2", "L8Parking"}},
        RouteCase{1, 5, {"L5Check1", "L5Check2", "L5Check3", "L5Landing", "L5Parking"}},
        RouteCase{3, 1, {"A1Landing", "A1Parking"}}),
    test_names::printed);

struct OpeningCase {
  int mode, level;
  std::string scene;
  double seconds;  // how long the game keeps it on
};

void PrintTo(const OpeningCase& c, std::ostream* out) {
  *out << c.scene;
}

class Opening : public ::testing::TestWithParam<OpeningCase> {};

// The opening cut scene starts over the level's goal and flies back along the route to the vehicle,
// arriving on the very step the game switches the cut scene off; then the camera follows the vehicle.
TEST_P(Opening, FliesFromTheGoalToTheVehicleInTheCutScenesTime) {
  const OpeningCase& c = GetParam();
  // The window's first step of the level has no physics of it yet; the camera finds the vehicle.
  Watched level(c.mode, c.level);
  level.frame();
  const Object& scene = level.obj(c.scene);
  ASSERT_TRUE(scene.active_self());
  const gp_gameplay& g = *gp_gameplay::instance.get();
  const Object& root = *(c.mode == 3 ? g.AirPlanelevels : g.levels)[c.level - 1].get();
  const Object* vehicle = level.physics.driven().get();
  ASSERT_NE(vehicle, nullptr);
  const std::vector<Vec2> route = window::LevelCamera::route(root, vehicle);
  const CameraView first = level.view();
  EXPECT_TRUE(first.cut_scene);
  EXPECT_LT(apart(first.centre, route.back()), 0.05f);
  // Half-way it is up for the overview, away from both ends.
  level.run(c.seconds / 2);
  const CameraView middle = level.view();
  EXPECT_LT(middle.pixels_per_metre, first.pixels_per_metre * 0.8f);
  EXPECT_GT(apart(middle.centre, route.back()), 10);
  EXPECT_GT(apart(middle.centre, ground(*vehicle)), 10);
  // A second before the end it is still on its way; on the last step of the cut scene it is at the
  // vehicle, and the step after, the game has switched the cut scene off and the camera follows.
  double t = c.seconds / 2;
  while (scene.active_self() && t < c.seconds - 1) {
    level.frame();
    t += level_harness::kStep;
  }
  EXPECT_GT(apart(level.view().centre, ground(*vehicle)), 2);
  CameraView last = level.view();
  Vec2 vehicle_then = ground(*vehicle);
  while (scene.active_self() && t < c.seconds + 1) {
    last = level.view();
    vehicle_then = ground(*vehicle);
    level.frame();
    t += level_harness::kStep;
  }
  EXPECT_NEAR(t, c.seconds, 0.05);
  EXPECT_LT(apart(last.centre, vehicle_then), 0.1f);
  const CameraView after = level.view();
  EXPECT_FALSE(after.cut_scene);
  EXPECT_EQ(after.centre, ground(*vehicle));
  EXPECT_NEAR(after.pixels_per_metre, first.pixels_per_metre, first.pixels_per_metre * 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Opening,
                         ::testing::Values(OpeningCase{1, 1, "L1CutScene", gp_gameplay::kGroundCutScene},
                                           OpeningCase{1, 2, "L2CutScene", gp_gameplay::kGroundCutScene},
                                           OpeningCase{1, 5, "L5CutScene", gp_gameplay::kAirCutScene},
                                           OpeningCase{3, 2, "A2StartCutScene",
                                                       gp_gameplay::kAirplaneOpening}),
                         test_names::printed);

// The closing cut scene goes once round the parked vehicle over the time the game gives it: out to
// the side, behind it half-way, and back on it at the end.
TEST(Closing, CirclesTheParkedVehicleInTheCutScenesTime) {
  for (const auto& [mode, number, vehicle_name, zone_name, seconds] :
       {std::tuple{1, 1, "L1Car", "L1Parking", gp_gameplay::kCareerClosing},
        std::tuple{3, 4, "A4Plane", "A4Parking", 7.0}}) {
    SCOPED_TRACE(vehicle_name);
    Watched level(mode, number);
    level.run(level_harness::kCutScene);
    Object& vehicle = level.obj(vehicle_name);
    level.rt.physics().enter(vehicle.ref(), level.obj(zone_name).ref());
    level.frame();
    const Vec2 parked = ground(vehicle);
    EXPECT_EQ(parked, ground(level.obj(zone_name)));
    EXPECT_TRUE(level.view().cut_scene);
    EXPECT_LT(apart(level.view().centre, parked), 0.5f);
    const float driving = level.view().pixels_per_metre;
    level.run(seconds / 4);
    // A quarter of the way round it is out to the vehicle's right (east), half-way behind it (south).
    const CameraView quarter = level.view();
    EXPECT_GT(quarter.centre.x - parked.x, 4);
    EXPECT_LT(std::fabs(quarter.centre.y - parked.y), 1);
    level.run(seconds / 4);
    const CameraView half = level.view();
    EXPECT_GT(apart(half.centre, parked), 8);
    EXPECT_GT(apart(half.centre, parked), apart(quarter.centre, parked));
    EXPECT_LT(half.centre.y, parked.y - 8);
    EXPECT_LT(std::fabs(half.centre.x - parked.x), 1);
    EXPECT_GT(half.pixels_per_metre, driving * 1.1f);  // and closer
    level.run(seconds / 2);
    EXPECT_LT(apart(level.view().centre, parked), 0.5f);
  }
}

// The effects come from what the game did: coins fly from the pick-ups it took, the bay it took the
// car into lights up, a collected checkpoint bursts; nothing of them stays for the next level.
TEST(Effects, FollowTheGamesPickUpsBaysAndCheckpoints) {
  Watched level(1, 1);
  level.run(level_harness::kCutScene);
  KeyboardPlayer player(level);
  size_t coins = 0, bursts = 0;
  bool cash_gone_without_coins = false;
  level.after_frame = [&] {
    const bool had = level.rt.find("L1Cash1") != platform::ObjectRef{};
    level.effects.update(level.rt, level.physics, level.rt.time().delta_time());
    level.camera.update(level.rt, &level.physics);
    coins = std::max(coins, level.effects.coins().size());
    bursts = std::max(bursts, level.effects.bursts().size());
    if (had && !level.rt.find("L1Cash1") && level.effects.coins().empty()) cash_gone_without_coins = true;
  };
  ASSERT_TRUE(level.run_until(
      60, [&] { return player.keys(); }, [&] { return level.rt.log().contains("level completed"); }));
  EXPECT_FALSE(cash_gone_without_coins);
  EXPECT_EQ(coins, 3u);  // each pick-up sends three, and they land before the next
  EXPECT_GE(bursts, 1u);
  ASSERT_EQ(level.effects.lit_bays().size(), 1u);
  EXPECT_LT(apart(window::middle(level.effects.lit_bays()[0].outline), ground(level.obj("L1Parking"))),
            0.01f);
  // The next level (a restart loads the scene again) starts clean.
  gp_gameplay::instance.get()->restartlevel();
  level.frame();
  level.frame();
  EXPECT_TRUE(level.effects.lit_bays().empty());
  EXPECT_TRUE(level.effects.coins().empty());
}

// Skid marks and dust only while the tyres slide: none on a straight, a trail in a handbrake turn.
TEST(Effects, SkidMarksAndDustWhileSliding) {
  Watched level(1, 1);
  level.run(level_harness::kCutScene);
  DriveInput in;
  in.throttle = 1;
  level.run(2, in);
  EXPECT_TRUE(level.effects.skids().empty());
  EXPECT_TRUE(level.effects.puffs().empty());
  in.steer = 1;
  in.handbrake = true;
  level.run(0.6, in);
  EXPECT_GT(level.effects.skids().size(), 10u);
  EXPECT_GT(level.effects.puffs().size(), 10u);
  // The marks fade away; the puffs sooner.
  level.run(window::Effects::kPuffLife + 1);
  EXPECT_TRUE(level.effects.puffs().empty());
  level.run(window::Effects::kSkidLife);
  EXPECT_TRUE(level.effects.skids().empty());
}

// A crash flashes and shakes the view: the rider thrown off at the rocks, the airplane into a tower,
// the car into a wall at speed; nothing flashes before it, and it fades.
TEST(Effects, ACrashFlashesAndShakes) {
  {
    Watched level(1, 2);
    level.run(level_harness::kCutScene);
    Object& bike = level.obj("L2Bike");
    bike.set_position(level.obj("L2Rocks").position() - platform::Vec3{0, 0, 40});
    bike.set_euler_angles({0, 0, 0});
    DriveInput in;
    in.throttle = 1;
    float flash = 0;
    level.run_until(
        12, [&] { return in; },
        [&] {
          if (bike.get_component<platform::MotorbikeRig>()->crashed) return true;
          flash = std::max(flash, level.effects.flash());
          return false;
        });
    EXPECT_GT(level.effects.flash(), 0.9f);
    EXPECT_GT(apart(level.effects.shake(), {}), 0.01f);
    EXPECT_EQ(flash, 0);  // nothing before the crash
    level.run(1);
    EXPECT_EQ(level.effects.flash(), 0);
    EXPECT_EQ(apart(level.effects.shake(), {}), 0);
  }
  {
    // The airplane's crash: none while it flies, a flash when it hits a tower.
    Watched level(3, 4);
    level.run(2);
    EXPECT_EQ(level.effects.flash(), 0);
    level.rt.physics().enter(level.obj("A4Plane").ref(), level.obj("A4Tower").ref());
    level.frame();
    EXPECT_GT(level.effects.flash(), 0.9f);
  }
  {
    // Career level 3's bay ends at a wall, and parking there leaves the car free to run into it.
    Watched level(1, 3);
    level.run(level_harness::kCutScene);
    Object& car = level.obj("L3Car");
    car.set_position(level.obj("L3Check3").position());
    car.set_euler_angles({0, 270, 0});
    DriveInput in;
    in.throttle = 1;
    float flash = 0, shake = 0;
    level.run_until(
        10, [&] { return in; },
        [&] {
          flash = std::max(flash, level.effects.flash());
          shake = std::max(shake, apart(level.effects.shake(), {}));
          return flash > 0;
        });
    EXPECT_GT(flash, 0.9f);
    EXPECT_GT(shake, 0.3f);
  }
}

TEST(LevelView, PicturesAreRasterisedAtAFewSizesAsTheViewZooms) {
  std::set<int> sizes;
  int last = 0;
  for (float pixels = 20; pixels <= 200; pixels += 0.5f) {
    const int size = window::LevelView::raster_size(pixels);
    EXPECT_GE(size, pixels);
    EXPECT_LT(size, pixels * 1.2f + 1);
    EXPECT_GE(size, last);
    last = size;
    sizes.insert(size);
  }
  EXPECT_LE(sizes.size(), 15u);  // a quarter of an octave apart: 14 over these 3.3 octaves
  EXPECT_EQ(window::LevelView::raster_size(7.2f), 8);
  EXPECT_EQ(window::LevelView::raster_size(0), 0);
}

}  // namespace
