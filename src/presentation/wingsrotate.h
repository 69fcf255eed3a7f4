#pragma once

#include "platform/runtime.h"

// Spins its object about its own up axis at 800 degrees per second of game time: a propeller or a
// wing that turns a little over twice a second.
class wingsrotate : public platform::Component {
 public:
  void update() override;
};
