/*
 * Runs one play of a level, from scene creation to its outcome and the next scene load.
 * on_create() reads the mode and level from the progress store into ModeToPlay and LevelToPlay,
 * which the later steps branch on and index their lists with. start() then shows the level and
 * starts a coroutine that switches on one vehicle's controls. update() drains the fuel while
 * fuelbool sets the rate, and ends in levelfailed() when the tank runs low. levelcompleted() pays
 * out, plays the closing scene and opens the next level in the store. Choices pass from one play
 * to the next through the store.
 */
#include "gameplay/gp_gameplay.h"

#include "ads/AdsController.h"
#include "core/analytics.h"
#include "core/event_names.h"
#include "core/game_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "gameplay/Player.h"
#include "platform/reflect.h"
#include "platform/sdk/car_physics.h"
#include "platform/sdk/flight.h"
#include "platform/sdk/minimap.h"
#include "platform/sdk/scene_loader.h"

namespace keys = core::keys;

using core::entry_of;
using core::set_all_shown;
using core::set_shown;
using platform::ObjectRef;
using platform::Sequence;

// Set in on_create(), so a controller created later replaces an earlier one. Nothing here clears
// it, so readers check get() for null.
platform::Ref<gp_gameplay> gp_gameplay::instance;

namespace {

// These are the values stored under "selectedmode"; mode_text() also uses them as the index into
// Mode_name.
constexpr int kCareer = 1;
constexpr int kFree = 2;
constexpr int kAirplane = 3;
constexpr int kTenthLevel = 9;  // the last level index; it has no next level to open

constexpr float kFuelReserve = 5;      // below this the tank counts as empty
constexpr float kFastFuelUse = 1.5f;   // units per second while fuel is used fast
constexpr float kSlowFuelUse = 0.01f;  // units per second otherwise, except for the airplane
constexpr int kCashReward = 15;
constexpr int kMinLevelReward = 350;
constexpr int kMaxLevelReward = 699;
constexpr float kThrottleMiddle = 0.5f;

// The truck's short start.
constexpr double kTruckStartDelay = 0.01;

core::ProgressStore& store_of(platform::Component& c) {
  return core::store(c.runtime());
}

}  // namespace

// These defaults are a reflected field as well. A list with no entry for ModeToPlay costs only the
// analytics event, because mode_text() then returns null and its callers skip the report.
gp_gameplay::gp_gameplay() : Mode_name(core::events::mode_name_defaults()) {}

// ---- Creation and scene start

void gp_gameplay::on_create() {
  // The mode and level must be known before start() runs, since it only branches on them. A stored
  // mode other than 1, 2 or 3 reports no event, and start() then shows no level and starts no
  // vehicle.
  core::ProgressStore& store = store_of(*this);
  platform::Runtime& rt = runtime();
  rt.audio().set_master_volume(store.get_float(keys::kSound));
  const float music = store.get_float(keys::kMusicSnd);
  for (size_t i = 0; i < bgsound.size(); ++i) {
    if (platform::AudioSource* player = bgsound[i].get()) {
      // Music players ignore the master volume, so setting that to 0 does not silence them. That
      // is why pausegame() and resumegame() set each player's own volume too.
      player->ignore_listener_volume = true;
      player->volume = music;
    }
  }
  instance = this;
  // The flight model writes this scene's speed and altitude labels while a controller exists.
  rt.service<platform::FlightModel>().labels = [] {
    // The controller is looked up at each call instead of capturing `this`, so the callback
    // follows the newest controller and hands out empty labels when there is none.
    gp_gameplay* g = instance.get();
    return g ? platform::FlightLabels{g->speed.get(), g->Altitude.get()} : platform::FlightLabels{};
  };

  ModeToPlay = store.get_int(keys::kSelectedMode);
  if (ModeToPlay == kAirplane) {
    LevelToPlay = core::index_of_number(store.get_int(keys::kAirplaneSelectedLevel));
    core::report_event(rt, core::events::start_airplane_level(LevelToPlay));
  } else if (ModeToPlay == kCareer) {
    LevelToPlay = core::index_of_number(store.get_int(keys::kCareerSelectedLevel));
    core::report_event(rt, core::events::start_classic_level(LevelToPlay));
  } else if (ModeToPlay == kFree) {
    core::report_event(rt, core::events::kStartFreeMode);
  }
}

