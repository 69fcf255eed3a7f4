#include "core/analytics.h"

#include <system_error>

#include "platform/reflect.h"
#include "platform/threads.h"

namespace core {

// ---- Engine analytics

EngineAnalyticsResult EngineAnalytics::send_custom_event(const std::string& name) {
  received_.push_back(name);
  if (observer_) observer_(name);
  return result_;
}

// ---- Dependency check

const char* status_name(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::available:
      return "available";
    case DependencyStatus::missing:
      return "missing";
    case DependencyStatus::disabled:
      return "disabled";
    case DependencyStatus::outdated:
      return "outdated";
    case DependencyStatus::updating:
      return "updating";
    case DependencyStatus::invalid:
      return "invalid";
    case DependencyStatus::unknown:
      break;
  }
  return "unknown";
}

std::optional<DependencyStatus> status_from_name(std::string_view name) {
  for (DependencyStatus s : kAllDependencyStatuses) {
    if (name == status_name(s)) return s;
  }
  return std::nullopt;
}

std::string dependency_error_line(DependencyStatus status) {
  return std::string("Could not resolve all analytics service dependencies: ") + status_name(status);
}

void DependencyCheck::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

bool DependencyCheck::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

// The worker's whole life: wait to be released, then run the completion handler unless cancelled.
// The handler runs under the check's lock, so a cancel that comes meanwhile waits for it.
void AnalyticsService::run_check(std::shared_ptr<DependencyCheck> check) {
  std::unique_lock lock(check->mutex_);
  check->wake_.wait(lock, [&] { return check->released_ || check->cancelled_; });
  complete(*check);
}

void AnalyticsService::complete(DependencyCheck& check) {
  if (!check.cancelled_ && check.on_completed_) check.on_completed_(check.status_);
  check.on_completed_ = nullptr;  // its captures end with the check
  check.finished_ = true;
}

// ---- Analytics service

AnalyticsService::AnalyticsService(platform::Runtime& runtime) : runtime_(runtime) {
  frame_end_ = runtime_.add_sleeping_frame_end_hook([this] {
    release_due_checks();
    join_released_checks();
    return !pending_.empty();
  });
}

AnalyticsService::~AnalyticsService() {
  for (Pending& p : pending_) {
    p.check->cancel();
    if (p.worker.joinable()) p.worker.join();
  }
}

std::shared_ptr<DependencyCheck> AnalyticsService::check_and_fix_dependencies(
    std::function<void(DependencyStatus)> on_completed) {
  ++checks_started_;
  auto check = std::make_shared<DependencyCheck>();
  check->status_ = check_status_;
  check->on_completed_ = std::move(on_completed);
  Pending p{check, runtime_.time().realtime() + check_delay_, false, {}};
  if (platform::worker_threads()) {
    try {
      p.worker = std::thread(run_check, check);
    } catch (const std::system_error&) {
      // Without a worker the check completes on the main thread when it is due, as below.
    }
  }
  pending_.push_back(std::move(p));
  runtime_.wake(frame_end_);
  return check;
}

const AnalyticsApp& AnalyticsService::default_app_instance() {
  app_accesses_.fetch_add(1);
  return app_;
}

void AnalyticsService::log_event(const std::string& name) {
  if (!collection_enabled()) return;
  received_.push_back(name);
  if (observer_) observer_(name);
}

void AnalyticsService::release_due_checks() {
  // The same tolerance as the scheduler's waits, so a delay of n frame steps ends on frame n.
  constexpr double kDueTolerance = 1e-9;
  const double now = runtime_.time().realtime();
  for (Pending& p : pending_) {
    if (p.released || p.due > now + kDueTolerance) continue;
    {
      std::lock_guard lock(p.check->mutex_);
      p.check->released_ = true;
      // Without a worker of its own the check completes here, where the main thread would wait for it.
      if (!p.worker.joinable()) complete(*p.check);
    }
    p.check->wake_.notify_all();
    p.released = true;
  }
}

void AnalyticsService::join_released_checks() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->released || it->check->finished()) {
      if (it->worker.joinable()) it->worker.join();
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Reporting

void report_event(platform::Runtime& runtime, const std::string& name) {
  // The engine's answer is of no use to the game, whatever it is.
  (void)runtime.service<EngineAnalytics>().send_custom_event(name);
  if (AnalyticsHandler* handler = AnalyticsHandler::instance.get()) handler->_SendEvents(name);
}

}  // namespace core

// ---- AnalyticsHandler

platform::Ref<AnalyticsHandler> AnalyticsHandler::instance;

AnalyticsHandler::~AnalyticsHandler() {
  // The completion handler points at this handler; it must not run once the handler is gone.
  if (check_) check_->cancel();
}

void AnalyticsHandler::on_create() {
  if (instance) {
    runtime().destroy(object_ref());
    return;
  }
  instance = this;
  runtime().keep_across_loads(object());
}

void AnalyticsHandler::start() {
  if (instance.get() != this) return;  // a duplicate, destroyed at the end of this frame
  InitAnalytics();
}

void AnalyticsHandler::InitAnalytics() {
  const int reachability = runtime().device().reachability;
  if (reachability != 1 && reachability != 2) return;  // no retry, even when the network returns
  if (check_) check_->cancel();                        // only the latest check reports here
  core::AnalyticsService& service = runtime().service<core::AnalyticsService>();
  platform::MainThreadQueue& main_thread = runtime().main_thread();
  platform::Log& log = runtime().log();
  check_ = service.check_and_fix_dependencies([this, &service, &main_thread, &log](core::DependencyStatus s) {
    if (s != core::DependencyStatus::available) {
      // The log belongs to the main thread.
      main_thread.post([&log, line = core::dependency_error_line(s)] { log.error(line); });
      return;
    }
    (void)service.default_app_instance();
    service.set_collection_enabled(true);
    isAnalyticsEnabled.store(true);
  });
}

void AnalyticsHandler::_SendEvents(const std::string& _event) {
  if (!isAnalyticsEnabled.load()) return;  // dropped, not queued
  runtime().service<core::AnalyticsService>().log_event(_event);
}

// The flag is shown to scene data and scripts as a bool that only the service sets.
namespace platform::detail {
template <>
struct Traits<std::atomic<bool>> {
  static constexpr Kind kind = Kind::boolean;
  static const char* name() { return "bool"; }
  static Value read(const std::atomic<bool>& flag) { return Value(flag.load()); }
  static bool write(std::atomic<bool>& /*flag*/, const Value& /*v*/, std::string* why) {
    if (why) *why = "it is set by the analytics service only";
    return false;
  }
};
}  // namespace platform::detail

REFLECT_COMPONENT(AnalyticsHandler) {
  r.field("isAnalyticsEnabled", &AnalyticsHandler::isAnalyticsEnabled)
      .static_field("instance", &AnalyticsHandler::instance)
      .op("_SendEvents", &AnalyticsHandler::_SendEvents);
}
