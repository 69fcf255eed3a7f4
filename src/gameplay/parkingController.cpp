/*
 * Turns a vehicle's arrival into a timed handover. The tag picks the sequence, prepare_handover
 * stops the first vehicle at once, and the sequence brings in the second one after 3 seconds and
 * clears the level. Both sequences share their first and last steps; between them one retargets
 * the follow camera and the other swaps the car controls for the airplane's.
 */
#include "gameplay/parkingController.h"

#include "core/scene_util.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"
#include "platform/sdk/minimap.h"
#include "platform/sdk/vehicle_physics.h"

using core::set_shown;

namespace {
constexpr double kHandoverSeconds = 3;

void show_parking_marker(bool shown) {
  if (gp_gameplay* g = gp_gameplay::instance.get()) set_shown(g->Parking_P, shown);
}
}  // namespace

void parkingController::on_trigger_enter(platform::Collider& c) {
  platform::Object& arriving = c.object();
  if (arriving.compare_tag("Player")) {
    prepare_handover(arriving);
    start_sequence(_car1park());
  } else if (arriving.compare_tag("Player2")) {
    prepare_handover(arriving);
    start_sequence(_car2park());
  }
}

void parkingController::prepare_handover(platform::Object& arriving) {
  runtime().service<platform::Minimap>().target = secodplayer;
  if (platform::Object* first = currentPlayer.get()) {
    if (auto* controller = first->get_component<platform::CarPhysicsVehicle>())
      controller->set_enabled(false);
  }
  // Moves the object that entered, while the controller and body handled around it belong to
  // currentPlayer, so the scene should set both to the same vehicle. The body becomes kinematic
  // after the move, which holds it in place.
  core::move_to(arriving, object());
  if (platform::Object* first = currentPlayer.get()) {
    if (auto* body = first->get_component<platform::RigidBody>()) body->is_kinematic = true;
  }
}

// Both sequences await this, so their later steps run once the second vehicle is visible.
platform::Sequence parkingController::show_second_vehicle() {
  show_parking_marker(true);
  co_await platform::wait(kHandoverSeconds);
  set_shown(secodplayer, true);
  show_parking_marker(false);
}

void parkingController::clear_level() {
  for (size_t i = 0; i < objectsactive.size(); ++i) runtime().destroy(objectsactive[i]);
  set_shown(secondparking, true);
}

platform::Sequence parkingController::_car1park() {
  co_await show_second_vehicle();
  runtime().service<platform::FollowCamera>().pick_up_target();
  clear_level();
}

platform::Sequence parkingController::_car2park() {
  co_await show_second_vehicle();
  Airplanecontrol();
  core::set_all_shown(carcontrol, false);
  clear_level();
}

void parkingController::Airplanecontrol() {
  set_shown(Planecontrol, true);
}

REFLECT_COMPONENT(parkingController) {
  r.field("currentPlayer", &parkingController::currentPlayer)
      .field("secodplayer", &parkingController::secodplayer)
      .field("secondparking", &parkingController::secondparking)
      .field("Planecontrol", &parkingController::Planecontrol)
      .field("objectsactive", &parkingController::objectsactive)
      .field("carcontrol", &parkingController::carcontrol)
      .op("_car1park", &parkingController::_car1park)
      .op("_car2park", &parkingController::_car2park)
      .op("Airplanecontrol", &parkingController::Airplanecontrol);
}
