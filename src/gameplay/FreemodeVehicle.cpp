/*
 * Turns the garage choice in the progress store into a spawned vehicle. It first stores the
 * vehicle kind, then uses one index to pick both the template and its spawn point. A missing
 * template or spawn point ends the work without a spawn, but the stored kind stays.
 */
#include "gameplay/FreemodeVehicle.h"

#include "core/game_store.h"
#include "core/scene_util.h"
#include "core/store_keys.h"
#include "platform/reflect.h"

namespace keys = core::keys;

namespace {
enum Spawn { kBike = 0, kAirplane = 1, kFirstCar = 2, kTruck = 3, kSecondCar = 4 };
}  // namespace

void FreemodeVehicle::vehicle() {
  core::ProgressStore& store = core::store(runtime());
  PlayerVehicle = core::index_of_number(store.get_int(keys::kSelectedVehicle));
  switch (PlayerVehicle) {
    case kBike:
      store.set_string(keys::kLevelForVehicle, "bike");
      break;
    case kAirplane:
      store.set_string(keys::kLevelForVehicle, "plane");
      break;
    case kFirstCar:
      store.set_string(keys::kLevelForVehicle, "car");
      // Both car bodies store the kind "car" and differ only in index: category 3 gives index 2,
      // and body 2 changes that to 4.
      if (store.get_int(keys::kSelectedCar) == 2) PlayerVehicle = kSecondCar;
      break;
    case kTruck:
      store.set_string(keys::kLevelForVehicle, "truck");
      break;
    default:
      break;
  }
  // The lists come from scene data and may be shorter than the index needs.
  if (PlayerVehicle < 0 || static_cast<size_t>(PlayerVehicle) >= selected_car.size()) return;
  const platform::Object* original = selected_car[static_cast<size_t>(PlayerVehicle)].get();
  if (!original) return;
  const platform::ObjectRef* spawn = core::entry_of(log(), position, PlayerVehicle, "position");
  const platform::Object* place = spawn ? spawn->get() : nullptr;
  if (!place) return;
  runtime().instantiate(*original, place->position(), place->rotation());
}

REFLECT_COMPONENT(FreemodeVehicle) {
  r.field("selected_car", &FreemodeVehicle::selected_car)
      .field("position", &FreemodeVehicle::position)
      .field("PlayerVehicle", &FreemodeVehicle::PlayerVehicle, platform::kNotNegative)
      .op("vehicle", &FreemodeVehicle::vehicle);
}
