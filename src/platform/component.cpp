#include "platform/component.h"

#include <algorithm>

#include "platform/object.h"
#include "platform/runtime.h"

namespace platform {

struct Component::Owned {
  std::vector<RoutineId> sequences;
  std::vector<RoutineId> calls;
  size_t stopped = 0;  // sequences stopped through stop_sequence since the list was last pruned
};

Component::Component() = default;

Component::~Component() {
  detail::component_slots().remove(id_);
}

Component::Owned& Component::owned() {
  if (!owned_) owned_ = std::make_unique<Owned>();
  return *owned_;
}

// ---- Allocation

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_COMPONENT_POOLS 0  // AddressSanitizer watches every component on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_COMPONENT_POOLS 0
#endif
#endif
#ifndef PLATFORM_COMPONENT_POOLS
#define PLATFORM_COMPONENT_POOLS 1
#endif

namespace {
// One pool per size in steps of 16 bytes, up to kLargest; larger components use the heap. A pool
// carves blocks out of chunks in order and keeps freed blocks on a list for reuse. Chunks live as
// long as the process; components are made and destroyed on the main thread only.
constexpr std::size_t kStep = alignof(std::max_align_t);
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kChunk = 64 * 1024;

struct Pool {
  void* free = nullptr;  // each free block holds the next one
  char* next = nullptr;  // the unused rest of the current chunk
  char* end = nullptr;
  std::vector<std::unique_ptr<char[]>> chunks;
};

Pool& pool_for(std::size_t size) {
  static Pool pools[kLargest / kStep];
  return pools[(size - 1) / kStep];
}

std::size_t block_size(std::size_t size) {
  return (size + kStep - 1) / kStep * kStep;
}
}  // namespace

void* Component::operator new(std::size_t size) {
  if (!PLATFORM_COMPONENT_POOLS || size == 0 || size > kLargest) return ::operator new(size);
  Pool& pool = pool_for(size);
  if (pool.free) {
    void* block = pool.free;
    pool.free = *static_cast<void**>(block);
    return block;
  }
  const std::size_t block = block_size(size);
  if (pool.next == nullptr || static_cast<std::size_t>(pool.end - pool.next) < block) {
    const std::size_t bytes = std::max(kChunk, block);
    pool.chunks.push_back(std::unique_ptr<char[]>(new char[bytes]));
    pool.next = pool.chunks.back().get();
    pool.end = pool.next + bytes;
  }
  void* made = pool.next;
  pool.next += block;
  return made;
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!PLATFORM_COMPONENT_POOLS || size == 0 || size > kLargest) {
    ::operator delete(p);  // unsized: clang declares the sized form only with -fsized-deallocation
    return;
  }
  Pool& pool = pool_for(size);
  *static_cast<void**>(p) = pool.free;
  pool.free = p;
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
  std::vector<RoutineId>& sequences = owned().sequences;
  prune(sequences, [&](RoutineId id) { return s.running(id); });
  RoutineId id = s.start(std::move(sequence));
  // Index again: what the sequence ran may have started more.
  if (s.running(id)) owned().sequences.push_back(id);
  return id;
}

void Component::stop_sequence(RoutineId id) {
  Scheduler& s = runtime().scheduler();
  s.stop(id);
  // Once half the list may be stopped, it is pruned, and its room given back after a burst.
  if (!owned_ || ++owned_->stopped * 2 < owned_->sequences.size()) return;
  owned_->stopped = 0;
  std::vector<RoutineId>& ids = owned_->sequences;
  ids.erase(std::remove_if(ids.begin(), ids.end(), [&](RoutineId r) { return !s.running(r); }), ids.end());
  if (ids.capacity() > 64 && ids.size() * 8 <= ids.capacity()) std::vector<RoutineId>(ids).swap(ids);
}

std::vector<RoutineId> Component::sequences() const {
  return owned_ ? owned_->sequences : std::vector<RoutineId>{};
}

void Component::stop_all_sequences() {
  if (!owned_) return;
  Scheduler& s = runtime().scheduler();
  std::vector<RoutineId> ids;
  ids.swap(owned_->sequences);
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
  std::vector<RoutineId>& calls = owned().calls;
  prune(calls, [&](RoutineId id) { return s.invoke_pending(id); });
  RoutineId id = s.invoke(id_, std::move(call), clock, delay, interval);
  calls.push_back(id);
  return id;
}

void Component::cancel_invokes() {
  if (!owned_) return;
  Scheduler& s = runtime().scheduler();
  std::vector<RoutineId> ids;
  ids.swap(owned_->calls);
  for (RoutineId id : ids) s.cancel_invoke(id);
}

}  // namespace platform
