// An SDK callback on its way to the game's handler, each case against the bare operation it stands
// for, measured in the same run: the queue to the main thread against a bare mutex-guarded list of
// functions, and the whole way through the SDK's worker thread against a bare condition-variable wake
// of a thread and a mutex-guarded hand-off back. The threaded cases are timed on the wall clock.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ads/AdsController.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"

namespace {

using platform::Runtime;

// A controller that has initialised and loaded its banner, whose event handlers are attached.
AdsController& settled(Runtime& rt) {
  AdsController* c = rt.create_object("Ads")->add_component<AdsController>();
  for (int i = 0; i < 300; ++i) rt.frame();
  return *c;
}

void keep_log_small(Runtime& rt) {
  if (rt.log().lines().size() > 100000) rt.log().clear();
}

// The banner's opened handler as the controller runs it on the main thread: spacers, log line,
// listener list.
void opened_steps(AdsController& c) {
  c.SetBannerSpace();
  c.runtime().log().info("Banner ad opening.");
  c.OnAdOpeningEvent.raise();
}

// ---- On one thread: the queue's own cost

// The handler's steps called directly.
void BM_BannerOpenedBareCall(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  for (auto _ : state) {
    opened_steps(c);
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BannerOpenedBareCall);

// The floor of the next: the same steps put in a std::function, pushed to a mutex-guarded list,
// taken out and run.
void BM_BareListPostAndRun(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  std::mutex mutex;
  std::vector<std::function<void()>> pending, ready;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      pending.push_back([&c] { opened_steps(c); });
    }
    {
      std::lock_guard lock(mutex);
      ready.swap(pending);
    }
    for (auto& action : ready) action();
    ready.clear();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BareListPostAndRun);

// The SDK's callback as the controller attached it, called and drained on this one thread: it
// posts the handler to the main thread's queue, which the drain runs.
void BM_BannerOpenedPostedAndDrainedOnOneThread(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  const std::function<void()> callback = c.bannerView->events.on_opened;
  for (auto _ : state) {
    callback();
    rt.main_thread().drain();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BannerOpenedPostedAndDrainedOnOneThread);

// ---- Across threads: the whole way of one event

// The floor: a thread of its own woken through a condition variable and a mutex-guarded list, which
// runs a function that puts the handler on a mutex-guarded list for this thread and says it is done
// through a second condition variable; this thread waits for that, then runs the handler.
void BM_BareWakeAndHandBack(benchmark::State& state) {
  Runtime rt;
  AdsController& c = settled(rt);
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::vector<std::function<void()>> handed;
  bool busy = false, stopping = false;
  std::mutex back_mutex;
  std::vector<std::function<void()>> back, ready;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !handed.empty(); });
      if (stopping) return;
      std::vector<std::function<void()>> batch;
      batch.swap(handed);
      busy = true;
      lock.unlock();
      for (auto& f : batch) f();
      lock.lock();
      busy = false;
      idle.notify_all();
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      handed.push_back([&] {
        std::lock_guard back_lock(back_mutex);
        back.push_back([&c] { opened_steps(c); });
      });
    }
    wake.notify_all();
    {
      std::unique_lock lock(mutex);
      idle.wait(lock, [&] { return handed.empty() && !busy; });
    }
    {
      std::lock_guard back_lock(back_mutex);
      ready.swap(back);
    }
    for (auto& action : ready) action();
    ready.clear();
    keep_log_small(rt);
  }
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  worker.join();
}
BENCHMARK(BM_BareWakeAndHandBack)->UseRealTime();

// The event as the SDK sends it: its worker thread runs it at the first frame's end while the main
// thread waits, the handler runs at the next frame's start.
void BM_BannerEventThroughTheSdkWorker(benchmark::State& state) {
  Runtime rt;
  settled(rt);
  platform::BannerAdsSdk& sdk = rt.service<platform::BannerAdsSdk>();
  for (auto _ : state) {
    sdk.send_event(platform::BannerAdsSdk::Format::banner, platform::BannerAdsSdk::Event::opened);
    rt.frame();
    rt.frame();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_BannerEventThroughTheSdkWorker)->UseRealTime();

// What the two frames cost when no event is sent (no thread is woken).
void BM_TwoFramesWithNothingSent(benchmark::State& state) {
  Runtime rt;
  settled(rt);
  for (auto _ : state) {
    rt.frame();
    rt.frame();
    keep_log_small(rt);
  }
}
BENCHMARK(BM_TwoFramesWithNothingSent)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
