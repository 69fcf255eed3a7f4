#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/scheduler.h"
#include "platform/services.h"

namespace platform {

class Runtime;

// A scene or template in two phases, so that one with faults never replaces what is loaded:
// preparing checks everything (and logs each fault), and the plan then builds without failing.
class ScenePlan {
 public:
  virtual ~ScenePlan() = default;
  // Creates the objects; returns the first root object.
  virtual ObjectRef construct(Runtime& runtime) = 0;
};
using ScenePreparer = std::function<std::unique_ptr<ScenePlan>(Runtime&)>;
using TemplatePreparer = std::function<std::unique_ptr<ScenePlan>(Runtime&, std::string_view name)>;

// A scene built by code, which cannot have faults.
ScenePreparer code_scene(std::function<void(Runtime&)> build);

// Base of the platform services that live as long as the runtime (see Runtime::service).
class Service {
 public:
  virtual ~Service() = default;
};

namespace detail {
size_t next_service_slot();
// Each service class's place in every runtime's table, numbered on first use.
template <class T>
size_t service_slot() {
  static const size_t slot = next_service_slot();
  return slot;
}
}  // namespace detail

// The headless engine: objects and components, the frame, time, scenes and the services.
//
// One frame, in this order: run actions posted from other threads; apply a pending scene load;
// start components enabled since the last frame; deliver trigger contacts; update; resume timed
// sequences and delayed calls that are due; the drawing pass; destroy what was destroyed during
// the frame; then the frame-end hooks (the store's commit).
class Runtime {
 public:
  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Objects.
  ObjectRef create_object(std::string name, Object* parent = nullptr);
  void destroy(ObjectRef object);        // at the end of the frame
  void destroy(ComponentRef component);  // at the end of the frame
  void keep_across_loads(Object& object);
  ObjectRef find_with_tag(std::string_view tag) const;  // the first active object with the tag
  std::vector<ObjectRef> find_all_with_tag(std::string_view tag) const;
  // By name: the active scene first, then the objects that survive loads.
  ObjectRef find(std::string_view name) const;
  template <class T>
  T* find_component() const;  // the first live component of the class on an active object
  template <class T>
  std::vector<T*> find_components() const;
  // Every live object, in creation order.
  std::vector<ObjectRef> objects() const;

  // A copy of `original` and everything under it, with references inside the copy pointing into
  // the copy. It is created in the active scene, as a root or under `parent`.
  ObjectRef instantiate(const Object& original, Vec3 position, Quat rotation, Object* parent = nullptr);
  // A copy of a packaged template, by name; empty (and an error line) when there is none.
  ObjectRef instantiate_template(std::string_view name, Vec3 position, Quat rotation);
  int live_copies_of(const Object& original) const;

  // Scenes.
  // A build index below 0 leaves the scene out of the build: it loads by name only.
  void register_scene(std::string name, int build_index, ScenePreparer prepare);
  void set_template_source(TemplatePreparer prepare) { templates_ = std::move(prepare); }
  // Requests take effect at the start of the next frame; an unknown scene is an error line and
  // nothing else.
  void load_scene(std::string_view name);
  void load_scene(int build_index);
  // Loads at once; false (the current scene stays) if the scene is unknown or has faults.
  bool load_scene_now(std::string_view name);
  const std::string& active_scene() const { return active_scene_; }
  bool has_scene(std::string_view name) const;
  std::string scene_name(int build_index) const;  // empty if none

  // The frame.
  void frame();
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }
  // A hook run at the end of every frame.
  void add_frame_end_hook(std::function<void()> hook);
  // A hook run at the end of the frames on which it has work: it answers whether it has more for
  // the next frame end, and sleeps when it has none until its owner wakes it. Frames with nothing
  // to hand over, save or check then call no hook at all.
  using FrameEndHook = size_t;
  FrameEndHook add_sleeping_frame_end_hook(std::function<bool()> hook);
  void wake(FrameEndHook hook) {
    uint64_t& word = awake_[hook / 64];
    const uint64_t bit = uint64_t{1} << (hook % 64);
    if (!(word & bit)) ++awake_hooks_;
    word |= bit;
  }
  // The app goes to the background or is asked to quit: the lifecycle hooks run at once.
  void add_lifecycle_hook(std::function<void()> hook) { lifecycle_hooks_.push_back(std::move(hook)); }
  void send_to_background();
  void quit();
  // Delivers the queued trigger contacts now (the frame does this at its place).
  void deliver_contacts();

  Time& time() { return time_; }
  Log& log() { return log_; }
  Scheduler& scheduler() { return scheduler_; }
  MainThreadQueue& main_thread() { return main_thread_; }
  Physics& physics() { return physics_; }
  Audio& audio() { return audio_; }
  Device& device() { return device_; }
  Materials& materials() { return materials_; }
  Gui& gui() { return gui_; }

