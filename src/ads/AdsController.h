#pragma once
// The long-lived ad controller: the one component that owns all advertising state. It initialises
// both ad networks, keeps the two banners, the interstitial and the rewarded video of the primary
// network loaded, falls back to the secondary network's placements, and switches the loading
// overlays. Every operation returns at once; the networks answer later through callbacks, which
// are handed to the main thread before they touch anything here.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"
#include "platform/sequence.h"

class AdsController;

namespace ads {

// The default network keys that choose a rewarded video's network (`ShowWatchVideoAD`, the
// `WatchVideo` component). The keys in force are the controller's settings `PrimaryNetworkKey` and
// `SecondaryNetworkKey`; any other text chooses nothing.
inline constexpr const char* kPrimaryNetworkKey = "Primary";
inline constexpr const char* kSecondaryNetworkKey = "Secondary";

// The reward list the controller raises when a rewarded video pays: its own list (scene data), or
// the list of a component that installed its own in place of it (`WatchVideo` installs its
// `RewadFunction` before each video). An installed list is the component's list itself, not a
// copy; once that component is gone its list is gone too, and raising does nothing until another
// list is installed.
class RewardList {
 public:
  void install(platform::Component& owner, platform::Event& list);
  // The list raised now, or null when the installed list's owner is gone.
  platform::Event* get();
  const platform::Event* get() const;
  void raise() const;
  // Scene data and `set` write the controller's own list, which then becomes the one raised.
  platform::Event& own() { return own_; }
  void use_own() {
    owner_ = {};
    installed_ = nullptr;
  }

 private:
  platform::Event own_;
  platform::ComponentRef owner_;
  platform::Event* installed_ = nullptr;
};

// A claim on the controller's `_LoadingScreen` overlay, held by a timed sequence that switches it
// on and off. `AdsController::HoldLoadingScreen` switches the overlay on and returns the claim;
// `release()` switches it off (the first sequence to finish hides it, even while others still hold
// claims). A claim that is destroyed unreleased, because the sequence holding it was ended with its
// owner (the panel closed, the scene unloaded), switches the overlay off unless another claim is
// still held: the overlay belongs to the long-lived controller and must not outlive every sequence
// that wanted it. Keep the claim as a local of the sequence. Moving leaves the source empty.
class LoadingScreenHold {
 public:
  LoadingScreenHold() = default;
  LoadingScreenHold(LoadingScreenHold&& other) noexcept;
  LoadingScreenHold& operator=(LoadingScreenHold&& other) noexcept;
  LoadingScreenHold(const LoadingScreenHold&) = delete;
  LoadingScreenHold& operator=(const LoadingScreenHold&) = delete;
  ~LoadingScreenHold();

  void release();
  bool held() const { return held_; }

 private:
  friend class ::AdsController;
  explicit LoadingScreenHold(AdsController& controller);
  void drop(bool hide_always);

  platform::Ref<AdsController> controller_;
  bool held_ = false;
};

}  // namespace ads

