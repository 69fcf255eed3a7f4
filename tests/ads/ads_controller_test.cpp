// What scripts cannot reach: the accessor and the single-instance rule on a bare runtime, the
// readiness query's gate, the reward list a component installs, and the overlay claims.
#include <gtest/gtest.h>

#include "ads/AdsController.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"

namespace {

using platform::Runtime;

class AdsControllerTest : public ::testing::Test {
 protected:
  AdsControllerTest() {
    rt.set_template_source([this](Runtime&, std::string_view name) -> std::unique_ptr<platform::ScenePlan> {
      if (name != "AdsController") return nullptr;
      ++templates_made;
      return platform::code_scene([](Runtime& r) {
        platform::Object* root = r.create_object("AdsController").get();
        platform::Object* overlay = r.create_object("Overlay", root).get();
        overlay->set_active(false);
        AdsController* c = root->add_component<AdsController>();
        c->_LoadingScreen = overlay->ref();
      })(rt);
    });
  }

  // Runs frames until the controller has initialised and its first ads have loaded.
  AdsController& settled() {
    AdsController* c = AdsController::Instance(rt);
    for (int i = 0; i < 300; ++i) rt.frame();
    return *c;
  }

  bool overlay_on() { return AdsController::_instance->_LoadingScreen.get()->active_self(); }

  Runtime rt;
  int templates_made = 0;
};

TEST_F(AdsControllerTest, InstanceMakesOneControllerFromTheTemplateAndADuplicateDestroysItself) {
  EXPECT_FALSE(AdsController::_instance);
  AdsController* first = AdsController::Instance(rt);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AdsController::Instance(rt), first);
  EXPECT_EQ(templates_made, 1);
  for (int i = 0; i < 300; ++i) rt.frame();
  ASSERT_TRUE(first->isPrimaryAdsInitialized);

  // A scene holding its own controller is loaded again: the newcomer goes, the first keeps its state.
  rt.register_scene("again", 1, platform::code_scene([](Runtime& r) {
                      r.create_object("SceneAds").get()->add_component<AdsController>();
                    }));
  ASSERT_TRUE(rt.load_scene_now("again"));
  rt.frame();
  EXPECT_EQ(AdsController::_instance.get(), first);
  EXPECT_TRUE(first->isPrimaryAdsInitialized);
  EXPECT_FALSE(rt.find("SceneAds"));
  EXPECT_EQ(rt.service<platform::BannerAdsSdk>().init_requests(), 1);
}

TEST_F(AdsControllerTest, InstanceWithoutATemplateIsEmpty) {
  rt.set_template_source(nullptr);
  EXPECT_EQ(AdsController::Instance(rt), nullptr);
  EXPECT_TRUE(rt.log().contains(platform::LogLevel::error, "No packaged template \"AdsController\""));
}

TEST_F(AdsControllerTest, RewardedReadinessTestsInitialisationAndNetworkButNotTheDevice) {
  AdsController& c = settled();
  ASSERT_TRUE(c.rewardedAd);
  struct Case {
    bool initialised, allowed;
    int network;
    bool ready;
  };
  const Case cases[] = {{true, true, 2, true},   {true, true, 1, true},  {true, false, 2, true},
                        {false, true, 2, false}, {true, true, 0, false}, {true, true, 3, false}};
  for (const Case& k : cases) {
    c.isPrimaryAdsInitialized = k.initialised;
    c.DeviceInculdeExculde_Flag = k.allowed;
    rt.device().reachability = k.network;
    EXPECT_EQ(c.IsRewaredVideo(), k.ready) << k.initialised << k.allowed << k.network;
  }
  // A used handle answers false and requests nothing.
  c.isPrimaryAdsInitialized = true;
  c.DeviceInculdeExculde_Flag = true;
  rt.device().reachability = 2;
  c.ShowRewaredVideo();
  const int requests =
      rt.service<platform::BannerAdsSdk>().counts(platform::BannerAdsSdk::Format::rewarded).requests;
  EXPECT_FALSE(c.IsRewaredVideo());
  rt.run_frames(3);
  EXPECT_EQ(rt.service<platform::BannerAdsSdk>().counts(platform::BannerAdsSdk::Format::rewarded).requests,
            requests);
}

