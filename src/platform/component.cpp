#include "platform/component.h"

#include <algorithm>

#include "platform/object.h"
#include "platform/runtime.h"

namespace platform {

Component::~Component() {
  detail::component_slots().remove(id_);
}

ObjectRef Component::object_ref() const {
  return object_->ref();
}
Runtime& Component::runtime() const {
  return object_->runtime();
}
Log& Component::log() const {
  return object_->runtime().log();
}

bool Component::active_and_enabled() const {
  return enabled_ && object_->active_in_hierarchy();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!created_ || !object_->active_in_hierarchy()) return;
  if (enabled) {
    runtime().enable_component(*this);
  } else {
    runtime().disable_component(*this);
  }
}

namespace {
// Drops finished entries so the lists stay about as short as what is running. Pruning at every
// power of two keeps the cost per start constant.
template <class Alive>
void prune(std::vector<RoutineId>& ids, Alive alive) {
  const size_t n = ids.size();
  if (n < 8 || (n & (n - 1)) != 0) return;
  ids.erase(std::remove_if(ids.begin(), ids.end(), [&](RoutineId id) { return !alive(id); }), ids.end());
}
}  // namespace

RoutineId Component::start_sequence(Sequence sequence) {
  Scheduler& s = runtime().scheduler();
  // A sequence belongs to an active object; on an inactive one it would never be resumed.
  if (!object_->active_in_hierarchy()) return {};
  prune(routines_, [&](RoutineId id) { return s.running(id); });
  RoutineId id = s.start(std::move(sequence));
  if (s.running(id)) routines_.push_back(id);
  return id;
}

void Component::stop_sequence(RoutineId id) {
  runtime().scheduler().stop(id);
}

void Component::stop_all_sequences() {
  Scheduler& s = runtime().scheduler();
  std::vector<RoutineId> ids;
  ids.swap(routines_);
  for (RoutineId id : ids) s.stop(id);
}

RoutineId Component::invoke(std::function<void()> call, double delay, Clock clock) {
  return schedule_call(std::move(call), delay, -1, clock);
}

RoutineId Component::invoke_repeating(std::function<void()> call, double delay, double interval,
                                      Clock clock) {
  return schedule_call(std::move(call), delay, interval < 0 ? 0 : interval, clock);
}

RoutineId Component::schedule_call(std::function<void()> call, double delay, double interval, Clock clock) {
  Scheduler& s = runtime().scheduler();
  prune(invokes_, [&](RoutineId id) { return s.invoke_pending(id); });
  RoutineId id = s.invoke(id_, std::move(call), clock, delay, interval);
  invokes_.push_back(id);
  return id;
}

void Component::cancel_invokes() {
  Scheduler& s = runtime().scheduler();
  std::vector<RoutineId> ids;
  ids.swap(invokes_);
  for (RoutineId id : ids) s.cancel_invoke(id);
}

}  // namespace platform
