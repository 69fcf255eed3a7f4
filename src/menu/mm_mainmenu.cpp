// The menu controller's creation and start (the first-run defaults and the restored settings), its
// popups and tabs, the music and sound settings, the control scheme, the player's name and look,
// and the class's registration. The garage, the mode and level selection and the store panel are
// in the other mm_*.cpp files of this folder.
#include "menu/mm_mainmenu.h"

#include "ads/AdsController.h"
#include "core/analytics.h"
#include "core/event_names.h"
#include "core/game_store.h"
#include "core/progress_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "platform/sdk/car_physics.h"

using platform::Color;
using platform::Object;
using platform::ObjectRef;
using platform::Ref;
namespace keys = core::keys;
using core::entry_of;
using core::index_of_number;
using core::set_color;
using core::set_shown;
using core::set_slider;
using core::set_sprite;
using core::set_text;

// The latest menu created, set in on_create; a second menu would replace the first here.
platform::Ref<mm_mainmenu> mm_mainmenu::instance;

namespace {

constexpr double kCarRestartSeconds = 2;
// Tied to the factor 10 in redraw_soundbars: one press changes the volume by about one bar.
// Changing the step alone would break that match.
constexpr float kMusicStep = 0.1f;

}  // namespace

// Looked up from the runtime on each call, so the menu keeps no store pointer of its own.
core::ProgressStore& mm_mainmenu::store() const {
  return core::store(runtime());
}

// ---- Creation and start

void mm_mainmenu::on_create() {
  // Published first, so that code reached from the rest of on_create can already find the menu.
  instance = this;
  Freemode = false;
  // Popup 0 is the opening screen. If the list is empty, nothing is hidden or shown.
  if (const ObjectRef* home = popup(0)) enableAllpanels(*home);

  core::ProgressStore& s = store();
  // A count of 0 stands for a new player and becomes 1, so the first level of each list is open
  // when start draws them. Higher counts are kept.
  if (s.get_int(keys::kUnlockedLevelsCareer) == 0) s.set_int(keys::kUnlockedLevelsCareer, 1);
  if (s.get_int(keys::kUnlockedLevelsAirplane) == 0) s.set_int(keys::kUnlockedLevelsAirplane, 1);

  // The default name is stored only when the menu has an input field. The field and the label are
  // then both filled from the store, so they agree.
  if (platform::InputField* field = playerName.get()) {
    if (s.get_string(keys::kPlayerName).empty()) s.set_string(keys::kPlayerName, "Player");
    field->text = s.get_string(keys::kPlayerName);
    set_text(_playername, s.get_string(keys::kPlayerName));
  }

  // 0 means no choice was made yet and becomes 1. Any value other than 1 takes the second look,
  // and the call writes it back as 2, so a stored 7 would become 2.
  if (s.get_int(keys::kMaleFemale) == 0) s.set_int(keys::kMaleFemale, 1);
  if (s.get_int(keys::kMaleFemale) == 1) {
    changegendertomale();
  } else {
    changegendertofemale();
  }
}

