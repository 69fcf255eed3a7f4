#pragma once

#include <vector>

#include "platform/runtime.h"

// The free-mode map's vehicle spawner: places a copy of the vehicle last shown in the garage and
// stores its kind for the gameplay controller.
class FreemodeVehicle : public platform::Component {
 public:
  // Templates and their spawn points: 0 bike, 1 airplane, 2 first car body, 3 truck, 4 second car body.
  std::vector<platform::ObjectRef> selected_car;
  std::vector<platform::ObjectRef> position;
  int PlayerVehicle = 0;

  void on_create() override { vehicle(); }

  void vehicle();
};
