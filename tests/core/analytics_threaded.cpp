// The dependency check's completion handler runs on the service's worker thread and sets the
// handler's flag while the main thread reads it for every event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "analytics_fixture.h"

using namespace core;
using analytics_test::Game;

TEST(AnalyticsThreads, CompletionRunsOnTheWorkerWhileTheMainThreadSendsEvents) {
  for (DependencyStatus status : {DependencyStatus::available, DependencyStatus::invalid}) {
    for (int round = 0; round < 20; ++round) {
      Game g(2, status, 0);
      analytics_test::make_handler(g.rt);  // created at once: the handler is in place
      AnalyticsHandler* h = g.handler();
      ASSERT_NE(h, nullptr);
      h->InitAnalytics();
      ASSERT_EQ(g.service.pending_checks(), 1);

      g.service.release_due_checks();  // the worker runs; the main thread does not wait for it
      int sent = 0;
      if (status == DependencyStatus::available) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!h->isAnalyticsEnabled.load()) {
          ASSERT_LT(std::chrono::steady_clock::now(), give_up)
              << "the worker did not switch collection on within 10 s (" << sent << " events sent)";
          g.rt.log().info("main thread at work");  // the log is the main thread's own
          h->_SendEvents("During");
          ++sent;
          std::this_thread::yield();
        }
        // Once the flag is seen, collection is on: nothing sent from here on is lost. Before, events
        // are dropped, not kept: only the last one, sent as the flag went on, may have gone through.
        h->_SendEvents("After");
        const std::vector<std::string>& received = g.service.received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), "After");
        EXPECT_LE(received.size(), 2u) << sent << " events sent before the flag was seen";
        if (received.size() == 2) {
          EXPECT_EQ(received.front(), "During");
        }
      } else {
        for (; sent < 200; ++sent) {
          g.rt.log().info("main thread at work");
          h->_SendEvents("During");
        }
      }
      g.service.join_released_checks();
      EXPECT_EQ(g.service.pending_checks(), 0);

      if (status != DependencyStatus::available) {
        EXPECT_FALSE(h->isAnalyticsEnabled.load());
        EXPECT_TRUE(g.service.received().empty());
        g.rt.frame();  // the error line is handed to the main thread
        EXPECT_TRUE(g.rt.log().contains(platform::LogLevel::error,
                                        "Could not resolve all analytics service dependencies: invalid"));
      }
    }
  }
}

TEST(AnalyticsThreads, FrameEndReleasesTheWorkerAndWaitsForIt) {
  const std::thread::id main_id = std::this_thread::get_id();
  Game g(1, DependencyStatus::available, 0.25);
  g.load("menu");
  std::thread::id completed_on;
  g.run(0.2);
  EXPECT_FALSE(g.enabled());
  g.run(0.1);
  EXPECT_TRUE(g.enabled());  // seen at once by the main thread after the frame end
  EXPECT_EQ(g.service.pending_checks(), 0);

  // The completion handler itself runs off the main thread.
  auto check = g.service.check_and_fix_dependencies(
      [&](DependencyStatus) { completed_on = std::this_thread::get_id(); });
  g.run(0.3);
  EXPECT_TRUE(check->finished());
  EXPECT_NE(completed_on, std::thread::id());
  EXPECT_NE(completed_on, main_id);
}
