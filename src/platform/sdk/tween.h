#pragma once

#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace platform {

// The tweening library as the game reaches it. It glides an object's world position in a straight
// line at constant speed; easing, loops, rotation and scale tweens come with the interface
// animations and are added behind this same service.
class Tweening : public Service {
 public:
  explicit Tweening(Runtime& runtime) : runtime_(runtime) {}

  // Moves `target` to the world position `to` over `duration` seconds of game time, starting after
  // `delay` seconds from wherever it is then. A new move of the same object replaces the running
  // one; a destroyed target ends its move.
  void move(ObjectRef target, Vec3 to, double duration, double delay = 0);
  // Whether a move of `target` is still under way.
  bool moving(ObjectRef target) const;

 private:
  Sequence glide(ObjectRef target, Vec3 to, double duration, double delay);

  Runtime& runtime_;
  std::vector<std::pair<Id, RoutineId>> moves_;  // the running move of each object
};

}  // namespace platform