  // A long-lived service of a later layer (ads, analytics, vehicle physics...), made on first use.
  template <class T>
  T& service();
  template <class T>
  T* find_service() const;
  Service* find_service(std::type_index type) const;  // null until the service was first used

  // Observers for the console's trace.
  std::function<void(const Object&, bool active)> on_activation_change;
  std::function<void(const std::string& scene)> on_scene_loaded;

 private:
  friend class Object;
  friend class Component;

  void enter(Object& object);  // became active in the scene
  void leave(Object& object);  // stopped being active in the scene
  void enable_component(Component& c);
  void disable_component(Component& c);
  void leave_frame_lists(Component& c);  // off the update and drawing lists
  void run_starts();
  void run_updates();
  void run_gui();
  void destroy_pending();
  void destroy_now(Object& object);
  void destroy_component_now(Component& c);
  void unload_scene();
  // Builds a plan's objects without hooks, then wakes them: the objects active in the scene get
  // their created and enabled hooks, parents first.
  std::vector<ObjectRef> construct(ScenePlan& plan);
  void awaken(const std::vector<ObjectRef>& roots);
  bool apply_load(std::string_view name);
  void compact_objects();
  void finish(Object& object);
  void release_component(Component& c);
  Object& add_object(std::string name);
  struct CopiedId {
    bool component;  // else an object
    Id from, to;
  };
  void clone_tree(const Object& from, Object* parent, std::vector<CopiedId>& map,
                  std::vector<Component*>& made);

  struct SceneEntry {
    std::string name;
    int build_index;
    ScenePreparer prepare;
  };

  Time time_;
  Log log_;
  Scheduler scheduler_;
  MainThreadQueue main_thread_;
  Physics physics_;
  Audio audio_;
  Device device_;
  Materials materials_;
  Gui gui_;

  std::vector<std::unique_ptr<Object>> objects_;  // creation order; null entries are compacted
  bool objects_dirty_ = false;
  int building_ = 0;  // while > 0, hooks wait until the built objects are awakened
  std::vector<Component*> updaters_;
  std::vector<Component*> drawers_;
  bool updaters_dirty_ = false, drawers_dirty_ = false;
  std::vector<std::pair<Object*, size_t>> activity_stack_;  // see Object::refresh_activity
  std::vector<ComponentRef> pending_start_;
  std::vector<ObjectRef> pending_destroy_;
  std::vector<ComponentRef> pending_component_destroy_;

  std::vector<SceneEntry> scenes_;
  TemplatePreparer templates_;
  std::string active_scene_;
  int scene_id_ = 0;
  std::string requested_scene_;
  bool load_requested_ = false;

  void run_frame_end_hooks();
  // In the order they were added, which they run in; each answers whether it has more for the next
  // frame end. A deque: a hook that adds hooks does not move the one running.
  std::deque<std::function<bool()>> frame_end_hooks_;
  std::vector<uint64_t> awake_;  // a bit per hook, so that the frame end visits the awake ones only
  size_t awake_hooks_ = 0;
  std::vector<std::function<void()>> lifecycle_hooks_;
  std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> services_;  // in the order made
  std::vector<Service*> service_table_;  // by detail::service_slot, null where none is made
};

template <class T>
T* Runtime::find_component() const {
  for (const auto& o : objects_) {
    if (!o || !o->active_in_hierarchy()) continue;
    if (T* t = o->get_component<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Runtime::find_components() const {
  std::vector<T*> found;
  for (const auto& o : objects_) {
    if (!o || !o->active_in_hierarchy()) continue;
    for (const auto& c : o->components()) {
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    }
  }
  return found;
}

template <class T>
T& Runtime::service() {
  if (T* found = find_service<T>()) return *found;
  std::unique_ptr<T> made;
  if constexpr (std::is_constructible_v<T, Runtime&>) {
    made = std::make_unique<T>(*this);
  } else {
    made = std::make_unique<T>();
  }
  T& ref = *made;
  const size_t slot = detail::service_slot<T>();
  if (slot >= service_table_.size()) service_table_.resize(slot + 1, nullptr);
  service_table_[slot] = &ref;
  services_.emplace_back(std::type_index(typeid(T)), std::move(made));
  return ref;
}

// Found by the class's slot, not by comparing type names: the game reaches its services every frame.
template <class T>
T* Runtime::find_service() const {
  const size_t slot = detail::service_slot<T>();
  return slot < service_table_.size() ? static_cast<T*>(service_table_[slot]) : nullptr;
}

}  // namespace platform
