#include "menu/mm_mainmenu.h"

#include <cmath>
#include <limits>

#include "core/ad_seam.h"
#include "core/analytics.h"
#include "core/event_names.h"
#include "core/game_store.h"
#include "core/progress_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "platform/car_physics.h"
#include "platform/scene_loader.h"
#include "platform/tween.h"

using platform::Color;
using platform::Object;
using platform::ObjectRef;
using platform::Ref;
namespace keys = core::keys;
using core::entry_of;
using core::index_of_number;
using core::set_shown;

platform::Ref<mm_mainmenu> mm_mainmenu::instance;

namespace {

constexpr const char* kGameplayScene = "game1";
constexpr int kDirectLoadBuildIndex = 1;  // loaded without the loader's screen
constexpr double kCameraGlideSeconds = 0.5;
constexpr double kCarRestartSeconds = 2;
constexpr int kCarPositions = 6;    // two bodies with three textures each
constexpr int kOtherPositions = 3;  // bike, airplane and truck
constexpr int kFirstBodyPositions = 3;
constexpr float kMusicStep = 0.1f;
constexpr const char* kUnlockedCaption = "UnLocked";

template <class T>
void set_color(const Ref<T>& target, Color color) {
  if (T* t = target.get()) t->color = color;
}

void set_sprite(const Ref<platform::Image>& image, const platform::Sprite& sprite) {
  if (platform::Image* i = image.get()) i->sprite = sprite;
}

void set_text(const Ref<platform::Text>& label, std::string text) {
  if (platform::Text* t = label.get()) t->text = std::move(text);
}

void set_slider(const Ref<platform::Slider>& slider, float value) {
  if (platform::Slider* s = slider.get()) s->set_value(value);
}

// A float price as the whole number it is charged as: truncated, and held within int.
int whole_coins(float price) {
  if (std::isnan(price)) return 0;
  // 2^31 is exact as a float; every float in [-2^31, 2^31) truncates to an int that fits.
  constexpr float kLimit = 2147483648.0f;
  if (price >= kLimit) return std::numeric_limits<int>::max();
  if (price < -kLimit) return std::numeric_limits<int>::min();
  return static_cast<int>(price);
}

}  // namespace

core::ProgressStore& mm_mainmenu::store() const {
  return core::store(runtime());
}

// ---- Creation and start

void mm_mainmenu::on_create() {
  instance = this;
  Freemode = false;
  if (const ObjectRef* home = popup(0)) enableAllpanels(*home);

  core::ProgressStore& s = store();
  if (s.get_int(keys::kUnlockedLevelsCareer) == 0) s.set_int(keys::kUnlockedLevelsCareer, 1);
  if (s.get_int(keys::kUnlockedLevelsAirplane) == 0) s.set_int(keys::kUnlockedLevelsAirplane, 1);

  if (platform::InputField* field = playerName.get()) {
    if (s.get_string(keys::kPlayerName).empty()) s.set_string(keys::kPlayerName, "Player");
    field->text = s.get_string(keys::kPlayerName);
    set_text(_playername, s.get_string(keys::kPlayerName));
  }

  if (s.get_int(keys::kMaleFemale) == 0) s.set_int(keys::kMaleFemale, 1);
  if (s.get_int(keys::kMaleFemale) == 1) {
    changegendertomale();
  } else {
    changegendertofemale();
  }
}

