#pragma once

#include <vector>

#include "gameplay/vehicles.h"
#include "platform/runtime.h"

// Brings a level's vehicle in at its start point, when a scene event asks for it.
class levelmanager : public platform::Component {
 public:
  std::vector<vehicles> myvehicles;

  void activenewplayer();
};