void gp_gameplay::start() {
  // Fast fuel use stays off until Ok() or another caller sets fuelbool, so the tank cannot fail
  // the level while the opening runs.
  fuelbool = false;
  runtime().time().set_time_scale(1);
  if (ModeToPlay == kCareer) {
    if (const ObjectRef* level = entry_of(log(), levels, LevelToPlay, "levels")) set_shown(*level, true);
    // The vehicle kind comes from the level list, not from the garage choice: entry N of
    // carrerModeControll is the kind for career level index N. An unknown word starts no rig, yet
    // the objective text is still set.
    const int kind_index = core::index_of_number(store_of(*this).get_int(keys::kCareerSelectedLevel));
    if (const std::string* kind = entry_of(log(), carrerModeControll, kind_index, "carrerModeControll")) {
      auto& cars = runtime().service<platform::CarPhysicsSettings>();
      if (*kind == "car") {
        cars.use_arcade();
        show_driver(Rig::car);
        start_sequence(car_con());
      } else if (*kind == "bike") {
        show_driver(Rig::bike);
        start_sequence(bike_con());
      } else if (*kind == "plane") {
        show_driver(Rig::plane);
        start_sequence(activeaircontroller());
      } else if (*kind == "truck") {
        show_driver(Rig::truck);
        cars.use_simulation();
        start_sequence(activetruckcontroller());
      }
    }
    set_objective(ObjText, "ObjText");
  } else if (ModeToPlay == kFree) {
    freemode();
  } else if (ModeToPlay == kAirplane) {
    show_driver(Rig::plane);
    if (const ObjectRef* level = entry_of(log(), AirPlanelevels, LevelToPlay, "AirPlanelevels"))
      set_shown(*level, true);
    set_objective(AirPlaneObjText, "AirPlaneObjText");
    start_sequence(_CutScene(kAirplaneOpening));
  }
  if (AdsController* ads = AdsController::Instance(runtime()))
    ads->ChangeBannerPosition(static_cast<int>(platform::AdPosition::top_left));
}

// Needs LevelToPlay from on_create(). When the list has no text for the level, or the label is
// gone, the label keeps the text it had.
void gp_gameplay::set_objective(const std::vector<std::string>& texts, const char* list_name) {
  const std::string* text = entry_of(log(), texts, LevelToPlay, list_name);
  platform::Text* label = objective.get();
  if (text && label) label->text = *text;
}

// The numeric value of Rig is the index into `driver`, so the order of that list and of the enum
// must agree. Images are only enabled here, never disabled, so a second call with another rig
// leaves both on.
void gp_gameplay::show_driver(Rig rig) {
  if (const auto* image = entry_of(log(), driver, static_cast<int>(rig), "driver")) {
    if (platform::Image* shown = image->get()) shown->set_enabled(true);
  }
}

// ---- Rig activation

std::vector<ObjectRef>& gp_gameplay::controls_of(Rig rig) {
  switch (rig) {
    case Rig::car:
      return _carcontroller;
    case Rig::bike:
      return _Bikecontroller;
    case Rig::plane:
      return _Aircontroller;
    case Rig::truck:
      // The truck leaves the switch for the return below, which also gives every path a result.
      break;
  }
  return _Truckcontroller;
}

Sequence gp_gameplay::car_con() {
  return activate(Rig::car);
}
Sequence gp_gameplay::bike_con() {
  return activate(Rig::bike);
}
Sequence gp_gameplay::activeaircontroller() {
  return activate(Rig::plane);
}
Sequence gp_gameplay::activetruckcontroller() {
  return activate(Rig::truck);
}

