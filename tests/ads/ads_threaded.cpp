// The primary ad SDK's callbacks come from its own worker thread. Here the frame end hands them to
// the worker without waiting, so they arrive while the main thread runs frames, as with the real
// SDK; the controller must only hand them on to the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ads/AdsController.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"

namespace {

using platform::BannerAdsSdk;

struct FreeRunning {
  platform::Runtime rt;
  AdsController* ads = nullptr;
  std::thread::id main_id = std::this_thread::get_id();

  FreeRunning() {
    BannerAdsSdk& sdk = rt.service<BannerAdsSdk>();
    sdk.worker().set_frame_waits(false);
    sdk.init_answer.delay = 0;
    for (auto& answer : sdk.load_answer) answer.delay = 0;
    for (auto& answer : sdk.show_answer) answer.close_after = 0.05;
    rt.service<platform::VideoAdsSdk>().init_answer.delay = 0;
    platform::Object* host = rt.create_object("Ads").get();
    ads = host->add_component<AdsController>();
    ads->adRequestDealy = 0.02f;
    // Every handler that reaches the game's lists runs on the main thread.
    ads->OnAdOpeningEvent.add_listener([this] { EXPECT_EQ(std::this_thread::get_id(), main_id); });
    ads->OnAdClosedEvent.add_listener([this] { EXPECT_EQ(std::this_thread::get_id(), main_id); });
    ads->OnAdLoadedEvent.add_listener([this] { EXPECT_EQ(std::this_thread::get_id(), main_id); });
    ads->OnUserEarnedRewardEvent.own().add_listener([this] { ++rewards; });
  }

  // Runs frames, racing the worker, with `each` before every frame, until `done` holds. How many
  // frames that takes depends on how the threads are scheduled, so only the wall clock bounds it:
  // false after a minute, which no working build comes near.
  template <class Done, class Each>
  bool frames_until(Done done, Each each) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      each();
      rt.frame();
      std::this_thread::yield();
    }
    return true;
  }
  template <class Done>
  bool frames_until(Done done) {
    return frames_until(done, [] {});
  }

  int rewards = 0;
};

TEST(AdsThreaded, CallbacksFromTheSdkThreadReachTheControllerOnTheMainThread) {
  FreeRunning f;
  // The controller initialises and loads, with the worker racing the frames.
  ASSERT_TRUE(f.frames_until([&] { return f.ads->interstitial && f.ads->rewardedAd && f.ads->bannerView; }));
  ASSERT_TRUE(f.ads->isPrimaryAdsInitialized);
  // Shows and closes, each close asking for the next ad, while the main thread keeps running frames
  // and the game keeps asking for ads.
  const BannerAdsSdk& sdk = f.rt.service<BannerAdsSdk>();
  ASSERT_TRUE(f.frames_until([&] { return sdk.counts(BannerAdsSdk::Format::rewarded).shows >= 20; },
                             [&] {
                               f.ads->ShowInterstitial();
                               f.ads->ShowRewaredVideo();
                               f.ads->ShowBanner();
                             }))
      << sdk.counts(BannerAdsSdk::Format::rewarded).shows << " rewarded shows";
  EXPECT_GE(sdk.counts(BannerAdsSdk::Format::interstitial).shows, 1);
  // The rewards and the closes of the shown ads reach the main thread.
  EXPECT_TRUE(
      f.frames_until([&] { return f.rewards >= 1 && f.rt.log().contains("Interstitial ad closed."); }));
}

// Answers the worker has under way when the controller goes find no controller on the main thread:
// nothing of it runs again (a handler that reached its freed memory would be a sanitizer report).
TEST(AdsThreaded, ControllerDestroyedWhileCallbacksAreUnderWay) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    FreeRunning f;
    BannerAdsSdk& sdk = f.rt.service<BannerAdsSdk>();
    for (int i = 0; i < 40 + round; ++i) f.rt.frame();
    ASSERT_TRUE(f.frames_until([&] { return f.ads->interstitial && f.ads->interstitial->can_show(); }));
    // A shown interstitial's events are under way, due at the end of the frame that destroys the
    // controller, after the destroy.
    f.ads->ShowInterstitial();
    ASSERT_GT(sdk.worker().pending(), 0u);
    f.rt.destroy(f.ads->object_ref());
    f.rt.frame();
    ASSERT_FALSE(AdsController::_instance);
    const size_t lines = f.rt.log().lines().size();
    for (int i = 0; i < 20; ++i) f.rt.frame();
    sdk.worker().wait_idle();
    f.rt.run_frames(2);  // what the worker handed on reaches the main thread
    EXPECT_EQ(sdk.worker().pending(), 0u);
    EXPECT_EQ(f.rt.log().lines().size(), lines) << f.rt.log().lines().back().text;
  }
}

}  // namespace
