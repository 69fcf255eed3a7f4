#pragma once

#include "platform/component.h"
#include "platform/runtime.h"

namespace platform {

// A vehicle's car-physics controller. Its enabled flag is the controller switch: a disabled
// controller no longer drives the vehicle. The follow camera reads its view settings from it.
class CarPhysicsVehicle : public Component {
 public:
  float camera_distance = 6;
  float camera_height = 2;
};

// The follow camera of the car-physics package. It follows one vehicle's controller; a pick-up
// finds one when it has none, and every pick-up that has a vehicle reloads that vehicle's camera
// distance and height and resets the view (counted in `resets`).
class FollowCamera : public Service {
 public:
  explicit FollowCamera(Runtime& runtime) : runtime_(runtime) {}

  Ref<CarPhysicsVehicle> target;
  float distance = 0;
  float height = 0;
  int resets = 0;

  void pick_up_target();

 private:
  Runtime& runtime_;
};

}  // namespace platform
