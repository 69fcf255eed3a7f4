/*
 * Registers the preset and control scheme as script fields of the carphysics service.
 */
#include "platform/sdk/car_physics.h"

#include "platform/reflect.h"

using platform::CarPhysicsSettings;

REFLECT_SERVICE(CarPhysicsSettings, "carphysics") {
  r.field("preset", &CarPhysicsSettings::preset).field("scheme", &CarPhysicsSettings::scheme);
}
