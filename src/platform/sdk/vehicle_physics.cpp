/*
 * Gives the follow camera its vehicle and view settings, and publishes both types' fields, the
 * camera's under the name "camera".
 */
#include "platform/sdk/vehicle_physics.h"

#include "platform/reflect.h"

namespace platform {

void FollowCamera::pick_up_target() {
  // A live target is kept, even when another vehicle could be found.
  if (!target) target = runtime_.find_component<CarPhysicsVehicle>();
  CarPhysicsVehicle* vehicle = target.get();
  // Without a vehicle the last view stays and no reset is counted.
  if (!vehicle) return;
  distance = vehicle->camera_distance;
  height = vehicle->camera_height;
  ++resets;
}

}  // namespace platform

using platform::CarPhysicsVehicle;
using platform::FollowCamera;

REFLECT_COMPONENT(CarPhysicsVehicle) {
  r.field("camera_distance", &CarPhysicsVehicle::camera_distance)
      .field("camera_height", &CarPhysicsVehicle::camera_height);
}

REFLECT_SERVICE(FollowCamera, "camera") {
  r.field("target", &FollowCamera::target)
      .field("distance", &FollowCamera::distance)
      .field("height", &FollowCamera::height)
      .field("resets", &FollowCamera::resets);
}
