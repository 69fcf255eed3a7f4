// Level start: creation, the rig activation sequences with their cut scenes, and scene data that
// lacks the entry for the level.

#include <string>

#include "case_names.h"
#include "gameplay_fixture.h"
#include "platform/sdk/car_physics.h"
#include "platform/sdk/minimap.h"

namespace gameplay_test {
namespace {

// One row of the activation table: what to store, which controls and cut scene to expect, and
// when.
struct RigCase {
  const char* label;
  int mode;
  int level_number;
  // Null in the career and airplane rows, which leaves the stored vehicle category untouched.
  const char* free_kind;  // free mode: the kind the garage left
  const char* controls;   // the set that ends up on
  const char* cut_scene;  // shown until the controls come, or null
  // Zero means the controls are on after the first frame, and the waiting part of the test is
  // skipped. The trucks' 0.01 says that they are still off after that frame but come on within the
  // next few.
  double seconds;         // from scene start until the controls are on
  const char* preset;     // handling preset afterwards
};

// Levels 9 and 10 open at once, unlike the other career cars, and so does airplane level 1. The
// "simulation" expected for bikes, planes and trucks is the preset the test itself puts in
// beforehand; the car rows alone expect a change to "arcade".
const RigCase kRigCases[] = {
    {"career car", 1, 1, nullptr, "CarSet", "Cut0", 9.5, "arcade"},
    {"career bike", 1, 2, nullptr, "BikeSet", "Cut1", 9.5, "simulation"},
    {"career truck never has a cut scene", 1, 4, nullptr, "TruckSet", nullptr, 0.01, "simulation"},
    {"career plane", 1, 5, nullptr, "AirSet", "Cut4", 7.5, "simulation"},
    {"car level 9 opens at once", 1, 9, nullptr, "CarSet", nullptr, 0, "arcade"},
    {"car level 10 opens at once", 1, 10, nullptr, "CarSet", nullptr, 0, "arcade"},
    {"airplane level 1 opens at once", 3, 1, nullptr, "AirSet", nullptr, 0, "simulation"},
    {"airplane level 2 plays its cut scene", 3, 2, nullptr, "AirSet", "AirStart1", 4, "simulation"},
    {"free car", 2, 0, "car", "CarSet", nullptr, 0, "arcade"},
    {"free bike", 2, 0, "bike", "BikeSet", nullptr, 0, "simulation"},
    {"free plane", 2, 0, "plane", "AirSet", nullptr, 0, "simulation"},
    {"free truck", 2, 0, "truck", "TruckSet", nullptr, 0.01, "simulation"},
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the raw bytes of the row.
void PrintTo(const RigCase& c, std::ostream* out) {
  *out << c.label;
}

class RigActivation : public GameplayTest, public ::testing::WithParamInterface<RigCase> {};

// Checks three moments: after the first frame, just before the controls are due and just after. At
// the end exactly one control set may be on.
TEST_P(RigActivation, SwitchesOnOnlyItsControlsWhenItsCutSceneEnds) {
  const RigCase& c = GetParam();
  play(c.mode, c.level_number);
  if (c.free_kind) {
    // Turns the kind into the stored category: bike 1, plane 2, car 3, and truck 4 as the
    // remaining case. It has to be stored before the scene loads.
    const int category = std::string(c.free_kind) == "bike"    ? 1
                         : std::string(c.free_kind) == "plane" ? 2
                         : std::string(c.free_kind) == "car"   ? 3
                                                               : 4;
    store().set_int(keys::kSelectedVehicle, category);
  }
  // A preset other than the one the level sets, to see that it is set (or left alone).
  rt.service<platform::CarPhysicsSettings>().use_simulation();
  load_and_start();

  const std::vector<std::string> sets = {"CarSet", "BikeSet", "AirSet", "TruckSet"};
  if (c.seconds > 0) {
    for (const auto& set : sets) {
      EXPECT_FALSE(active(set)) << set;
    }
    EXPECT_FALSE(active("Objective"));
    if (c.cut_scene) {
      EXPECT_TRUE(active(c.cut_scene));
    }
    // Brackets the switch from both sides. For 9.5 seconds the controls must still be off two
    // steps before that time and be on about one step after it, so neither an early nor a late
    // start passes.
    run_for(c.seconds - 2 * rt.time().step());
    EXPECT_FALSE(active(c.controls));
    run_for(3 * rt.time().step());
  }
  for (const auto& set : sets) {
    EXPECT_EQ(active(set), set == c.controls) << set;
  }
  EXPECT_TRUE(active("Objective"));
  if (c.cut_scene) {
    EXPECT_FALSE(active(c.cut_scene));
  }
  // Looks at the objects' own switches, so a career cut scene turned on by mistake shows up. In
  // the row that plays AirStart1 no name matches, and all ten have to be off.
  for (int i = 0; i < kLevels; ++i) {
    const std::string cut = "Cut" + std::to_string(i);
    if (!c.cut_scene || cut != c.cut_scene) {
      EXPECT_FALSE(obj(cut).active_self()) << cut;
    }
  }
  EXPECT_EQ(rt.service<platform::CarPhysicsSettings>().preset, c.preset);
}

INSTANTIATE_TEST_SUITE_P(Levels, RigActivation, ::testing::ValuesIn(kRigCases), test_names::printed);

// Stored level 5 becomes index 4, and entry 4 of the kinds is "plane", which goes with driver
// image 2. The image follows the kind, not the level.
TEST_F(GameplayTest, CareerStartShowsLevelObjectiveAndDriverOfItsKindAndReportsIndex) {
  play(1, 5);  // a plane level
  load_and_start();
  EXPECT_EQ(gp().ModeToPlay, 1);
  EXPECT_EQ(gp().LevelToPlay, 4);
  EXPECT_TRUE(active("Level4"));
  EXPECT_FALSE(active("Level3"));
  EXPECT_EQ(gp().objective->text, "career 4");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gp().driver[static_cast<size_t>(i)]->enabled(), i == 2) << i;
  }
  // Compares the whole list, so a repeated or additional event fails as well. The reported number
  // is the index 4, not the stored 5.
  EXPECT_EQ(events(), std::vector<std::string>{"Start_Classic_Mode_Level_4"});
}

// Uses a bare controller with no level lists. Events and volumes are read before any frame has
// run, which pins them to creation rather than scene start. Modes 0 and 4 must report nothing.
TEST_F(GameplayTest, CreationAppliesStoredVolumesAndEveryModeReportsItsStart) {
  struct Case {
    int mode;
    int level;
    std::vector<std::string> events;
  };
  const Case cases[] = {{1, 1, {"Start_Classic_Mode_Level_0"}},
                        {3, 4, {"Start_AirPlane_Mode_Level_3"}},
                        {2, 0, {"Start_Free_Mode"}},
                        {0, 1, {}},
                        {4, 1, {}}};
  for (const Case& c : cases) {
    // A runtime for each row, so events from the row before cannot be counted.
    Runtime fresh;
    core::store(fresh).set_int(keys::kSelectedMode, c.mode);
    core::store(fresh).set_int(c.mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel,
                               c.level);
    core::store(fresh).set_float(keys::kSound, 0.25f);
    core::store(fresh).set_float(keys::kMusicSnd, 0.7f);
    fresh.register_scene("game1", 2, platform::code_scene([](Runtime& r) {
                           // The music object comes first because the controller needs its audio
                           // source. The list can still be filled after the component is added,
                           // since creation code runs once the builder is done.
                           ObjectRef music = r.create_object("Music");
                           auto* player = music->add_component<platform::AudioSource>();
                           r.create_object("Gameplay")->add_component<gp_gameplay>()->bgsound = {player};
                         }));
    ASSERT_TRUE(fresh.load_scene_now("game1"));
    EXPECT_EQ(fresh.service<core::EngineAnalytics>().received(), c.events) << c.mode;
    // The two settings stay apart: 0.25 becomes the master volume, while the music source takes
    // 0.7 as its own volume and is told to ignore the listener's.
    EXPECT_FLOAT_EQ(fresh.audio().master_volume(), 0.25f);
    auto* music = fresh.find("Music")->get_component<platform::AudioSource>();
    EXPECT_TRUE(music->ignore_listener_volume);
    EXPECT_FLOAT_EQ(music->volume, 0.7f);
    fresh.time().set_time_scale(0.25f);  // as a slowed-down scene before left it
    fresh.frame();                       // any mode, even one that plays nothing, starts at normal speed
    EXPECT_EQ(fresh.time().time_scale(), 1.0f);
  }
}

// Level 9 opens at once, so its minimap target is set after a single frame. The second half calls
// the pick-up directly: a living target wins over a vehicle tagged Player, and once it is
// destroyed the tagged vehicle takes its place.
TEST_F(GameplayTest, FinishingStepsGiveTheMinimapThePlayerVehicleButKeepALiveTarget) {
  play(1, 9);
  load_and_start();
  EXPECT_EQ(rt.service<platform::Minimap>().target, rt.find("Car8"));

  Runtime second;
  ObjectRef keep = second.create_object("Kept");
  second.service<platform::Minimap>().target = keep;
  ObjectRef player = second.create_object("Vehicle");
  player->set_tag("Player");
  second.service<platform::Minimap>().pick_up_target();
  EXPECT_EQ(second.service<platform::Minimap>().target, keep);
  second.destroy(keep);
  // Lets the destruction take effect; the old reference then counts as empty and the pick-up
  // searches again.
  second.frame();
  second.service<platform::Minimap>().pick_up_target();
  EXPECT_EQ(second.service<platform::Minimap>().target, player);
}

// Airplane level 1 has its controls on after the first frame, yet the target is still empty then;
// two seconds later it is the plane of index 0.
TEST_F(GameplayTest, AirplaneMinimapPickUpComesTwoSecondsAfterTheControls) {
  play(3, 1);
  load_and_start();
  EXPECT_TRUE(active("AirSet"));
  EXPECT_FALSE(rt.service<platform::Minimap>().target);
  run_for(2);
  EXPECT_EQ(rt.service<platform::Minimap>().target, rt.find("Plane0"));
}

// Scene data without the entry the level needs: one error line naming the list and the index, the
// step that needed it is skipped, and the rest of the level still works.
struct MissingCase {
  // Serves twice: it selects the list to shorten and is the name expected in the error line, so it
  // must match the controller's spelling exactly.
  const char* list;
  int mode;
  // Above 1 in all rows, because the shortened list still holds entry 0.
  int level_number;
  bool complete;           // the entry is needed by the completion
  bool rig_starts = true;  // the level still reaches its controls
};

void PrintTo(const MissingCase& c, std::ostream* out) {
  *out << c.list;
}

// Without a kind no rig can be chosen, so carrerModeControll is the one row whose controls do not
// come. The driver row works because level 2 is a bike: images go by kind, and the bike's index 1
// equals the level index here. The start cut scene row uses level 2, as airplane level 1 plays
// none.
const MissingCase kMissingCases[] = {
    {"levels", 1, 2, false},
    {"carrerModeControll", 1, 2, false, false},
    {"ObjText", 1, 2, false},
    {"cut_scene", 1, 2, false},
    {"EndCutscene", 1, 2, true},
    {"AirPlanelevels", 3, 3, false},
    {"AirPlaneObjText", 3, 3, false},
    {"AirPlaneStartCutscene", 3, 2, false},
    {"AirPlaneEndCutscene", 3, 3, true},
    {"EndCutscenetime", 3, 3, true},
    {"driver", 1, 2, false},
};

class MissingEntry : public GameplayTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingEntry, IsLoggedOnceAndStopsOnlyItsStep) {
  const MissingCase& c = GetParam();
  const std::string list = c.list;
  configure = [list](gp_gameplay& g) {
    // Keeps entry 0 and drops the rest, whatever the element type, so index 1 or 2 is now past the
    // end.
    auto cut = [](auto& v) { v.resize(1); };
    if (list == "levels") cut(g.levels);
    if (list == "carrerModeControll") cut(g.carrerModeControll);
    if (list == "ObjText") cut(g.ObjText);
    if (list == "cut_scene") cut(g.cut_scene);
    if (list == "EndCutscene") cut(g.EndCutscene);
    if (list == "AirPlanelevels") cut(g.AirPlanelevels);
    if (list == "AirPlaneObjText") cut(g.AirPlaneObjText);
    if (list == "AirPlaneStartCutscene") cut(g.AirPlaneStartCutscene);
    if (list == "AirPlaneEndCutscene") cut(g.AirPlaneEndCutscene);
    if (list == "EndCutscenetime") cut(g.EndCutscenetime);
    if (list == "driver") cut(g.driver);
  };
  play(c.mode, c.level_number);
  load_and_start();
  // Longer than the slowest start in the rig table, 9.5 seconds, so the controls are on by now if
  // they come at all.
  run_for(10);
  if (c.complete) {
    gp().levelcompleted();
    run_for(15);
    EXPECT_TRUE(active("Completed"));
  }
  // The first count wants the exact list and index once. The second allows no other missing entry,
  // so a gap in one list must not lead to errors about another.
  EXPECT_EQ(errors_naming(list + " has no entry for index " + std::to_string(c.level_number - 1)), 1);
  EXPECT_EQ(errors_naming("has no entry"), 1);
  EXPECT_EQ(active("Objective"), c.rig_starts);
}

