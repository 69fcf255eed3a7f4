/*
 * Requests, shows and reloads the game's ads from a primary network (banners, interstitials,
 * rewarded ads) and a secondary video network. At start the controller reads the device's data and
 * initializes the primary SDK; its completion opens the gate that requests and most shows check,
 * and starts a sequence of spaced requests that ends by initializing the secondary SDK. Primary
 * SDK callbacks are handed to the main thread, where they log, raise the controller's events,
 * switch overlays and layout spaces, and ask for the next full-screen ad. One instance is kept
 * across scene loads, and counted holds govern the shared loading screen.
 */
#include "ads/AdsController.h"

#include <charconv>
#include <utility>

#include "core/scene_util.h"

using platform::Ref;
using platform::Sequence;

namespace ads {

// ---- RewardList

void RewardList::install(platform::Component& owner, platform::Event& list) {
  // The list is kept by address and its owner by Ref, so get() can tell when the owner is gone.
  // The list has to live as long as that owner.
  owner_ = owner.ref();
  installed_ = &list;
}

// Without an installed list the controller's own is used. Once the owner of an installed list has
// died the result is null, not the own list, and the stored address is not handed out again.
platform::Event* RewardList::get() {
  if (!installed_) return &own_;
  return owner_ ? installed_ : nullptr;
}

const platform::Event* RewardList::get() const {
  // Sharing the code through a const_cast is allowed because the other get() changes nothing.
  return const_cast<RewardList*>(this)->get();
}

// Does nothing when the installed list's owner is gone.
void RewardList::raise() const {
  if (const platform::Event* list = get()) list->raise();
}

// ---- LoadingScreenHold

LoadingScreenHold::LoadingScreenHold(AdsController& controller) : controller_(&controller), held_(true) {}

// The hold moves without touching the controller's count. Clearing held_ in the source makes its
// destructor a no-op, so one increment is still matched by one decrement.
LoadingScreenHold::LoadingScreenHold(LoadingScreenHold&& other) noexcept
    : controller_(other.controller_), held_(std::exchange(other.held_, false)) {}

// Gives up the hold this object already has before taking over the other one. Without the
// self-check, a self-move would drop the very hold it should keep.
LoadingScreenHold& LoadingScreenHold::operator=(LoadingScreenHold&& other) noexcept {
  if (this != &other) {
    drop(false);
    controller_ = other.controller_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

// Covers a sequence that is destroyed before it reaches release(): the hold is given back, and the
// screen goes off if this was the last one.
LoadingScreenHold::~LoadingScreenHold() {
  drop(false);
}

// Takes the screen off even while other holds remain, unlike destruction.
void LoadingScreenHold::release() {
  drop(true);
}

// Clearing held_ first makes a second call harmless, such as the destructor after release(). With
// two holds, destroying one lowers the count to 1 and leaves the screen on; calling release() on
// it instead also gives 1 but hides the screen, and the other hold later brings the count to 0. If
// the controller is already gone there is no count or screen to update.
void LoadingScreenHold::drop(bool hide_always) {
  if (!held_) return;
  held_ = false;
  AdsController* controller = controller_.get();
  if (!controller) return;
  --controller->loading_holds_;
  if (hide_always || controller->loading_holds_ == 0) core::set_shown(controller->_LoadingScreen, false);
}

}  // namespace ads

namespace {

// "{0} (currency: {1}, value: {2}": the format has no closing parenthesis, nor has the line.
std::string paid_line(const std::string& lead, const platform::AdValue& value) {
  return lead + " (currency: " + value.currency_code + ", value: " + std::to_string(value.value);
}

// to_chars writes the shortest text that reads back as the same number, so 10.0 becomes "10" where
// std::to_string would give "10.000000". The latter serves only if the conversion fails.
std::string decimal(double amount) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, amount);
  return error == std::errc() ? std::string(text, end) : std::to_string(amount);
}

}  // namespace

// Shared by all controllers. It is tested before use, since it reads as empty when no controller
// is alive.
Ref<AdsController> AdsController::_instance;

AdsController::~AdsController() {
  // The video SDK holds this controller's three listener interfaces by address.
  if (auto* video = runtime().find_service<platform::VideoAdsSdk>()) {
    // Each cast selects a different base part of this object, with its own address, so the three
    // have to be withdrawn one by one.
    video->forget(static_cast<platform::VideoInitListener*>(this));
    video->forget(static_cast<platform::VideoLoadListener*>(this));
    video->forget(static_cast<platform::VideoShowListener*>(this));
  }
}

