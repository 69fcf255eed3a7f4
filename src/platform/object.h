#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/layout.h"
#include "platform/math.h"

namespace platform {

class Runtime;

// A scene object: name, tag, active flag, place in the hierarchy, transform and components.
// Objects are owned by the runtime and reached through ObjectRef; a raw Object& is only good for
// the call that produced it.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  Runtime& runtime() const { return *runtime_; }
  ObjectRef ref() const { return ObjectRef(id_); }
  Id id() const { return id_; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool compare_tag(std::string_view tag) const { return tag_ == tag; }

  // The object's own flag, and whether it and all its parents are active.
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);

  ObjectRef parent() const { return parent_ ? parent_->ref() : ObjectRef(); }
  size_t child_count() const { return children_.size(); }
  ObjectRef child(size_t index) const;  // empty when out of range
  void set_parent(Object* parent, bool keep_world_transform = true);
  bool is_descendant_of(const Object& other) const;

  // Local transform, relative to the parent.
  Vec3 local_position() const { return local_position_; }
  void set_local_position(Vec3 p) { local_position_ = p; }
  Quat local_rotation() const { return local_rotation_; }
  void set_local_rotation(Quat q) { local_rotation_ = q.normalized(); }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 s) { local_scale_ = s; }
  Vec3 local_euler_angles() const { return local_rotation_.euler_angles(); }
  void set_local_euler_angles(Vec3 degrees) { local_rotation_ = Quat::euler(degrees); }

  // World transform.
  Vec3 position() const;
  void set_position(Vec3 world);
  Quat rotation() const;
  void set_rotation(Quat world);
  Vec3 euler_angles() const { return rotation().euler_angles(); }
  void set_euler_angles(Vec3 degrees) { set_rotation(Quat::euler(degrees)); }
  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 lossy_scale() const;

  void look_at(Vec3 target, Vec3 world_up = Vec3::up());
  enum class Space { self, world };
  void rotate(Vec3 euler_degrees, Space space = Space::self);
  void rotate_around(Vec3 point, Vec3 axis, float degrees);

  // Components. add_component runs the created and enabled hooks at once when the object is
  // active in the scene (and the scene is not being built).
  template <class T>
  T* add_component() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    attach(std::move(owned), detail::overrides_update<T>, detail::overrides_gui<T>);
    return raw;
  }
  Component* add_component(std::unique_ptr<Component> component, bool has_update, bool has_gui) {
    Component* raw = component.get();
    attach(std::move(component), has_update, has_gui);
    return raw;
  }

  template <class T>
  T* get_component() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  T* get_component_in_children() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool survives_loads() const { return survives_loads_; }
  bool destroy_pending() const { return destroy_pending_; }
  // The template object this one was copied from, if any.
  ObjectRef copied_from() const { return ObjectRef(copied_from_); }
  int scene_id() const { return scene_id_; }

  // Where a widget sits on the screen, in its parent's rectangle (scene data's "rect"); none: the
  // parent's rectangle. Read by screen_rect.
  std::optional<RectLayout> rect;

 private:
  friend class Runtime;
  friend class Component;
  Object(Runtime& runtime, std::string name);

  void attach(std::unique_ptr<Component> component, bool has_update, bool has_gui);
  void refresh_activity();
  // Brings this object's activity in step with its flag and parent, running the hooks; true when it
  // changed.
  bool update_activity();

  Runtime* runtime_;
  Id id_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;  // kept in step with the hierarchy by refresh_activity
  bool survives_loads_ = false;
  bool destroy_pending_ = false;
  int scene_id_ = 0;
  size_t list_index_ = 0;  // place in the runtime's object list
  Id copied_from_;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 local_position_;
  Quat local_rotation_;
  Vec3 local_scale_{1, 1, 1};
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Object::get_component_in_children() const {
  if (!active_in_hierarchy_) return nullptr;
  if (T* t = get_component<T>()) return t;
  for (Object* child : children_) {
    if (T* t = child->get_component_in_children<T>()) return t;
  }
  return nullptr;
}

}  // namespace platform
