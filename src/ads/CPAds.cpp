/*
 * Rotates a list of pictures through one image and opens the link of the entry on show. Enabling
 * the panel and calling `Ads` both lead to the same endless sequence. `currentAds` ties it to
 * `ClickAds`: the sequence moves the index, the tap reads it.
 */
#include "ads/CPAds.h"

#include "platform/object.h"

namespace {
constexpr double kRotationSeconds = 5;
}  // namespace

void CPAds::on_enable() {
  if (isEnablebool) start_sequence(StartAdsCp());
}

void CPAds::Ads() {
  if (platform::Image* image = Adsimg.get()) image->object().set_active(true);
  currentAds = 0;
  start_sequence(StartAdsCp());
}

void CPAds::CustomAdsUnActive() {
  if (platform::Image* image = Adsimg.get()) image->object().set_active(false);
}

void CPAds::ClickAds() {
  // The index can come from scene data and the list may be empty, so both ends are checked before
  // the lookup.
  if (currentAds < 0 || currentAds >= static_cast<int>(cpAdsInfo.size())) return;
  runtime().device().open_url(cpAdsInfo[static_cast<size_t>(currentAds)].linkgame);
}

// Ends with the panel's object. The index advances before each picture, so after `Ads` the first
// entry shown is entry 1.
platform::Sequence CPAds::StartAdsCp() {
  while (true) {
    const int count = static_cast<int>(cpAdsInfo.size());
    if (count > 0) {
      ++currentAds;
      // With 3 entries, index 2 becomes 3 and wraps to 0; a configured -5 becomes -4 and also
      // restarts at 0.
      if (currentAds >= count || currentAds < 0) currentAds = 0;
      if (platform::Image* image = Adsimg.get())
        image->sprite = cpAdsInfo[static_cast<size_t>(currentAds)].cpImg;
    }
    co_await platform::wait_realtime(kRotationSeconds);
  }
}

REFLECT_COMPONENT(CPAds) {
  r.field("isEnablebool", &CPAds::isEnablebool)
      .field("cpAdsInfo", &CPAds::cpAdsInfo)
      .field("Adsimg", &CPAds::Adsimg)
      .field("currentAds", &CPAds::currentAds)
      .op("Ads", &CPAds::Ads)
      .op("CustomAdsUnActive", &CPAds::CustomAdsUnActive)
      .op("ClickAds", &CPAds::ClickAds);
}