INSTANTIATE_TEST_SUITE_P(Lists, MissingEntry, ::testing::ValuesIn(kMissingCases), test_names::printed);

// Stored level 0 gives index -1, which must be treated as missing and not turned into a huge
// unsigned index. Level object, kind and objective text each report it once, and without a kind no
// controls come on.
TEST_F(GameplayTest, StoredLevelZeroReadsNoEntryAndPlaysNothingOutOfBounds) {
  play(1, 0);
  load_and_start();
  run_for(1);
  EXPECT_EQ(gp().LevelToPlay, -1);
  EXPECT_EQ(errors_naming("levels has no entry for index -1"), 1);
  EXPECT_EQ(errors_naming("carrerModeControll has no entry for index -1"), 1);
  EXPECT_EQ(errors_naming("ObjText has no entry for index -1"), 1);
  for (const auto* set : {"CarSet", "BikeSet", "AirSet", "TruckSet"}) {
    EXPECT_FALSE(active(set));
  }
}

// Kinds are compared exactly, so "Car" is not "car". The level object and its text depend on the
// index alone and still appear; controls, objective panel and driver image depend on the kind and
// stay off, even 12 seconds in.
TEST_F(GameplayTest, UnknownKindShowsTheLevelButStartsNoRig) {
  configure = [](gp_gameplay& g) { g.carrerModeControll[0] = "Car"; };
  play(1, 1);
  load_and_start();
  run_for(12);
  EXPECT_TRUE(active("Level0"));
  EXPECT_EQ(gp().objective->text, "career 0");
  EXPECT_FALSE(active("Objective"));
  for (const auto* set : {"CarSet", "BikeSet", "AirSet", "TruckSet"}) {
    EXPECT_FALSE(active(set));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(gp().driver[static_cast<size_t>(i)]->enabled());
  }
}

}  // namespace
}  // namespace gameplay_test
