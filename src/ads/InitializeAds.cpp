/*
 * Reaches for the controller when enabled, mainly to have it created, since `Initialize` is empty.
 */
#include "ads/InitializeAds.h"

#include "ads/AdsController.h"

void InitializeAds::on_enable() {
  if (AdsController* ads = AdsController::Instance(runtime())) ads->Initialize();
}

REFLECT_COMPONENT(InitializeAds) {
  static_cast<void>(r);  // no fields, no operations
}
