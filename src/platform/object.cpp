/*
 * Keeps parent links, active states and transforms of scene objects consistent with one another.
 * Transforms are stored relative to the parent, and world values are worked out by climbing the
 * parents on each call, so moving an ancestor needs no update below it. A change of parent or of
 * the active flag ends in refresh_activity, which has the runtime enter or leave the objects whose
 * effective state changed.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/runtime.h"

namespace platform {

Object::Object(Runtime& runtime, std::string name) : runtime_(&runtime), name_(std::move(name)) {
  id_ = detail::object_slots().add(this);
}

Object::~Object() {
  detail::object_slots().remove(id_);
}

ObjectRef Object::child(size_t index) const {
  return index < children_.size() ? children_[index]->ref() : ObjectRef();
}

bool Object::is_descendant_of(const Object& other) const {
  for (const Object* p = this; p; p = p->parent_) {
    if (p == &other) return true;
  }
  return false;
}

void Object::set_parent(Object* parent, bool keep_world_transform) {
  if (parent == parent_) return;
  // Would make a cycle. An object without children can only be its own ancestor, which keeps
  // building a deep hierarchy linear.
  if (parent == this || (parent && !children_.empty() && parent->is_descendant_of(*this))) return;
  // Both are read under the old parent, because the same local values mean another place once
  // parent_ changes.
  Vec3 world_position = position();
  Quat world_rotation = rotation();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    survives_loads_ = parent_->survives_loads_;
    scene_id_ = parent_->scene_id_;
  }
  if (keep_world_transform) {
    // Only position and rotation are restored. The local scale stays as it is, so the world scale
    // can change with the new parent.
    set_position(world_position);
    set_rotation(world_rotation);
  }
  refresh_activity();
}

void Object::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  // Reports the object's own flag, ahead of any enter or leave, and even when an inactive parent
  // means that nothing else will change.
  if (runtime_->on_activation_change) runtime_->on_activation_change(*this, active);
  refresh_activity();
}

bool Object::update_activity() {
  const bool should =
      active_self_ && !destroy_pending_ && (parent_ == nullptr || parent_->active_in_hierarchy_);
  if (should == active_in_hierarchy_) return false;
  // Stored before the runtime is called, so code run by that call already reads the new state.
  active_in_hierarchy_ = should;
  if (should) {
    runtime_->enter(*this);
  } else {
    runtime_->leave(*this);
  }
  return true;
}

void Object::refresh_activity() {
  if (runtime_->building_ > 0) return;  // the built objects are awakened together afterwards
  // Children look only at their own flags and this object's effective state, so if that did not
  // change, nothing below can change either.
  if (!update_activity()) return;
  // Children follow, parents before children, depth first; those whose activity changed pass it on.
  // An explicit stack keeps deep hierarchies off the call stack. It is the runtime's, shared by the
  // calls that hooks make meanwhile, each working above where it began; children are indexed again
  // each time, as a hook may have changed the list.
  auto& stack = runtime_->activity_stack_;
  const size_t base = stack.size();
  stack.push_back({this, 0});
  while (stack.size() > base) {
    const auto [object, next] = stack.back();
    if (next >= object->children_.size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before the child is pushed, since after the push back() is the child's entry.
    ++stack.back().second;
    Object* child = object->children_[next];
    if (child->update_activity()) stack.push_back({child, 0});
  }
}

// Scales, rotates, then translates: under an unrotated parent at x = 10 with scale 2, a local x of
// 1 lies at world x = 12.
Vec3 Object::position() const {
  if (!parent_) return local_position_;
  Vec3 s = parent_->lossy_scale();
  Vec3 scaled{local_position_.x * s.x, local_position_.y * s.y, local_position_.z * s.z};
  return parent_->position() + parent_->rotation() * scaled;
}

// Undoes position() in reverse order: world x = 12 under a parent at 10 with scale 2 gives (12 -
// 10) / 2 = 1. On an axis with scale 0 every local value lands on the same spot, so 0 is stored
// instead of dividing.
void Object::set_position(Vec3 world) {
  if (!parent_) {
    local_position_ = world;
    return;
  }
  Vec3 local = parent_->rotation().inverse() * (world - parent_->position());
  Vec3 s = parent_->lossy_scale();
  local_position_ = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0,
                     s.z != 0 ? local.z / s.z : 0};
}

Quat Object::rotation() const {
  return parent_ ? (parent_->rotation() * local_rotation_).normalized() : local_rotation_;
}

void Object::set_rotation(Quat world) {
  local_rotation_ = parent_ ? (parent_->rotation().inverse() * world).normalized() : world.normalized();
}

// Multiplies the scales axis by axis and ignores rotation, so for a turned child of an unevenly
// scaled parent the result is an approximation.
Vec3 Object::lossy_scale() const {
  if (!parent_) return local_scale_;
  Vec3 p = parent_->lossy_scale();
  return {p.x * local_scale_.x, p.y * local_scale_.y, p.z * local_scale_.z};
}

void Object::look_at(Vec3 target, Vec3 world_up) {
  Vec3 direction = target - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (direction.length() <= 1e-6f) return;
  set_rotation(Quat::look_rotation(direction, world_up));
}

void Object::rotate(Vec3 euler_degrees, Space space) {
  Quat delta = Quat::euler(euler_degrees);
  if (space == Space::self) {
    // Multiplying on the right turns about the object's own axes; the world case multiplies on the
    // left to turn about the world's.
    local_rotation_ = (local_rotation_ * delta).normalized();
  } else {
    set_rotation(delta * rotation());
  }
}

void Object::rotate_around(Vec3 point, Vec3 axis, float degrees) {
  Quat q = Quat::angle_axis(degrees, axis);
  // The offset from the point and the orientation turn by the same q, so the object keeps the same
  // side towards the point.
  set_position(point + q * (position() - point));
  set_rotation(q * rotation());
}

void Object::attach(std::unique_ptr<Component> component, bool has_update, bool has_gui) {
  // Stays valid after the move below, which hands over ownership without relocating the component.
  Component& c = *component;
  c.object_ = this;
  c.id_ = detail::component_slots().add(&c);
  c.has_update_ = has_update;
  c.has_gui_ = has_gui;
  components_.push_back(std::move(component));
  if (active_in_hierarchy_ && runtime_->building_ == 0) {
    c.created_ = true;
    c.on_create();
    // on_create may have disabled the component or deactivated the object, so both are read again
    // before enabling.
    if (c.enabled_ && active_in_hierarchy_ && detail::component_slots().get(c.id_))
      runtime_->enable_component(c);
  }
}

}  // namespace platform