// Career rigs other than the truck first play the cut scene of their level; for example a bike at
// index 3 shows cut_scene[3], waits kGroundCutScene and hides it. In other modes these rigs go
// straight to finish_activation(). The truck waits 0.01 instead, whatever the mode. A missing cut
// scene entry skips the wait, not the activation.
Sequence gp_gameplay::activate(Rig rig) {
  if (rig == Rig::truck) {
    co_await platform::wait(kTruckStartDelay);
  } else if (ModeToPlay == kCareer && !(rig == Rig::car && (LevelToPlay == 8 || LevelToPlay == 9))) {
    // The last two car levels open without a cut scene.
    if (const ObjectRef* found = entry_of(log(), cut_scene, LevelToPlay, "cut_scene")) {
      // Copied because `found` points into the list, and the coroutine is suspended before the
      // scene is hidden again; the copy does not depend on the list staying unchanged meanwhile.
      const ObjectRef scene = *found;
      set_shown(scene, true);
      co_await platform::wait(rig == Rig::plane ? kAirCutScene : kGroundCutScene);
      set_shown(scene, false);
    }
  }
  finish_activation(rig);
}

// The other rigs' controls go off before the chosen ones come on, so an object listed for two rigs
// ends up shown. The minimap picks up its target last, once the chosen controls are on.
void gp_gameplay::finish_activation(Rig rig) {
  set_shown(ObjectivePannel, true);
  for (Rig other : {Rig::car, Rig::bike, Rig::truck, Rig::plane}) {
    if (other != rig) set_all_shown(controls_of(other), false);
  }
  set_all_shown(controls_of(rig), true);
  runtime().service<platform::Minimap>().pick_up_target();
}

void gp_gameplay::allcontrollers_off() {
  set_all_shown(_carcontroller, false);
  set_all_shown(_Bikecontroller, false);
  set_all_shown(_Truckcontroller, false);
  set_all_shown(_Aircontroller, false);
}

// ---- Fuel, cash and free mode

void gp_gameplay::update() {
  platform::Slider* gauge = fuel.get();
  if (!gauge) return;
  const float v = gauge->value;
  const float dt = runtime().time().delta_time();
  if (v > kFuelReserve) {
    if (fuelbool) {
      gauge->set_value(v - kFastFuelUse * dt);
    } else if (!store_of(*this).string_is(keys::kLevelForVehicle, "plane")) {
      gauge->set_value(v - kSlowFuelUse * dt);
    }
  } else if (v < kFuelReserve && fuelbool) {
    log().info("fail");
    levelfailed();
    // The slider is fetched again, so nothing here relies on `gauge` still being valid after
    // levelfailed().
    if (platform::Slider* still = fuel.get()) still->set_value(0);
    // The gauge now reads 0, below the reserve, so a fuelbool still set would fail the level again
    // at the next update.
    fuelbool = false;
  }
}

// Begins the fast fuel use that start() held back. Free mode is left on the slow rate here.
void gp_gameplay::Ok() {
  if (ModeToPlay != kFree) fuelbool = true;
}

void gp_gameplay::coins() {
  set_shown(Score, true);
  core::ProgressStore& store = store_of(*this);
  // add_coins() holds the balance at INT32_MAX: 2147483640 plus 15 is stored as 2147483647 instead
  // of wrapping to a negative number.
  store.set_int(keys::kCurrency, keys::add_coins(store.get_int(keys::kCurrency), kCashReward));
  invoke(
      [self = platform::Ref<gp_gameplay>(this)] {
        if (gp_gameplay* g = self.get()) g->coinsoff();
      },
      2);
}

void gp_gameplay::coinsoff() {
  set_shown(Score, false);
}

// Activation here plays no cut scene, since activate() does so only in career mode. Cars, bikes
// and trucks share one set of checkpoints and airplanes have their own. An unknown kind leaves the
// map shown with no rig started.
void gp_gameplay::freemode() {
  // Switching the map on creates its vehicle spawner, which stores the kind read next.
  set_shown(Freemode, true);
  const std::string kind = store_of(*this).get_string(keys::kLevelForVehicle);
  auto& cars = runtime().service<platform::CarPhysicsSettings>();
  if (kind == "car") {
    cars.use_arcade();
    show_driver(Rig::car);
    set_shown(carcheckpoints, true);
    start_sequence(car_con());
  } else if (kind == "bike") {
    show_driver(Rig::bike);
    start_sequence(bike_con());
    set_shown(carcheckpoints, true);
  } else if (kind == "plane") {
    show_driver(Rig::plane);
    start_sequence(activeaircontroller());
    set_shown(planecheckpoints, true);
  } else if (kind == "truck") {
    show_driver(Rig::truck);
    set_shown(carcheckpoints, true);
    cars.use_simulation();
    start_sequence(activetruckcontroller());
  }
}

