#include "ads/WatchVideo.h"

#include "ads/AdsController.h"
#include "core/scene_util.h"

namespace {
constexpr double kOverlayBeforeVideoSeconds = 3;
}  // namespace

void WatchVideo::start() {
  if (!WatchVideoButton) WatchVideoButton = object().get_component<platform::Button>();
  if (platform::Button* button = WatchVideoButton.get()) {
    button->on_click.add_listener([self = platform::Ref<WatchVideo>(this)] {
      if (WatchVideo* watch = self.get()) watch->ShowWatchVideo();
    });
  }
}

void WatchVideo::on_disable() {
  // A sequence ended with this object before its video came up: nothing is shown, so the overlay
  // it switched on must not stay over every later screen.
  if (overlays_waiting_ == 0) return;
  overlays_waiting_ = 0;
  if (AdsController* ads = AdsController::_instance.get()) core::set_shown(ads->_RewardedLoading, false);
}

void WatchVideo::ShowWatchVideo() {
  AdsController* ads = AdsController::Instance(runtime());
  if (!ads) return;
  if (ads->IsRewaredVideo()) {
    start_sequence(DelayAd(ads::kPrimaryNetworkKey));
  } else if (ads->SecondaryRewardedLoaded) {
    start_sequence(DelayAd(ads::kSecondaryNetworkKey));
  }
}

platform::Sequence WatchVideo::DelayAd(std::string ADNetwork) {
  bool overlay_on = false;
  if (AdsController* ads = AdsController::Instance(runtime())) {
    ads->OnUserEarnedRewardEvent.install(*this, RewadFunction);
    core::set_shown(ads->_RewardedLoading, true);
    overlay_on = true;
    ++overlays_waiting_;
  }
  co_await platform::wait_realtime(kOverlayBeforeVideoSeconds);
  if (overlay_on && overlays_waiting_ > 0) --overlays_waiting_;
  AdsController* ads = AdsController::Instance(runtime());
  if (!ads) co_return;
  if (ADNetwork == ads::kSecondaryNetworkKey) {
    ads->ShowRewardedAd();
    ads->LoadRewardedAd();
  } else if (ADNetwork == ads::kPrimaryNetworkKey) {
    ads->ShowRewaredVideo();
  }
}

REFLECT_COMPONENT(WatchVideo) {
  r.field("WatchVideoButton", &WatchVideo::WatchVideoButton)
      .field("RewadFunction", &WatchVideo::RewadFunction)
      .op("ShowWatchVideo", &WatchVideo::ShowWatchVideo);
}
