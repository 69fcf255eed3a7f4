#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

namespace platform {

// A collider; a trigger collider reports the colliders that enter it.
class Collider : public Component {
 public:
  bool is_trigger = false;
};

// A rigid body; a kinematic one is moved only by the game, not by forces.
class RigidBody : public Component {
 public:
  bool is_kinematic = false;
};

// The physics simulator: contacts are queued (by the game's physics stand-in or by a script) and
// delivered at their place in the frame.
class Physics {
 public:
  // The collider of `entering` enters the trigger of `trigger`.
  void enter(ObjectRef entering, ObjectRef trigger) { contacts_.push_back({entering, trigger}); }

 private:
  friend class Runtime;
  struct Contact {
    ObjectRef entering, trigger;
  };
  std::vector<Contact> contacts_;
};

}  // namespace platform