void mm_mainmenu::start() {
  core::ProgressStore& s = store();
  // Menu timing starts at normal speed whatever time scale was in force before.
  runtime().time().set_time_scale(1);

  // Each level list moves to its marker only when both exist; otherwise it stays where the scene
  // placed it.
  if (Object* list = container.get(); list && containerpos) list->set_position(containerpos->position());
  if (Object* list = container_Airplane.get(); list && containerpos_Airplane) {
    list->set_position(containerpos_Airplane->position());
  }
  // Relies on on_create having raised both unlocked counts to at least 1.
  checklockunlockedlevels();
  checklockunlockedlevels_Airplane();

  // The first-run values must be stored before the calls further down, which read the selected
  // kind, the volumes and the coins. On later runs the flag is 1, so coins and volumes are not
  // reset.
  if (s.get_int(keys::kFirstTimeGame) == 0) {
    s.set_int(keys::kFirstTimeGame, 1);
    s.set_int(keys::kCurrency, 100);
    s.set_float(keys::kMusicSnd, 0.5f);
    s.set_float(keys::kSound, 1.0f);
    // The two selection keys are filled only when they are 0, so a choice already stored is kept.
    if (s.get_int(keys::kSelectedVeh) == 0) s.set_int(keys::kSelectedVeh, 1);
    if (s.get_int(keys::kSelectedVehicle) == 0) {
      s.set_int(keys::kSelectedVehicle, static_cast<int>(keys::GarageCategory::car));
    }
    // Every material begins on texture 0, the one that belongs to carousel position 0.
    set_texture(bikemat, biketextures, 0, "biketextures");
    set_texture(airplanemat1, Airplanetextures1, 0, "Airplanetextures1");
    set_texture(airplanemat2, Airplanetextures2, 0, "Airplanetextures2");
    set_texture(car1mat, car1textures, 0, "car1textures");
    set_texture(car2mat, car2textures, 0, "car2textures");
    set_texture(truckmat, trucktextures, 0, "trucktextures");
    for (auto category : {keys::GarageCategory::car, keys::GarageCategory::airplane,
                          keys::GarageCategory::truck, keys::GarageCategory::bike}) {
      // The first variant of each kind is free: its ownership key is set, so _checkLockedUnLocked
      // offers it for selection. The other positions, such as car positions 1 to 5, must be
      // bought.
      s.set_string(keys::ownership(category, 0), keys::kTrue);
    }
  }

  // The delay and the interval are both 2 seconds, so the car's animation first restarts 2 seconds
  // after start and then every 2 seconds.
  invoke_repeating([this] { setcar(); }, kCarRestartSeconds, kCarRestartSeconds);

  // Tabs are numbered from 1, so this opens the first panel.
  selectpanel(1);
  selectStorePanel(1);
  // Restores the stored kind. A number that is no known kind is logged and leaves the garage
  // display alone.
  select_vehicle(s.get_int(keys::kSelectedVehicle));

  // The music ignores the master volume, so the sound slider does not change it and the music
  // buttons control it separately through each source's own volume.
  for (const auto& source : bgsound) {
    if (platform::AudioSource* a = source.get()) a->ignore_listener_volume = true;
  }
  apply_music_volume();
  // soundVol is the working copy that soundup and soundDown step from. It must be loaded before
  // the bars are drawn, or they would show the field's earlier value.
  soundVol = s.get_float(keys::kMusicSnd);
  redraw_soundbars();

  updatecurrency();
  // Also settles the stored scheme: a value of 0 on a first run selects the buttons and is saved
  // as 2.
  changecontrols(s.get_int(keys::kController));
  show_position(garage_kind(static_cast<int>(keys::GarageCategory::car)), 0);

  set_slider(soundSlider, s.get_float(keys::kSound));
  // The slider's listener may have stored a clamped value: the master volume follows the key as it
  // stands now, so volume, store and slider agree.
  runtime().audio().set_master_volume(s.get_float(keys::kSound));

  if (platform::InputField* field = playerName.get()) {
    // The listener keeps a Ref instead of a bare pointer and resolves it at each call, so an edit
    // that ends after the menu is gone does nothing.
    field->on_end_edit.add_listener([self = Ref<mm_mainmenu>(this)] {
      if (mm_mainmenu* menu = self.get()) menu->SetPlayerNameFromInputField();
    });
  }
  set_text(_playername, s.get_string(keys::kPlayerName));

  core::report_event(runtime(), core::events::kGameStarted);
  // The banner is moved only if there is an ads controller; the menu works without one.
  if (AdsController* ads = AdsController::Instance(runtime()))
    ads->ChangeBannerPosition(static_cast<int>(platform::AdPosition::top));
}

// ---- Popups and tabs

void mm_mainmenu::enableAllpanels(ObjectRef obj) {
  // All popups are hidden before the given object is shown, so it may itself be one of them and
  // still end up visible. It may also be an object outside the list.
  for (size_t i = 0; i < popups.size(); ++i) set_shown(popups[i], false);
  set_shown(obj, true);
}

// The pointer refers to the entry inside popups, so it must not be kept across a change to that
// list. Callers test it for null before they hide anything or move a first-visit flag.
const ObjectRef* mm_mainmenu::popup(int index) {
  return entry_of(log(), popups, index, "popups");
}

