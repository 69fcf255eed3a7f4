/*
 * Gives each test its own runtime and a scene assembled in memory, then lets the test act on it
 * and read the results. A test first writes mode and level with play and may set configure. It
 * then calls load_and_start, which runs build and the first frame. After that, touch and run_for
 * move the game on, while active, errors_naming, log_count and events read what came of it. The
 * order matters: the store and configure have to be ready before the load, and gp() has something
 * to return just while the controller exists.
 */
#pragma once
// A small gameplay scene built in code: the controller with ten entries in every per-level list,
// its panels, labels and control sets, and a free-mode map with five vehicle templates. Tests set
// the store, load the scene and drive frames, contacts and operations.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/analytics.h"
#include "core/game_store.h"
#include "core/store_keys.h"
#include "gameplay/FreemodeVehicle.h"
#include "gameplay/Player.h"
#include "gameplay/gp_gameplay.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/sdk/scene_loader.h"
#include "platform/widgets.h"

namespace gameplay_test {

using platform::Object;
using platform::ObjectRef;
using platform::Runtime;
namespace keys = core::keys;

// Size of each per-level list. Level numbers in the store start at 1 and list indices at 0, so
// levels 1 to 10 use entries 0 to 9.
inline constexpr int kLevels = 10;
// The order is part of the data: build gives entry i to the spawner together with spawn point i.
// The trigger tests rely on stored category 2 producing a copy of TplPlane and category 3 a copy
// of TplCar1.
inline constexpr const char* kTemplates[] = {"TplBike", "TplPlane", "TplCar1", "TplTruck", "TplCar2"};

class GameplayTest : public ::testing::Test {
 protected:
  // Runs on the controller before the scene wakes up, to change its scene data.
  std::function<void(gp_gameplay&)> configure;

  core::ProgressStore& store() { return core::store(rt); }

  // Mode 3 keeps its level under a key of its own; the other modes write the career key, so
  // play(2) also stores career level 1. Call it before load_and_start, because the controller
  // takes mode and level from the store while the scene loads.
  void play(int mode, int level_number = 1) {
    store().set_int(keys::kSelectedMode, mode);
    store().set_int(mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel, level_number);
  }

  // Loads the scene (creation runs at once) and runs the first frame (scene start).
  void load_and_start() {
    // The builder holds on to the fixture and runs at load time, so it sees whatever configure is
    // by then. Some tests call this method twice on one runtime; the scene is then built anew,
    // while the store and the log carry over.
    rt.register_scene("game1", 2, platform::code_scene([this](Runtime& r) { build(r); }));
    rt.register_scene("mm", 1, platform::code_scene([](Runtime& r) { r.create_object("Menu"); }));
    // A failed ASSERT leaves just this method, not the test that called it.
    ASSERT_TRUE(rt.load_scene_now("game1"));
    rt.frame();
  }