void mm_mainmenu::start() {
  core::ProgressStore& s = store();
  runtime().time().set_time_scale(1);

  if (Object* list = container.get(); list && containerpos) list->set_position(containerpos->position());
  if (Object* list = container_Airplane.get(); list && containerpos_Airplane) {
    list->set_position(containerpos_Airplane->position());
  }
  checklockunlockedlevels();
  checklockunlockedlevels_Airplane();

  if (s.get_int(keys::kFirstTimeGame) == 0) {
    s.set_int(keys::kFirstTimeGame, 1);
    s.set_int(keys::kCurrency, 100);
    s.set_float(keys::kMusicSnd, 0.5f);
    s.set_float(keys::kSound, 1.0f);
    if (s.get_int(keys::kSelectedVeh) == 0) s.set_int(keys::kSelectedVeh, 1);
    if (s.get_int(keys::kSelectedVehicle) == 0) {
      s.set_int(keys::kSelectedVehicle, static_cast<int>(keys::GarageCategory::car));
    }
    set_texture(bikemat, biketextures, 0, "biketextures");
    set_texture(airplanemat1, Airplanetextures1, 0, "Airplanetextures1");
    set_texture(airplanemat2, Airplanetextures2, 0, "Airplanetextures2");
    set_texture(car1mat, car1textures, 0, "car1textures");
    set_texture(car2mat, car2textures, 0, "car2textures");
    set_texture(truckmat, trucktextures, 0, "trucktextures");
    for (auto category : {keys::GarageCategory::car, keys::GarageCategory::airplane,
                          keys::GarageCategory::truck, keys::GarageCategory::bike}) {
      s.set_string(keys::ownership(category, 0), keys::kTrue);
    }
  }

  invoke_repeating([this] { setcar(); }, kCarRestartSeconds, kCarRestartSeconds);

  selectpanel(1);
  selectStorePanel(1);
  select_vehicle(s.get_int(keys::kSelectedVehicle));

  for (const auto& source : bgsound) {
    if (platform::AudioSource* a = source.get()) a->ignore_listener_volume = true;
  }
  apply_music_volume();
  soundVol = s.get_float(keys::kMusicSnd);
  redraw_soundbars();

  updatecurrency();
  changecontrols(s.get_int(keys::kController));
  show_position(garage_kind(static_cast<int>(keys::GarageCategory::car)), 0);

  const float sound = s.get_float(keys::kSound);
  set_slider(soundSlider, sound);
  runtime().audio().set_master_volume(sound);

  if (platform::InputField* field = playerName.get()) {
    field->on_end_edit.add_listener([self = Ref<mm_mainmenu>(this)] {
      if (mm_mainmenu* menu = self.get()) menu->SetPlayerNameFromInputField();
    });
  }
  set_text(_playername, s.get_string(keys::kPlayerName));

  core::report_event(runtime(), core::events::kGameStarted);
  if (core::AdControllerPort* ads = core::ad_controller(runtime()))
    ads->ChangeBannerPosition(core::kBannerTop);
}

// ---- Popups and tabs

void mm_mainmenu::enableAllpanels(ObjectRef obj) {
  for (size_t i = 0; i < popups.size(); ++i) set_shown(popups[i], false);
  set_shown(obj, true);
}

const ObjectRef* mm_mainmenu::popup(int index) {
  return entry_of(log(), popups, index, "popups");
}

void mm_mainmenu::selectpanel(int pan) {
  const int selected = index_of_number(pan);
  if (!entry_of(log(), panels, selected, "panels")) return;
  if (const platform::Sprite* icon = entry_of(log(), iconsprites, selected, "iconsprites")) {
    set_sprite(iconSettings, *icon);
  }
  for (size_t j = 0; j < panels.size(); ++j) {
    const bool on = static_cast<int>(j) == selected;
    const int index = static_cast<int>(j);
    set_shown(panels[j], on);
    if (auto* button = entry_of(log(), panelbtns, index, "panelbtns"))
      set_sprite(*button, on ? yellowClr : blueClr);
    if (auto* caption = entry_of(log(), panelbtnsText, index, "panelbtnsText")) {
      set_color(*caption, on ? Color::black() : Color::white());
    }
    if (auto* effect = entry_of(log(), effectobjects, index, "effectobjects")) {
      set_color(*effect, on ? Color::yellow() : Color::white());
    }
  }
}

void mm_mainmenu::selectStorePanel(int pan) {
  const int selected = index_of_number(pan);
  if (!entry_of(log(), storepanels, selected, "storepanels")) return;
  for (size_t j = 0; j < storepanels.size(); ++j) {
    const bool on = static_cast<int>(j) == selected;
    const int index = static_cast<int>(j);
    set_shown(storepanels[j], on);
    if (auto* button = entry_of(log(), storepanelbtns, index, "storepanelbtns")) {
      set_sprite(*button, on ? yellowClr : blueClr);
    }
    if (auto* caption = entry_of(log(), storepanelbtnsText, index, "storepanelbtnsText")) {
      set_color(*caption, on ? Color::black() : Color::white());
    }
  }
}

