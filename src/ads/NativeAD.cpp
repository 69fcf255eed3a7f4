/*
 * Enabling asks the AdsController for its native banner and disabling hides it; without a
 * controller neither does anything.
 */
#include "ads/NativeAD.h"

#include "ads/AdsController.h"

void NativeAD::on_enable() {
  if (AdsController* ads = AdsController::Instance(runtime())) ads->ShowBannerNative();
}

void NativeAD::on_disable() {
  if (AdsController* ads = AdsController::Instance(runtime())) ads->HideBannerNative();
}

REFLECT_COMPONENT(NativeAD) {
  static_cast<void>(r);  // no fields, no operations
}
