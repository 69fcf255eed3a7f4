/*
 * Turns each request into its own sequence, which waits out the given delay and then raises the
 * configured listeners, while the caller continues at once.
 */
#include "ads/DelayTriggerEvent.h"

void DelayTriggerEvent::CallAfterDelay(float delay) {
  log().info("Delay Event Triggered");
  start_sequence(InvokeAfterDelay(delay));
}

platform::Sequence DelayTriggerEvent::InvokeAfterDelay(float delayDuration) {
  co_await platform::wait(delayDuration);
  delayEvent.raise();
}

REFLECT_COMPONENT(DelayTriggerEvent) {
  r.field("delayEvent", &DelayTriggerEvent::delayEvent)
      .op("CallAfterDelay", &DelayTriggerEvent::CallAfterDelay);
}