// ---- Sound

void mm_mainmenu::_playSound(platform::AudioClip clip) {
  if (platform::AudioSource* source = _audio.get()) source->play_one_shot(clip);
}

void mm_mainmenu::selectmusic(int mus) {
  const int selected = index_of_number(mus);
  if (!entry_of(log(), bgsound, selected, "bgsound")) return;
  for (size_t j = 0; j < bgsound.size(); ++j) {
    platform::AudioSource* source = bgsound[j].get();
    if (!source) continue;
    if (static_cast<int>(j) == selected) {
      source->object().set_active(true);
      source->play();
    } else {
      source->object().set_active(false);
      source->stop();
    }
  }
}

void mm_mainmenu::updateSoundvol(Ref<platform::Slider> _slid) {
  platform::Slider* slider = _slid.get();
  if (!slider) return;
  store().set_float(keys::kSound, slider->value);
  runtime().audio().set_master_volume(store().get_float(keys::kSound));
}

void mm_mainmenu::soundup() {
  if (platform::Button* down = sounddownbtn.get()) down->interactable = true;
  if (soundVol < 1.0f) {
    soundVol += kMusicStep;
  } else {
    soundVol = 1.0f;
    if (platform::Button* up = soundupbtn.get()) up->interactable = false;
  }
  redraw_soundbars();
  store().set_float(keys::kMusicSnd, soundVol);
  apply_music_volume();
}

void mm_mainmenu::soundDown() {
  if (platform::Button* up = soundupbtn.get()) up->interactable = true;
  if (static_cast<double>(soundVol) > 0.1) {
    soundVol -= kMusicStep;
  } else {
    soundVol = 0;
    if (platform::Button* down = sounddownbtn.get()) down->interactable = false;
  }
  redraw_soundbars();
  store().set_float(keys::kMusicSnd, soundVol);
  apply_music_volume();
}

void mm_mainmenu::redraw_soundbars() {
  // Single precision throughout: at 0.70000005 the product 7.0000005 lights an eighth bar.
  const float lit = soundVol * 10.0f;
  for (size_t i = 0; i < soundbars.size(); ++i) set_shown(soundbars[i], lit > static_cast<float>(i));
}

void mm_mainmenu::apply_music_volume() {
  const float music = store().get_float(keys::kMusicSnd);
  for (const auto& source : bgsound) {
    if (platform::AudioSource* a = source.get()) a->volume = music;
  }
}

// ---- Controls, look, name, quit

void mm_mainmenu::changecontrols(int cntrl) {
  auto& settings = runtime().service<platform::CarPhysicsSettings>();
  const bool wheel = cntrl == 1;
  if (wheel) {
    settings.use_wheel();
  } else {
    settings.use_buttons();
  }
  store().set_int(keys::kController, wheel ? 1 : 2);
  set_color(steerimg, wheel ? Color::yellow() : Color::white());
  set_color(leftimg, wheel ? Color::white() : Color::yellow());
  set_color(rightimg, wheel ? Color::white() : Color::yellow());
}

void mm_mainmenu::changegendertomale() {
  set_sprite(genderIcon, maleIcon);
  set_sprite(genderIcon1, maleIcon);
  set_sprite(chractr, malechar);
  store().set_int(keys::kMaleFemale, 1);
}

void mm_mainmenu::changegendertofemale() {
  set_sprite(genderIcon, femaleIcon);
  set_sprite(genderIcon1, femaleIcon);
  set_sprite(chractr, femalechar);
  store().set_int(keys::kMaleFemale, 2);
}

void mm_mainmenu::SetPlayerNameFromInputField() {
  platform::InputField* field = playerName.get();
  if (!field) return;
  store().set_string(keys::kPlayerName, field->text);
  set_text(_playername, store().get_string(keys::kPlayerName));
}

void mm_mainmenu::quitgame() {
  core::report_event(runtime(), core::events::kExitButtonClick);
  runtime().quit();
}

void mm_mainmenu::setcar() {
  // Switching the object off and on restarts its animation from the beginning.
  set_shown(car, false);
  set_shown(car, true);
}

// ---- Garage

