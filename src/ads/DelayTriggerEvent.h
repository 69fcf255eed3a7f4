#pragma once

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sequence.h"

// Raises a configured listener list a given number of seconds of game time after a scene control
// or an animation asks for it. Each request waits on its own, so two requests raise the list twice.
class DelayTriggerEvent : public platform::Component {
 public:
  platform::Event delayEvent;

  void CallAfterDelay(float delay);

 private:
  // Scaled game time: the wait stands still while the time scale is 0.
  platform::Sequence InvokeAfterDelay(float delayDuration);
};