// Runs `step` later through the dispatcher. The lambda holds a Ref and not `this`, so a controller
// destroyed in the meantime just means the step is skipped; that is also why steps take the
// controller as a parameter and should not capture it.
template <class F>
void AdsController::on_main_thread(F step) {
  platform::MainThreadDispatcher::RunOnMainThread(runtime(), [self = Ref<AdsController>(this), step] {
    if (AdsController* c = self.get()) step(*c);
  });
}

namespace {

// Turns `step(controller, arguments...)` into an SDK callback: called on the SDK's thread, it only
// hands the step and copies of its arguments to the main thread for the next frame, where the step
// runs if the controller is still alive. Made on the main thread.
template <class F>
auto handed_over(AdsController& controller, F step) {
  // The runtime's address is taken now, so the SDK's thread need not go through the controller to
  // find it. The arguments arrive by reference, which may end with the callback, so the inner
  // lambda copies them; for a shared_ptr to an ad, the copy also keeps the ad alive until the step
  // has run.
  return
      [self = Ref<AdsController>(&controller), runtime = &controller.runtime(), step](const auto&... args) {
        platform::MainThreadDispatcher::RunOnMainThread(*runtime, [self, step, args...] {
          if (AdsController* c = self.get()) step(*c, args...);
        });
      };
}

}  // namespace

// ---- Lifecycle

AdsController* AdsController::Instance(platform::Runtime& runtime) {
  // Tries the stored instance, then a controller already in the scene, then a new one from the
  // template. The result is null if none of these gives a controller, so callers need to check it.
  if (!_instance) {
    if (AdsController* found = runtime.find_component<AdsController>()) _instance = found;
  }
  if (!_instance) {
    // The new controller's creation step makes it the instance.
    platform::ObjectRef made = runtime.instantiate_template("AdsController", {}, {});
    // Needed only if creating the object did not already set _instance through on_create.
    if (!_instance) {
      if (platform::Object* object = made.get()) _instance = object->get_component<AdsController>();
    }
  }
  return _instance.get();
}

// The first controller to be created wins. A later one destroys its whole object and returns
// before keep_across_loads, so only the instance survives a scene change.
void AdsController::on_create() {
  if (_instance && _instance.get() != this) {
    runtime().destroy(object_ref());
    return;
  }
  _instance = this;
  runtime().keep_across_loads(object());
}

// The order matters: _API_Level and DeviceModel have to be filled before CheckExculdeDeviceModel
// reads them, and the device flag has to be set before the SDK can report completion and let the
// first requests through the gate. With TestAD on, the level is not read and _API_Level keeps the
// value it has.
void AdsController::start() {
  if (_instance.get() != this) return;  // a duplicate, destroyed at the end of this frame
  if (!TestAD) {
    const std::optional<int> level = getSDKInt(runtime());
    if (!level) {
      log().error("Could not read the OS API level; ads stay off.");
      // Returning here skips the SDK's initialization, and with it the completion step that opens
      // the gate.
      return;
    }
    _API_Level = std::to_string(*level);
  }
  DeviceModel = runtime().device().model;
  // The check answers "excluded", the flag means "allowed", hence the negation.
  DeviceInculdeExculde_Flag = !CheckExculdeDeviceModel();
  runtime().service<platform::BannerAdsSdk>().initialize(
      handed_over(*this, [](AdsController& c, const platform::InitializationStatus& status) {
        c.HandleInitCompleteAction(status);
      }));
}

// Only the values 1 and 2 count as connected; any other, 0 included, counts as offline.
bool AdsController::IsInternetAvailable() {
  const int reachability = runtime().device().reachability;
  return reachability == 1 || reachability == 2;
}

// Empty when the device has no level to report; the callers treat that as a case of its own and do
// not assume a number.
std::optional<int> AdsController::getSDKInt(platform::Runtime& runtime) {
  return runtime.device().api_level;
}

// Only API level 27 can be excluded, and there either a listed model or little memory is enough.
// At level 27 an unlisted device with 599 MB is excluded and one with 600 MB is not; at level 28
// even 512 MB passes.
bool AdsController::CheckExculdeDeviceModel() {
  if (_API_Level != "27") return false;
  for (const std::string& model : ExculdeDevicesList) {
    if (model == DeviceModel) return true;
  }
  return runtime().device().system_memory_mb < 600;
}

// The connection is read afresh on each call, so the gate can close and open again during play,
// while the other two parts are stored flags.
bool AdsController::gate_passes() {
  return isPrimaryAdsInitialized && DeviceInculdeExculde_Flag && IsInternetAvailable();
}

