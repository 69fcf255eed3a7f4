// Free mode: the spawner's choice from the garage, and the rig and checkpoint chain it leads to.

#include <string>

#include "case_names.h"
#include "gameplay/activecar.h"
#include "gameplay/controltypechange.h"
#include "gameplay_fixture.h"
#include "platform/sdk/car_physics.h"

namespace gameplay_test {
namespace {

// Seeds the store with a garage choice, loads free mode and checks which template the spawner
// copied, where the copy stands, and which controls and checkpoint chain came on. The choice goes
// into the store before load_and_start, and a short run follows before the outcome is read. A
// table drives that test. Two more tests cover a spawner whose arrays are too short and the
// components that copy a template or switch the physics preset on their own.
struct SpawnCase {
  int category;  // "selectedvehicle"
  int car_body;  // "selectedcar"
  const char* kind_after;
  int spawned;  // template index, or -1
  const char* controls;
  const char* checkpoints;
};

// The template index is the category less one, except that body 2 of category 3 takes template 4:
// {3, 1} gives 2, {3, 2} gives 4, and {3, 7} is back at 2. Body 2 changes nothing for category 4,
// which stays at 3.
const SpawnCase kSpawnCases[] = {
    {1, 0, "bike", 0, "BikeSet", "CarChecks"},
    {2, 0, "plane", 1, "AirSet", "PlaneChecks"},
    {3, 0, "car", 2, "CarSet", "CarChecks"},
    {3, 1, "car", 2, "CarSet", "CarChecks"},
    {3, 2, "car", 4, "CarSet", "CarChecks"},
    {3, 7, "car", 2, "CarSet", "CarChecks"},
    {4, 2, "truck", 3, "TruckSet", "CarChecks"},
    // Never chosen in the garage: the kind of the last free-mode run stays, and nothing spawns.
    {0, 0, "truck", -1, "TruckSet", "CarChecks"},
    // Past the categories: no kind is written, but the index still names a template.
    {5, 0, "truck", 4, "TruckSet", "CarChecks"},
};

void PrintTo(const SpawnCase& c, std::ostream* out) {
  *out << "garage kind " << c.category << " body " << c.car_body;
}

class Spawner : public GameplayTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(Spawner, PlacesTheGarageChoiceAndStartsItsRig) {
  const SpawnCase& c = GetParam();
  play(2);
  store().set_int(keys::kSelectedVehicle, c.category);
  store().set_int(keys::kSelectedCar, c.car_body);
  // A kind left from an earlier run, so that a row which writes none, such as category 0, shows by
  // still reading truck.
  store().set_string(keys::kLevelForVehicle, "truck");
  load_and_start();
  run_for(0.1);
  EXPECT_EQ(store().get_string(keys::kLevelForVehicle), c.kind_after);
  EXPECT_EQ(obj("FreeMap").get_component<FreemodeVehicle>()->PlayerVehicle, c.spawned < 0 ? -1 : c.spawned);
  for (int i = 0; i < 5; ++i) {
    const Object& original = obj(kTemplates[i]);
    EXPECT_EQ(rt.live_copies_of(original), i == c.spawned ? 1 : 0) << kTemplates[i];
  }
  if (c.spawned >= 0) {
    for (ObjectRef o : rt.objects()) {
      if (o->copied_from() == rt.find(kTemplates[c.spawned])) {
        EXPECT_TRUE(o->active_in_hierarchy());
        // The spawn points are expected ten units apart by index, so template 3 must stand at x
        // 30.
        EXPECT_EQ(o->position().x, 10.0f * static_cast<float>(c.spawned));
      }
    }
  }
  for (const char* set : {"CarSet", "BikeSet", "AirSet", "TruckSet"}) {
    EXPECT_EQ(active(set), set == std::string(c.controls));
  }
  for (const char* chain : {"CarChecks", "PlaneChecks"})
    EXPECT_EQ(active(chain), chain == std::string(c.checkpoints)) << chain;
  EXPECT_TRUE(active("FreeMap"));
  EXPECT_FALSE(active("Cut0"));
  EXPECT_EQ(gp().LevelToPlay, 0);
}

INSTANTIATE_TEST_SUITE_P(Garage, Spawner, ::testing::ValuesIn(kSpawnCases), test_names::printed);

TEST_F(GameplayTest, SpawnerWithTooFewTemplatesOrSpawnPointsPlacesNothing) {
  // Category 4 asks for index 3. With two templates there is no such template and no position
  // error is expected; with five the template exists but the two positions run out, which must log
  // one error.
  for (int templates : {2, 5}) {
    configure = [templates](gp_gameplay& g) {
      auto* spawner = g.Freemode->get_component<FreemodeVehicle>();
      spawner->selected_car.resize(static_cast<size_t>(templates));
      spawner->position.resize(2);
    };
    play(2);
    store().set_int(keys::kSelectedVehicle, 4);
    load_and_start();
    EXPECT_EQ(rt.live_copies_of(obj("TplTruck")), 0);
    EXPECT_EQ(errors_naming("position has no entry for index 3"), templates == 5 ? 1 : 0);
    run_for(0.1);
    EXPECT_TRUE(active("TruckSet"));
    rt.log().clear();
  }
}

TEST_F(GameplayTest, ActiveCarCopiesItsTemplateWhereItStandsAndControlTypeChangeSetsSimulation) {
  play(1, 1);
  load_and_start();
  // Starts from the other preset, so that reading simulation after the frame proves the component
  // set it.
  rt.service<platform::CarPhysicsSettings>().use_arcade();
  ObjectRef spot = rt.create_object("Spot");
  spot->set_position({4, 5, 6});
  spot->set_euler_angles({0, 45, 0});
  spot->add_component<activecar>()->selected_veh = rt.find("TplTruck");
  spot->add_component<controltypechange>();
  EXPECT_EQ(rt.live_copies_of(obj("TplTruck")), 0);  // on its start, next frame
  rt.frame();
  EXPECT_EQ(rt.live_copies_of(obj("TplTruck")), 1);
  EXPECT_EQ(rt.service<platform::CarPhysicsSettings>().preset, "simulation");
  for (ObjectRef o : rt.objects()) {
    if (o->copied_from() == rt.find("TplTruck")) {
      EXPECT_EQ(o->position().z, 6);
    }
  }
  ObjectRef empty = rt.create_object("EmptySpot");
  empty->add_component<activecar>();
  const size_t objects = rt.objects().size();
  const int errors = errors_naming("");
  rt.frame();  // no template: nothing to copy
  EXPECT_EQ(rt.objects().size(), objects);
  EXPECT_EQ(rt.live_copies_of(obj("TplTruck")), 1);
  EXPECT_EQ(errors_naming(""), errors);
}

}  // namespace
}  // namespace gameplay_test
