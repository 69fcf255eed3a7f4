// The garage: the vehicle kinds and their carousels, the shared materials' textures, the stat bars,
// the price and lock state of each variant, the coin purchase and the choice of vehicle.
#include <cmath>
#include <limits>

#include "core/progress_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "menu/mm_mainmenu.h"
#include "platform/sdk/tween.h"

using platform::Color;
using platform::Object;
using platform::ObjectRef;
namespace keys = core::keys;
using core::entry_of;
using core::set_color;
using core::set_shown;
using core::set_slider;
using core::set_text;

namespace {

constexpr double kCameraGlideSeconds = 0.5;
// Positions 0 to 2 are the first body and 3 to 5 the second, so this must stay twice
// kFirstBodyPositions.
constexpr int kCarPositions = 6;    // two bodies with three textures each
constexpr int kOtherPositions = 3;  // bike, airplane and truck
constexpr int kFirstBodyPositions = 3;

// A float price as the whole number it is charged as: truncated, and held within int.
int whole_coins(float price) {
  // NaN compares false with both limits below, so without this test it would reach the cast, where
  // converting it to int is undefined.
  if (std::isnan(price)) return 0;
  // 2^31 is exact as a float; every float in [-2^31, 2^31) truncates to an int that fits.
  constexpr float kLimit = 2147483648.0f;
  // The largest int, 2147483647, has no exact float, so the upper bound is tested against 2^31
  // with >=. For example 149.9 gives 149 and 3e9 gives 2147483647.
  if (price >= kLimit) return std::numeric_limits<int>::max();
  if (price < -kLimit) return std::numeric_limits<int>::min();
  return static_cast<int>(price);
}

}  // namespace

// ---- Garage

mm_mainmenu::GarageKind mm_mainmenu::garage_kind(int veh) const {
  // The carousel steps any other stored kind as the truck.
  const keys::GarageCategory category = keys::garage_category(veh).value_or(keys::GarageCategory::truck);
  // The word is the stem of the ownership keys and of the table names in log messages. The
  // returned record points at this menu's own tables rather than copying them, so it is used at
  // once and must not outlive the menu.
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

// Kinds are numbered from 1 and the lists from 0, so kind 3 uses entry 2. The number is checked
// before anything is stored, and a bad one leaves the selection, camera and display as they were.
void mm_mainmenu::select_vehicle(int veh) {
  if (!keys::garage_category(veh)) {
    log().error("select_vehicle: there is no garage kind " + std::to_string(veh));
    return;
  }
  const int kind = veh - 1;
  store().set_int(keys::kSelectedVehicle, veh);
  // Both carousel counters go back to 0 to agree with the position 0 shown at the end of this
  // method.
  counter = 0;
  Carcounter = 0;

  // Without a camera point the camera stays where it is, and the rest of the selection still goes
  // ahead.
  if (const ObjectRef* point = entry_of(log(), camposforveh, kind, "camposforveh")) {
    // The camera glides to the point and turns to look the way the point does.
    platform::TweenOptions glide;
    glide.duration = kCameraGlideSeconds;
    platform::Tweening& tweening = runtime().service<platform::Tweening>();
    tweening.move_to(_camForVehicle, *point, glide);
    tweening.rotate_to(_camForVehicle, *point, glide);
  }
  // The icon list sets the length of the loop. The displays and captions are matched to it by
  // index, so entries beyond the last icon are not touched.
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

// Hiding comes first so that the object always ends up shown; the pair restarts it as setcar does
// for the car.
void mm_mainmenu::nextVeh() {
  set_shown(vehicleAnimator, false);
  set_shown(vehicleAnimator, true);
}

// The remainder is taken before the step, which keeps the sum small for any counter. Adding the
// length then lifts a negative result: from car position 0 a step of -1 gives (0 - 1 + 6) % 6 = 5,
// and from 5 a step of +1 gives 12 % 6 = 0.
void mm_mainmenu::step_carousel(int direction) {
  nextVeh();
  const int veh = store().get_int(keys::kSelectedVehicle);
  const auto category = keys::garage_category(veh);
  int position = 0;
  if (category == keys::GarageCategory::car) {
    // An out-of-range counter (set from a script) re-enters the carousel at an end.
    Carcounter = ((Carcounter % kCarPositions) + direction + kCarPositions) % kCarPositions;
    position = Carcounter;
    // Position 4 is the second body with its texture 4 - 3 = 1. The body is stored as 1 or 2,
    // while the texture is only set on the material.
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
    // Bike, airplane and truck share this counter, which is why select_vehicle clears it when the
    // kind changes.
    counter = ((counter % kOtherPositions) + direction + kOtherPositions) % kOtherPositions;
    position = counter;
    if (category == keys::GarageCategory::bike) {
      set_texture(bikemat, biketextures, counter, "biketextures");
    } else if (category == keys::GarageCategory::airplane) {
      set_texture(airplanemat1, Airplanetextures1, counter, "Airplanetextures1");
      set_texture(airplanemat2, Airplanetextures2, counter, "Airplanetextures2");
    } else {
      // A stored number that is no known kind ends here too, in step with garage_kind, which
      // returns the truck's tables for it.
      set_texture(truckmat, trucktextures, counter, "trucktextures");
    }
  }
  show_position(garage_kind(veh), position);
}

void mm_mainmenu::set_texture(const platform::MaterialRef& material,
                              const std::vector<platform::Texture>& textures, int index,
                              std::string_view list_name) {
  // A menu with no material assigned skips the lookup. Otherwise the texture changes on the
  // runtime's material of that name, and an index outside the list leaves the current texture in
  // place.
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
  // All five values are needed: if one table is too short, the bars, price and buttons keep what
  // they showed before.
  if (!pwr || !dmg || !rng || !grp || !price) return;
  // The price travels as a float and whole_coins turns it back into an int; whole prices up to
  // 16777216 survive that exactly.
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
  // Only a locked variant sets the price and the ownership key that PurchaseVeh will use. An owned
  // one returns above and leaves both alone.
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
  // A purchase never pays: a price below 0 (set after the scene loaded) buys nothing.
  if (mainpriceofveh < 0) {
    log().error("the price " + std::to_string(mainpriceofveh) + " is below 0; nothing is bought");
    return;
  }
  // Having exactly the price is enough: 200 coins buy a variant at 200 and leave 0.
  if (coins < mainpriceofveh) {
    log().error("not enough Coins");
    return;
  }
  store().set_int(keys::kCurrency, keys::add_coins(coins, -static_cast<long long>(mainpriceofveh)));
  // Ownership is stored before the check below, which then finds it and swaps the buy button for
  // the select button. The 0 passed there is not used, as an owned variant returns before its
  // price is read.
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
  // The flag is 1 between the first playgame and the first choice made here. That choice opens
  // popup 2 and moves the flag to 2; later ones open popup 0.
  const bool first_visit = store().get_int(keys::kFirstTimeToGarage) == 1;
  const ObjectRef* next = popup(first_visit ? 2 : 0);
  if (!next) return;
  enableAllpanels(*next);
  // The flag moves on only once the popup was found, so a missing popup does not use up the first
  // visit.
  if (first_visit) store().set_int(keys::kFirstTimeToGarage, 2);
}

void mm_mainmenu::selectGun() {
  store().set_int(keys::kSelectedVeh, counter);
}

// This writes kSelectedVeh, a different key from the kSelectedVehicle that select_vehicle writes.
// It is stored before the scene load is requested.
void mm_mainmenu::selectvehicle(int veh) {
  store().set_int(keys::kSelectedVeh, veh);
  runtime().load_scene(kDirectLoadBuildIndex);
}