void AdsController::HandleInitCompleteAction(const platform::InitializationStatus& /*status*/) {
  PrintStatus("Initialization complete.");
  on_main_thread([](AdsController& c) {
    c.PrintStatus("Initialization complete.");
    // Set before the sequence starts, because each request in it goes through gate_passes and
    // would otherwise be dropped.
    c.isPrimaryAdsInitialized = true;
    c.start_sequence(c.InitializeFullScreenAds());
  });
}

void AdsController::PrintStatus(const std::string& message) {
  log().info(message);
}

// Waits adRequestDealy before each of its five steps, so the requests are spread out. A request
// that finds the gate shut at its turn just returns, and the sequence goes on to the next one.
Sequence AdsController::InitializeFullScreenAds() {
  co_await platform::wait(adRequestDealy);
  RequestBanner();
  co_await platform::wait(adRequestDealy);
  RequestInterstitial();
  co_await platform::wait(adRequestDealy);
  RequestRewardBasedVideo();
  co_await platform::wait(adRequestDealy);
  RequestBannerNative();
  // The native banner is loaded ahead of need, so its view is hidden at once. This call also
  // brings the ordinary banner back through ShowBanner.
  HideBannerNative();
  co_await platform::wait(adRequestDealy);
  platform::VideoAdsSdk& video = runtime().service<platform::VideoAdsSdk>();
  // This controller is the init listener: the secondary placements are first loaded in
  // OnSecondaryInitComplete. The test avoids initializing an SDK that is already up.
  if (!video.is_initialized()) video.initialize(SecondaryGameID, TestAD, this);
}

// ---- Banners

void AdsController::attach_banner_events(platform::BannerView& view, bool native) {
  platform::BannerViewEvents& e = view.events;
  e.on_loaded = handed_over(*this, [native](AdsController& c) {
    // The native view is loaded while hidden, so its space is not opened here; that happens when
    // it is shown or opened.
    if (!native) c.SetBannerSpace();
    c.PrintStatus("Banner ad loaded.");
    c.OnAdLoadedEvent.raise();
  });
  e.on_failed_to_load = handed_over(*this, [](AdsController& c, const platform::AdError& error) {
    c.PrintStatus("Banner ad failed to load with error: " + error.message);
    c.OnAdFailedToLoadEvent.raise();
  });
  e.on_impression =
      handed_over(*this, [](AdsController& c) { c.PrintStatus("Banner ad recorded an impression."); });
  e.on_clicked = handed_over(*this, [](AdsController& c) { c.PrintStatus("Banner ad recorded a click."); });
  e.on_opened = handed_over(*this, [native](AdsController& c) {
    if (native) {
      core::set_shown(c._NativeSpace, true);
    } else {
      c.SetBannerSpace();
    }
    c.PrintStatus("Banner ad opening.");
    c.OnAdOpeningEvent.raise();
  });
  e.on_closed = handed_over(*this, [](AdsController& c) {
    c.PrintStatus("Banner ad closed.");
    c.OnAdClosedEvent.raise();
  });
  e.on_paid = handed_over(*this, [](AdsController& c, const platform::AdValue& value) {
    c.PrintStatus(paid_line("Banner ad received a paid event.", value));
  });
}

// The old view is destroyed before its replacement is made, so at most one ordinary banner is
// live. The handlers are attached before load() so that no result can come before them.
void AdsController::RequestBanner() {
  if (!gate_passes()) return;
  if (bannerView) bannerView->destroy();
  bannerView = runtime().service<platform::BannerAdsSdk>().create_banner(BannerID, platform::AdSize::banner(),
                                                                         _BannerPostions);
  attach_banner_events(*bannerView, false);
  bannerView->load(request());
}

// Works as RequestBanner does, with the medium rectangle size and its own position.
void AdsController::RequestBannerNative() {
  if (!gate_passes()) return;
  if (bannerViewNative) bannerViewNative->destroy();
  bannerViewNative = runtime().service<platform::BannerAdsSdk>().create_banner(
      NativeBannerID, platform::AdSize::medium_rectangle(), _NativeBannerPostions);
  attach_banner_events(*bannerViewNative, true);
  bannerViewNative->load(request());
}

