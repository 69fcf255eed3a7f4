#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Object;
class Component;

// A slot index with the generation it was issued for. Generation 0 is never issued, so a
// default Id is empty, and a destroyed target reads exactly like a reference never set.
struct Id {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const Id&, const Id&) = default;
};

namespace detail {

// Process-wide table of live objects or components. Destroying a target bumps the slot's
// generation, so stale handles fail one check instead of touching freed memory. Main thread only.
template <class T>
class SlotTable {
 public:
  Id add(T* target) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({nullptr, 0});
    }
    Slot& s = slots_[index];
    s.target = target;
    ++s.generation;
    return {index, s.generation};
  }

  void remove(Id id) {
    if (get(id) == nullptr) return;
    Slot& s = slots_[id.index];
    s.target = nullptr;
    ++s.generation;
    free_.push_back(id.index);
  }

  T* get(Id id) const {
    if (id.generation == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.target : nullptr;
  }

 private:
  struct Slot {
    T* target;
    uint32_t generation;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// Initialised before any code runs (constinit), so that a handle's check is inline: every reference
// the game follows goes through it.
#ifdef __cpp_lib_constexpr_vector
inline constinit SlotTable<Object> object_table;
inline constinit SlotTable<Component> component_table;
#else
// An older library (emscripten's) has no constant-initialised vector; before its constructor runs, the
// zero-filled table is an empty one all the same.
inline SlotTable<Object> object_table;
inline SlotTable<Component> component_table;
#endif
inline SlotTable<Object>& object_slots() {
  return object_table;
}
inline SlotTable<Component>& component_slots() {
  return component_table;
}

}  // namespace detail

// A reference to a scene object that reads empty once the object is destroyed.
class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(Id id) : id_(id) {}

  Object* get() const { return detail::object_slots().get(id_); }
  Object* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  Id id() const { return id_; }
  Id& id_storage() { return id_; }  // for reflection, which points copied references into a copy

  // Two references are equal when they name the same live object; every empty or stale
  // reference equals every other.
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }

 private:
  Id id_;
};

// An untyped reference to a component; see Ref<T> for the typed form the game uses.
class ComponentRef {
 public:
  ComponentRef() = default;
  explicit ComponentRef(Id id) : id_(id) {}

  Component* get() const { return detail::component_slots().get(id_); }
  explicit operator bool() const { return get() != nullptr; }
  Id id() const { return id_; }
  Id& id_storage() { return id_; }
  friend bool operator==(const ComponentRef& a, const ComponentRef& b) { return a.get() == b.get(); }

 private:
  Id id_;
};

}  // namespace platform
