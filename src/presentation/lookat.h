#pragma once

#include "platform/runtime.h"

// Keeps its object facing a target, world up as up. Without a live target it takes the first
// active object tagged "check", looking again on every frame one is missing.
class lookat : public platform::Component {
 public:
  platform::ObjectRef target;

  void update() override;
};