// Keeps at most one of the two spaces open: the top one for position top, the left one for
// top_left. Any other position leaves both as they are.
void AdsController::SetBannerSpace() {
  if (_BannerPostions == static_cast<int>(platform::AdPosition::top)) {
    core::set_shown(_BannerSpaceLeft, false);
    core::set_shown(_BannerSpaceTop, true);
  } else if (_BannerPostions == static_cast<int>(platform::AdPosition::top_left)) {
    core::set_shown(_BannerSpaceLeft, true);
    core::set_shown(_BannerSpaceTop, false);
  }
}

// Without a view this only requests one; the space is then opened by the loaded handler.
void AdsController::ShowBanner() {
  if (!gate_passes()) return;
  if (bannerView) {
    bannerView->show();
    SetBannerSpace();
  } else {
    RequestBanner();
  }
}

void AdsController::HideBanner() {
  // The spaces are closed before the gate is tested, so the layout gives back the room even when
  // ads are off or the device is offline.
  core::set_shown(_BannerSpaceLeft, false);
  core::set_shown(_BannerSpaceTop, false);
  if (gate_passes() && bannerView) bannerView->hide();
}

// The position is stored even when there is no view yet, so the next RequestBanner uses it. Moving
// a live view needs no connection, so only the initialized flag is tested and not the whole gate.
void AdsController::ChangeBannerPosition(int adPosition) {
  _BannerPostions = adPosition;
  if (isPrimaryAdsInitialized && bannerView) {
    bannerView->set_position(adPosition);
    SetBannerSpace();
  }
}

// When the gate is shut, the _CPNativeAd object takes the place of a network ad. Otherwise the
// native banner is shown or requested, and the ordinary one is hidden; HideBannerNative does the
// reverse, so the two take turns.
void AdsController::ShowBannerNative() {
  if (!gate_passes()) {
    ShowCPNative();
    return;
  }
  if (bannerViewNative) {
    bannerViewNative->show();
    core::set_shown(_NativeSpace, true);
  } else {
    RequestBannerNative();
  }
  HideBanner();
}

void AdsController::HideBannerNative() {
  core::set_shown(_NativeSpace, false);
  core::set_shown(_CPNativeAd, false);
  // The connection is left out of this test so that the native view can be hidden offline too.
  // ShowBanner then applies the full gate itself.
  if (isPrimaryAdsInitialized && DeviceInculdeExculde_Flag) {
    if (bannerViewNative) bannerViewNative->hide();
    ShowBanner();
  }
}

// Switches on both objects, which HideBannerNative switches off again.
void AdsController::ShowCPNative() {
  core::set_shown(_CPNativeAd, true);
  core::set_shown(_NativeSpace, true);
}

// ---- Full-screen ads of the primary network

void AdsController::attach_full_screen_events(platform::FullScreenAd& ad) {
  // The format is read once and captured as a flag and a label. The handlers do not capture the
  // ad, so an ad does not keep itself alive through its own events.
  const bool rewarded = ad.format() == platform::FullScreenFormat::rewarded;
  const std::string kind = rewarded ? "Rewarded ad" : "Interstitial ad";
  platform::FullScreenEvents& e = ad.events;
  e.on_opened = handed_over(*this, [kind](AdsController& c) {
    c.PrintStatus(kind + " opening.");
    c.OnAdOpeningEvent.raise();
  });
  e.on_closed = handed_over(*this, [kind, rewarded](AdsController& c) {
    if (rewarded) core::set_shown(c._RewardedLoading, false);
    c.PrintStatus(kind + " closed.");
    c.OnAdClosedEvent.raise();
    // A full-screen ad is good for one showing, so closing it triggers a request for the next of
    // its kind. Posting the request lets the listeners of OnAdClosedEvent finish first.
    c.on_main_thread([rewarded](AdsController& next) {
      if (rewarded) {
        next.RequestRewardBasedVideo();
      } else {
        next.RequestInterstitial();
      }
    });
  });
  e.on_impression =
      handed_over(*this, [kind](AdsController& c) { c.PrintStatus(kind + " recorded an impression."); });
  e.on_clicked = handed_over(*this, [kind](AdsController& c) { c.PrintStatus(kind + " recorded a click."); });
  e.on_failed_to_show =
      handed_over(*this, [kind, rewarded](AdsController& c, const platform::AdError& error) {
        // An ad that never opens will not close either, so the overlay has to come off here as
        // well.
        if (rewarded) core::set_shown(c._RewardedLoading, false);
        c.PrintStatus(kind + " failed to show with error: " + error.message);
      });
  e.on_paid = handed_over(*this, [kind](AdsController& c, const platform::AdValue& value) {
    c.PrintStatus(paid_line(kind + " received a paid event.", value));
  });
}