void mm_mainmenu::selectpanel(int pan) {
  const int selected = index_of_number(pan);
  // A number without a panel stops here, so the current tab stays open instead of every panel
  // being hidden.
  if (!entry_of(log(), panels, selected, "panels")) return;
  if (const platform::Sprite* icon = entry_of(log(), iconsprites, selected, "iconsprites")) {
    set_sprite(iconSettings, *icon);
  }
  // The panels decide how many tabs there are. Buttons, captions and effects are looked up by the
  // same index, so a short list loses only its own part of the highlight.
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

// ---- Sound

void mm_mainmenu::_playSound(platform::AudioClip clip) {
  if (platform::AudioSource* source = _audio.get()) source->play_one_shot(clip);
}

// Tracks are numbered from 1. The number is checked first, so a bad one leaves the current track
// playing.
void mm_mainmenu::selectmusic(int mus) {
  const int selected = index_of_number(mus);
  if (!entry_of(log(), bgsound, selected, "bgsound")) return;
  for (size_t j = 0; j < bgsound.size(); ++j) {
    platform::AudioSource* source = bgsound[j].get();
    if (!source) continue;
    if (static_cast<int>(j) == selected) {
      // The track's object is switched on before play is called on its source. Choosing the
      // current track again also calls play again.
      source->object().set_active(true);
      source->play();
    } else {
      source->object().set_active(false);
      source->stop();
    }
  }
}

// Works on the slider it is given, not on soundSlider. The master volume is read back from the
// store, so it follows the value the store holds even if that differs from the slider's.
void mm_mainmenu::updateSoundvol(Ref<platform::Slider> _slid) {
  platform::Slider* slider = _slid.get();
  if (!slider) return;
  store().set_float(keys::kSound, slider->value);
  runtime().audio().set_master_volume(store().get_float(keys::kSound));
}

void mm_mainmenu::soundup() {
  // Going up makes room to go down again, so the other button is enabled before the limit is
  // tested.
  if (platform::Button* down = sounddownbtn.get()) down->interactable = true;
  // The limit is tested before the step. From 0.5, five presses reach about 1, and the sixth sets
  // exactly 1 and disables the up button.
  if (soundVol < 1.0f) {
    soundVol += kMusicStep;
  } else {
    soundVol = 1.0f;
    if (platform::Button* up = soundupbtn.get()) up->interactable = false;
  }
  redraw_soundbars();
  // Must come before apply_music_volume, which reads the key and not soundVol.
  store().set_float(keys::kMusicSnd, soundVol);
  apply_music_volume();
}

void mm_mainmenu::soundDown() {
  if (platform::Button* up = soundupbtn.get()) up->interactable = true;
  // The comparison is made in double on purpose of its result: 0.1f widens to about 0.1000000015,
  // which is above 0.1. A volume of 0.1f therefore still steps down to 0, and the next press
  // disables the button. Compared as floats, that press would already disable it.
  if (static_cast<double>(soundVol) > 0.1) {
    soundVol -= kMusicStep;
  } else {
    soundVol = 0;
    if (platform::Button* down = sounddownbtn.get()) down->interactable = false;
  }
  redraw_soundbars();
  // Stored first for the same reason as in soundup: the sources take their volume from the key.
  store().set_float(keys::kMusicSnd, soundVol);
  apply_music_volume();
}

void mm_mainmenu::redraw_soundbars() {
  // Single precision throughout: at 0.70000005 the product 7.0000005 lights an eighth bar.
  const float lit = soundVol * 10.0f;
  // Bar i is lit while ten times the volume is above i. At 0.5 the product is 5, which lights bars
  // 0 to 4 and leaves bar 5 dark; at 0 even bar 0 is dark.
  for (size_t i = 0; i < soundbars.size(); ++i) set_shown(soundbars[i], lit > static_cast<float>(i));
}

// Takes the stored value, so a change to soundVol reaches the sources only after it has been
// saved. Empty slots in the list are skipped.
void mm_mainmenu::apply_music_volume() {
  const float music = store().get_float(keys::kMusicSnd);
  for (const auto& source : bgsound) {
    if (platform::AudioSource* a = source.get()) a->volume = music;
  }
}

// ---- Controls, look, name, quit

void mm_mainmenu::changecontrols(int cntrl) {
  auto& settings = runtime().service<platform::CarPhysicsSettings>();
  // Only 1 means the wheel; any other number means the buttons. The choice is saved as 1 or 2, so
  // odd values do not stay in the store.
  const bool wheel = cntrl == 1;
  if (wheel) {
    settings.use_wheel();
  } else {
    settings.use_buttons();
  }
  store().set_int(keys::kController, wheel ? 1 : 2);
  // Yellow marks the active scheme: the steering image for the wheel, the left and right images
  // together for the buttons.
  set_color(steerimg, wheel ? Color::yellow() : Color::white());
  set_color(leftimg, wheel ? Color::white() : Color::yellow());
  set_color(rightimg, wheel ? Color::white() : Color::yellow());
}

// The choice is saved as 1 here and as 2 in changegendertofemale, which leaves 0 free to mean that
// none was made. Both methods set the same three images, so switching leaves no picture from the
// other look.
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

// Runs when editing of the name field ends. An empty name is stored as it is, and the next
// on_create replaces it with "Player".
void mm_mainmenu::SetPlayerNameFromInputField() {
  platform::InputField* field = playerName.get();
  if (!field) return;
  store().set_string(keys::kPlayerName, field->text);
  set_text(_playername, store().get_string(keys::kPlayerName));
}

void mm_mainmenu::quitgame() {
  // Reported before quit is requested, while the runtime is still running normally.
  core::report_event(runtime(), core::events::kExitButtonClick);
  runtime().quit();
}

void mm_mainmenu::setcar() {
  // Switching the object off and on restarts its animation from the beginning.
  set_shown(car, false);
  // Must follow the hide, as the car would otherwise stay hidden until the next repeat.
  set_shown(car, true);
}

// ---- Registration

REFLECT_COMPONENT(mm_mainmenu) {
  // The strings are the names that reflection uses, separate from the C++ names: renaming a member
  // leaves them valid, while changing a string changes what users of the reflection must ask for.
  // kNotNegative marks the two carousel counters, the pending price and the four price lists; the
  // stat tables carry no such mark. Helpers such as step_carousel, show_position and popup have no
  // op, so a new method meant to be called by name must be added here.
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
      .field("dailytaskobj", &mm_mainmenu::dailytaskobj)
      .field("dailytaskicon", &mm_mainmenu::dailytaskicon)
      .field("_dailytasksprite", &mm_mainmenu::_dailytasksprite)
      .field("_txt", &mm_mainmenu::_txt)
      .field("_textForTask", &mm_mainmenu::_textForTask)
      .field("dailyNumberTxt", &mm_mainmenu::dailyNumberTxt)
      .field("dailyTxt", &mm_mainmenu::dailyTxt)
      .field("dailyObjectFlare", &mm_mainmenu::dailyObjectFlare)
      .field("bgextra", &mm_mainmenu::bgextra)
      .field("bgActive", &mm_mainmenu::bgActive)
      .field("moreGamesLink1", &mm_mainmenu::moreGamesLink1)
      .field("moreGamesLink2", &mm_mainmenu::moreGamesLink2)
      .field("moreGamesLink3", &mm_mainmenu::moreGamesLink3)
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
      .field("counter", &mm_mainmenu::counter, platform::kNotNegative)
      .field("Carcounter", &mm_mainmenu::Carcounter, platform::kNotNegative)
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
      .field("mainpriceofveh", &mm_mainmenu::mainpriceofveh, platform::kNotNegative)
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
      .field("bikeprice", &mm_mainmenu::bikeprice, platform::kNotNegative)
      .field("airplaneprice", &mm_mainmenu::airplaneprice, platform::kNotNegative)
      .field("carprice", &mm_mainmenu::carprice, platform::kNotNegative)
      .field("truckprice", &mm_mainmenu::truckprice, platform::kNotNegative)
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
      .op("selectDailyTask", &mm_mainmenu::selectDailyTask)
      .op("add", &mm_mainmenu::add)
      .op("customadd", &mm_mainmenu::customadd)
      .op("Show_Custom_Analytics", &mm_mainmenu::Show_Custom_Analytics)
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
