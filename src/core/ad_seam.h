#pragma once

namespace platform {
class Runtime;
}

namespace core {

// What the gameplay and menu scenes ask of the long-lived ad controller. The controller does not
// exist yet: `ad_controller` then returns nothing and every caller skips its ad step, while its
// waits and scene changes still happen. The ad layer fills this seam with the real controller.
class AdControllerPort {
 public:
  virtual ~AdControllerPort() = default;
  virtual void ChangeBannerPosition(int position) = 0;
  virtual void ShowLoadingScreen(bool shown) = 0;  // the controller's `_LoadingScreen` overlay
  virtual void CompleteAds() = 0;
  virtual void ShowInterstitial() = 0;
};

// Banner position codes.
enum BannerPosition {
  kBannerTop = 0,
  kBannerBottom = 1,
  kBannerTopLeft = 2,
  kBannerTopRight = 3,
  kBannerBottomLeft = 4,
  kBannerBottomRight = 5,
  kBannerCenter = 6
};

// `AdsController.Instance`: the controller, made on first use once the ad layer exists.
AdControllerPort* ad_controller(platform::Runtime& runtime);

}  // namespace core