// The old ad is destroyed first, but `interstitial` keeps pointing at it until a load succeeds.
// That is why the show methods test can_show() and not just the pointer.
void AdsController::RequestInterstitial() {
  if (!gate_passes()) return;
  if (interstitial) interstitial->destroy();
  runtime().service<platform::BannerAdsSdk>().load_interstitial(
      InterstitialID, request(),
      handed_over(*this, [](AdsController& c, const std::shared_ptr<platform::InterstitialAd>& ad,
                            const std::optional<platform::AdError>& error) {
        // A failed load leaves the stored ad untouched and is not retried here; a later
        // ShowInterstitial asks again.
        if (error) {
          c.PrintStatus("Interstitial ad failed to load with error: " + error->message);
          return;
        }
        if (!ad) {
          c.PrintStatus("Interstitial ad failed to load.");
          return;
        }
        c.PrintStatus("Interstitial ad loaded.");
        // Storing the ad and attaching its handlers happen in one main-thread step, so no show
        // call can come between them.
        c.interstitial = ad;
        c.attach_full_screen_events(*ad);
      }));
}

// Unlike RequestInterstitial this does not destroy the old ad, which stays in place until a new
// one has loaded and replaces it.
void AdsController::RequestRewardBasedVideo() {
  if (!gate_passes()) return;
  runtime().service<platform::BannerAdsSdk>().load_rewarded(
      RewardedVideoID, request(),
      handed_over(*this, [](AdsController& c, const std::shared_ptr<platform::RewardedAd>& ad,
                            const std::optional<platform::AdError>& error) {
        if (error) {
          c.PrintStatus("Rewarded ad failed to load with error: " + error->message);
          return;
        }
        if (!ad) {
          c.PrintStatus("Rewarded ad failed to load.");
          return;
        }
        c.PrintStatus("Rewarded ad loaded.");
        c.rewardedAd = ad;
        c.attach_full_screen_events(*ad);
      }));
}

// Shows the ad if one is ready. If not, it only asks for the next one; that ad is stored on
// arrival and waits for another call.
void AdsController::ShowInterstitial() {
  if (!gate_passes()) return;
  if (interstitial && interstitial->can_show()) {
    interstitial->show();
    return;
  }
  PrintStatus("Interstitial ad is not ready yet.");
  on_main_thread([](AdsController& c) { c.RequestInterstitial(); });
}

// Tries the primary interstitial, then the secondary one, and if neither can be shown requests a
// new primary ad. At most one ad is shown per call, as each success returns.
void AdsController::CompleteAds() {
  if (!gate_passes()) return;
  if (interstitial && interstitial->can_show()) {
    interstitial->show();
    return;
  }
  if (runtime().service<platform::VideoAdsSdk>().is_initialized() && SecondaryInterstitialLoaded) {
    // A level that cannot be read might be 27, where the secondary interstitial is never shown;
    // the caller's sequence runs on either way.
    const std::optional<int> level = getSDKInt(runtime());
    if (!level) log().error("Could not read the OS API level; the secondary interstitial is not shown.");
    // At level 28 the secondary ad is shown; at 27, or with no level, control falls through to the
    // request below.
    if (level && std::to_string(*level) != "27") {
      ShowInerstitialAd();
      // Loading comes after showing because ShowInerstitialAd clears the loaded flag; a load that
      // finished earlier would have its flag wiped.
      LoadInerstitialAd();
      return;
    }
  }
  PrintStatus("Interstitial ad is not ready yet.");
  on_main_thread([](AdsController& c) { c.RequestInterstitial(); });
}

void AdsController::ShowInterstitialWithLoading() {
  start_sequence(ShowDelayAd());
}

// Keeps the loading screen up for 2 seconds before the ad and 4 after asking for it, about 6 in
// all, whether or not an ad appears. If the sequence is destroyed during a wait, the hold's
// destructor gives the screen back.
Sequence AdsController::ShowDelayAd() {
  ads::LoadingScreenHold overlay = HoldLoadingScreen();
  co_await platform::wait_realtime(2);
  ShowInterstitial();
  co_await platform::wait_realtime(4);
  overlay.release();
}