  gp_gameplay& gp() { return *gp_gameplay::instance.get(); }
  Object& obj(const std::string& name) {
    Object* o = rt.find(name).get();
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // Asks for the state in the hierarchy, so an object that is on under a parent that is off counts
  // as inactive. Where an object's own switch matters, the tests read active_self instead.
  bool active(const std::string& name) { return obj(name).active_in_hierarchy(); }

  // Runs frames until `seconds` of game time have passed since now.
  void run_for(double seconds) {
    // The small slack absorbs rounding in the summed frame times: a clock that lands a hair below
    // the target counts as there and costs no extra frame. Zero or negative seconds run no frame
    // at all.
    const double until = rt.time().time() + seconds - 1e-9;
    while (rt.time().time() < until) rt.frame();
  }

  // `vehicle` drives into the trigger `zone`; the contact arrives in the next frame.
  void touch(const std::string& vehicle, const std::string& zone) {
    // Looks both objects up by name. In free mode a template and its spawned copy share a name, so
    // those tests pass the reference to physics themselves.
    rt.physics().enter(rt.find(vehicle), rt.find(zone));
    rt.frame();
  }

  // Counts error lines that contain the text anywhere, whereas log_count wants the whole line to
  // match and accepts any level.
  int errors_naming(const std::string& text) {
    int n = 0;
    for (const auto& line : rt.log().lines()) {
      if (line.level == platform::LogLevel::error && line.text.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  int log_count(const std::string& text) {
    int n = 0;
    for (const auto& line : rt.log().lines()) n += line.text == text;
    return n;
  }
  const std::vector<std::string>& events() { return rt.service<core::EngineAnalytics>().received(); }

  // GoogleTest makes a new fixture object for each test, so store, log and services start out
  // fresh each time.
  Runtime rt;

 private:
  ObjectRef add(Runtime& r, const std::string& name, bool active = true, Object* parent = nullptr) {
    ObjectRef o = r.create_object(name, parent);
    o->set_active(active);
    return o;
  }
  // Entries are named prefix0 to prefix9 and start switched off, so one that is on later was
  // switched on by the code under test.
  std::vector<ObjectRef> add_list(Runtime& r, const std::string& prefix, bool active = false) {
    std::vector<ObjectRef> list;
    for (int i = 0; i < kLevels; ++i) list.push_back(add(r, prefix + std::to_string(i), active));
    return list;
  }
  ObjectRef add_vehicle(Runtime& r, const std::string& name, Object* parent,
                        const std::string& tag = "Player") {
    ObjectRef v = add(r, name, true, parent);
    v->set_tag(tag);
    v->add_component<platform::Collider>();
    v->add_component<platform::RigidBody>();
    v->add_component<Player>();
    // Five children, named Part0 to Part4; the parking tests watch whether Part4 gets switched
    // off.
    for (int i = 0; i < 5; ++i) add(r, name + "Part" + std::to_string(i), true, v.get());
    return v;
  }

  void build(Runtime& r) {
    ObjectRef root = add(r, "Gameplay");
    auto* g = root->add_component<gp_gameplay>();
    g->_carcontroller = {add(r, "CarSet", false)};
    g->_Bikecontroller = {add(r, "BikeSet", false)};
    g->_Aircontroller = {add(r, "AirSet", false)};
    g->_Truckcontroller = {add(r, "TruckSet", false)};
    g->levels = add_list(r, "Level");
    g->cut_scene = add_list(r, "Cut");
    g->EndCutscene = add_list(r, "End");
    g->AirPlanelevels = add_list(r, "AirLevel");
    g->AirPlaneStartCutscene = add_list(r, "AirStart");
    g->AirPlaneEndCutscene = add_list(r, "AirEnd");
    for (int i = 0; i < kLevels; ++i) {
      g->ObjText.push_back("career " + std::to_string(i));
      g->AirPlaneObjText.push_back("air " + std::to_string(i));
      // Each level gets a different time: entry 0 has 3 seconds, entry 2 has 5.
      g->EndCutscenetime.push_back(3.0f + static_cast<float>(i));
    }
    // The kind of each career level, by index: level 2 is a bike, level 4 a truck and level 5 a
    // plane. The rig cases depend on these positions.
    g->carrerModeControll = {"car", "bike", "car", "truck", "plane", "bike", "truck", "car", "car", "car"};
    g->paused = add(r, "Paused", false);
    g->failed = add(r, "Failed", false);
    g->completed = add(r, "Completed", false);
    g->ObjectivePannel = add(r, "Objective", false);
    g->Loading = add(r, "Loading", false);
    g->evntsys = add(r, "Events", false);
    g->Score = add(r, "ScoreNotice", false);
    g->Parking_P = add(r, "ParkingP", false);
    g->landing_mes = add(r, "LandingMes", false);
    auto text = [&](const std::string& name) { return add(r, name)->add_component<platform::Text>(); };
    g->objective = text("ObjectiveLabel");
    g->speed = text("SpeedLabel");
    g->Altitude = text("AltitudeLabel");
    g->complete_gold = text("Gold");
    auto* gauge = add(r, "Fuel")->add_component<platform::Slider>();
    gauge->max_value = 100;
    gauge->value = 100;
    g->fuel = gauge;
    auto* lever = add(r, "Throttle")->add_component<platform::ScrollLever>();
    lever->value = 0.9f;
    g->throt = lever;
    for (int i = 0; i < 4; ++i) {
      auto* image = add(r, "Driver" + std::to_string(i))->add_component<platform::Image>();
      // Starts disabled, so an enabled image shows which kind the controller chose.
      image->set_enabled(false);
      g->driver.push_back(image);
    }
    g->bgsound = {add(r, "Music")->add_component<platform::AudioSource>()};
    g->coinsound = add(r, "CoinSound")->add_component<platform::AudioSource>();

    // The vehicle of each level, so that pause, parking and the minimap have one.
    for (int i = 0; i < kLevels; ++i) {
      // As a child of its level object, a vehicle is live just while that level is on. Of the
      // twenty vehicles tagged Player, the minimap can thus find the one being played.
      add_vehicle(r, "Car" + std::to_string(i), g->levels[static_cast<size_t>(i)].get());
      add_vehicle(r, "Plane" + std::to_string(i), g->AirPlanelevels[static_cast<size_t>(i)].get());
    }

    // The parent is off, which keeps the templates themselves out of play although they carry the
    // Player tag.
    ObjectRef templates = add(r, "Templates", false);
    for (const char* name : kTemplates) add_vehicle(r, name, templates.get());
    ObjectRef map = add(r, "FreeMap", false);
    auto* spawner = map->add_component<FreemodeVehicle>();
    for (size_t i = 0; i < std::size(kTemplates); ++i) {
      spawner->selected_car.push_back(r.find(kTemplates[i]));
      ObjectRef spawn = add(r, "Spawn" + std::to_string(i), true, map.get());
      spawn->set_position({10.0f * static_cast<float>(i), 1, 2});
      spawner->position.push_back(spawn);
    }
    g->Freemode = map;
    g->carcheckpoints = add(r, "CarChecks", false, map.get());
    g->planecheckpoints = add(r, "PlaneChecks", false, map.get());
    // One trigger serves all zone tests; it does nothing until a test gives it a tag or a
    // component.
    ObjectRef zone = add(r, "Zone");
    zone->add_component<platform::Collider>()->is_trigger = true;
    // Has to come last, so that configure can shorten or change lists that are already filled.
    if (configure) configure(*g);
  }
};

}  // namespace gameplay_test