mm_mainmenu::GarageKind mm_mainmenu::garage_kind(int veh) const {
  // The carousel steps any other stored kind as the truck.
  const keys::GarageCategory category = keys::garage_category(veh).value_or(keys::GarageCategory::truck);
  const std::string_view word = keys::category_word(category);
  switch (category) {
    case keys::GarageCategory::bike:
      return {word, &powerValbike, &damageValbike, &rangeValbike, &gripValbike, &bikeprice};
    case keys::GarageCategory::airplane:
      return {word,          &powerValairplane, &damageValairplane, &rangeValairplane, &gripValairplane,
              &airplaneprice};
    case keys::GarageCategory::car:
      return {word, &powerValCar, &damageValcar, &rangeValcar, &gripValcar, &carprice};
    case keys::GarageCategory::truck:
      break;
  }
  return {word, &powerValtruck, &damageValtruck, &rangeValtruck, &gripValtruck, &truckprice};
}

void mm_mainmenu::select_vehicle(int veh) {
  if (!keys::garage_category(veh)) {
    log().error("select_vehicle: there is no garage kind " + std::to_string(veh));
    return;
  }
  const int kind = veh - 1;
  store().set_int(keys::kSelectedVehicle, veh);
  counter = 0;
  Carcounter = 0;

  if (const ObjectRef* point = entry_of(log(), camposforveh, kind, "camposforveh")) {
    if (Object* target = point->get()) {
      runtime().service<platform::Tweening>().move(_camForVehicle, target->position(), kCameraGlideSeconds);
    }
  }
  for (size_t j = 0; j < vehicleIcons.size(); ++j) {
    const bool on = static_cast<int>(j) == kind;
    if (const ObjectRef* display = entry_of(log(), allvehicles, static_cast<int>(j), "allvehicles")) {
      set_shown(*display, on);
    }
    set_color(vehicleIcons[j], on ? Color::yellow() : Color::white());
    if (auto* caption = entry_of(log(), vehiclebtnsTxt, static_cast<int>(j), "vehiclebtnsTxt")) {
      set_color(*caption, on ? Color::yellow() : Color::white());
    }
  }
  show_position(garage_kind(veh), 0);
}

void mm_mainmenu::_nextCar() {
  step_carousel(+1);
}

void mm_mainmenu::_previousCar() {
  step_carousel(-1);
}

void mm_mainmenu::nextVeh() {
  set_shown(vehicleAnimator, false);
  set_shown(vehicleAnimator, true);
}

void mm_mainmenu::step_carousel(int direction) {
  nextVeh();
  const int veh = store().get_int(keys::kSelectedVehicle);
  const auto category = keys::garage_category(veh);
  int position = 0;
  if (category == keys::GarageCategory::car) {
    // An out-of-range counter (set from a script) re-enters the carousel at an end.
    Carcounter = ((Carcounter % kCarPositions) + direction + kCarPositions) % kCarPositions;
    position = Carcounter;
    const bool first_body = Carcounter < kFirstBodyPositions;
    set_shown(car2, !first_body);
    set_shown(car1, first_body);
    store().set_int(keys::kSelectedCar, first_body ? 1 : 2);
    if (first_body) {
      set_texture(car1mat, car1textures, Carcounter, "car1textures");
    } else {
      set_texture(car2mat, car2textures, Carcounter - kFirstBodyPositions, "car2textures");
    }
  } else {
    counter = ((counter % kOtherPositions) + direction + kOtherPositions) % kOtherPositions;
    position = counter;
    if (category == keys::GarageCategory::bike) {
      set_texture(bikemat, biketextures, counter, "biketextures");
    } else if (category == keys::GarageCategory::airplane) {
      set_texture(airplanemat1, Airplanetextures1, counter, "Airplanetextures1");
      set_texture(airplanemat2, Airplanetextures2, counter, "Airplanetextures2");
    } else {
      set_texture(truckmat, trucktextures, counter, "trucktextures");
    }
  }
  show_position(garage_kind(veh), position);
}

void mm_mainmenu::set_texture(const platform::MaterialRef& material,
                              const std::vector<platform::Texture>& textures, int index,
                              std::string_view list_name) {
  if (material.name.empty()) return;
  if (const platform::Texture* texture = entry_of(log(), textures, index, list_name)) {
    runtime().materials().get(material.name).main_texture = texture->name;
  }
}