// ---- Outcome

const std::string* gp_gameplay::mode_text() {
  const std::string* text = core::events::mode_text(Mode_name, ModeToPlay);
  if (!text) log().error("Mode_name has no entry for index " + std::to_string(ModeToPlay));
  return text;
}

// The panel comes before the analytics event, so a missing mode name cannot keep the player from
// seeing the outcome. Muting the master volume lasts until resumegame(), restartlevel() or a new
// controller's on_create() restores it from the store.
void gp_gameplay::levelfailed() {
  fuelbool = false;
  if (platform::ScrollLever* lever = throt.get()) lever->set_value(kThrottleMiddle);
  set_shown(evntsys, true);
  runtime().audio().set_master_volume(0);
  set_shown(failed, true);
  if (const std::string* mode = mode_text())
    core::report_event(runtime(), core::events::failed(*mode, LevelToPlay));
}

void gp_gameplay::levelcompleted() {
  fuelbool = false;
  if (platform::ScrollLever* lever = throt.get()) lever->set_value(kThrottleMiddle);
  set_shown(evntsys, true);
  runtime().audio().set_master_volume(0);
  // Runs before the closing sequence, so the reward label is filled in by the time that sequence
  // shows the `completed` panel.
  score();
  start_sequence(CompleteCorotuine());
  if (const std::string* mode = mode_text())
    core::report_event(runtime(), core::events::complete(*mode, LevelToPlay));
  log().error("level completed");
  // Must run before nextlevel() raises the selected level. With selected and open both 3, a raise
  // to 4 beforehand would make them differ, and the win would be taken for a replay.
  levelsUnlock();
}

// The label and the store use the same drawn number, so it must be drawn once. The label shows the
// full reward even when add_coins() cuts the balance at its upper limit.
void gp_gameplay::score() {
  const int reward = runtime().device().random_range(kMinLevelReward, kMaxLevelReward + 1);
  if (platform::Text* label = complete_gold.get()) label->text = std::to_string(reward);
  core::ProgressStore& store = store_of(*this);
  store.set_int(keys::kCurrency, keys::add_coins(store.get_int(keys::kCurrency), reward));
}

// Airplane levels hide their closing scene after the time listed for the level, then show the
// panel; without a listed time the scene goes off at once. Career levels wait a fixed
// kCareerClosing and leave the scene on behind the panel. Free mode matches neither branch and
// shows no panel.
Sequence gp_gameplay::CompleteCorotuine() {
  runtime().time().set_time_scale(1);
  if (ModeToPlay == kAirplane) {
    allcontrollers_off();
    ObjectRef scene;
    if (const ObjectRef* found = entry_of(log(), AirPlaneEndCutscene, LevelToPlay, "AirPlaneEndCutscene"))
      scene = *found;
    set_shown(scene, true);
    if (const float* seconds = entry_of(log(), EndCutscenetime, LevelToPlay, "EndCutscenetime"))
      co_await platform::wait(*seconds);
    set_shown(scene, false);
    set_shown(completed, true);
  } else if (ModeToPlay == kCareer) {
    set_shown(Parking_P, true);
    allcontrollers_off();
    if (const ObjectRef* scene = entry_of(log(), EndCutscene, LevelToPlay, "EndCutscene"))
      set_shown(*scene, true);
    co_await platform::wait(kCareerClosing);
    set_shown(completed, true);
  }
}

