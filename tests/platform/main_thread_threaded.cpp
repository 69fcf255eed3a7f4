#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/runtime.h"

using namespace platform;

TEST(MainThreadQueue, PostFromAnotherThreadRunsOnTheMainThreadAtTheNextFrame) {
  Runtime rt;
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> posted{false};
  int runs = 0;
  std::thread::id ran_on;
  std::thread worker([&] {
    rt.main_thread().post([&] {
      ++runs;
      ran_on = std::this_thread::get_id();
    });
    posted = true;
  });
  worker.join();
  ASSERT_TRUE(posted);
  EXPECT_EQ(runs, 0);  // nothing runs before the frame
  rt.frame();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, main_id);
}

TEST(MainThreadQueue, ManyPostersWhileFramesRun) {
  Runtime rt;
  std::atomic<int> done{0};
  int ran = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 250; ++i) rt.main_thread().post([&] { ++ran; });
      ++done;
    });
  }
  while (done < 4) rt.frame();
  for (auto& w : workers) w.join();
  rt.frame();
  EXPECT_EQ(ran, 1000);
}
