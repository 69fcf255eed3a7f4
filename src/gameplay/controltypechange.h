#pragma once

#include "platform/runtime.h"

// Switches the car physics to the simulation handling preset when it starts.
class controltypechange : public platform::Component {
 public:
  void start() override;
};