// Opens the next level only when the level just won is the newest open one. Selected 3 with open 3
// stores 3 as played and moves open on to the next number; selected 2 with open 5 changes nothing.
// At the last index, 9, it returns before storing anything.
void gp_gameplay::levelsUnlock() {
  std::string_view selected_key, open_key, played_key;
  if (ModeToPlay == kCareer) {
    selected_key = keys::kCareerSelectedLevel;
    open_key = keys::kUnlockedLevelsCareer;
    played_key = keys::kLevelPlayed;
  } else if (ModeToPlay == kAirplane) {
    selected_key = keys::kAirplaneSelectedLevel;
    open_key = keys::kUnlockedLevelsAirplane;
    played_key = keys::kLevelPlayedAirplane;
  } else {
    log().info("coming soon next mode");
    return;
  }
  if (LevelToPlay >= kTenthLevel) return;
  core::ProgressStore& store = store_of(*this);
  const int selected = store.get_int(selected_key);
  const int open = store.get_int(open_key);
  if (selected != open) return;  // a replay of an older level
  store.set_int(played_key, selected);
  store.set_int(open_key, core::next_number(open));
}

void gp_gameplay::nextlevel() {
  core::ProgressStore& store = store_of(*this);
  const std::string_view key = ModeToPlay == kAirplane ? keys::kAirplaneSelectedLevel
                               : ModeToPlay == kCareer ? keys::kCareerSelectedLevel
                                                       : std::string_view();
  // The reloaded scene reads this number in on_create(), which is how the next level is chosen. On
  // the last level, and in free mode where the key is empty, the store is unchanged and the same
  // choice loads again.
  if (!key.empty() && LevelToPlay < kTenthLevel) store.set_int(key, core::next_number(store.get_int(key)));
  AllPannelOff();
  load("game1");
}

// The selected level in the store is left as it is, so the reloaded scene plays the same one.
void gp_gameplay::restartlevel() {
  AllPannelOff();
  runtime().time().set_time_scale(1);
  if (platform::ScrollLever* lever = throt.get()) lever->set_value(kThrottleMiddle);
  runtime().audio().set_master_volume(store_of(*this).get_float(keys::kSound));
  load("game1");
}

// The vehicle is held by making its body kinematic, which stops forces from moving it. The time
// scale is not touched, so sequences already waiting carry on.
void gp_gameplay::pausegame() {
  if (platform::RigidBody* body = Player::Rig.get()) body->is_kinematic = true;
  fuelbool = false;
  set_shown(evntsys, true);
  runtime().audio().set_master_volume(0);
  for (size_t i = 0; i < bgsound.size(); ++i) {
    if (platform::AudioSource* player = bgsound[i].get()) player->volume = 0;
  }
  set_shown(paused, true);
}

// Undoes pausegame(). Both volumes are read from the store again, so a setting changed during the
// pause takes effect.
void gp_gameplay::resumegame() {
  if (platform::RigidBody* body = Player::Rig.get()) body->is_kinematic = false;
  fuelbool = true;
  runtime().time().set_time_scale(1);
  core::ProgressStore& store = store_of(*this);
  runtime().audio().set_master_volume(store.get_float(keys::kSound));
  set_shown(paused, false);
  const float music = store.get_float(keys::kMusicSnd);
  for (size_t i = 0; i < bgsound.size(); ++i) {
    if (platform::AudioSource* player = bgsound[i].get()) player->volume = music;
  }
}

void gp_gameplay::gotohome() {
  start_sequence(Home());
}

Sequence gp_gameplay::Home() {
  runtime().time().set_time_scale(1);
  allcontrollers_off();
  AllPannelOff();
  start_sequence(Adshow("mm"));
  // The co_await is what makes this function a coroutine; without one it would have to return a
  // Sequence itself.
  co_await platform::wait(0);
}

// The scene name is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could dangle after the first wait. The load follows 2 + 4 = 6 seconds after the start,
// with or without an ads controller.
Sequence gp_gameplay::Adshow(std::string sc) {
  runtime().time().set_time_scale(1);
  // Declared outside the `if` so that the hold lasts across both waits; it is released just before
  // the scene loads.
  ads::LoadingScreenHold overlay;
  if (AdsController* ads = AdsController::Instance(runtime())) overlay = ads->HoldLoadingScreen();
  co_await platform::wait(2);
  // Looked up again, since the pointer from before the wait may no longer be valid.
  if (AdsController* ads = AdsController::Instance(runtime())) ads->CompleteAds();
  co_await platform::wait(4);
  overlay.release();
  load(sc);
}

