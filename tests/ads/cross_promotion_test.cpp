#include <gtest/gtest.h>

#include "ads/BannerRandom.h"
#include "ads/CPAds.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace {

struct PromoScene {
  platform::Runtime rt;
  platform::ObjectRef panel = rt.create_object("Panel");
  platform::ObjectRef banner = rt.create_object("Banner");
};

}  // namespace

// Both components expect entries; with none they show and open nothing, and keep running.
TEST(CrossPromotion, EmptyListsDoNothingAndDoNotFail) {
  PromoScene scene;
  platform::Image* picture = scene.panel->add_component<platform::Image>();
  picture->sprite.name = "placeholder";
  CPAds* cp = scene.panel->add_component<CPAds>();
  cp->Adsimg = picture;
  cp->isEnablebool = true;
  cp->Ads();
  cp->ClickAds();
  platform::Image* banner_picture = scene.banner->add_component<platform::Image>();
  banner_picture->sprite.name = "placeholder";
  BannerRandom* banner = scene.banner->add_component<BannerRandom>();
  banner->rand = 2;  // a stale index: no draw may replace it while there is nothing to draw
  banner->RateLinks();
  scene.rt.run_frames(60 * 20);  // four turns of the panel, six redraws of the banner
  EXPECT_TRUE(scene.rt.device().opened_urls().empty());
  EXPECT_EQ(picture->sprite.name, "placeholder");
  EXPECT_EQ(banner_picture->sprite.name, "placeholder");
  EXPECT_EQ(banner->rand, 2);

  // Entries given later are picked up by the running rotation and by the next draw.
  cp->cpAdsInfo = {{{"a"}, "https://example.com/a"}, {{"b"}, "https://example.com/b"}};
  banner->Ads = {{{"x"}, "com.example.x"}};
  scene.rt.run_frames(60 * 5);
  EXPECT_EQ(picture->sprite.name, "b");
  EXPECT_EQ(banner_picture->sprite.name, "x");
}

// An index the scene or a script set outside the list is never read.
TEST(CrossPromotion, IndexOutsideTheListOpensNothing) {
  PromoScene scene;
  CPAds* cp = scene.panel->add_component<CPAds>();
  cp->cpAdsInfo = {{{"a"}, "https://example.com/a"}};
  BannerRandom* banner = scene.banner->add_component<BannerRandom>();
  banner->Ads = {{{"x"}, "com.example.x"}};
  for (int index : {-1, 1, 7}) {
    cp->currentAds = index;
    cp->ClickAds();
    banner->rand = index;
    banner->RateLinks();
  }
  EXPECT_TRUE(scene.rt.device().opened_urls().empty());
}
