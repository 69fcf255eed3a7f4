// The fuel rule, cash and the level reward, the unlock rule, next level, pause and the way home.

#include <climits>
#include <ostream>
#include <string>

#include "case_names.h"
#include "gameplay_fixture.h"

namespace gameplay_test {
namespace {

// Drives a loaded level through its controller's methods and the clock, then reads the gauge,
// panels, store, log and analytics events to check the rules of play. A test picks mode and level
// with play, adds what the store should hold, and calls load_and_start; fields of the controller
// are set after that, since they belong to the loaded scene. Tables drive the fuel, unlock and
// next-level rules. Scene changes are requested first and take effect on the next frame, so tests
// of them check the request, run a frame, and then look at the new scene.
struct FuelCase {
  float gauge;
  bool fast;
  const char* kind;  // "LevelForVehicle"
  float per_second;  // expected use of game time; 0 for none
  bool fails;
  float time_scale = 1;
};

// The time scale is printed where it differs from 1; without it the three fast car rows at gauge
// 50 would print alike.
void PrintTo(const FuelCase& c, std::ostream* out) {
  *out << (*c.kind ? c.kind : "no kind") << " gauge " << c.gauge << (c.fast ? " fast" : " slow");
  if (c.time_scale != 1) *out << " at time scale " << c.time_scale;
}

// Above 5, fast use burns 1.5 a second whatever the kind, and slow use burns 0.01 except for a
// plane, which burns none. At exactly 5 nothing burns and nothing fails. Below 5 the level fails
// on fast use alone: 4.9 fails when fast and stays at 4.9 when slow.
const FuelCase kFuelCases[] = {
    {50, true, "car", 1.5f, false},
    {50, true, "plane", 1.5f, false},
    {50, false, "car", 0.01f, false},
    {50, false, "", 0.01f, false},
    {50, false, "plane", 0, false},
    {5, true, "car", 0, false},
    {5, false, "car", 0, false},
    {4.9f, false, "car", 0, false},
    {4.9f, true, "car", 0, true},
    {0, true, "plane", 0, true},
    {5.0001f, false, "truck", 0.01f, false},
    // The tank follows game time: slowed down, sped up or stopped.
    {50, true, "car", 1.5f, false, 0.25f},
    {50, false, "car", 0.01f, false, 3},
    {50, true, "car", 1.5f, false, 0},
};

class FuelRule : public GameplayTest, public ::testing::WithParamInterface<FuelCase> {};

TEST_P(FuelRule, OneFrame) {
  const FuelCase& c = GetParam();
  play(1, 4);  // truck: its controls are on after the first frames
  store().set_string(keys::kLevelForVehicle, c.kind);
  load_and_start();
  gp().fuel->value = c.gauge;
  gp().fuelbool = c.fast;
  rt.time().set_time_scale(c.time_scale);
  rt.frame();
  // One frame of game time. At scale 0.25 a fast car loses 1.5 * 0.25 = 0.375 per unscaled second,
  // and at scale 0 the gauge must not move.
  const float dt = static_cast<float>(platform::Time::kDefaultStep) * c.time_scale;
  if (c.fails) {
    EXPECT_EQ(gp().fuel->value, 0);
    EXPECT_TRUE(active("Failed"));
    EXPECT_FALSE(gp().fuelbool);
    EXPECT_EQ(log_count("fail"), 1);
    // Events carry the level's index from zero, so level 4 reports as Level3.
    EXPECT_EQ(events().back(), "FailedClassic_Mode_Level3");
  } else {
    EXPECT_FLOAT_EQ(gp().fuel->value, c.gauge - c.per_second * dt);
    EXPECT_FALSE(active("Failed"));
    EXPECT_EQ(gp().fuelbool, c.fast);
  }
}

INSTANTIATE_TEST_SUITE_P(Gauge, FuelRule, ::testing::ValuesIn(kFuelCases), test_names::printed);

TEST_F(GameplayTest, EmptyTankWaitsForFastUseBeforeFailing) {
  play(1, 1);
  load_and_start();
  // Already below the limit of 5, so the fast flag is the one thing that still holds the failure
  // back.
  gp().fuel->value = 3;
  run_for(5);  // fuelbool is false, as during pause
  EXPECT_FALSE(active("Failed"));
  gp().FuelBoolOn();
  rt.frame();
  EXPECT_TRUE(active("Failed"));
  // Ok turns fast use back on even after the failure.
  gp().Ok();
  EXPECT_TRUE(gp().fuelbool);
}

// A failed or completed level uses fuel slowly from then on: it never fails a second time for an
// empty tank.
TEST_F(GameplayTest, FailureAndCompletionEndTheFastFuelUse) {
  for (void (gp_gameplay::*outcome)() : {&gp_gameplay::levelfailed, &gp_gameplay::levelcompleted}) {
    play(1, 1);
    load_and_start();
    // Lets the level get under way before Ok turns fast use on, so that the outcome has a set flag
    // to clear.
    run_for(10);
    gp().Ok();
    // Just above the limit: at the fast rate the gauge would pass 5 in about 0.07 s and fail,
    // while a second of slow use takes 0.01 and leaves 5.09.
    gp().fuel->value = 5.1f;
    (gp().*outcome)();
    EXPECT_FALSE(gp().fuelbool);
    run_for(1);
    EXPECT_NEAR(gp().fuel->value, 5.1f - 0.01f, 1e-4);
    // The count stays at zero for levelfailed too, so the line counted here belongs to the empty
    // tank and not to every failure.
    EXPECT_EQ(log_count("fail"), 0);
  }
}

// Unlike Ok, resumegame does turn fast use on in free mode; the pause test below holds that side.
TEST_F(GameplayTest, OkLeavesFuelAloneInFreeMode) {
  play(2);
  store().set_int(keys::kSelectedVehicle, 3);
  load_and_start();
  gp().Ok();
  EXPECT_FALSE(gp().fuelbool);
}

TEST_F(GameplayTest, CashPaysFifteenAndHidesTheNoticeTwoSecondsAfterTheFirstPickUp) {
  play(1, 1);
  load_and_start();
  store().set_int(keys::kCurrency, 100);
  gp().coins();
  run_for(1);
  gp().coins();
  EXPECT_EQ(store().get_int(keys::kCurrency), 130);
  EXPECT_TRUE(active("ScoreNotice"));
  // Now 2.01 s after the first pick-up but 1.01 s after the second, so a timer restarted by the
  // second would still show the notice. The two payments stand at 100 + 2 * 15 = 130.
  run_for(1.01);
  EXPECT_FALSE(active("ScoreNotice"));
}

TEST_F(GameplayTest, CoinsSaturateInsteadOfWrapping) {
  play(1, 1);
  load_and_start();
  // Adding 15 would pass INT_MAX by 5, and signed overflow is undefined in C++, so the sum has to
  // be capped before it is stored. The level reward, at least 350, must stop at the same cap.
  store().set_int(keys::kCurrency, INT_MAX - 10);
  gp().coins();
  EXPECT_EQ(store().get_int(keys::kCurrency), INT_MAX);
  gp().score();
  EXPECT_EQ(store().get_int(keys::kCurrency), INT_MAX);
}

TEST_F(GameplayTest, RewardIsUniformFrom350To699AndShownOnThePanel) {
  play(1, 1);
  load_and_start();
  store().set_int(keys::kCurrency, 0);
  int low = INT_MAX, high = INT_MIN;
  long long paid = 0;
  // There are 350 possible rewards. With 4000 uniform draws the chance of missing a given end of
  // the range is about 1 in 90,000, so both ends can be expected exactly. The total is at most
  // 2,796,000, well short of the cap that would make the sums differ.
  for (int i = 0; i < 4000; ++i) {
    const int before = store().get_int(keys::kCurrency);
    gp().score();
    const int reward = store().get_int(keys::kCurrency) - before;
    // An assertion, so that a wrong text ends the loop at once instead of being reported thousands
    // of times.
    ASSERT_EQ(gp().complete_gold->text, std::to_string(reward));
    low = std::min(low, reward);
    high = std::max(high, reward);
    paid += reward;
  }
  EXPECT_EQ(low, 350);
  EXPECT_EQ(high, 699);
  EXPECT_EQ(store().get_int(keys::kCurrency), paid);
}

struct UnlockCase {
  int mode;
  int selected;
  int open;
  int played;
  int open_after;
  int played_after;
};

void PrintTo(const UnlockCase& c, std::ostream* out) {
  *out << (c.mode == 1 ? "career" : "airplane") << " level " << c.selected << " of " << c.open << " open";
}

// Both counters rise by one when the level completed is the newest open one and is below 10;
// otherwise both stay. Career level 3 of 3 turns open 3 and played 2 into 4 and 3, while level 2
// of 5 leaves 5 and 4.
const UnlockCase kUnlockCases[] = {
    {1, 3, 3, 2, 4, 3},     // the newest open level
    {1, 2, 5, 4, 5, 4},     // a replay of an older level
    {1, 9, 9, 8, 10, 9},    // the ninth opens the tenth
    {1, 10, 10, 9, 10, 9},  // the tenth opens nothing
    {1, 6, 3, 2, 3, 2},     // a stored level past the open ones opens nothing
    {3, 4, 4, 3, 5, 4},    {3, 1, 6, 5, 6, 5}, {3, 10, 10, 9, 10, 9}, {3, 8, 5, 4, 5, 4},
};

class Unlock : public GameplayTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(Unlock, OnCompletion) {
  const UnlockCase& c = GetParam();
  const bool career = c.mode == 1;
  const auto open_key = career ? keys::kUnlockedLevelsCareer : keys::kUnlockedLevelsAirplane;
  const auto played_key = career ? keys::kLevelPlayed : keys::kLevelPlayedAirplane;
  const auto other_open = career ? keys::kUnlockedLevelsAirplane : keys::kUnlockedLevelsCareer;
  play(c.mode, c.selected);
  store().set_int(open_key, c.open);
  store().set_int(played_key, c.played);
  // The other mode's counter starts at a known value, so that a write to the wrong key shows.
  store().set_int(other_open, 1);
  load_and_start();
  gp().levelcompleted();
  EXPECT_EQ(store().get_int(open_key), c.open_after);
  EXPECT_EQ(store().get_int(played_key), c.played_after);
  EXPECT_EQ(store().get_int(other_open), 1);
  // Completion leaves the selection where it was; moving on is the work of nextlevel.
  EXPECT_EQ(store().get_int(career ? keys::kCareerSelectedLevel : keys::kAirplaneSelectedLevel), c.selected);
}

INSTANTIATE_TEST_SUITE_P(Levels, Unlock, ::testing::ValuesIn(kUnlockCases), test_names::printed);

TEST_F(GameplayTest, CompletionInFreeModePaysAndReportsButOpensNothing) {
  play(2);
  store().set_int(keys::kSelectedVehicle, 3);
  store().set_int(keys::kUnlockedLevelsCareer, 2);
  // Selected equals open here, which in the career would open level 3, so an unlock leaking into
  // free mode would be caught.
  store().set_int(keys::kCareerSelectedLevel, 2);
  load_and_start();
  gp().levelcompleted();
  // Far longer than the closing cut scenes of the other modes, to show that the panel stays closed
  // rather than opening late.
  run_for(20);
  EXPECT_FALSE(active("Completed"));
  EXPECT_GE(store().get_int(keys::kCurrency), 350);
  EXPECT_EQ(store().get_int(keys::kUnlockedLevelsCareer), 2);
  EXPECT_EQ(events().back(), "Complete_Free_Mode_Level0");
  EXPECT_EQ(log_count("coming soon next mode"), 1);
}

TEST_F(GameplayTest, CompletionStopsTheLevelAndReportsIt) {
  play(1, 1);
  load_and_start();
  run_for(10);
  gp().throt->value = 0.9f;
  gp().levelcompleted();
  EXPECT_EQ(gp().throt->value, 0.5f);
  EXPECT_EQ(rt.audio().master_volume(), 0);
  EXPECT_TRUE(active("Events"));
  EXPECT_TRUE(active("ParkingP"));
  EXPECT_EQ(events().back(), "Complete_Classic_Mode_Level0");
  const auto& lines = rt.log().lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "level completed");
  EXPECT_EQ(lines.back().level, platform::LogLevel::error);
}

// The closing cut scene plays with the controls off; the panel opens after its time: 4 s in the
// career, the level's own EndCutscenetime for the airplane (5 s for the third in the fixture), which
// also hides its cut scene then.
TEST_F(GameplayTest, CompletionPanelOpensAfterTheClosingCutScene) {
  struct Case {
    int mode;
    int level;
    double played_before;
    const char* cut_scene;
    const char* controls;
    double seconds;
    bool cut_scene_stays;
  };
  const Case cases[] = {{1, 1, 10, "End0", "CarSet", 4, true}, {3, 3, 3, "AirEnd2", "AirSet", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut_scene);
    play(c.mode, c.level);
    load_and_start();
    // Long enough for the level's controls to come on; the assertion below makes sure there is
    // something for completion to switch off.
    run_for(c.played_before);
    ASSERT_TRUE(active(c.controls));
    gp().levelcompleted();
    EXPECT_TRUE(active(c.cut_scene));
    EXPECT_FALSE(active(c.controls));
    // The panel is checked two steps before its time and again one step after it. That pins the
    // delay closely, 4 s in the career row, without resting on the exact frame of the timer.
    run_for(c.seconds - 2 * rt.time().step());
    EXPECT_FALSE(active("Completed"));
    run_for(3 * rt.time().step());
    EXPECT_TRUE(active("Completed"));
    EXPECT_EQ(active(c.cut_scene), c.cut_scene_stays);
  }
}

struct NextCase {
  int mode;
  int stored;
  int stored_after;
};

void PrintTo(const NextCase& c, std::ostream* out) {
  *out << "mode " << c.mode << " level " << c.stored;
}

// The stored number rises by one and stops at 10, so 9 gives 10 and 10 stays. In free mode the
// career's selection stays as it was, here 3.
const NextCase kNextCases[] = {{1, 1, 2}, {1, 9, 10}, {1, 10, 10}, {3, 4, 5}, {3, 10, 10}, {2, 3, 3}};

class NextLevel : public GameplayTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextLevel, StoresTheNextNumberAndReloadsTheScene) {
  const NextCase& c = GetParam();
  play(c.mode, c.stored);
  if (c.mode == 2) {
    store().set_int(keys::kSelectedVehicle, 3);
    // nextlevel must leave this key alone in free mode, so it gets a known value to compare with.
    store().set_int(keys::kCareerSelectedLevel, c.stored);
  }
  load_and_start();
  // Opened by hand, since no level was completed here; otherwise the check that nextlevel closes
  // the panel would pass without it.
  obj("Completed").set_active(true);
  gp().nextlevel();
  EXPECT_FALSE(active("Completed"));
  const auto key = c.mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel;
  EXPECT_EQ(store().get_int(key), c.stored_after);
  auto& loader = rt.service<platform::SceneLoader>();
  EXPECT_EQ(loader.last, "game1");
  // The id is kept because the reload replaces the controller. A different id after the frame
  // proves that a new one was made, not that the old one was reused.
  const platform::Id before = gp_gameplay::instance.id();
  rt.frame();
  ASSERT_NE(gp_gameplay::instance.get(), nullptr);
  EXPECT_FALSE(gp_gameplay::instance.id() == before);
  // LevelToPlay counts from zero: stored level 9 becomes 10 and plays index 9. Free mode plays
  // index 0 whatever is stored.
  EXPECT_EQ(gp().LevelToPlay, c.mode == 2 ? 0 : c.stored_after - 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, NextLevel, ::testing::ValuesIn(kNextCases), test_names::printed);

TEST_F(GameplayTest, PauseFreezesTheVehicleAndSilencesWithoutStoppingTime) {
  play(2);
  store().set_int(keys::kSelectedVehicle, 3);
  store().set_float(keys::kSound, 0.8f);
  store().set_float(keys::kMusicSnd, 0.6f);
  load_and_start();
  rt.frame();  // the spawned car's Player starts
  platform::RigidBody* body = Player::Rig.get();
  ASSERT_NE(body, nullptr);
  gp().fuelbool = true;
  gp().pausegame();
  EXPECT_TRUE(body->is_kinematic);
  EXPECT_FALSE(gp().fuelbool);
  EXPECT_TRUE(active("Paused"));
  EXPECT_TRUE(active("Events"));
  EXPECT_EQ(rt.audio().master_volume(), 0);
  EXPECT_EQ(gp().bgsound[0]->volume, 0);
  // The vehicle is held by making its body kinematic, so the clock keeps its scale during a pause.
  EXPECT_EQ(rt.time().time_scale(), 1);
  // Moved off 1 so that the reset made by resumegame can be seen. The volumes must likewise come
  // back from the stored 0.8 and 0.6.
  rt.time().set_time_scale(0.5f);
  gp().resumegame();
  EXPECT_FALSE(body->is_kinematic);
  EXPECT_TRUE(gp().fuelbool);  // in free mode too
  EXPECT_FALSE(active("Paused"));
  EXPECT_EQ(rt.time().time_scale(), 1);
  EXPECT_FLOAT_EQ(rt.audio().master_volume(), 0.8f);
  EXPECT_FLOAT_EQ(gp().bgsound[0]->volume, 0.6f);
}

TEST_F(GameplayTest, PauseWithoutVehicleOrEventObjectSkipsThoseSteps) {
  configure = [](gp_gameplay& g) { g.evntsys = ObjectRef(); };
  play(1, 1);
  load_and_start();
  // Cleared after the load, which may have set it; pause and resume must then skip the body and
  // still handle the panel and the fuel flag.
  Player::Rig = nullptr;
  gp().pausegame();
  gp().resumegame();
  EXPECT_FALSE(active("Paused"));
  EXPECT_TRUE(gp().fuelbool);
}

TEST_F(GameplayTest, HomeRequestsTheMenuSixSecondsLaterAtTimeScaleOne) {
  play(1, 1);
  load_and_start();
  run_for(10);
  obj("Failed").set_active(true);
  // At this scale six seconds of game time would take twenty of real time, so gotohome has to
  // restore the scale for its delay to hold.
  rt.time().set_time_scale(0.3f);
  gp().gotohome();
  EXPECT_EQ(rt.time().time_scale(), 1);
  EXPECT_FALSE(active("Failed"));
  EXPECT_FALSE(active("CarSet"));
  auto& loader = rt.service<platform::SceneLoader>();
  // Compared as a difference, because loading the level may have made requests of its own.
  const int requests = loader.requests;
  run_for(6 - 2 * rt.time().step());
  EXPECT_EQ(loader.requests, requests);
  run_for(2 * rt.time().step());
  EXPECT_EQ(loader.requests, requests + 1);
  EXPECT_EQ(loader.last, "mm");
  rt.frame();
  EXPECT_EQ(rt.active_scene(), "mm");
}

TEST_F(GameplayTest, RestartReloadsTheSameLevelWithTheStoredVolume) {
  play(3, 6);
  store().set_float(keys::kSound, 0.4f);
  load_and_start();
  gp().levelfailed();
  EXPECT_EQ(rt.audio().master_volume(), 0);
  gp().restartlevel();
  // Checked before the frame, while the old scene still stands: these are restartlevel's own
  // effects, not those of a fresh load.
  EXPECT_FALSE(active("Failed"));
  EXPECT_FLOAT_EQ(rt.audio().master_volume(), 0.4f);
  EXPECT_EQ(gp().throt->value, 0.5f);
  rt.frame();
  // gp() now reaches the reloaded controller, which read the stored level 6 as index 5.
  EXPECT_EQ(gp().LevelToPlay, 5);
  EXPECT_EQ(store().get_int(keys::kAirplaneSelectedLevel), 6);
}

TEST_F(GameplayTest, DelayedPanelOpensAfterThreeAndAHalfSecondsOfRealTime) {
  struct Case {
    const char* code;
    const char* panel;
  };
  const Case cases[] = {{"P", "Paused"}, {"C", "Completed"}, {"F", "Failed"}, {"X", nullptr}};
  play(1, 1);
  load_and_start();
  for (const Case& c : cases) {
    gp().AllPannelOff();
    // With game time stopped, a delay counted in game time would never end, so the panel can open
    // only if real time is counted.
    rt.time().set_time_scale(0);
    platform::call_op(gp(), "Add", {platform::Value(std::string(c.code))}, nullptr);
    EXPECT_TRUE(active("Loading"));
    const double start = rt.time().realtime();
    while (rt.time().realtime() < start + 3.5 - 2 * rt.time().step()) rt.frame();
    EXPECT_TRUE(active("Loading"));
    // Two steps bridge the margin left by the loop above. The unknown code X must still close the
    // loading panel but open no other.
    rt.run_frames(2);
    EXPECT_FALSE(active("Loading"));
    for (const char* panel : {"Paused", "Completed", "Failed"}) {
      EXPECT_EQ(active(panel), c.panel && std::string(panel) == c.panel) << c.code << " " << panel;
    }
  }
}

TEST_F(GameplayTest, SceneControlEventCarriesModeAndLevelIndex) {
  play(3, 4);
  load_and_start();
  gp().Show_Custom_Analytics_CFP("Retry_");
  EXPECT_EQ(events().back(), "Retry_AirPlane_Mode_Level3");
  // The array is indexed by the mode number itself, so with two entries mode 3 finds no name. The
  // event is then dropped with one error, yet the failure panel must still open.
  gp().Mode_name.resize(2);
  const size_t sent = events().size();
  gp().levelfailed();
  EXPECT_EQ(events().size(), sent);
  EXPECT_EQ(errors_naming("Mode_name has no entry for index 3"), 1);
  EXPECT_TRUE(active("Failed"));
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

TEST_F(GameplayTest, EndCutsceneSwitchTouchesOnlyTheClosingCutSceneOfTheLevelPlayed) {
  struct Case {
    int mode;
    const char* scene;  // null: nothing changes
  };
  for (const Case& c : {Case{1, "End3"}, Case{3, "AirEnd3"}, Case{2, nullptr}}) {
    play(c.mode, 4);
    store().set_int(keys::kSelectedVehicle, 3);
    load_and_start();
    platform::call_op(gp(), "_Endcutscene", {platform::Value(true)}, nullptr);
    for (const char* prefix : {"End", "AirEnd"}) {
      // Goes through both modes' closing scenes at every level, so that a wrong index or the other
      // mode's array would show. Level 4 is index 3, hence End3 or AirEnd3.
      for (int i = 0; i < kLevels; ++i) {
        const std::string name = prefix + std::to_string(i);
        EXPECT_EQ(obj(name).active_self(), c.scene && name == c.scene) << c.mode << " " << name;
      }
    }
    gp()._Endcutscene(false);
    if (c.scene) {
      EXPECT_FALSE(obj(c.scene).active_self());
    }
    EXPECT_EQ(errors_naming("has no entry"), 0);
  }
}

}  // namespace
}  // namespace gameplay_test