void mm_mainmenu::show_position(const GarageKind& kind, int position) {
  const std::string prefix(kind.word);
  const float* pwr = entry_of(log(), *kind.power, position, "power table of " + prefix);
  const float* dmg = entry_of(log(), *kind.damage, position, "damage table of " + prefix);
  const float* rng = entry_of(log(), *kind.range, position, "range table of " + prefix);
  const float* grp = entry_of(log(), *kind.grip, position, "grip table of " + prefix);
  const int* price = entry_of(log(), *kind.price, position, "price table of " + prefix);
  if (!pwr || !dmg || !rng || !grp || !price) return;
  updatecarstats(*dmg, *rng, *grp, *pwr, static_cast<float>(*price), keys::ownership(kind.word, position));
}

void mm_mainmenu::updatecarstats(float dmg, float rng, float grp, float pwr, float pric,
                                 std::string vehname) {
  set_slider(damage, dmg);
  set_slider(range, rng);
  set_slider(grip, grp);
  set_slider(power, pwr);
  _checkLockedUnLocked(pric, std::move(vehname));
}

void mm_mainmenu::_checkLockedUnLocked(float _pri, std::string vehname) {
  if (store().get_string(vehname) == keys::kTrue) {
    vehicleUnlocked(false, true, false);
    return;
  }
  vehicleUnlocked(true, false, true);
  mainpriceofveh = whole_coins(_pri);
  set_text(_price, std::to_string(mainpriceofveh));
  comonname = std::move(vehname);
}

void mm_mainmenu::vehicleUnlocked(bool buy, bool select, bool pricebg) {
  set_shown(_buyGun, buy);
  set_shown(priceBg, pricebg);
  set_shown(_selectGun, select);
  set_shown(_backMenu, select);
}

void mm_mainmenu::PurchaseVeh() {
  const int coins = store().get_int(keys::kCurrency);
  if (coins < mainpriceofveh) {
    log().error("not enough Coins");
    return;
  }
  store().set_int(keys::kCurrency, keys::add_coins(coins, -static_cast<long long>(mainpriceofveh)));
  store().set_string(comonname, keys::kTrue);
  _checkLockedUnLocked(0, comonname);
  updatecurrency();
}

void mm_mainmenu::updatecurrency() {
  set_text(_currencytxt, std::to_string(store().get_int(keys::kCurrency)));
}

void mm_mainmenu::selectthisveh() {
  if (Freemode) {
    load_gameplay();
    return;
  }
  const bool first_visit = store().get_int(keys::kFirstTimeToGarage) == 1;
  const ObjectRef* next = popup(first_visit ? 2 : 0);
  if (!next) return;
  enableAllpanels(*next);
  if (first_visit) store().set_int(keys::kFirstTimeToGarage, 2);
}

void mm_mainmenu::selectGun() {
  store().set_int(keys::kSelectedVeh, counter);
}

void mm_mainmenu::selectvehicle(int veh) {
  store().set_int(keys::kSelectedVeh, veh);
  runtime().load_scene(kDirectLoadBuildIndex);
}

// ---- Mode and level selection

void mm_mainmenu::playgame() {
  const bool first_visit = store().get_int(keys::kFirstTimeToGarage) == 0;
  const ObjectRef* next = popup(first_visit ? 1 : 2);
  if (!next) return;
  if (first_visit) store().set_int(keys::kFirstTimeToGarage, 1);
  enableAllpanels(*next);
}

void mm_mainmenu::selectmode(int mode) {
  const ObjectRef* panel = entry_of(log(), levelsmodes, index_of_number(mode), "levelsmodes");
  if (!panel) return;
  store().set_int(keys::kSelectedMode, mode);
  set_shown(*panel, true);
  if (mode == 2) Freemode = true;
}

void mm_mainmenu::LevelForVehicle(std::string veh) {
  store().set_string(keys::kLevelForVehicle, veh);
}

void mm_mainmenu::selectlevelForCareer(int levl) {
  store().set_int(keys::kCareerSelectedLevel, levl);
  core::report_event(runtime(), core::events::select_classic_level(levl));
  load_gameplay();
}