// Each path on which no ad is shown takes _RewardedLoading off here. When an ad is shown, its
// closed or failed-to-show handler does that.
void AdsController::ShowRewaredVideo() {
  if (!gate_passes()) {
    core::set_shown(_RewardedLoading, false);  // nothing will come to take it off
    return;
  }
  if (rewardedAd && rewardedAd->can_show()) {
    // The reward arrives through this callback, apart from the closed event, so closing an ad does
    // not by itself pay the player.
    rewardedAd->show(handed_over(*this, [](AdsController& c, const platform::Reward& reward) {
      c.PrintStatus("Rewarded ad granted a reward: " + decimal(reward.amount));
      c.OnUserEarnedRewardEvent.raise();
    }));
    return;
  }
  PrintStatus("Rewarded ad is not ready yet.");
  core::set_shown(_RewardedLoading, false);
  on_main_thread([](AdsController& c) { c.RequestRewardBasedVideo(); });
}

// Not a pure query: when no rewarded ad has been stored yet, it also posts a request, so a later
// call may answer true. A stored ad that cannot be shown gives false without a request.
bool AdsController::IsRewaredVideo() {
  if (!isPrimaryAdsInitialized || !IsInternetAvailable()) return false;
  if (rewardedAd) return rewardedAd->can_show();
  PrintStatus("Rewarded ad is not ready yet.");
  on_main_thread([](AdsController& c) { c.RequestRewardBasedVideo(); });
  return false;
}

void AdsController::ShowWatchVideoAD(std::string ADNetwork) {
  start_sequence(WatchVideo(std::move(ADNetwork)));
}

// The network's name is taken by value so that the sequence owns it; a reference could be left
// dangling during the 3-second wait.
Sequence AdsController::WatchVideo(std::string ADNetwork) {
  core::set_shown(_RewardedLoading, true);
  co_await platform::wait_realtime(3);
  if (ADNetwork == SecondaryNetworkKey) {
    // The secondary ad is shown without testing its loaded flag; if it cannot be shown,
    // OnSecondaryShowFailure takes the overlay off. The next one is loaded afterwards, since
    // showing clears the flag.
    ShowRewardedAd();
    LoadRewardedAd();
  } else if (ADNetwork == PrimaryNetworkKey) {
    ShowRewaredVideo();
  } else {
    log().error("No ad network \"" + ADNetwork + "\" to show a rewarded video from");
    // No ad starts for an unknown key, so no callback would come to hide the overlay.
    core::set_shown(_RewardedLoading, false);
  }
}

// The increment here is matched by the decrement in drop(). The hold's constructor does not count,
// so a hold should be made only through this method.
ads::LoadingScreenHold AdsController::HoldLoadingScreen() {
  ++loading_holds_;
  core::set_shown(_LoadingScreen, true);
  return ads::LoadingScreenHold(*this);
}

// ---- The secondary network

void AdsController::LoadInerstitialAd() {
  // The outcome comes back to this controller as load listener, and OnSecondaryAdLoaded sets the
  // flag.
  runtime().service<platform::VideoAdsSdk>().load(SecondaryInterstitialID, this);
}

void AdsController::ShowInerstitialAd() {
  runtime().service<platform::VideoAdsSdk>().show(SecondaryInterstitialID, this);
  // A loaded placement serves one showing, so the flag stays false until another load succeeds.
  // This method does not test the flag; CompleteAds does so before calling.
  SecondaryInterstitialLoaded = false;
}

void AdsController::LoadRewardedAd() {
  runtime().service<platform::VideoAdsSdk>().load(SecondaryRewardedID, this);
}

void AdsController::ShowRewardedAd() {
  runtime().service<platform::VideoAdsSdk>().show(SecondaryRewardedID, this);
  SecondaryRewardedLoaded = false;
}

// The first load of both placements; later loads follow a showing.
void AdsController::OnSecondaryInitComplete() {
  PrintStatus("Video ads initialization complete.");
  LoadRewardedAd();
  LoadInerstitialAd();
}

void AdsController::OnSecondaryInitFailed(platform::VideoInitError error, const std::string& message) {
  PrintStatus(std::string("Video ads initialization failed: ") + platform::error_name(error) + " - " +
              message);
}

// One listener serves both placements, so the id decides which flag is set. CompleteAds relies on
// the interstitial's flag.
void AdsController::OnSecondaryAdLoaded(const std::string& placementId) {
  PrintStatus("Video ad loaded: " + placementId);
  if (placementId == SecondaryInterstitialID) SecondaryInterstitialLoaded = true;
  if (placementId == SecondaryRewardedID) SecondaryRewardedLoaded = true;
}

// Only logs: the loaded flags keep their values and no new load is started.
void AdsController::OnSecondaryAdFailedToLoad(const std::string& placementId, platform::VideoLoadError error,
                                              const std::string& message) {
  PrintStatus("Error showing Ad Unit " + placementId + ": " + platform::error_name(error) + " - " + message);
}

