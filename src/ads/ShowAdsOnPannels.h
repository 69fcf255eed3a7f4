#pragma once

#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sequence.h"
#include "platform/widgets.h"

// Puts a full-screen ad in front of a panel each time it opens: the panel's buttons are locked, the
// loading overlay comes on after `_waitPlayAds` seconds, a full-screen ad is asked for 3 s later,
// and 4.5 s after that the medium rectangle comes up, the overlay goes and the buttons unlock. All
// waits are in real time, so they run while the game's time scale is 0.
class ShowAdsOnPannels : public platform::Component {
 public:
  float _waitPlayAds = 2.0f;
  std::vector<platform::Ref<platform::Button>> _buttons;  // an entry may be empty

  void on_enable() override;
  void on_disable() override;

  void IsInteractableButton(bool status);

 private:
  // Ends with the panel. Buttons it locked stay locked until the panel opens again; the overlay it
  // switched on goes off with it (the claim's end).
  platform::Sequence ShowAd();
};
