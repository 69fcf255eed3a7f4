#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace platform {

// A collider; a trigger collider reports the colliders that enter it.
class Collider : public Component {
 public:
  bool is_trigger = false;
  // The shape, in the object's own frame and scaled with it: a box of `size` (width along x, height
  // along y, length along z) centred on the object, or, when `radius` is above 0, an upright
  // cylinder of that radius and of height size.y. Only a physics simulation reads them.
  Vec3 size{1, 1, 1};
  float radius = 0;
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