void gp_gameplay::AllPannelOff() {
  set_shown(paused, false);
  set_shown(failed, false);
  set_shown(completed, false);
}

// Shows `Loading` for 0.5 + 1 + 2 = 3.5 seconds of real time, whatever the time scale, and then
// the panel for "P", "C" or "F". Any other text shows no panel.
Sequence gp_gameplay::Add(std::string ac) {
  set_shown(Loading, true);
  co_await platform::wait_realtime(0.5);
  co_await platform::wait_realtime(1);
  co_await platform::wait_realtime(2);
  set_shown(Loading, false);
  if (ac == "P") {
    set_shown(paused, true);
  } else if (ac == "C") {
    set_shown(completed, true);
  } else if (ac == "F") {
    set_shown(failed, true);
  }
}

void gp_gameplay::Show_Custom_Analytics_CFP(std::string a) {
  if (const std::string* mode = mode_text())
    core::report_event(runtime(), core::events::custom_cfp(a, *mode, LevelToPlay));
}

void gp_gameplay::load(const std::string& scene) {
  runtime().service<platform::SceneLoader>().load(scene);
}

// ---- Cut scenes and landing

Sequence gp_gameplay::_CutScene(float wait) {
  // Only the second airplane level has an opening cut scene.
  if (LevelToPlay == 1) {
    if (const ObjectRef* found = entry_of(log(), AirPlaneStartCutscene, 1, "AirPlaneStartCutscene")) {
      // Copied for the same reason as in activate(): the scene is used again after a wait.
      const ObjectRef scene = *found;
      set_shown(scene, true);
      co_await platform::wait(wait);
      set_shown(scene, false);
    }
  }
  set_shown(ObjectivePannel, true);
  set_all_shown(_carcontroller, false);
  set_all_shown(_Bikecontroller, false);
  set_all_shown(_Truckcontroller, false);
  set_all_shown(_Aircontroller, true);
  // Unlike finish_activation(), this path gives the airplane controls 2 seconds before the minimap
  // looks for its target.
  co_await platform::wait(2);
  runtime().service<platform::Minimap>().pick_up_target();
}

// Switches the closing scene without any timing or panel. The list name is chosen along with the
// list so that entry_of() gets the name matching the list it searches; modes other than career and
// airplane have no list and return early.
void gp_gameplay::_Endcutscene(bool onoff) {
  const std::vector<ObjectRef>* scenes = ModeToPlay == kAirplane ? &AirPlaneEndCutscene
                                         : ModeToPlay == kCareer ? &EndCutscene
                                                                 : nullptr;
  if (!scenes) return;
  const char* name = ModeToPlay == kAirplane ? "AirPlaneEndCutscene" : "EndCutscene";
  if (const ObjectRef* scene = entry_of(log(), *scenes, LevelToPlay, name)) set_shown(*scene, onoff);
}

void gp_gameplay::landing() {
  start_sequence(_landing());
}

// Blinks the message twice in 3 seconds: on for one, off for one, on for one, then off.
Sequence gp_gameplay::_landing() {
  set_shown(landing_mes, true);
  co_await platform::wait(1);
  set_shown(landing_mes, false);
  co_await platform::wait(1);
  set_shown(landing_mes, true);
  co_await platform::wait(1);
  set_shown(landing_mes, false);
}