void mm_mainmenu::selectlevelForCareer_Airplane(int levl) {
  store().set_int(keys::kAirplaneSelectedLevel, levl);
  core::report_event(runtime(), core::events::select_airplane_level(levl));
  load_gameplay();
}

void mm_mainmenu::load_gameplay() {
  runtime().service<platform::SceneLoader>().load(kGameplayScene);
}

void mm_mainmenu::playnext() {
  set_shown(tap2playbtn, false);
  runtime().load_scene(kDirectLoadBuildIndex);
}

void mm_mainmenu::checklockunlockedlevels() {
  show_level_list(store().get_int(keys::kUnlockedLevelsCareer), store().get_int(keys::kLevelPlayed),
                  levels_career_modes, levels_career_modeTxt, levels_career_modeLockIcon, starsofeachlevel,
                  unlockedimg, "levels_career");
}

void mm_mainmenu::checklockunlockedlevels_Airplane() {
  show_level_list(store().get_int(keys::kUnlockedLevelsAirplane), store().get_int(keys::kLevelPlayedAirplane),
                  levels_Airplane_mode, levels_Airplane_modeTxt, levels_Airplane_modeLockIcon,
                  starsofeachlevel_Airplane, unlockedimg_Airplane, "levels_Airplane");
}

void mm_mainmenu::show_level_list(int unlocked, int completed, const std::vector<ObjectRef>& buttons,
                                  const std::vector<Ref<platform::Text>>& captions,
                                  const std::vector<Ref<platform::Image>>& lock_icons,
                                  const std::vector<ObjectRef>& stars,
                                  const platform::Sprite& unlocked_sprite, std::string_view list_name) {
  const std::string name(list_name);
  // Counts above the list's length cover the entries there are; the display only ever unlocks.
  for (int i = 0; i < unlocked && static_cast<size_t>(i) < buttons.size(); ++i) {
    if (Object* level = buttons[static_cast<size_t>(i)].get()) {
      if (auto* image = level->get_component<platform::Image>()) image->sprite = unlocked_sprite;
      if (auto* button = level->get_component<platform::Button>()) button->interactable = true;
    }
    if (auto* caption = entry_of(log(), captions, i, name + " captions"))
      set_text(*caption, kUnlockedCaption);
    if (auto* lock = entry_of(log(), lock_icons, i, name + " lock icons")) {
      if (platform::Image* icon = lock->get()) icon->set_enabled(false);
    }
  }
  for (int i = 0; i < completed && static_cast<size_t>(i) < stars.size(); ++i) {
    set_shown(stars[static_cast<size_t>(i)], true);
  }
}

// ---- Registration

