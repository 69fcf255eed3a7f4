#pragma once
// Analytics: the engine's custom-event sink, the analytics service, the two-step event report and
// the long-lived AnalyticsHandler that starts the service.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/runtime.h"

namespace core {

using EventObserver = std::function<void(const std::string& name)>;

// What the engine's sink answers to a custom event. Callers ignore it.
enum class EngineAnalyticsResult { ok, disabled, throttled };

// The engine's own analytics: a custom event by name. The simulator records every name it is sent.
class EngineAnalytics : public platform::Service {
 public:
  EngineAnalyticsResult send_custom_event(const std::string& name);

  // Simulator.
  void set_result(EngineAnalyticsResult result) { result_ = result; }
  const std::vector<std::string>& received() const { return received_; }
  void clear() { received_.clear(); }
  void set_observer(EventObserver observer) { observer_ = std::move(observer); }

 private:
  EngineAnalyticsResult result_ = EngineAnalyticsResult::ok;
  std::vector<std::string> received_;
  EventObserver observer_;
};

// How the analytics service's dependency check ends; only `available` lets the service run.
enum class DependencyStatus { available = 0, missing, disabled, outdated, updating, invalid, unknown };

inline constexpr DependencyStatus kAllDependencyStatuses[] = {
    DependencyStatus::available, DependencyStatus::missing,  DependencyStatus::disabled,
    DependencyStatus::outdated,  DependencyStatus::updating, DependencyStatus::invalid,
    DependencyStatus::unknown};

const char* status_name(DependencyStatus status);
std::optional<DependencyStatus> status_from_name(std::string_view name);

// One running dependency check, shared by the service's worker thread and whoever started it.
class DependencyCheck {
 public:
  // After this returns the completion handler never runs; if it is running, this waits for it.
  void cancel();
  bool finished() const;

 private:
  friend class AnalyticsService;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
  DependencyStatus status_ = DependencyStatus::available;
  std::function<void(DependencyStatus)> on_completed_;
};

// The default application instance of the analytics service.
struct AnalyticsApp {
  std::string name;
};

// The analytics service. Its dependency check completes on a worker thread of its own, as the real
// service's does. So that runs repeat exactly, the worker waits until the first frame end at which
// the configured delay of real time has passed; the main thread then releases it and waits for its
// completion handler to finish. Everything the handler may call here is safe from any thread.
class AnalyticsService : public platform::Service {
 public:
  explicit AnalyticsService(platform::Runtime& runtime);
  AnalyticsService(const AnalyticsService&) = delete;
  AnalyticsService& operator=(const AnalyticsService&) = delete;
  // Pending checks are abandoned: their completion handlers never run.
  ~AnalyticsService() override;

  // Starts the check; `on_completed` runs on the worker thread with the status it ends with.
  std::shared_ptr<DependencyCheck> check_and_fix_dependencies(
      std::function<void(DependencyStatus)> on_completed);
  const AnalyticsApp& default_app_instance();
  void set_collection_enabled(bool enabled) { collection_enabled_.store(enabled); }
  bool collection_enabled() const { return collection_enabled_.load(); }
  // Main thread. Recorded only while collection is on.
  void log_event(const std::string& name);

  // Simulator: what later checks complete with, and after how many seconds of real time.
  void set_check_status(DependencyStatus status) { check_status_ = status; }
  DependencyStatus check_status() const { return check_status_; }
  void set_check_delay(double seconds) { check_delay_ = seconds > 0 ? seconds : 0; }
  double check_delay() const { return check_delay_; }
  int checks_started() const { return checks_started_; }
  int pending_checks() const { return static_cast<int>(pending_.size()); }
  int app_instance_accesses() const { return app_accesses_.load(); }
  const std::vector<std::string>& received() const { return received_; }
  void clear() { received_.clear(); }
  void set_observer(EventObserver observer) { observer_ = std::move(observer); }

  // The frame end does both: release the checks that are due, then wait for them to finish.
  // Apart, they let a test race the completion against the game reading its result.
  void release_due_checks();
  void join_released_checks();

 private:
  static void run_check(std::shared_ptr<DependencyCheck> check);
  // Runs the completion handler unless cancelled; under the check's lock.
  static void complete(DependencyCheck& check);

  struct Pending {
    std::shared_ptr<DependencyCheck> check;
    double due = 0;  // real time
    bool released = false;
    std::thread worker;  // none in the threadless form: the main thread completes the check
  };

  platform::Runtime& runtime_;
  platform::Runtime::FrameEndHook frame_end_ = 0;  // awake while checks are pending
  DependencyStatus check_status_ = DependencyStatus::available;
  double check_delay_ = 0.5;
  int checks_started_ = 0;
  std::vector<Pending> pending_;
  const AnalyticsApp app_{"default"};
  std::atomic<int> app_accesses_{0};
  std::atomic<bool> collection_enabled_{false};
  std::vector<std::string> received_;
  EventObserver observer_;
};

// The error line the handler writes when the dependency check fails.
std::string dependency_error_line(DependencyStatus status);

// Reports one event: to the engine's analytics first, then to the handler if there is one.
// Never waits and never fails.
void report_event(platform::Runtime& runtime, const std::string& name);

}  // namespace core

// The long-lived component that starts the analytics service and forwards events to it.
class AnalyticsHandler : public platform::Component {
 public:
  // The first handler created; never cleared.
  static platform::Ref<AnalyticsHandler> instance;
  // Set from the service's worker thread once collection is on; read before each event.
  std::atomic<bool> isAnalyticsEnabled{false};

  ~AnalyticsHandler() override;

  void on_create() override;
  void start() override;

  void InitAnalytics();
  void _SendEvents(const std::string& _event);

 private:
  std::shared_ptr<core::DependencyCheck> check_;
};
