// The SDK stand-ins' delivery: callbacks handed to a worker thread of their own at a frame's end and
// passed on to the main thread's queue, which a frame with nothing posted reads without a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdk/sdk_worker.h"

using namespace platform;

namespace {

using Delivery = SdkWorker::Delivery;

// A step that hands over `callback` as it is.
SdkWorker::Step handing(std::function<void()> callback) {
  return [callback = std::move(callback)] { return callback; };
}

}  // namespace

TEST(SdkWorker, DueCallbacksRunByDueTimeThenInTheOrderTheyWereScheduled) {
  Runtime rt;
  SdkWorker worker(rt, Delivery::main_thread);
  std::vector<std::string> ran;
  auto note = [&](std::string s) { return handing([&ran, s] { ran.push_back(s); }); };
  worker.schedule(0.05, note("late"));
  worker.schedule(0, note("first"));
  worker.schedule(0.02, note("middle"));
  worker.schedule(0, note("second"));
  // A step run at the hand-over that schedules another: it waits for a later frame end.
  worker.schedule(0, [&]() -> std::function<void()> {
    worker.schedule(0, note("from a step"));
    return nullptr;
  });
  rt.frame();  // hands over first, second
  EXPECT_TRUE(ran.empty());
  rt.frame();  // they run; the step's own is handed over
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  rt.run_frames(5);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "from a step", "middle", "late"}));
  EXPECT_EQ(worker.pending(), 0u);
}

TEST(SdkWorker, ACallbackRunOnTheWorkerAtAFrameEndReachesTheMainThreadAtTheNextFrame) {
  Runtime rt;
  SdkWorker worker(rt, Delivery::worker);
  const std::thread::id main_id = std::this_thread::get_id();
  std::vector<uint64_t> handed_at, ran_at;
  std::atomic<int> off_main{0};
  for (int i = 0; i < 200; ++i) {
    const uint64_t frame = rt.time().frame_count() + 1;  // the frame whose end hands it over
    worker.schedule(0, handing([&, frame] {
                      if (std::this_thread::get_id() != main_id) ++off_main;
                      rt.main_thread().post([&, frame] {
                        handed_at.push_back(frame);
                        ran_at.push_back(rt.time().frame_count());
                      });
                    }));
    rt.frame();
    if (i % 3 == 0) rt.frame();  // frames with nothing handed in between
  }
  rt.frame();
  EXPECT_EQ(off_main.load(), 200);
  ASSERT_EQ(ran_at.size(), 200u);
  for (size_t i = 0; i < ran_at.size(); ++i) EXPECT_EQ(ran_at[i], handed_at[i] + 1) << i;
}

TEST(SdkWorker, CallbacksRacingTheFramesEachRunOnceOnTheMainThread) {
  Runtime rt;
  SdkWorker worker(rt, Delivery::worker);
  worker.set_frame_waits(false);  // the worker posts while the main thread checks its queue
  const std::thread::id main_id = std::this_thread::get_id();
  constexpr int kCallbacks = 2000;
  std::vector<int> runs(kCallbacks, 0);
  int off_main = 0, arrived = 0;
  for (int i = 0; i < kCallbacks; ++i) {
    worker.schedule(0, handing([&, i] {
                      rt.main_thread().post([&, i] {
                        if (std::this_thread::get_id() != main_id) ++off_main;
                        ++runs[i];
                        ++arrived;
                      });
                    }));
    if (i % 7 == 0) rt.frame();
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (arrived < kCallbacks && std::chrono::steady_clock::now() < give_up) {
    rt.frame();
    std::this_thread::yield();
  }
  worker.wait_idle();
  rt.frame();
  EXPECT_EQ(arrived, kCallbacks);
  EXPECT_EQ(off_main, 0);
  for (int i = 0; i < kCallbacks; ++i) EXPECT_EQ(runs[i], 1) << i;
}
