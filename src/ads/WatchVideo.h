#pragma once

#include <string>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sequence.h"
#include "platform/widgets.h"

// A watch-video button: a click shows a rewarded video from whichever network has one ready (the
// primary network first), and the reward of that video reaches this button's own `RewadFunction`.
class WatchVideo : public platform::Component {
 public:
  platform::Ref<platform::Button> WatchVideoButton;  // empty: the button on this object
  platform::Event RewadFunction;

  void start() override;

  void ShowWatchVideo();

 private:
  // Installs this button's reward list, shows the rewarded overlay and brings the video up 3 s of
  // real time later. Ended before that with this object, it takes the overlay off again.
  platform::Sequence DelayAd(std::string ADNetwork);
};
