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

  int rewards = 0;
};

// Frames run while `more` holds, the worker racing them, bounded by the wall clock (a frame takes
// nanoseconds, the worker's wake-up far longer).
template <class More>
void frames_while(FreeRunning& f, More more) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (more() && std::chrono::steady_clock::now() < give_up) {
    f.rt.frame();
    std::this_thread::yield();
  }
}

TEST(AdsThreaded, CallbacksFromTheSdkThreadReachTheControllerOnTheMainThread) {
  FreeRunning f;
  // Frames until the controller has initialised and loaded.
  frames_while(f, [&] { return !(f.ads->interstitial && f.ads->rewardedAd && f.ads->bannerView); });
  ASSERT_TRUE(f.ads->isPrimaryAdsInitialized);
  ASSERT_TRUE(f.ads->interstitial);
  ASSERT_TRUE(f.ads->rewardedAd);
  // Shows and closes, each close asking for the next ad, while the main thread keeps running frames
  // and the game keeps asking for ads.
  const BannerAdsSdk& sdk = f.rt.service<BannerAdsSdk>();
  frames_while(f, [&] {
    f.ads->ShowInterstitial();
    f.ads->ShowRewaredVideo();
    f.ads->ShowBanner();
    return sdk.counts(BannerAdsSdk::Format::rewarded).shows < 20;
  });
  EXPECT_GE(sdk.counts(BannerAdsSdk::Format::rewarded).shows, 20);
  EXPECT_GE(sdk.counts(BannerAdsSdk::Format::interstitial).shows, 1);
  frames_while(f, [&] { return f.rewards < 1 || !f.rt.log().contains("Interstitial ad closed."); });
  EXPECT_GE(f.rewards, 1);
  EXPECT_TRUE(f.rt.log().contains("Interstitial ad closed."));
}

TEST(AdsThreaded, ControllerDestroyedWhileCallbacksAreUnderWay) {
  for (int round = 0; round < 20; ++round) {
    FreeRunning f;
    for (int i = 0; i < 40 + round; ++i) f.rt.frame();
    // Callbacks handed over before this point find no controller on the main thread.
    f.rt.destroy(f.ads->object_ref());
    for (int i = 0; i < 20; ++i) f.rt.frame();
    EXPECT_FALSE(AdsController::_instance);
  }
}

}  // namespace
