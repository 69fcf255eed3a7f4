// The ad SDK's readiness reaches the consent manager from the SDK's own thread while the main
// thread runs frames; the manager's state changes only on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ads/ConsentManager.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"

TEST(ConsentManagerThreaded, AdSdkReadinessFromItsThreadStartsThePassOnTheMainThread) {
  for (int run = 0; run < 20; ++run) {
    platform::Runtime rt;
    platform::BannerAdsSdk& ads = rt.service<platform::BannerAdsSdk>();
    ads.init_answer.delay = 0;
    ads.worker().set_frame_waits(false);  // the callback races the frames, as with a real SDK
    platform::ConsentSdk& consent = rt.service<platform::ConsentSdk>();
    consent.set_delay(0);
    consent.set_stored_status(platform::ConsentStatus::not_required);
    int fired = 0;
    rt.register_scene("consent", 0, platform::code_scene([&fired](platform::Runtime& r) {
                        ConsentManager* m = r.create_object("Consent")->add_component<ConsentManager>();
                        m->_InitData.add_listener([&fired] { ++fired; });
                      }));
    ASSERT_TRUE(rt.load_scene_now("consent"));
    // The worker may take a while to wake; the frames go on meanwhile, bounded by the wall clock.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fired == 0 && std::chrono::steady_clock::now() < give_up) {
      rt.frame();
      std::this_thread::yield();
    }
    ads.worker().wait_idle();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(consent.updates, 1);
  }
}