// A component standing for a watch-video button with its own reward list.
struct RewardButton : platform::Component {
  platform::Event list;
  int paid = 0;
  RewardButton() {
    list.add_listener([this] { ++paid; });
  }
};

TEST_F(AdsControllerTest, InstalledRewardListIsTheComponentsOwnAndGoesWithIt) {
  AdsController& c = settled();
  int own = 0;
  c.OnUserEarnedRewardEvent.own().add_listener([&] { ++own; });
  platform::Object* host = rt.create_object("Buttons").get();
  RewardButton* a = host->add_component<RewardButton>();
  RewardButton* b = host->add_component<RewardButton>();

  c.OnUserEarnedRewardEvent.raise();
  EXPECT_EQ(own, 1);
  c.OnUserEarnedRewardEvent.install(*a, a->list);
  c.OnUserEarnedRewardEvent.install(*b, b->list);
  // The list itself, not a copy: a listener added after installing is raised too.
  int later = 0;
  b->list.add_listener([&] { ++later; });
  c.OnUserEarnedRewardEvent.raise();
  EXPECT_EQ(a->paid, 0);
  EXPECT_EQ(b->paid, 1);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(own, 1);

  rt.destroy(b->ref());
  rt.frame();
  c.OnUserEarnedRewardEvent.raise();  // the installed list is gone with its button
  EXPECT_EQ(c.OnUserEarnedRewardEvent.get(), nullptr);
  EXPECT_EQ(own, 1);
  c.OnUserEarnedRewardEvent.use_own();
  c.OnUserEarnedRewardEvent.raise();
  EXPECT_EQ(own, 2);
}

TEST_F(AdsControllerTest, LoadingScreenClaims) {
  AdsController& c = settled();
  {
    ads::LoadingScreenHold a = c.HoldLoadingScreen();
    EXPECT_TRUE(overlay_on());
    {
      ads::LoadingScreenHold b = c.HoldLoadingScreen();
      // b abandoned while a still holds: the overlay stays.
    }
    EXPECT_TRUE(overlay_on());
    ads::LoadingScreenHold moved = std::move(a);
    EXPECT_FALSE(a.held());
    EXPECT_TRUE(moved.held());
    EXPECT_TRUE(overlay_on());
  }
  EXPECT_FALSE(overlay_on());  // the last claim abandoned
  EXPECT_EQ(c.loading_screen_holds(), 0);

  // The first to finish hides it, even while another is held (the overlapping-sequences rule).
  ads::LoadingScreenHold first = c.HoldLoadingScreen();
  ads::LoadingScreenHold second = c.HoldLoadingScreen();
  first.release();
  EXPECT_FALSE(overlay_on());
  first.release();  // once only
  EXPECT_EQ(c.loading_screen_holds(), 1);
  second.release();
  EXPECT_EQ(c.loading_screen_holds(), 0);

  // A claim that outlives the controller does nothing: an overlay that outlives it too stays on.
  // (Reaching the gone controller's memory instead would be a sanitizer report.)
  platform::ObjectRef lasting = rt.create_object("LastingOverlay");
  c._LoadingScreen = lasting;
  ads::LoadingScreenHold stale = c.HoldLoadingScreen();
  ASSERT_TRUE(lasting->active_self());
  rt.destroy(c.object_ref());
  rt.frame();
  ASSERT_FALSE(AdsController::_instance);
  stale.release();
  EXPECT_TRUE(lasting->active_self());
  EXPECT_FALSE(stale.held());
}

}  // namespace

namespace {

TEST_F(AdsControllerTest, SecondaryAnswersInFlightDoNotReachADestroyedController) {
  AdsController& c = settled();
  c.LoadRewardedAd();
  c.ShowInerstitialAd();
  const size_t lines = rt.log().lines().size();
  rt.destroy(c.object_ref());
  rt.run_frames(120);
  EXPECT_FALSE(AdsController::_instance);
  EXPECT_EQ(rt.log().lines().size(), lines);
}

}  // namespace
