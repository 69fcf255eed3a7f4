#include "ads/BannerRandom.h"

#include "platform/object.h"

namespace {
constexpr double kRedrawSeconds = 3;
}  // namespace

void BannerRandom::on_enable() {
  Draw();
  if (randFlag) start_sequence(ChangeBanner());
}

void BannerRandom::Draw() {
  if (Ads.empty()) return;
  rand = runtime().device().random_range(0, static_cast<int>(Ads.size()));
  if (platform::Image* image = object().get_component<platform::Image>()) {
    image->sprite = Ads[static_cast<size_t>(rand)].NativeAD;
  }
}

void BannerRandom::RateLinks() {
  if (rand < 0 || rand >= static_cast<int>(Ads.size())) return;
  runtime().device().open_url(storeAddressPrefix + Ads[static_cast<size_t>(rand)].ADPackageName);
}

// One redraw every 3 s until the banner's object is deactivated (a loop rather than each redraw
// starting the next sequence: the same steps, without a new coroutine per redraw).
platform::Sequence BannerRandom::ChangeBanner() {
  while (true) {
    co_await platform::wait_realtime(kRedrawSeconds);
    Draw();
  }
}

REFLECT_COMPONENT(BannerRandom) {
  r.field("Ads", &BannerRandom::Ads)
      .field("rand", &BannerRandom::rand)
      .field("randFlag", &BannerRandom::randFlag)
      .field("storeAddressPrefix", &BannerRandom::storeAddressPrefix)
      .op("RateLinks", &BannerRandom::RateLinks);
}
