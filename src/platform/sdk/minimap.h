#pragma once

#include "platform/runtime.h"

namespace platform {

// The minimap: it centres on one target object. A pick-up takes the active object tagged "Player"
// when the minimap has no live target, and leaves a live target alone.
class Minimap : public Service {
 public:
  static constexpr std::string_view kTargetTag = "Player";

  explicit Minimap(Runtime& runtime) : runtime_(runtime) {}

  ObjectRef target;

  void pick_up_target() {
    if (!target) target = runtime_.find_with_tag(kTargetTag);
  }

 private:
  Runtime& runtime_;
};

}  // namespace platform