void AdsController::OnSecondaryShowFailure(const std::string& placementId, platform::VideoShowError error,
                                           const std::string& message) {
  // The overlay belongs to rewarded videos, so a failed interstitial leaves it alone.
  if (placementId == SecondaryRewardedID) core::set_shown(_RewardedLoading, false);
  PrintStatus("Video ad failed to show: " + placementId + ": " + platform::error_name(error) + " - " +
              message);
}

void AdsController::OnSecondaryShowStart(const std::string& placementId) {
  PrintStatus("Video ad show started: " + placementId);
  // Stops scaled game time under the video; OnSecondaryShowComplete sets the scale to 1. Sequences
  // that must go on meanwhile need wait_realtime.
  runtime().time().set_time_scale(0);
}

void AdsController::OnSecondaryShowClick(const std::string& placementId) {
  PrintStatus("Video ad clicked: " + placementId);
}

// The player is rewarded only when the rewarded placement was watched to the end. A skipped one
// just takes the overlay off, and a finished interstitial does neither.
void AdsController::OnSecondaryShowComplete(const std::string& placementId,
                                            platform::VideoCompletionState state) {
  PrintStatus("Video ad show complete: " + placementId + " " + platform::state_name(state));
  if (placementId == SecondaryRewardedID && state == platform::VideoCompletionState::COMPLETED) {
    PrintStatus("rewared Player");
    OnUserEarnedRewardEvent.raise();
    core::set_shown(_RewardedLoading, false);
  } else if (placementId == SecondaryRewardedID && state == platform::VideoCompletionState::SKIPPED) {
    core::set_shown(_RewardedLoading, false);
  }
  // Runs for both placements and every completion state, since each started video has stopped the
  // time.
  runtime().time().set_time_scale(1);
}

// ---- Reflection

namespace platform::detail {

// The SDK handles read as their state; only the SDK makes them.
template <class H>
struct HandleTraits {
  // Shared by the three handle types below: they appear as text, and writing is always refused,
  // with the reason given if the caller passed a place for it.
  static constexpr Kind kind = Kind::text;
  static const char* name() { return "ad handle"; }
  static bool write(std::shared_ptr<H>& /*handle*/, const Value& /*v*/, std::string* why) {
    if (why) *why = "it is made by the ad SDK only";
    return false;
  }
};

template <>
struct Traits<std::shared_ptr<BannerView>> : HandleTraits<BannerView> {
  // A null handle reads as an empty value, and a destroyed view is reported before its other state
  // is asked for. A live one reads as, for example, "loaded, hidden, " followed by its position's
  // name.
  static Value read(const std::shared_ptr<BannerView>& v) {
    if (!v) return Value();
    if (v->destroyed()) return Value("destroyed");
    return Value(std::string(v->loaded() ? "loaded" : "loading") + (v->hidden() ? ", hidden" : "") + ", " +
                 position_name(v->position()));
  }
};

template <>
struct Traits<std::shared_ptr<InterstitialAd>> : HandleTraits<InterstitialAd> {
  static Value read(const std::shared_ptr<InterstitialAd>& ad) {
    // "used" stands for any ad that cannot be shown now; no ad at all reads as an empty value.
    return ad ? Value(ad->can_show() ? "ready" : "used") : Value();
  }
};

template <>
struct Traits<std::shared_ptr<RewardedAd>> : HandleTraits<RewardedAd> {
  static Value read(const std::shared_ptr<RewardedAd>& ad) {
    return ad ? Value(ad->can_show() ? "ready" : "used") : Value();
  }
};

// The reward list reads as the list raised now; scene data and `set` write the controller's own.
template <>
struct Traits<ads::RewardList> {
  static constexpr Kind kind = Kind::event;
  static const char* name() { return "event"; }
  static Value read(const ads::RewardList& list) {
    // get() is null when the installed list's owner is gone; that reads as an empty list, matching
    // raise(), which then does nothing.
    const Event* now = list.get();
    return now ? Traits<Event>::read(*now) : Value(ValueList{});
  }
  static bool write(ads::RewardList& list, const Value& v, std::string* why) {
    // A rejected value returns before use_own(), so an installed list stays in force. After a good
    // write the controller switches to its own list, so what was written is what gets raised.
    if (!Traits<Event>::write(list.own(), v, why)) return false;
    list.use_own();
    return true;
  }
};

}  // namespace platform::detail

