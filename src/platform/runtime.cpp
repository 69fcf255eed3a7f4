/*
 * Runs the game's objects and components: their creation, copying, activation and destruction,
 * scene changes, and the fixed order of steps in a frame. Hooks may create, disable or destroy
 * things at nearly any moment, so the lists are walked by index, removed entries become null, and
 * gaps are closed later. Destroy and scene requests are normally only recorded, then carried out
 * at a set point of frame(). New trees are built completely before they are activated, whether
 * they come from a scene, a template or a copy.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "platform/reflect.h"

namespace platform {

namespace {
// Removes the null entries a list collected while it was iterated, and renumbers the slots.
void compact(std::vector<Component*>& list, int32_t Component::*slot_of) {
  // The remaining entries keep their relative order, so components go on running in the order in
  // which they were listed.
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  // A slot is how leave_frame_lists finds the entry to clear, and a stale one would clear another
  // component's. After [A, null, C] is compacted, C's slot goes from 2 to 1.
  for (size_t i = 0; i < list.size(); ++i) list[i]->*slot_of = static_cast<int32_t>(i);
}
}  // namespace

size_t detail::next_service_slot() {
  static std::atomic<size_t> next{0};
  // Only uniqueness matters here, not ordering with other memory, so relaxed is enough.
  return next.fetch_add(1, std::memory_order_relaxed);
}

ScenePreparer code_scene(std::function<void(Runtime&)> build) {
  struct Plan : ScenePlan {
    std::function<void(Runtime&)> build;
    ObjectRef construct(Runtime& runtime) override {
      // The first object built is found by position: with 3 objects before, it is after[3]. This
      // relies on new objects being appended and on the build removing none.
      const std::vector<ObjectRef> before = runtime.objects();
      build(runtime);
      std::vector<ObjectRef> after = runtime.objects();
      return after.size() > before.size() ? after[before.size()] : ObjectRef();
    }
  };
  return [build = std::move(build)](Runtime&) {
    auto plan = std::make_unique<Plan>();
    // Copied, not moved, because the same preparer is called again each time the scene is loaded.
    plan->build = build;
    return plan;
  };
}

Runtime::Runtime() = default;

Runtime::~Runtime() {
  // Teardown runs no hooks: the app is gone, not a scene unloaded.
  updaters_.clear();
  drawers_.clear();
  // Newest first, each entry emptied in turn. Services are cleared last, so they outlive the
  // objects.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) it->reset();
  objects_.clear();
  services_.clear();
}

// ---- Objects

Object& Runtime::add_object(std::string name) {
  objects_.push_back(std::unique_ptr<Object>(new Object(*this, std::move(name))));
  Object& o = *objects_.back();
  // Lets finish() clear the object's entry without a search; compact_objects() renews it whenever
  // entries move.
  o.list_index_ = objects_.size() - 1;
  o.scene_id_ = scene_id_;
  return o;
}

ObjectRef Runtime::create_object(std::string name, Object* parent) {
  Object& o = add_object(std::move(name));
  if (parent) {
    o.set_parent(parent, false);
  } else {
    o.refresh_activity();
  }
  return o.ref();
}

// Only queues the object, which stays usable until destroy_pending() runs. The flag keeps repeated
// calls from queuing it twice.
void Runtime::destroy(ObjectRef ref) {
  Object* o = ref.get();
  if (!o || o->destroy_pending_) return;
  o->destroy_pending_ = true;
  pending_destroy_.push_back(ref);
}

void Runtime::destroy(ComponentRef ref) {
  // A component can be queued twice; the second reference no longer resolves when its turn comes
  // and is skipped.
  if (ref.get()) pending_component_destroy_.push_back(ref);
}

// Marks the whole tree even when called on a child, because unload_scene() looks only at the
// root's flag to decide what goes.
void Runtime::keep_across_loads(Object& object) {
  Object* root = &object;
  while (root->parent_) root = root->parent_;
  std::vector<Object*> stack{root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    o->survives_loads_ = true;
    o->scene_id_ = -1;
    stack.insert(stack.end(), o->children_.begin(), o->children_.end());
  }
}

// Finds active objects only, the earliest created first. Null entries are objects destroyed since
// the last compaction.
ObjectRef Runtime::find_with_tag(std::string_view tag) const {
  for (const auto& o : objects_) {
    if (o && o->active_in_hierarchy_ && o->tag_ == tag) return o->ref();
  }
  return {};
}

std::vector<ObjectRef> Runtime::find_all_with_tag(std::string_view tag) const {
  std::vector<ObjectRef> found;
  for (const auto& o : objects_) {
    if (o && o->active_in_hierarchy_ && o->tag_ == tag) found.push_back(o->ref());
  }
  return found;
}

ObjectRef Runtime::find(std::string_view name) const {
  // The first pass looks among the scene's own objects and the second among those kept across
  // loads, so a scene object wins over a kept one of the same name. Inactive objects are found
  // too.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& o : objects_) {
      if (o && o->survives_loads_ == (pass == 1) && o->name_ == name) return o->ref();
    }
  }
  return {};
}

std::vector<ObjectRef> Runtime::objects() const {
  std::vector<ObjectRef> all;
  for (const auto& o : objects_) {
    if (o) all.push_back(o->ref());
  }
  return all;
}

// Copies one object and then its children, running no hooks. Each object and component adds its
// old and new id to `map`; the root's pair comes first, which instantiate() relies on.
void Runtime::clone_tree(const Object& from, Object* parent, std::vector<CopiedId>& map,
                         std::vector<Component*>& made) {
  Object& o = add_object(from.name_);
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
  }
  o.tag_ = from.tag_;
  o.active_self_ = from.active_self_;
  o.local_position_ = from.local_position_;
  o.local_rotation_ = from.local_rotation_;
  o.local_scale_ = from.local_scale_;
  o.rect = from.rect;
  map.push_back({false, from.id_, o.id_});
  for (const auto& c : from.components_) {
    // Looked up by the component's dynamic type. An unregistered one is logged and left out, and
    // the rest of the tree is still copied.
    const ClassInfo* info = Registry::instance().of(*c);
    if (!info || !info->create) {
      log_.error("Cannot copy a component that is not registered, on \"" + from.name_ + "\"");
      continue;
    }
    std::unique_ptr<Component> copy = info->create();
    // Only reflected fields carry over; other members keep the values a new component starts with.
    // The enabled state is copied separately on the next line.
    copy_fields(*c, *copy);
    copy->enabled_ = c->enabled_;
    Component* added = o.add_component(std::move(copy), info->has_update, info->has_gui);
    map.push_back({true, c->id_, added->id_});
    made.push_back(added);
  }
  // Index: the list may grow while children are copied.
  for (size_t i = 0; i < from.children_.size(); ++i) clone_tree(*from.children_[i], &o, map, made);
}

ObjectRef Runtime::instantiate(const Object& original, Vec3 position, Quat rotation, Object* parent) {
  std::vector<CopiedId> map;
  std::vector<Component*> made;
  const Id original_id = original.id_;
  ++building_;
  // Copied without a parent at first. Were the copy attached at once to a parent inside the
  // original's tree, the walk over that parent's children would reach the copy and clone it too.
  clone_tree(original, nullptr, map, made);
  --building_;
  Object* copied = detail::object_slots().get(map.front().to);
  if (!copied) return {};
  Object& root = *copied;
  // Set on the root alone, so live_copies_of() counts a copied tree once.
  root.copied_from_ = original_id;
  // References into the original's tree point into the copy instead. Objects and components are
  // numbered apart, so an object and a component may share an id: each reference matches its kind.
  for (Component* c : made) {
    for_each_ref(*c, [&](Id& id, Kind kind) {
      for (const CopiedId& entry : map) {
        // If object 7 was copied to 20 and component 7 to 31, a component reference to 7 becomes
        // 31. An id without an entry points outside the copied tree and stays as it is.
        if (entry.component == (kind == Kind::component) && entry.from == id) {
          id = entry.to;
          return;
        }
      }
    });
  }
  if (parent) root.set_parent(parent, false);
  root.set_position(position);
  root.set_rotation(rotation);
  // Comes last, so that hooks run by the activation find the copy attached, placed and with its
  // references repointed.
  root.refresh_activity();
  return root.ref();
}

ObjectRef Runtime::instantiate_template(std::string_view name, Vec3 position, Quat rotation) {
  std::unique_ptr<ScenePlan> plan = templates_ ? templates_(*this, name) : nullptr;
  if (!plan) {
    log_.error("No packaged template \"" + std::string(name) + "\"");
    return {};
  }
  const std::vector<ObjectRef> roots = construct(*plan);
  Object* o = roots.empty() ? nullptr : roots.front().get();
  if (!o) return {};
  // Only the first root is placed and returned, though every root of the template is awakened.
  // Placing it first lets its create hooks see the final position.
  o->set_position(position);
  o->set_rotation(rotation);
  awaken(roots);
  return o->ref();
}

std::vector<ObjectRef> Runtime::construct(ScenePlan& plan) {
  // Everything from this index on was built by the plan, which holds as long as objects_ is only
  // appended to meanwhile.
  const size_t first = objects_.size();
  // A count rather than a flag, so that one build can run inside another.
  ++building_;
  plan.construct(*this);
  --building_;
  std::vector<ObjectRef> roots;
  for (size_t i = first; i < objects_.size(); ++i) {
    if (objects_[i] && !objects_[i]->parent_) roots.push_back(objects_[i]->ref());
  }
  return roots;
}

void Runtime::awaken(const std::vector<ObjectRef>& roots) {
  for (ObjectRef r : roots) {
    // Each reference is resolved at its turn, since the hooks of an earlier root may have
    // destroyed a later one.
    if (Object* o = r.get()) o->refresh_activity();
  }
}

int Runtime::live_copies_of(const Object& original) const {
  int n = 0;
  for (const auto& o : objects_) {
    // Copies waiting for destruction still count until they are actually removed.
    if (o && o->copied_from_ == original.id_) ++n;
  }
  return n;
}

Service* Runtime::find_service(std::type_index type) const {
  for (const auto& [t, s] : services_) {
    if (t == type) return s.get();
  }
  return nullptr;
}

// ---- Activation

void Runtime::enter(Object& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (!c.created_) {
      // Set before the hook, so that on_create runs once per component even if the hook causes the
      // object to be entered again. Disabled components get it too.
      c.created_ = true;
      c.on_create();
    }
    if (!o.active_in_hierarchy_) return;  // the hook switched its own object off
    // Read after on_create, which may have switched the component off.
    if (c.enabled_) enable_component(c);
  }
}

void Runtime::leave(Object& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.created_ && c.enabled_) disable_component(c);
  }
  // A separate pass after all the disable hooks, so that a sequence one of them starts on any
  // component here is ended as well.
  for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->stop_all_sequences();
}

void Runtime::enable_component(Component& c) {
  // A negative slot means not listed, which prevents a second entry.
  if (c.has_update_ && c.update_slot_ < 0) {
    c.update_slot_ = static_cast<int32_t>(updaters_.size());
    updaters_.push_back(&c);
  }
  if (c.has_gui_ && c.gui_slot_ < 0) {
    c.gui_slot_ = static_cast<int32_t>(drawers_.size());
    drawers_.push_back(&c);
  }
  // start() happens once in a component's life. The queued flag keeps a component switched off and
  // on again before its start from being queued twice.
  if (!c.started_ && !c.start_queued_) {
    c.start_queued_ = true;
    pending_start_.push_back(c.ref());
  }
  // Called last, when slots and queue are settled, so the hook may disable its own component.
  c.on_enable();
}

void Runtime::leave_frame_lists(Component& c) {
  if (c.update_slot_ >= 0) {
    // Cleared instead of erased, because run_updates() may be walking the list and the other
    // components' slots must stay right.
    updaters_[c.update_slot_] = nullptr;
    c.update_slot_ = -1;
    updaters_dirty_ = true;
  }
  if (c.gui_slot_ >= 0) {
    drawers_[c.gui_slot_] = nullptr;
    c.gui_slot_ = -1;
    drawers_dirty_ = true;
  }
}

void Runtime::disable_component(Component& c) {
  leave_frame_lists(c);
  c.on_disable();
}

// ---- Destruction

void Runtime::release_component(Component& c) {
  leave_frame_lists(c);
  c.stop_all_sequences();
  c.cancel_invokes();
}

void Runtime::finish(Object& root) {
  // Children before their parent, the last child first, without recursion: no depth of hierarchy
  // may overflow the stack. Each object leaves its parent's list as it is finished.
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object& o = *stack.back();
    // Goes down until an object has no children left. For a root with children A and B the order
    // is B, A, root.
    if (!o.children_.empty()) {
      stack.push_back(o.children_.back());
      continue;
    }
    stack.pop_back();
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      // on_destroy pairs with on_create: a component that was never active gets neither. The
      // release follows, so it also ends what the hook started.
      if (c.created_) c.on_destroy();
      release_component(c);
    }
    if (o.parent_) {
      auto& siblings = o.parent_->children_;
      // Children are taken from the back, so this is the usual case. The search covers a tree root
      // in the middle of its parent's list, or a hook that changed the list.
      if (!siblings.empty() && siblings.back() == &o) {
        siblings.pop_back();
      } else {
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &o), siblings.end());
      }
      o.parent_ = nullptr;
    }
    objects_dirty_ = true;
    // Deletes the object, so `o` must not be used afterwards. The null entry keeps the other
    // objects' list_index_ right until compaction.
    objects_[o.list_index_].reset();
  }
}

void Runtime::destroy_now(Object& o) {
  // Makes a destroy() call from one of the hooks below a no-op for this object.
  o.destroy_pending_ = true;
  o.refresh_activity();  // disable hooks, and sequences end, over the whole tree
  finish(o);
}

void Runtime::destroy_component_now(Component& c) {
  Object& o = c.object();
  if (c.created_ && c.enabled_ && o.active_in_hierarchy_) disable_component(c);
  if (c.created_) c.on_destroy();
  release_component(c);
  // Searched for only after the hooks, which may have changed the list of components.
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
  if (it != o.components_.end()) o.components_.erase(it);
}

void Runtime::destroy_pending() {
  // Destroy hooks may destroy more; run until nothing is left.
  while (!pending_destroy_.empty() || !pending_component_destroy_.empty()) {
    std::vector<ComponentRef> components;
    // The batch is taken out first, so requests made by hooks go into the emptied list and are
    // handled in the next round.
    components.swap(pending_component_destroy_);
    for (ComponentRef ref : components) {
      if (Component* c = ref.get()) destroy_component_now(*c);
    }
    std::vector<ObjectRef> objects;
    objects.swap(pending_destroy_);
    for (ObjectRef ref : objects) {
      if (Object* o = ref.get()) destroy_now(*o);
    }
  }
  compact_objects();
}

void Runtime::compact_objects() {
  if (!objects_dirty_) return;
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->list_index_ = i;
  objects_dirty_ = false;
}

// ---- Scenes

void Runtime::register_scene(std::string name, int build_index, ScenePreparer prepare) {
  for (auto& s : scenes_) {
    // Registering a name again replaces its entry, leaving one scene per name.
    if (s.name == name) {
      s.build_index = build_index;
      s.prepare = std::move(prepare);
      return;
    }
  }
  scenes_.push_back({std::move(name), build_index, std::move(prepare)});
}

bool Runtime::has_scene(std::string_view name) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](const SceneEntry& s) { return s.name == name; });
}

std::string Runtime::scene_name(int build_index) const {
  if (build_index < 0) return {};  // scenes outside the build are loaded by name only
  for (const auto& s : scenes_) {
    if (s.build_index == build_index) return s.name;
  }
  return {};
}

void Runtime::load_scene(std::string_view name) {
  if (!has_scene(name)) {
    log_.error("Scene \"" + std::string(name) + "\" is not in the build; the current scene stays");
    return;
  }
  // Only recorded; frame() does the change near its start. The last accepted request wins, and a
  // refused one leaves an earlier request standing.
  requested_scene_ = name;
  load_requested_ = true;
}

void Runtime::load_scene(int build_index) {
  std::string name = scene_name(build_index);
  if (name.empty()) {
    log_.error("No scene at build position " + std::to_string(build_index) + "; the current scene stays");
    return;
  }
  load_scene(name);
}

bool Runtime::load_scene_now(std::string_view name) {
  // Drops any waiting request, which would otherwise replace this scene on the next frame. The
  // load itself happens within this call.
  load_requested_ = false;
  return apply_load(name);
}

void Runtime::unload_scene() {
  // The size is read again each time, so objects created by destroy hooks are unloaded too.
  // Entries become null in place, so the index stays right.
  for (size_t i = 0; i < objects_.size(); ++i) {
    Object* o = objects_[i].get();
    if (o && !o->parent_ && !o->survives_loads_) destroy_now(*o);
  }
  compact_objects();
}

bool Runtime::apply_load(std::string_view name) {
  auto entry =
      std::find_if(scenes_.begin(), scenes_.end(), [&](const SceneEntry& s) { return s.name == name; });
  if (entry == scenes_.end()) {
    log_.error("Scene \"" + std::string(name) + "\" is not in the build; the current scene stays");
    return false;
  }
  // Prepared before anything is unloaded, so a scene that cannot be prepared leaves the current
  // one running.
  std::unique_ptr<ScenePlan> plan = entry->prepare ? entry->prepare(*this) : nullptr;
  if (!plan) return false;  // the preparer has written its faults to the log
  // Copied because hooks run by the unload may register scenes or request another load, changing
  // the storage that `entry` and `name` refer to.
  const std::string scene = entry->name;
  unload_scene();
  // Raised before construction, so that the new objects carry the new scene's number.
  ++scene_id_;
  active_scene_ = scene;
  // The whole scene exists before the first hook runs, so on_create can find any object in it.
  awaken(construct(*plan));
  if (on_scene_loaded) on_scene_loaded(active_scene_);
  return true;
}

// ---- The frame

void Runtime::run_starts() {
  // The list may grow during the loop, so components enabled by a start() are started in this same
  // pass.
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i].get();
    if (!c) continue;
    // Cleared even when the start is skipped, so that enabling the component later queues it
    // again.
    c->start_queued_ = false;
    if (c->started_ || !c->active_and_enabled()) continue;
    c->started_ = true;
    c->start();
  }
  pending_start_.clear();
}

void Runtime::deliver_contacts() {
  std::vector<Physics::Contact> contacts;
  // Contacts recorded while these are delivered wait for the next frame.
  contacts.swap(physics_.contacts_);
  auto deliver = [](Object& to, Collider& other) {
    // Held as a reference so that the loop notices when a hook destroys the other collider and
    // stops.
    const Ref<Collider> other_ref(&other);
    for (size_t i = 0; i < to.components_.size(); ++i) {
      Component& c = *to.components_[i];
      if (!other_ref || !to.active_in_hierarchy_) return;
      if (c.created_ && c.enabled_) c.on_trigger_enter(*other_ref.get());
    }
  };
  for (const auto& contact : contacts) {
    Object* a = contact.entering.get();
    Object* b = contact.trigger.get();
    if (!a || !b || !a->active_in_hierarchy_ || !b->active_in_hierarchy_) continue;
    Ref<Collider> ca(a->get_component<Collider>());
    Ref<Collider> cb(b->get_component<Collider>());
    if (!ca || !cb) continue;
    deliver(*b, *ca.get());
    // Checked again, because the trigger's hooks ran first and may have destroyed either side.
    if (cb && contact.entering.get()) deliver(*a, *cb.get());
  }
}

void Runtime::run_updates() {
  // The count is fixed before the loop, so components enabled during the pass wait for the next
  // frame.
  const size_t n = updaters_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updaters_[i];
    // One enabled after run_starts() is listed but not started, and must not update before its
    // start.
    if (c && c->started_) c->update();
  }
  if (updaters_dirty_) {
    compact(updaters_, &Component::update_slot_);
    updaters_dirty_ = false;
  }
}

void Runtime::run_gui() {
  gui_.begin_pass();
  // Bounded and compacted in the same way as the updates.
  const size_t n = drawers_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = drawers_[i];
    if (c && c->started_) c->on_gui();
  }
  if (drawers_dirty_) {
    compact(drawers_, &Component::gui_slot_);
    drawers_dirty_ = false;
  }
  gui_.end_pass();
}

void Runtime::frame() {
  time_.advance();
  // The scheduler gets the new time before any game code runs in this frame.
  scheduler_.set_now(time_.time(), time_.realtime(), time_.frame_count());
  main_thread_.drain();
  if (load_requested_) {
    // Cleared before loading, so that a scene requested by a hook during the load is kept for the
    // next frame.
    load_requested_ = false;
    apply_load(requested_scene_);
  }
  // Each step is skipped at the cost of a test when it has nothing to do, as on most frames.
  if (!pending_start_.empty()) run_starts();
  if (!physics_.contacts_.empty()) deliver_contacts();
  run_updates();
  if (scheduler_.anything_due()) scheduler_.run_due();
  if (!drawers_.empty() || !gui_.idle()) run_gui();
  // After updates and drawing, so an object destroyed during the frame still takes part in the
  // rest of it.
  if (!pending_destroy_.empty() || !pending_component_destroy_.empty() || objects_dirty_) destroy_pending();
  if (awake_hooks_ > 0) run_frame_end_hooks();
  device_.note_connection();
}

void Runtime::add_frame_end_hook(std::function<void()> hook) {
  // Returning true keeps the hook awake, so it runs at every frame end.
  add_sleeping_frame_end_hook([hook = std::move(hook)] {
    hook();
    return true;
  });
}

Runtime::FrameEndHook Runtime::add_sleeping_frame_end_hook(std::function<bool()> hook) {
  frame_end_hooks_.push_back(std::move(hook));
  const FrameEndHook added = frame_end_hooks_.size() - 1;
  // One word holds 64 hooks: hook 64 gives 64 / 64 = 1 and needs a second word. Indices grow by
  // one, so one new word is enough.
  if (added / 64 >= awake_.size()) awake_.push_back(0);
  wake(added);
  return added;
}

void Runtime::run_frame_end_hooks() {
  // Indexed, and each word read again after every call: a hook may add hooks or wake one, which
  // runs at this frame end if it comes later in the list.
  for (size_t w = 0; w < awake_.size(); ++w) {
    uint64_t passed = 0;  // the bits up to the hook that ran last
    for (;;) {
      const uint64_t waiting = awake_[w] & ~passed;
      if (!waiting) break;
      const int b = std::countr_zero(waiting);
      // Marks this bit and all lower ones as passed: for b = 2, (2 << 2) - 1 = 7. For b = 63 the
      // shift gives 0, and subtracting 1 sets every bit.
      passed |= (uint64_t{2} << b) - 1;
      const bool more = frame_end_hooks_[w * 64 + static_cast<size_t>(b)]();
      const uint64_t bit = uint64_t{1} << b;
      // A hook that returns false goes to sleep. The bit is tested again so that the count drops
      // only if the hook was still awake.
      if (!more && (awake_[w] & bit)) {
        awake_[w] &= ~bit;
        --awake_hooks_;
      }
    }
  }
}

void Runtime::send_to_background() {
  // By index, so a hook that adds another does not upset the loop, and the added one runs too.
  for (size_t i = 0; i < lifecycle_hooks_.size(); ++i) lifecycle_hooks_[i]();
}

void Runtime::quit() {
  device_.quit();
  // Quitting runs the same lifecycle hooks as going to the background, after the device has been
  // told.
  send_to_background();
}

}  // namespace platform
