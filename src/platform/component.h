#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/handle.h"
#include "platform/scheduler.h"
#include "platform/sequence.h"

namespace platform {

class Object;
class Runtime;
class Collider;
class Log;

// The base of every behaviour attached to a scene object. The runtime calls the hooks at the
// moments of the frame (see Runtime::frame); a component overrides the ones it needs.
class Component {
 public:
  Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // Components come from pools by size: those made one after another lie side by side, so the
  // update pass walks memory in order instead of hopping over objects, names and lists.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  Object& object() const { return *object_; }
  ObjectRef object_ref() const;
  Runtime& runtime() const;
  ComponentRef ref() const { return ComponentRef(id_); }
  Id id() const { return id_; }

  // The component's own switch; it takes effect only while its object is active in the scene.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool active_and_enabled() const;
  bool started() const { return started_; }

  // Timed sequences and delayed calls belong to this component. Sequences end when its object is
  // deactivated or destroyed; delayed calls end when the component is destroyed.
  RoutineId start_sequence(Sequence sequence);
  void stop_sequence(RoutineId id);
  void stop_all_sequences();
  RoutineId invoke(std::function<void()> call, double delay, Clock clock = Clock::scaled);
  RoutineId invoke_repeating(std::function<void()> call, double delay, double interval,
                             Clock clock = Clock::scaled);
  void cancel_invokes();
  // The sequences this component started; those that ended may still be listed.
  std::vector<RoutineId> sequences() const;

  // Shorthands for the services every behaviour uses.
  Log& log() const;

  // Hooks, overridden as public members: the runtime looks them up by name to keep classes that
  // do not update or draw off the per-frame lists.
  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void on_trigger_enter(Collider& /*other*/) {}
  virtual void on_gui() {}
  virtual void on_destroy() {}

 private:
  friend class Object;
  friend class Runtime;

  // A call after `delay`, then every `interval` seconds when interval >= 0.
  RoutineId schedule_call(std::function<void()> call, double delay, double interval, Clock clock);

  struct Owned;  // the sequences and delayed calls it started
  Owned& owned();

  // Kept small: the per-frame passes read these next to the class's own fields.
  Object* object_ = nullptr;
  Id id_;
  int32_t update_slot_ = -1;
  int32_t gui_slot_ = -1;
  bool enabled_ = true;
  bool created_ = false;  // on_create has run (the object was active in the scene once)
  bool started_ = false;
  bool start_queued_ = false;
  bool has_update_ = false;
  bool has_gui_ = false;
  std::unique_ptr<Owned> owned_;  // made on first use
};

// A typed reference to a component that reads empty once the component (or its object) is gone.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) : id_(target ? static_cast<const Component*>(target)->id() : Id{}) {}  // NOLINT

  T* get() const { return static_cast<T*>(detail::component_slots().get(id_)); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  Id id() const { return id_; }
  Id& id_storage() { return id_; }
  ComponentRef untyped() const { return ComponentRef(id_); }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  Id id_;
};

namespace detail {
// Whether T overrides a hook; a class that does not is kept off the per-frame lists.
template <class T>
constexpr bool overrides_update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
template <class T>
constexpr bool overrides_gui = !std::is_same_v<decltype(&T::on_gui), void (Component::*)()>;
template <class T>
constexpr bool overrides_start = !std::is_same_v<decltype(&T::start), void (Component::*)()>;
}  // namespace detail

}  // namespace platform
