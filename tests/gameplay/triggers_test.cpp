// Contacts: parking, landing and cash zones, checkpoints, handover zones, the airplane crash, the
// motorbike rider fall and the level manager.

#include <string>

#include "case_names.h"
#include "gameplay/bikecrash.h"
#include "gameplay/checkpointCollecter.h"
#include "gameplay/levelmanager.h"
#include "gameplay/parkingController.h"
#include "gameplay/planecrash.h"
#include "gameplay_fixture.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/flight.h"
#include "platform/sdk/minimap.h"
#include "platform/sdk/vehicle_physics.h"

namespace gameplay_test {
namespace {

using platform::Vec3;

// Compares component by component through the length of the difference. Used for angles too, where
// 0 and 360 degrees would count as different.
bool near(Vec3 a, Vec3 b) {
  return (a - b).length() < 1e-4f;
}

class Triggers : public GameplayTest {
 protected:
  // The generic trigger, tagged and placed off the vehicle's path.
  Object& zone(const std::string& tag) {
    // Reuses the one Zone object, so a later call changes the tag of the same trigger. Its
    // position and 30 degree turn differ from the vehicle's, which makes a move onto the zone
    // visible in both.
    Object& z = obj("Zone");
    z.set_tag(tag);
    z.set_position({7, 0, 9});
    z.set_euler_angles({0, 30, 0});
    return z;
  }
  // Wants exactly one completion, so a second one fails too. A test that loads several levels has
  // to clear the log in between.
  bool completed_level() { return log_count("level completed") == 1; }
};

// Expected state of the plane after parking: still switched on, its body frozen, moved onto the
// zone, and whether the "park else" line was logged.
struct AirParkCase {
  int level_index;
  bool plane_stays;
  bool frozen;
  bool moved;
  bool park_else;
};

void PrintTo(const AirParkCase& c, std::ostream* out) {
  *out << "airplane level " << c.level_index + 1;
}

// Four outcomes by index. 0, 2, 6 and 7 switch the plane off; 1 and 8 move it but leave it
// unfrozen and log the line; 3, 4, 5 and 9 move and freeze it; 12, past the last level, leaves it
// as it is. All of them complete the level.
const AirParkCase kAirParkCases[] = {
    {0, false, false, false, false}, {1, true, false, true, true},    {2, false, false, false, false},
    {3, true, true, true, false},    {4, true, true, true, false},    {5, true, true, true, false},
    {6, false, false, false, false}, {7, false, false, false, false}, {8, true, false, true, true},
    {9, true, true, true, false},    {12, true, false, false, false},
};

class AirplaneParking : public Triggers, public ::testing::WithParamInterface<AirParkCase> {};

TEST_P(AirplaneParking, ByLevel) {
  const AirParkCase& c = GetParam();
  // Index 12 has no scene data, so the level of index 0 is loaded in its place and the number is
  // then changed on the vehicle. Parking goes by the vehicle's own LevelToPlay.
  const int level = c.level_index < kLevels ? c.level_index : 0;
  play(3, level + 1);
  load_and_start();
  const std::string plane = "Plane" + std::to_string(level);
  if (c.level_index != level) obj(plane).get_component<Player>()->LevelToPlay = c.level_index;
  // Taken before the contact, as the reference for rows in which the plane must not move.
  const Vec3 start = obj(plane).position();
  Object& z = zone("parking");
  touch(plane, "Zone");
  EXPECT_FALSE(z.active_self());
  EXPECT_FALSE(obj(plane + "Part4").active_self());
  EXPECT_EQ(obj(plane).active_self(), c.plane_stays);
  EXPECT_EQ(Player::Rig->is_kinematic, c.frozen);
  EXPECT_TRUE(near(obj(plane).position(), c.moved ? z.position() : start));
  if (c.moved) {
    EXPECT_TRUE(near(obj(plane).euler_angles(), {0, 30, 0}));
  }
  EXPECT_EQ(log_count("park else"), c.park_else ? 1 : 0);
  EXPECT_TRUE(completed_level());
}

INSTANTIATE_TEST_SUITE_P(Levels, AirplaneParking, ::testing::ValuesIn(kAirParkCases), test_names::printed);

// Level 3 completes without freezing or moving the car, but switches Part4 off and logs the line.
// Level 1 does the reverse: frozen on the zone, Part4 left on.
TEST_F(Triggers, CareerParkingFreezesOnTheZoneExceptOnLevelThree) {
  for (int level : {1, 3}) {
    play(1, level);
    load_and_start();
    const std::string car = "Car" + std::to_string(level - 1);
    const Vec3 start = obj(car).position();
    Object& z = zone("parking");
    touch(car, "Zone");
    EXPECT_FALSE(z.active_self());
    EXPECT_TRUE(completed_level());
    if (level == 3) {
      EXPECT_EQ(log_count("park else"), 1);
      EXPECT_FALSE(obj(car + "Part4").active_self());
      EXPECT_FALSE(Player::Rig->is_kinematic);
      EXPECT_TRUE(near(obj(car).position(), start));
    } else {
      EXPECT_TRUE(obj(car + "Part4").active_self());
      EXPECT_TRUE(Player::Rig->is_kinematic);
      EXPECT_TRUE(near(obj(car).position(), z.position()));
    }
    // The zone is off: it completes the level once.
    touch(car, "Zone");
    EXPECT_TRUE(completed_level());
    // The log outlives the reload, and a line from the first level would break the exact counts of
    // the second.
    rt.log().clear();
  }
}

// One zone takes three tags in turn. Parking leaves it on and completes nothing, landing shows the
// message, and cash raises 10 to 25 and removes the zone.
TEST_F(Triggers, FreeModeParkingDoesNothingButCashAndLandingWork) {
  play(2);
  store().set_int(keys::kSelectedVehicle, 3);
  store().set_int(keys::kCurrency, 10);
  load_and_start();
  const std::string car = "TplCar1";  // the spawned copy is the last object of that name
  ObjectRef copy;
  // Name alone is not enough, as the template has the same one; copied_from tells the spawned
  // vehicle apart. Contacts then use this reference instead of touch.
  for (ObjectRef o : rt.objects()) {
    if (o->name() == car && o->copied_from()) copy = o;
  }
  ASSERT_TRUE(copy);
  Object& z = zone("parking");
  rt.physics().enter(copy, z.ref());
  rt.frame();
  EXPECT_TRUE(z.active_self());
  EXPECT_EQ(log_count("level completed"), 0);
  z.set_tag("landing");
  rt.physics().enter(copy, z.ref());
  rt.frame();
  EXPECT_TRUE(active("LandingMes"));
  // Cash has to be the last tag tried: the pick-up destroys the zone, and z must not be used after
  // that.
  z.set_tag("cash");
  rt.physics().enter(copy, z.ref());
  rt.frame();
  EXPECT_EQ(store().get_int(keys::kCurrency), 25);
  EXPECT_FALSE(rt.find("Zone"));
}

// Both contacts arrive in the same frame. The second must find the pick-up already spent, or the
// balance would be 30 instead of 15.
TEST_F(Triggers, OneCashPickUpPaysOnceEvenWhenTouchedTwiceInAFrame) {
  play(1, 1);
  store().set_int(keys::kCurrency, 0);
  load_and_start();
  zone("cash");
  rt.physics().enter(rt.find("Car0"), rt.find("Zone"));
  rt.physics().enter(rt.find("Car0"), rt.find("Zone"));
  rt.frame();
  EXPECT_EQ(store().get_int(keys::kCurrency), 15);
  EXPECT_FALSE(rt.find("Zone"));
}

TEST_F(Triggers, LandingMessageBlinksTwiceAndOverlappingBlinksEndOff) {
  play(3, 1);
  load_and_start();
  zone("landing");
  touch("Plane0", "Zone");
  // One state for each second, starting with the contact: on at 0, off at 1, on at 2, off at 3.
  const bool expected[] = {true, false, true, false};
  for (bool shown : expected) {
    EXPECT_EQ(active("LandingMes"), shown);
    run_for(1);
  }
  touch("Plane0", "Zone");
  // The second blink starts while the first is still running. Whatever they show in between, the
  // message must be off once both have run out.
  run_for(1.5);
  touch("Plane0", "Zone");
  run_for(5);
  EXPECT_FALSE(active("LandingMes"));
}

TEST_F(Triggers, UntaggedZonesDoNothing) {
  play(1, 1);
  store().set_int(keys::kCurrency, 5);
  load_and_start();
  // Tags must match exactly, including case: "Parking", "CASH" and "Landing" are near misses of
  // tags that do work. None of them uses up the zone, so it can be reused.
  for (const char* tag : {"Untagged", "Parking", "CASH", "Landing", "check"}) {
    zone(tag);
    touch("Car0", "Zone");
  }
  EXPECT_TRUE(rt.find("Zone"));
  EXPECT_TRUE(obj("Zone").active_self());
  EXPECT_EQ(store().get_int(keys::kCurrency), 5);
  EXPECT_FALSE(active("LandingMes"));
  EXPECT_EQ(log_count("level completed"), 0);
}

// Collecting has three effects that must come together: the checkpoint goes, the next one turns on
// and the coin sound plays. For a wrong tag all three must be absent.
TEST_F(Triggers, CheckpointIsCollectedOnlyByThePlayerTags) {
  struct Case {
    const char* tag;
    bool collects;
  };
  const Case cases[] = {{"Player", true},  {"Player2", true},   {"player", false},
                        {"PLAYER", false}, {"Player 2", false}, {"Untagged", false}};
  play(1, 1);
  load_and_start();
  for (const Case& c : cases) {
    ObjectRef check = rt.create_object("Check");
    check->add_component<platform::Collider>()->is_trigger = true;
    ObjectRef next = rt.create_object("Next");
    next->set_active(false);
    check->add_component<checkpointCollecter>()->next_check = next;
    ObjectRef vehicle = rt.create_object("Visitor");
    vehicle->set_tag(c.tag);
    vehicle->add_component<platform::Collider>();
    // Silences what an earlier row started, so a playing sound can come from this row alone.
    gp().coinsound->stop();
    rt.physics().enter(vehicle, check);
    rt.frame();
    // A reference to a destroyed object tests as empty, which is how the collected checkpoint is
    // recognised.
    EXPECT_EQ(!check, c.collects) << c.tag;
    EXPECT_EQ(next->active_self(), c.collects) << c.tag;
    EXPECT_EQ(gp().coinsound->is_playing(), c.collects) << c.tag;
    for (ObjectRef o : {check, next, vehicle}) rt.destroy(o);
    rt.frame();
  }
}

TEST_F(Triggers, LastCheckpointOfAChainHasNoNext) {
  play(1, 1);
  load_and_start();
  ObjectRef check = rt.create_object("LastCheck");
  check->add_component<platform::Collider>()->is_trigger = true;
  // Leaves next_check empty; the checkpoint must still be collected when there is nothing to turn
  // on.
  check->add_component<checkpointCollecter>();
  rt.physics().enter(rt.find("Car0"), check);
  rt.frame();
  EXPECT_FALSE(check);
}

// The tag of the arriving vehicle selects the variant: with "Player" the follow camera picks up
// its target again, with "Player2" the plane controls replace the car's.
struct HandoverCase {
  const char* tag;
  bool camera_picks_up;
  bool airplane_takes_over;
};

void PrintTo(const HandoverCase& c, std::ostream* out) {
  *out << "tag " << c.tag;
}

class Handover : public Triggers, public ::testing::WithParamInterface<HandoverCase> {};

// Splits the handover in two: what happens with the contact, and what waits three seconds. Both
// variants share all of it except the camera and the control sets.
TEST_P(Handover, PassesTheDriveToTheSecondVehicleAfterThreeSeconds) {
  const HandoverCase& c = GetParam();
  play(1, 1);
  load_and_start();
  ObjectRef second = rt.create_object("Second");
  second->set_active(false);
  second->add_component<platform::CarPhysicsVehicle>()->camera_distance = 11;
  ObjectRef first = rt.find("Car0");
  first->set_tag(c.tag);
  auto* first_controller = first->add_component<platform::CarPhysicsVehicle>();
  ObjectRef next_zone = rt.create_object("NextZone");
  next_zone->set_active(false);
  ObjectRef props = rt.create_object("Props");
  ObjectRef planes = rt.create_object("PlaneControls");
  planes->set_active(false);
  // Without a working tag the vehicle's own zone handling stays out, and what happens comes from
  // the parkingController.
  Object& z = zone("Untagged");
  auto* handover = z.add_component<parkingController>();
  handover->currentPlayer = first;
  handover->secodplayer = second;
  handover->secondparking = next_zone;
  handover->Planecontrol = planes;
  handover->objectsactive = {props};
  handover->carcontrol = {rt.find("CarSet")};
  // The career car's controls need 9.5 seconds. They have to be on first, or their going off in
  // the "Player2" variant would prove nothing.
  run_for(10);  // the car's controls are on
  ASSERT_TRUE(active("CarSet"));
  // The count runs on from the start of the level, so the test compares the difference.
  const int resets = rt.service<platform::FollowCamera>().resets;

  touch("Car0", "Zone");
  // The minimap already points at the second vehicle, although that one stays switched off for
  // three more seconds.
  EXPECT_EQ(rt.service<platform::Minimap>().target, second);
  EXPECT_FALSE(first_controller->enabled());
  EXPECT_TRUE(near(first->position(), z.position()));
  EXPECT_TRUE(first->get_component<platform::RigidBody>()->is_kinematic);
  EXPECT_TRUE(active("ParkingP"));
  // The second vehicle must still be off two steps before the three seconds are up and on when
  // they are.
  run_for(3 - 2 * rt.time().step());
  EXPECT_FALSE(second->active_self());
  run_for(2 * rt.time().step());
  EXPECT_TRUE(second->active_self());
  EXPECT_FALSE(active("ParkingP"));
  EXPECT_FALSE(props);
  EXPECT_TRUE(next_zone->active_self());
  EXPECT_TRUE(z.active_self());  // a handover zone stays on
  auto& camera = rt.service<platform::FollowCamera>();
  // Checks that the camera took its distance from the vehicle it follows, without fixing which
  // vehicle that is.
  if (c.camera_picks_up) {
    EXPECT_EQ(camera.resets, resets + 1);
    ASSERT_TRUE(camera.target);
    EXPECT_EQ(camera.distance, camera.target->camera_distance);
  } else {
    EXPECT_EQ(camera.resets, resets);
  }
  EXPECT_EQ(planes->active_self(), c.airplane_takes_over);
  EXPECT_EQ(active("CarSet"), !c.airplane_takes_over);
}

const HandoverCase kHandoverCases[] = {{"Player", true, false}, {"Player2", false, true}};
INSTANTIATE_TEST_SUITE_P(Variants, Handover, ::testing::ValuesIn(kHandoverCases), test_names::printed);

// "player2" differs from an accepted tag by case alone. Four seconds is longer than the handover
// delay, so a late handover would show as well.
TEST_F(Triggers, HandoverZoneIgnoresOtherTags) {
  play(1, 1);
  load_and_start();
  Object& z = zone("Untagged");
  ObjectRef second = rt.create_object("Second");
  second->set_active(false);
  z.add_component<parkingController>()->secodplayer = second;
  obj("Car0").set_tag("player2");
  touch("Car0", "Zone");
  run_for(4);
  EXPECT_FALSE(second->active_self());
  EXPECT_FALSE(rt.service<platform::Minimap>().target == second);
}

// Runs in a runtime of its own, so no vehicle of the gameplay scene can be picked. A pick-up with
// nothing to follow counts no reset.
TEST_F(Triggers, FollowCameraKeepsALiveTargetAndOnlyCountsResetsWithAVehicle) {
  Runtime r;
  auto& camera = r.service<platform::FollowCamera>();
  camera.pick_up_target();
  EXPECT_EQ(camera.resets, 0);
  // Created first but switched off, so the search has to pass over it and settle on A.
  ObjectRef off = r.create_object("Parked");
  off->set_active(false);
  off->add_component<platform::CarPhysicsVehicle>();
  ObjectRef a = r.create_object("A");
  auto* va = a->add_component<platform::CarPhysicsVehicle>();
  va->camera_height = 4;
  va->set_enabled(false);  // a switched-off controller is still a vehicle the camera can follow
  ObjectRef b = r.create_object("B");
  b->add_component<platform::CarPhysicsVehicle>();
  camera.pick_up_target();
  EXPECT_EQ(camera.target.get(), va);
  EXPECT_EQ(camera.height, 4);
  EXPECT_EQ(camera.resets, 1);
  // The target is the same as before, but its settings are read again at each pick-up, so the
  // height follows to 5.
  va->camera_height = 5;
  camera.pick_up_target();
  EXPECT_EQ(camera.target.get(), va);
  EXPECT_EQ(camera.height, 5);
  EXPECT_EQ(camera.resets, 2);

  // A target that is not the first vehicle found stays while it lives; once it is gone the next
  // pick-up finds another.
  auto* vb = b->get_component<platform::CarPhysicsVehicle>();
  vb->camera_height = 7;
  camera.target = vb;
  camera.pick_up_target();
  EXPECT_EQ(camera.target.get(), vb);
  EXPECT_EQ(camera.height, 7);
  r.destroy(b);
  r.frame();
  camera.pick_up_target();
  EXPECT_EQ(camera.target.get(), va);
  EXPECT_EQ(camera.height, 5);
  // Five pick-ups were made and the first found no vehicle, which leaves four resets.
  EXPECT_EQ(camera.resets, 4);
}

// The plane freezes and the particles show in the frame of the contact, while the failed panel
// waits two seconds. Free mode behaves like airplane mode here.
TEST_F(Triggers, AirplaneCrashFreezesAtOnceAndFailsTwoSecondsLaterInEveryMode) {
  for (int mode : {3, 2}) {
    play(mode, 1);
    store().set_int(keys::kSelectedVehicle, 2);
    load_and_start();
    // The level's plane has a unique name. In free mode the flown plane is a copy of TplPlane and
    // has to be told apart from its template.
    ObjectRef plane = mode == 3 ? rt.find("Plane0") : ObjectRef();
    if (!plane) {
      for (ObjectRef o : rt.objects()) {
        if (o->name() == "TplPlane" && o->copied_from()) plane = o;
      }
    }
    ASSERT_TRUE(plane);
    ObjectRef fx = rt.create_object("CrashFx", plane.get());
    fx->set_active(false);
    plane->add_component<platform::AirplaneReset>();
    plane->add_component<planecrash>()->crashparticle = fx;
    rt.frame();  // planecrash starts and finds the reset component
    zone("crash");
    rt.physics().enter(plane, rt.find("Zone"));
    rt.physics().enter(plane, rt.find("Zone"));  // every contact starts its own crash sequence
    rt.frame();
    EXPECT_EQ(log_count("crash"), 2);
    EXPECT_TRUE(fx->active_self());
    EXPECT_TRUE(plane->get_component<platform::RigidBody>()->is_kinematic);
    run_for(2 - 2 * rt.time().step());
    EXPECT_FALSE(active("Failed"));
    // Read shortly before the deadline, so the start event is already included. The two more
    // expected afterwards are one for each contact's failure.
    const size_t sent = events().size();
    run_for(2 * rt.time().step());
    EXPECT_TRUE(active("Failed"));
    EXPECT_EQ(events().size(), sent + 2);
    // The next mode expects exactly two crash lines again, and the log is kept across the reload.
    rt.log().clear();
  }
}

// The fall itself works alike in all modes: crashed, rider thrown, one sound. Four seconds later
// the level fails in modes 1 and 3 but not in free mode.
TEST_F(Triggers, RiderFallFailsFourSecondsLaterOutsideFreeMode) {
  struct Case {
    int mode;
    bool fails;
  };
  for (const Case c : {Case{1, true}, Case{3, true}, Case{2, false}}) {
    play(c.mode, 2);
    store().set_int(keys::kSelectedVehicle, 1);
    load_and_start();
    ObjectRef bike = rt.create_object("Bike");
    bike->add_component<platform::AudioSource>()->clip.name = "crash";
    auto* rig = bike->add_component<platform::MotorbikeRig>();
    rig->crash_sound = bike->get_component<platform::AudioSource>();
    bike->add_component<bikecrash>();
    platform::call_op(*rig, "recover", {}, nullptr);
    auto& detection = rt.service<platform::BikeRig>();
    detection.fall(bike);
    EXPECT_TRUE(rig->crashed);
    EXPECT_TRUE(rig->rider_thrown);
    EXPECT_EQ(bike->get_component<platform::AudioSource>()->one_shots(), 1);
    run_for(1);
    rig->recover();  // the rider back on the bike does not cancel the failure
    // The bike goes with about three seconds left, so the pending failure must not depend on the
    // bike still existing.
    rt.destroy(bike);
    run_for(3 - 2 * rt.time().step());
    EXPECT_FALSE(active("Failed"));
    run_for(2 * rt.time().step());
    EXPECT_EQ(active("Failed"), c.fails) << c.mode;
    // In free mode this rules out a failure that merely comes late; in the others the panel must
    // stay up.
    run_for(10);
    EXPECT_EQ(active("Failed"), c.fails) << c.mode;
  }
}

// A fall needs a speed above 50, so 51 falls and 50 does not. It also needs an object tagged
// exactly "crash" that is neither the bike nor part of it.
TEST_F(Triggers, RiderFallDetectionNeedsSpeedAnObstacleAndAnotherObject) {
  Runtime r;
  ObjectRef bike = r.create_object("Bike");
  // Carries the right tag but is a child of the bike, so hitting it must not count.
  ObjectRef fender = r.create_object("Fender", bike.get());
  fender->set_tag("crash");
  ObjectRef rock = r.create_object("Rock");
  rock->set_tag("crash");
  ObjectRef wall = r.create_object("Wall");
  wall->set_tag("Crash");
  auto* rig = bike->add_component<platform::MotorbikeRig>();
  int falls = 0;
  rig->on_crash.add_listener([&] { ++falls; });
  struct Case {
    float speed;
    Object* hit;
    bool falls;
  };
  const Case cases[] = {{51, rock.get(), true},     {50, rock.get(), false},  {120, wall.get(), false},
                        {120, fender.get(), false}, {120, bike.get(), false}, {120, nullptr, false}};
  for (const Case& c : cases) {
    // Clears the crash of the row before, so each row starts with the rider on the bike.
    rig->recover();
    rig->speed = c.speed;
    const int before = falls;
    EXPECT_EQ(rig->probe(c.hit), c.falls);
    EXPECT_EQ(falls - before, c.falls ? 1 : 0);
    EXPECT_EQ(rig->crashed, c.falls);
  }
  EXPECT_TRUE(near(rig->probe_direction(), {0, 0, 1}));
  rig->airborne = true;
  // In the air the probe tilts down by a quarter of a unit for each unit forward and is scaled
  // back to length one.
  EXPECT_TRUE(near(rig->probe_direction(), Vec3{0, -0.25f, 1}.normalized()));
  // Empties the log so that the next two calls account for its lines: one for an empty reference,
  // one for an object without a rig.
  r.log().clear();
  r.service<platform::BikeRig>().fall(ObjectRef());
  r.service<platform::BikeRig>().fall(rock);
  ASSERT_EQ(r.log().lines().size(), 2u);
  EXPECT_EQ(r.log().lines()[0].text, "bike fall: no bike there");
  EXPECT_EQ(r.log().lines()[1].text, "bike fall: \"Rock\" has no motorbike rig");
  for (const platform::LogLine& line : r.log().lines()) EXPECT_EQ(line.level, platform::LogLevel::error);
  // Found on a child of the object that fell, too.
  ObjectRef carrier = r.create_object("Carrier");
  ObjectRef seat = r.create_object("Seat", carrier.get());
  auto* seated = seat->add_component<platform::MotorbikeRig>();
  r.service<platform::BikeRig>().fall(carrier);
  EXPECT_TRUE(seated->crashed);
  // Still two lines, so finding the rig on a child is not reported as an error.
  EXPECT_EQ(r.log().lines().size(), 2u);
}

TEST_F(Triggers, LevelManagerBringsTheFirstVehicleToItsStart) {
  play(1, 1);
  load_and_start();
  ObjectRef manager = rt.create_object("Manager");
  auto* lm = manager->add_component<levelmanager>();
  // No vehicles have been set yet; the call must log one error and return without touching any.
  lm->activenewplayer();
  EXPECT_EQ(errors_naming("completed"), 1);

  // With the flag set, the vehicle is still placed and switched on, but its three effect objects
  // stay off.
  for (bool loop_only : {false, true}) {
    ObjectRef vehicle = rt.create_object("Truck");
    vehicle->set_active(false);
    ObjectRef start = rt.create_object("Start");
    start->set_position({3, 4, 5});
    start->set_euler_angles({0, 90, 0});
    std::vector<ObjectRef> ends;
    for (const char* name : {"Fx", "Loop", "End"}) {
      ends.push_back(rt.create_object(name));
      ends.back()->set_active(false);
    }
    // The second entry is empty on purpose of the check: just the first is used, so its empty
    // references must not matter.
    lm->myvehicles = {vehicles{vehicle, start, ends[0], ends[1], ends[2], loop_only}, vehicles{}};
    lm->activenewplayer();
    // Called twice to show that a repeat changes nothing: the same first vehicle stays at its
    // start, and the list keeps both entries.
    lm->activenewplayer();
    EXPECT_TRUE(vehicle->active_self());
    EXPECT_TRUE(near(vehicle->position(), {3, 4, 5}));
    EXPECT_TRUE(near(vehicle->euler_angles(), {0, 90, 0}));
    for (ObjectRef e : ends) {
      EXPECT_EQ(e->active_self(), !loop_only);
    }
    EXPECT_EQ(lm->myvehicles.size(), 2u);
  }
}

}  // namespace
}  // namespace gameplay_test
