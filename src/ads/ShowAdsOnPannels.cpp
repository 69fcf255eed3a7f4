/*
 * Enabling the panel locks its buttons and starts the ShowAd sequence, which unlocks them as its
 * last step; disabling hides the native banner. The controller is looked up afresh after each
 * wait, because it may have come or gone meanwhile. Without one the ad calls are skipped, but the
 * waits and the unlocking still happen.
 */
#include "ads/ShowAdsOnPannels.h"

#include "ads/AdsController.h"

namespace {
constexpr double kOverlayBeforeAdSeconds = 3;
constexpr double kAdBeforeBannerSeconds = 4.5;
}  // namespace

void ShowAdsOnPannels::on_enable() {
  IsInteractableButton(false);
  start_sequence(ShowAd());
}

void ShowAdsOnPannels::on_disable() {
  if (AdsController* ads = AdsController::Instance(runtime())) ads->HideBannerNative();
}

void ShowAdsOnPannels::IsInteractableButton(bool status) {
  for (size_t i = 0; i < _buttons.size(); ++i) {
    if (platform::Button* button = _buttons[i].get()) button->interactable = status;
  }
}

platform::Sequence ShowAdsOnPannels::ShowAd() {
  co_await platform::wait_realtime(_waitPlayAds);
  // Declared outside the `if` so that the claim lasts across the later waits; without a controller
  // it stays empty.
  ads::LoadingScreenHold overlay;
  if (AdsController* ads = AdsController::Instance(runtime())) overlay = ads->HoldLoadingScreen();
  co_await platform::wait_realtime(kOverlayBeforeAdSeconds);
  if (AdsController* ads = AdsController::Instance(runtime())) ads->CompleteAds();
  co_await platform::wait_realtime(kAdBeforeBannerSeconds);
  if (AdsController* ads = AdsController::Instance(runtime())) ads->ShowBannerNative();
  overlay.release();
  IsInteractableButton(true);
}

REFLECT_COMPONENT(ShowAdsOnPannels) {
  r.field("_waitPlayAds", &ShowAdsOnPannels::_waitPlayAds)
      .field("_buttons", &ShowAdsOnPannels::_buttons)
      .op("IsInteractableButton", &ShowAdsOnPannels::IsInteractableButton);
}