// The registered names are strings apart from the C++ identifiers, so renaming a member does not
// rename its entry. kNotNegative goes on the two fields where a negative value has no meaning: a
// list index and a list of waiting times.
REFLECT_COMPONENT(gp_gameplay) {
  r.static_field("instance", &gp_gameplay::instance)
      .field("_carcontroller", &gp_gameplay::_carcontroller)
      .field("_Bikecontroller", &gp_gameplay::_Bikecontroller)
      .field("_Aircontroller", &gp_gameplay::_Aircontroller)
      .field("_Truckcontroller", &gp_gameplay::_Truckcontroller)
      .field("bgsound", &gp_gameplay::bgsound)
      .field("levels", &gp_gameplay::levels)
      .field("cut_scene", &gp_gameplay::cut_scene)
      .field("EndCutscene", &gp_gameplay::EndCutscene)
      .field("ObjText", &gp_gameplay::ObjText)
      .field("carrerModeControll", &gp_gameplay::carrerModeControll)
      .field("AirPlanelevels", &gp_gameplay::AirPlanelevels)
      .field("AirPlaneStartCutscene", &gp_gameplay::AirPlaneStartCutscene)
      .field("AirPlaneEndCutscene", &gp_gameplay::AirPlaneEndCutscene)
      .field("EndCutscenetime", &gp_gameplay::EndCutscenetime, platform::kNotNegative)
      .field("AirPlaneObjText", &gp_gameplay::AirPlaneObjText)
      .field("Freemode", &gp_gameplay::Freemode)
      .field("carcheckpoints", &gp_gameplay::carcheckpoints)
      .field("planecheckpoints", &gp_gameplay::planecheckpoints)
      .field("Score", &gp_gameplay::Score)
      .field("paused", &gp_gameplay::paused)
      .field("failed", &gp_gameplay::failed)
      .field("completed", &gp_gameplay::completed)
      .field("ObjectivePannel", &gp_gameplay::ObjectivePannel)
      .field("Loading", &gp_gameplay::Loading)
      .field("evntsys", &gp_gameplay::evntsys)
      .field("coinsound", &gp_gameplay::coinsound)
      .field("objective", &gp_gameplay::objective)
      .field("speed", &gp_gameplay::speed)
      .field("Altitude", &gp_gameplay::Altitude)
      .field("throt", &gp_gameplay::throt)
      .field("fuel", &gp_gameplay::fuel)
      .field("Parking_P", &gp_gameplay::Parking_P)
      .field("landing_mes", &gp_gameplay::landing_mes)
      .field("driver", &gp_gameplay::driver)
      .field("complete_gold", &gp_gameplay::complete_gold)
      .field("ModeToPlay", &gp_gameplay::ModeToPlay)
      .field("LevelToPlay", &gp_gameplay::LevelToPlay, platform::kNotNegative)
      .field("fuelbool", &gp_gameplay::fuelbool)
      .field("Mode_name", &gp_gameplay::Mode_name)
      .op("car_con", &gp_gameplay::car_con)
      .op("bike_con", &gp_gameplay::bike_con)
      .op("activeaircontroller", &gp_gameplay::activeaircontroller)
      .op("activetruckcontroller", &gp_gameplay::activetruckcontroller)
      .op("allcontrollers_off", &gp_gameplay::allcontrollers_off)
      .op("FuelBoolOn", &gp_gameplay::FuelBoolOn)
      .op("FuelBoolOff", &gp_gameplay::FuelBoolOff)
      .op("Ok", &gp_gameplay::Ok)
      .op("coins", &gp_gameplay::coins)
      .op("coinsoff", &gp_gameplay::coinsoff)
      .op("freemode", &gp_gameplay::freemode)
      .op("levelfailed", &gp_gameplay::levelfailed)
      .op("levelcompleted", &gp_gameplay::levelcompleted)
      .op("score", &gp_gameplay::score)
      .op("CompleteCorotuine", &gp_gameplay::CompleteCorotuine)
      .op("levelsUnlock", &gp_gameplay::levelsUnlock)
      .op("nextlevel", &gp_gameplay::nextlevel)
      .op("restartlevel", &gp_gameplay::restartlevel)
      .op("pausegame", &gp_gameplay::pausegame)
      .op("resumegame", &gp_gameplay::resumegame)
      .op("gotohome", &gp_gameplay::gotohome)
      .op("Home", &gp_gameplay::Home)
      .op("Adshow", &gp_gameplay::Adshow)
      .op("AllPannelOff", &gp_gameplay::AllPannelOff)
      .op("Add", &gp_gameplay::Add)
      .op("Show_Custom_Analytics_CFP", &gp_gameplay::Show_Custom_Analytics_CFP)
      .op("_CutScene", &gp_gameplay::_CutScene)
      .op("_Endcutscene", &gp_gameplay::_Endcutscene)
      .op("landing", &gp_gameplay::landing)
      .op("_landing", &gp_gameplay::_landing);
}
