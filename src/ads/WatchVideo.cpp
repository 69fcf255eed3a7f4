#include "ads/WatchVideo.h"

#include "ads/AdsController.h"
#include "core/scene_util.h"

namespace {

constexpr double kOverlayBeforeVideoSeconds = 3;

// The rewarded overlay as a DelayAd sequence holds it: switched on at once, and off again if the
// sequence ends before the video comes up (the button's object went away, so nothing is shown).
// Once the video is asked for, the controller's video handlers take it off.
class RewardedOverlay {
 public:
  explicit RewardedOverlay(platform::ObjectRef overlay) : overlay_(overlay) {
    core::set_shown(overlay_, true);
  }
  RewardedOverlay(const RewardedOverlay&) = delete;
  RewardedOverlay& operator=(const RewardedOverlay&) = delete;
  ~RewardedOverlay() {
    if (!handed_on_) core::set_shown(overlay_, false);
  }
  void hand_on() { handed_on_ = true; }

 private:
  platform::ObjectRef overlay_;
  bool handed_on_ = false;
};

}  // namespace

void WatchVideo::start() {
  if (!WatchVideoButton) WatchVideoButton = object().get_component<platform::Button>();
  if (platform::Button* button = WatchVideoButton.get()) {
    button->on_click.add_listener([self = platform::Ref<WatchVideo>(this)] {
      if (WatchVideo* watch = self.get()) watch->ShowWatchVideo();
    });
  }
}

void WatchVideo::ShowWatchVideo() {
  AdsController* ads = AdsController::Instance(runtime());
  if (!ads) return;
  if (ads->IsRewaredVideo()) {
    start_sequence(DelayAd(ads->PrimaryNetworkKey));
  } else if (ads->SecondaryRewardedLoaded) {
    start_sequence(DelayAd(ads->SecondaryNetworkKey));
  }
}

platform::Sequence WatchVideo::DelayAd(std::string ADNetwork) {
  AdsController* ads = AdsController::Instance(runtime());
  if (!ads) co_return;
  ads->OnUserEarnedRewardEvent.install(*this, RewadFunction);
  RewardedOverlay overlay(ads->_RewardedLoading);
  co_await platform::wait_realtime(kOverlayBeforeVideoSeconds);
  ads = AdsController::Instance(runtime());
  if (!ads) co_return;
  overlay.hand_on();
  if (ADNetwork == ads->SecondaryNetworkKey) {
    ads->ShowRewardedAd();
    ads->LoadRewardedAd();
  } else if (ADNetwork == ads->PrimaryNetworkKey) {
    ads->ShowRewaredVideo();
  }
}

REFLECT_COMPONENT(WatchVideo) {
  r.field("WatchVideoButton", &WatchVideo::WatchVideoButton)
      .field("RewadFunction", &WatchVideo::RewadFunction)
      .op("ShowWatchVideo", &WatchVideo::ShowWatchVideo);
}