REFLECT_COMPONENT(mm_mainmenu) {
  r.static_field("instance", &mm_mainmenu::instance)
      .field("popups", &mm_mainmenu::popups)
      .field("Freemode", &mm_mainmenu::Freemode)
      .field("panels", &mm_mainmenu::panels)
      .field("panelbtns", &mm_mainmenu::panelbtns)
      .field("panelbtnsText", &mm_mainmenu::panelbtnsText)
      .field("effectobjects", &mm_mainmenu::effectobjects)
      .field("iconsprites", &mm_mainmenu::iconsprites)
      .field("iconSettings", &mm_mainmenu::iconSettings)
      .field("blueClr", &mm_mainmenu::blueClr)
      .field("yellowClr", &mm_mainmenu::yellowClr)
      .field("storepanels", &mm_mainmenu::storepanels)
      .field("storepanelbtns", &mm_mainmenu::storepanelbtns)
      .field("storepanelbtnsText", &mm_mainmenu::storepanelbtnsText)
      .field("_audio", &mm_mainmenu::_audio)
      .field("bgsound", &mm_mainmenu::bgsound)
      .field("soundbars", &mm_mainmenu::soundbars)
      .field("soundupbtn", &mm_mainmenu::soundupbtn)
      .field("sounddownbtn", &mm_mainmenu::sounddownbtn)
      .field("soundVol", &mm_mainmenu::soundVol)
      .field("soundSlider", &mm_mainmenu::soundSlider)
      .field("steerimg", &mm_mainmenu::steerimg)
      .field("leftimg", &mm_mainmenu::leftimg)
      .field("rightimg", &mm_mainmenu::rightimg)
      .field("playerName", &mm_mainmenu::playerName)
      .field("_playername", &mm_mainmenu::_playername)
      .field("maleIcon", &mm_mainmenu::maleIcon)
      .field("femaleIcon", &mm_mainmenu::femaleIcon)
      .field("malechar", &mm_mainmenu::malechar)
      .field("femalechar", &mm_mainmenu::femalechar)
      .field("genderIcon", &mm_mainmenu::genderIcon)
      .field("genderIcon1", &mm_mainmenu::genderIcon1)
      .field("chractr", &mm_mainmenu::chractr)
      .field("car", &mm_mainmenu::car)
      .field("container", &mm_mainmenu::container)
      .field("containerpos", &mm_mainmenu::containerpos)
      .field("container_Airplane", &mm_mainmenu::container_Airplane)
      .field("containerpos_Airplane", &mm_mainmenu::containerpos_Airplane)
      .field("counter", &mm_mainmenu::counter)
      .field("Carcounter", &mm_mainmenu::Carcounter)
      .field("car1", &mm_mainmenu::car1)
      .field("car2", &mm_mainmenu::car2)
      .field("allvehicles", &mm_mainmenu::allvehicles)
      .field("vehicleIcons", &mm_mainmenu::vehicleIcons)
      .field("vehiclebtnsTxt", &mm_mainmenu::vehiclebtnsTxt)
      .field("camposforveh", &mm_mainmenu::camposforveh)
      .field("_camForVehicle", &mm_mainmenu::_camForVehicle)
      .field("camposForEachVehStart", &mm_mainmenu::camposForEachVehStart)
      .field("vehicleAnimator", &mm_mainmenu::vehicleAnimator)
      .field("power", &mm_mainmenu::power)
      .field("damage", &mm_mainmenu::damage)
      .field("range", &mm_mainmenu::range)
      .field("grip", &mm_mainmenu::grip)
      .field("_price", &mm_mainmenu::_price)
      .field("_buyGun", &mm_mainmenu::_buyGun)
      .field("_selectGun", &mm_mainmenu::_selectGun)
      .field("_backMenu", &mm_mainmenu::_backMenu)
      .field("priceBg", &mm_mainmenu::priceBg)
      .field("comonname", &mm_mainmenu::comonname)
      .field("mainpriceofveh", &mm_mainmenu::mainpriceofveh)
      .field("_currencytxt", &mm_mainmenu::_currencytxt)
      .field("bikemat", &mm_mainmenu::bikemat)
      .field("airplanemat1", &mm_mainmenu::airplanemat1)
      .field("airplanemat2", &mm_mainmenu::airplanemat2)
      .field("car1mat", &mm_mainmenu::car1mat)
      .field("car2mat", &mm_mainmenu::car2mat)
      .field("truckmat", &mm_mainmenu::truckmat)
      .field("biketextures", &mm_mainmenu::biketextures)
      .field("Airplanetextures1", &mm_mainmenu::Airplanetextures1)
      .field("Airplanetextures2", &mm_mainmenu::Airplanetextures2)
      .field("car1textures", &mm_mainmenu::car1textures)
      .field("car2textures", &mm_mainmenu::car2textures)
      .field("trucktextures", &mm_mainmenu::trucktextures)
      .field("powerValbike", &mm_mainmenu::powerValbike)
      .field("damageValbike", &mm_mainmenu::damageValbike)
      .field("rangeValbike", &mm_mainmenu::rangeValbike)
      .field("gripValbike", &mm_mainmenu::gripValbike)
      .field("powerValairplane", &mm_mainmenu::powerValairplane)
      .field("damageValairplane", &mm_mainmenu::damageValairplane)
      .field("rangeValairplane", &mm_mainmenu::rangeValairplane)
      .field("gripValairplane", &mm_mainmenu::gripValairplane)
      .field("powerValCar", &mm_mainmenu::powerValCar)
      .field("damageValcar", &mm_mainmenu::damageValcar)
      .field("rangeValcar", &mm_mainmenu::rangeValcar)
      .field("gripValcar", &mm_mainmenu::gripValcar)
      .field("powerValtruck", &mm_mainmenu::powerValtruck)
      .field("damageValtruck", &mm_mainmenu::damageValtruck)
      .field("rangeValtruck", &mm_mainmenu::rangeValtruck)
      .field("gripValtruck", &mm_mainmenu::gripValtruck)
      .field("bikeprice", &mm_mainmenu::bikeprice)
      .field("airplaneprice", &mm_mainmenu::airplaneprice)
      .field("carprice", &mm_mainmenu::carprice)
      .field("truckprice", &mm_mainmenu::truckprice)
      .field("levelsmodes", &mm_mainmenu::levelsmodes)
      .field("levels_career_modes", &mm_mainmenu::levels_career_modes)
      .field("levels_career_modeTxt", &mm_mainmenu::levels_career_modeTxt)
      .field("levels_career_modeLockIcon", &mm_mainmenu::levels_career_modeLockIcon)
      .field("starsofeachlevel", &mm_mainmenu::starsofeachlevel)
      .field("unlockedimg", &mm_mainmenu::unlockedimg)
      .field("levels_Airplane_mode", &mm_mainmenu::levels_Airplane_mode)
      .field("levels_Airplane_modeTxt", &mm_mainmenu::levels_Airplane_modeTxt)
      .field("levels_Airplane_modeLockIcon", &mm_mainmenu::levels_Airplane_modeLockIcon)
      .field("starsofeachlevel_Airplane", &mm_mainmenu::starsofeachlevel_Airplane)
      .field("unlockedimg_Airplane", &mm_mainmenu::unlockedimg_Airplane)
      .field("tap2playbtn", &mm_mainmenu::tap2playbtn)
      .op("enableAllpanels", &mm_mainmenu::enableAllpanels)
      .op("selectpanel", &mm_mainmenu::selectpanel)
      .op("selectStorePanel", &mm_mainmenu::selectStorePanel)
      .op("_playSound", &mm_mainmenu::_playSound)
      .op("selectmusic", &mm_mainmenu::selectmusic)
      .op("updateSoundvol", &mm_mainmenu::updateSoundvol)
      .op("soundup", &mm_mainmenu::soundup)
      .op("soundDown", &mm_mainmenu::soundDown)
      .op("changecontrols", &mm_mainmenu::changecontrols)
      .op("changegendertomale", &mm_mainmenu::changegendertomale)
      .op("changegendertofemale", &mm_mainmenu::changegendertofemale)
      .op("quitgame", &mm_mainmenu::quitgame)
      .op("SetPlayerNameFromInputField", &mm_mainmenu::SetPlayerNameFromInputField)
      .op("setcar", &mm_mainmenu::setcar)
      .op("select_vehicle", &mm_mainmenu::select_vehicle)
      .op("_nextCar", &mm_mainmenu::_nextCar)
      .op("_previousCar", &mm_mainmenu::_previousCar)
      .op("nextVeh", &mm_mainmenu::nextVeh)
      .op("PurchaseVeh", &mm_mainmenu::PurchaseVeh)
      .op("selectthisveh", &mm_mainmenu::selectthisveh)
      .op("selectGun", &mm_mainmenu::selectGun)
      .op("selectvehicle", &mm_mainmenu::selectvehicle)
      .op("updatecurrency", &mm_mainmenu::updatecurrency)
      .op("updatecarstats", &mm_mainmenu::updatecarstats)
      .op("_checkLockedUnLocked", &mm_mainmenu::_checkLockedUnLocked)
      .op("vehicleUnlocked", &mm_mainmenu::vehicleUnlocked)
      .op("playgame", &mm_mainmenu::playgame)
      .op("selectmode", &mm_mainmenu::selectmode)
      .op("LevelForVehicle", &mm_mainmenu::LevelForVehicle)
      .op("selectlevelForCareer", &mm_mainmenu::selectlevelForCareer)
      .op("selectlevelForCareer_Airplane", &mm_mainmenu::selectlevelForCareer_Airplane)
      .op("playnext", &mm_mainmenu::playnext)
      .op("checklockunlockedlevels", &mm_mainmenu::checklockunlockedlevels)
      .op("checklockunlockedlevels_Airplane", &mm_mainmenu::checklockunlockedlevels_Airplane);
}
