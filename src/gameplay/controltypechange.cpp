#include "gameplay/controltypechange.h"

#include "platform/car_physics.h"
#include "platform/reflect.h"

void controltypechange::start() {
  runtime().service<platform::CarPhysicsSettings>().use_simulation();
}

REFLECT_COMPONENT(controltypechange) {
  (void)r;  // nothing to configure
}
