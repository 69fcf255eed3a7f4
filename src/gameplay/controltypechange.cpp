/*
 * Makes one call at start on the car physics settings service, which gp_gameplay also sets for
 * cars and trucks.
 */
#include "gameplay/controltypechange.h"

#include "platform/reflect.h"
#include "platform/sdk/car_physics.h"

void controltypechange::start() {
  runtime().service<platform::CarPhysicsSettings>().use_simulation();
}

REFLECT_COMPONENT(controltypechange) {
  (void)r;  // nothing to configure
}