class AdsController : public platform::Component,
                      public platform::VideoInitListener,
                      public platform::VideoLoadListener,
                      public platform::VideoShowListener {
 public:
  // Settings, configured with the controller's template or scene object.
  bool TestAD = false;
  std::string BannerID;
  std::string NativeBannerID;
  std::string InterstitialID;
  std::string RewardedVideoID;
  std::string SecondaryGameID;
  std::string SecondaryInterstitialID;
  std::string SecondaryRewardedID;
  // The texts that name the two networks to `ShowWatchVideoAD` and the `WatchVideo` component.
  std::string PrimaryNetworkKey = ads::kPrimaryNetworkKey;
  std::string SecondaryNetworkKey = ads::kSecondaryNetworkKey;

  int _BannerPostions = 0;        // banner position code: 0 top ... 6 centre
  int _NativeBannerPostions = 0;  // configured only
  platform::ObjectRef _CPNativeAd;
  platform::ObjectRef _LoadingScreen;
  platform::ObjectRef _BannerSpaceTop;
  platform::ObjectRef _BannerSpaceLeft;
  platform::ObjectRef _NativeSpace;
  platform::ObjectRef _RewardedLoading;

  // The primary network's handles, owned here.
  std::shared_ptr<platform::BannerView> bannerView;
  std::shared_ptr<platform::BannerView> bannerViewNative;
  std::shared_ptr<platform::InterstitialAd> interstitial;
  std::shared_ptr<platform::RewardedAd> rewardedAd;

  platform::Event OnAdLoadedEvent;
  platform::Event OnAdFailedToLoadEvent;
  platform::Event OnAdOpeningEvent;
  ads::RewardList OnUserEarnedRewardEvent;
  platform::Event OnAdClosedEvent;

  bool SecondaryInterstitialLoaded = false;
  bool SecondaryRewardedLoaded = false;
  std::string _API_Level;
  std::vector<std::string> ExculdeDevicesList;
  std::string DeviceModel;
  bool DeviceInculdeExculde_Flag = true;
  bool isPrimaryAdsInitialized = false;
  float adRequestDealy = 0.3f;  // seconds of scaled game time

  // The single live controller; empty at start.
  static platform::Ref<AdsController> _instance;
  // The live controller: `_instance`, else one the loaded scenes hold, else one made from the
  // packaged template "AdsController". Null only when the template is missing.
  static AdsController* Instance(platform::Runtime& runtime);

  AdsController() = default;
  ~AdsController() override;

  void on_create() override;  // the creation step
  void start() override;      // the start step

  // Lifecycle and eligibility.
  void Initialize() {}
  bool IsInternetAvailable();
  // The OS API level; empty when the device fails to read it.
  static std::optional<int> getSDKInt(platform::Runtime& runtime);
  platform::Sequence InitializeFullScreenAds();

  // Standard banner.
  void ShowBanner();
  void HideBanner();
  void ChangeBannerPosition(int adPosition);
  void SetBannerSpace();
  // Medium rectangle and its cross-promotion stand-by.
  void ShowBannerNative();
  void HideBannerNative();
  void ShowCPNative();

  // Interstitials.
  void ShowInterstitial();
  void CompleteAds();
  void ShowInterstitialWithLoading();
  // Rewarded videos. Whenever a watch-video path ends without a video on screen (gate failed,
  // nothing ready, an unknown network key, a secondary show that fails), `_RewardedLoading` is
  // switched off again, so callers that switched it on need not test for that themselves.
  void ShowRewaredVideo();
  bool IsRewaredVideo();
  void ShowWatchVideoAD(std::string ADNetwork);
  // The secondary network's placements: no gate, no readiness test.
  void LoadInerstitialAd();
  void ShowInerstitialAd();
  void LoadRewardedAd();
  void ShowRewardedAd();

  // The secondary network's listeners.
  void OnSecondaryInitComplete() override;
  void OnSecondaryInitFailed(platform::VideoInitError error, const std::string& message) override;
  void OnSecondaryAdLoaded(const std::string& placementId) override;
  void OnSecondaryAdFailedToLoad(const std::string& placementId, platform::VideoLoadError error,
                                 const std::string& message) override;
  void OnSecondaryShowFailure(const std::string& placementId, platform::VideoShowError error,
                              const std::string& message) override;
  void OnSecondaryShowStart(const std::string& placementId) override;
  void OnSecondaryShowClick(const std::string& placementId) override;
  void OnSecondaryShowComplete(const std::string& placementId, platform::VideoCompletionState state) override;

  // The `_LoadingScreen` overlay for a timed sequence: switches it on and returns the claim that
  // switches it off (see ads::LoadingScreenHold). Every sequence that shows the overlay uses it.
  ads::LoadingScreenHold HoldLoadingScreen();
  int loading_screen_holds() const { return loading_holds_; }

 private:
  friend class ads::LoadingScreenHold;

  bool CheckExculdeDeviceModel();
  void HandleInitCompleteAction(const platform::InitializationStatus& status);
  void PrintStatus(const std::string& message);
  bool gate_passes();  // I, D and N

  void RequestBanner();
  void RequestBannerNative();
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  platform::AdRequest request() { return {}; }
  void attach_banner_events(platform::BannerView& view, bool native);
  void attach_full_screen_events(platform::FullScreenAd& ad);
  // Runs `step` on this controller on the main thread at the next frame, if it is still alive.
  // Safe from any thread: every SDK callback comes through here.
  template <class F>
  void on_main_thread(F step);

  platform::Sequence ShowDelayAd();
  platform::Sequence WatchVideo(std::string ADNetwork);

  int loading_holds_ = 0;
};
