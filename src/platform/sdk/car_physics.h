#pragma once

#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace platform {

// The car-physics package's global settings: the handling preset every vehicle drives with and the
// on-screen control scheme. They live as long as the app, so a scheme chosen in the menu carries
// into the gameplay scene. Scripts read and set them as @carphysics.preset and @carphysics.scheme.
class CarPhysicsSettings : public Service {
 public:
  static constexpr std::string_view kArcade = "arcade";
  static constexpr std::string_view kSimulation = "simulation";
  static constexpr std::string_view kWheel = "wheel";
  static constexpr std::string_view kButtons = "buttons";

  std::string preset{kArcade};   // "arcade" or "simulation"
  std::string scheme{kButtons};  // "wheel" (steering wheel) or "buttons" (touch buttons)

  void use_arcade() { preset = kArcade; }
  void use_simulation() { preset = kSimulation; }
  void use_wheel() { scheme = kWheel; }
  void use_buttons() { scheme = kButtons; }
  bool arcade() const { return preset == kArcade; }
  bool wheel() const { return scheme == kWheel; }
};

}  // namespace platform
