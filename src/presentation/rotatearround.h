#pragma once

#include "platform/runtime.h"

// Circles its object around the vertical world axis through the target, turning it with the
// circle: speed degrees per second of game time, the other way when negative. Without a live
// target it stays where it is.
class rotatearround : public platform::Component {
 public:
  platform::ObjectRef target;
  int speed = 0;

  void update() override;
};
