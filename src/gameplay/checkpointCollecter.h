#pragma once

#include "platform/physics.h"
#include "platform/runtime.h"

// A checkpoint of a chain: a player vehicle collects it, and the next one of the chain appears.
class checkpointCollecter : public platform::Component {
 public:
  platform::ObjectRef next_check;  // optional

  void on_trigger_enter(platform::Collider& other) override;
};