// The strings are the names by which fields and operations are reached from outside the code, so
// renaming a member in C++ should leave its string as it is, spelling included.
REFLECT_COMPONENT(AdsController) {
  r.field("TestAD", &AdsController::TestAD)
      .field("BannerID", &AdsController::BannerID)
      .field("NativeBannerID", &AdsController::NativeBannerID)
      .field("InterstitialID", &AdsController::InterstitialID)
      .field("RewardedVideoID", &AdsController::RewardedVideoID)
      .field("SecondaryGameID", &AdsController::SecondaryGameID)
      .field("SecondaryInterstitialID", &AdsController::SecondaryInterstitialID)
      .field("SecondaryRewardedID", &AdsController::SecondaryRewardedID)
      .field("PrimaryNetworkKey", &AdsController::PrimaryNetworkKey)
      .field("SecondaryNetworkKey", &AdsController::SecondaryNetworkKey)
      .field("_BannerPostions", &AdsController::_BannerPostions)
      .field("_NativeBannerPostions", &AdsController::_NativeBannerPostions)
      .field("_CPNativeAd", &AdsController::_CPNativeAd)
      .field("_LoadingScreen", &AdsController::_LoadingScreen)
      .field("_BannerSpaceTop", &AdsController::_BannerSpaceTop)
      .field("_BannerSpaceLeft", &AdsController::_BannerSpaceLeft)
      .field("_NativeSpace", &AdsController::_NativeSpace)
      .field("_RewardedLoading", &AdsController::_RewardedLoading)
      .field("bannerView", &AdsController::bannerView)
      .field("bannerViewNative", &AdsController::bannerViewNative)
      .field("interstitial", &AdsController::interstitial)
      .field("rewardedAd", &AdsController::rewardedAd)
      .field("OnAdLoadedEvent", &AdsController::OnAdLoadedEvent)
      .field("OnAdFailedToLoadEvent", &AdsController::OnAdFailedToLoadEvent)
      .field("OnAdOpeningEvent", &AdsController::OnAdOpeningEvent)
      .field("OnUserEarnedRewardEvent", &AdsController::OnUserEarnedRewardEvent)
      .field("OnAdClosedEvent", &AdsController::OnAdClosedEvent)
      .field("SecondaryInterstitialLoaded", &AdsController::SecondaryInterstitialLoaded)
      .field("SecondaryRewardedLoaded", &AdsController::SecondaryRewardedLoaded)
      .field("_API_Level", &AdsController::_API_Level)
      .field("ExculdeDevicesList", &AdsController::ExculdeDevicesList)
      .field("DeviceModel", &AdsController::DeviceModel)
      .field("DeviceInculdeExculde_Flag", &AdsController::DeviceInculdeExculde_Flag)
      .field("isPrimaryAdsInitialized", &AdsController::isPrimaryAdsInitialized)
      .field("adRequestDealy", &AdsController::adRequestDealy)
      .static_field("_instance", &AdsController::_instance)
      .op("Initialize", &AdsController::Initialize)
      .op("IsInternetAvailable", &AdsController::IsInternetAvailable)
      .op("InitializeFullScreenAds", &AdsController::InitializeFullScreenAds)
      .op("ShowBanner", &AdsController::ShowBanner)
      .op("HideBanner", &AdsController::HideBanner)
      .op("ChangeBannerPosition", &AdsController::ChangeBannerPosition)
      .op("SetBannerSpace", &AdsController::SetBannerSpace)
      .op("ShowBannerNative", &AdsController::ShowBannerNative)
      .op("HideBannerNative", &AdsController::HideBannerNative)
      .op("ShowCPNative", &AdsController::ShowCPNative)
      .op("ShowInterstitial", &AdsController::ShowInterstitial)
      .op("CompleteAds", &AdsController::CompleteAds)
      .op("ShowInterstitialWithLoading", &AdsController::ShowInterstitialWithLoading)
      .op("ShowRewaredVideo", &AdsController::ShowRewaredVideo)
      .op("IsRewaredVideo", &AdsController::IsRewaredVideo)
      .op("ShowWatchVideoAD", &AdsController::ShowWatchVideoAD)
      .op("LoadInerstitialAd", &AdsController::LoadInerstitialAd)
      .op("ShowInerstitialAd", &AdsController::ShowInerstitialAd)
      .op("LoadRewardedAd", &AdsController::LoadRewardedAd)
      .op("ShowRewardedAd", &AdsController::ShowRewardedAd);
}
