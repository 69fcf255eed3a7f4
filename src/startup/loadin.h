#pragma once

#include "platform/runtime.h"
#include "platform/sequence.h"

// The start-up scene's controller: the splash for 8 s, the scene's own loading screen for 2 s, then
// the menu scene through the scene loader. It runs once per launch.
class loadin : public platform::Component {
 public:
  // Game seconds from its start: the splash, then the loading screen until the menu is asked for.
  static constexpr double kSplashSeconds = 8;
  static constexpr double kLoadingSeconds = 2;

  platform::ObjectRef splashScreen;   // shown when the scene opens
  platform::ObjectRef LoadingScreen;  // hidden when the scene opens

  void start() override;

 private:
  platform::Sequence splash();
  platform::Sequence handoff();
};
