#pragma once

#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/sdk/flight.h"
#include "platform/sequence.h"

// On the airplane: hitting an obstacle tagged "crash" shows the crash effect, freezes the airplane
// and fails the level 2 seconds later.
class planecrash : public platform::Component {
 public:
  platform::ObjectRef crashparticle;

  void start() override;
  void on_trigger_enter(platform::Collider& other) override;

 private:
  platform::Sequence fail_after_crash();

  platform::Ref<platform::AirplaneReset> reset_;  // found on the airplane at start
};
