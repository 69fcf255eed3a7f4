/*
 * Checks the queue through which other threads hand work to the thread that runs the frames.
 * Posted actions wait until frame() runs them there, once each and in the order posted. An action
 * posted while the queue is being run waits for the following frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.h"

using namespace platform;

TEST(MainThreadQueue, PostFromAnotherThreadRunsOnTheMainThreadAtTheNextFrameInOrder) {
  Runtime rt;
  const std::thread::id main_id = std::this_thread::get_id();
  std::vector<std::string> ran;
  std::vector<std::thread::id> ran_on;
  std::thread worker([&] {
    for (const char* name : {"first", "second"}) {
      rt.main_thread().post([&, name] {
        ran.emplace_back(name);
        ran_on.push_back(std::this_thread::get_id());
      });
    }
  });
  // Joining first puts both posts in the queue before the frame.
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the frame
  rt.frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>{main_id, main_id}));
  rt.frame();
  EXPECT_EQ(ran.size(), 2u);  // each runs once
}

TEST(MainThreadQueue, ActionPostedByAnActionWaitsForTheNextFrame) {
  Runtime rt;
  int outer = 0, inner = 0;
  rt.main_thread().post([&] {
    ++outer;
    rt.main_thread().post([&] { ++inner; });
  });
  rt.frame();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  rt.frame();
  EXPECT_EQ(inner, 1);
}

TEST(MainThreadQueue, ManyPostersWhileFramesRun) {
  Runtime rt;
  std::atomic<int> done{0};
  // A plain int is enough, as only the main thread runs the actions; done is atomic because the
  // workers write it.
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
  // Picks up posts that arrived after the loop's last frame, making 4 x 250 = 1000.
  rt.frame();
  EXPECT_EQ(ran, 1000);
}
