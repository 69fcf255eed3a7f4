#pragma once
// The primary ad network's SDK as the game calls it: initialisation, banner views, interstitial and
// rewarded handles with their events, and the main-thread action queue.
//
// Like the real SDK, it delivers the initialisation callback, every load completion and every ad
// event on a worker thread of its own, never inside the call that caused it. Whoever receives them
// hands them to the main thread (MainThreadDispatcher) before touching any state of the game.
//
// The source is our simulation. Its answers are settings (see BannerAdsSdk::Simulator) and its
// delays are counted on the game's unscaled clock: a callback due at real time t runs on the SDK's
// worker at the end of the first frame on which t has passed, while the main thread waits for it,
// so every run of a script sees it on the same frame.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdk/connectivity.h"
#include "platform/sdk/sdk_worker.h"

namespace platform {

// The seven positions of a banner view.
enum class AdPosition {
  top = 0,
  bottom = 1,
  top_left = 2,
  top_right = 3,
  bottom_left = 4,
  bottom_right = 5,
  center = 6
};
const char* position_name(int position);

struct AdSize {
  int width = 320;
  int height = 50;
  static AdSize banner() { return {320, 50}; }
  static AdSize medium_rectangle() { return {300, 250}; }
};

// An ad request: keywords, extras and targeting; the game sends it empty.
struct AdRequest {
  std::vector<std::string> keywords;
};

// The SDK's error codes; an error the simulation is told to answer is an internal one.
enum class AdErrorCode { internal_error = 0, invalid_request = 1, network_error = 2, no_fill = 3 };

struct AdError {
  std::string message;
  AdErrorCode code = AdErrorCode::internal_error;
};

// A paid event: what an ad earned, as a currency code and an integer value in micros.
struct AdValue {
  std::string currency_code;
  long long value = 0;
};

struct Reward {
  double amount = 0;
  std::string type;
};

// The per-adapter states reported by initialisation; the game does not look at them.
struct InitializationStatus {
  std::vector<std::pair<std::string, bool>> adapters;
};

class BannerAdsSdk;

// Events a banner view sends, each on the SDK's worker thread. Set them before `load`.
struct BannerViewEvents {
  std::function<void()> on_loaded;
  std::function<void(const AdError&)> on_failed_to_load;
  std::function<void()> on_impression;
  std::function<void()> on_clicked;
  std::function<void()> on_opened;  // full-screen content opened from the banner
  std::function<void()> on_closed;
  std::function<void(const AdValue&)> on_paid;
};

// Events a full-screen ad sends, each on the SDK's worker thread. Set them before `show`.
struct FullScreenEvents {
  std::function<void()> on_opened;
  std::function<void()> on_closed;
  std::function<void()> on_impression;
  std::function<void()> on_clicked;
  std::function<void(const AdError&)> on_failed_to_show;
  std::function<void(const AdValue&)> on_paid;
};

// A banner view. Main thread only; a destroyed view ignores every call and sends no more events.
class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  BannerView(BannerAdsSdk& sdk, int id, std::string unit_id, AdSize size, int position);
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  BannerViewEvents events;

  void load(const AdRequest& request);
  void show();
  void hide();
  void set_position(int position);
  void destroy();

  // What the simulation and scripts read.
  int id() const { return id_; }
  const std::string& unit_id() const { return unit_id_; }
  AdSize size() const { return size_; }
  int position() const { return position_; }
  bool loaded() const { return loaded_; }
  bool hidden() const { return hidden_; }
  bool visible() const { return loaded_ && !hidden_ && !destroyed_; }  // drawn on screen
  bool destroyed() const { return destroyed_; }
  int loads() const { return loads_; }

 private:
  friend class BannerAdsSdk;
  BannerAdsSdk& sdk_;
  int id_;
  std::string unit_id_;
  AdSize size_;
  int position_;
  bool loaded_ = false;
  bool hidden_ = false;
  bool destroyed_ = false;
  bool impression_due_ = false;  // the loaded ad has not been on screen yet
  int loads_ = 0;
};

enum class FullScreenFormat { interstitial, rewarded };
const char* format_name(FullScreenFormat format);

// A loaded interstitial or rewarded ad: single use. `can_show` is true until it is shown or
// destroyed. Main thread only.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  FullScreenAd(BannerAdsSdk& sdk, FullScreenFormat format, int id, std::string unit_id);
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  FullScreenEvents events;

  bool can_show() const { return !used_; }
  void destroy();

  FullScreenFormat format() const { return format_; }
  int id() const { return id_; }
  const std::string& unit_id() const { return unit_id_; }
  bool destroyed() const { return destroyed_; }

 protected:
  void show_with(std::function<void(const Reward&)> on_reward);

 private:
  friend class BannerAdsSdk;
  BannerAdsSdk& sdk_;
  FullScreenFormat format_;
  int id_;
  std::string unit_id_;
  bool used_ = false;
  bool destroyed_ = false;
  int showing_ = 0;  // which show of the SDK this ad is on screen for; 0 when not on screen
};

class InterstitialAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  void show() { show_with(nullptr); }
};

class RewardedAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  // `on_reward` runs on the SDK's worker when the user has earned the reward.
  void show(std::function<void(const Reward&)> on_reward) { show_with(std::move(on_reward)); }
};

// Load completions: the ad, or an error, or (an SDK without fill that says nothing more) neither.
using InterstitialLoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, std::optional<AdError>)>;
using RewardedLoadCallback = std::function<void(std::shared_ptr<RewardedAd>, std::optional<AdError>)>;

// Runs an action on the main thread at the next frame. Any thread may call it.
class MainThreadDispatcher {
 public:
  static void RunOnMainThread(Runtime& runtime, std::function<void()> action) {
    runtime.main_thread().post(std::move(action));
  }
};

// The SDK. One per runtime (`runtime.service<BannerAdsSdk>()`); the game calls it on the main thread.
class BannerAdsSdk : public Service {
 public:
  explicit BannerAdsSdk(Runtime& runtime);
  BannerAdsSdk(const BannerAdsSdk&) = delete;
  BannerAdsSdk& operator=(const BannerAdsSdk&) = delete;
  ~BannerAdsSdk() override;

  // `on_complete` runs once, on the SDK's worker, when the SDK is ready.
  void initialize(std::function<void(const InitializationStatus&)> on_complete);
  std::shared_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size, int position);
  void load_interstitial(const std::string& unit_id, const AdRequest& request, InterstitialLoadCallback done);
  void load_rewarded(const std::string& unit_id, const AdRequest& request, RewardedLoadCallback done);

  // ---- Simulation: what the SDK answers, and what the game asked of it.

  // A load made offline, or whose connection goes before its answer is due, fails at that time
  // with a network error, whatever its answer was to be (one that never answers still does not).
  static constexpr const char* kOfflineMessage = "Network error: the device is offline.";
  static constexpr const char* kConnectionLostMessage = "Network error: the connection was lost.";

  // How initialisation answers: after `delay` seconds of real time, or never.
  struct InitAnswer {
    bool answers = true;
    double delay = 0.5;
  };
  enum class LoadOutcome { ad, error, empty, never };
  struct LoadAnswer {
    LoadOutcome outcome = LoadOutcome::ad;
    std::string message;  // of an error
    double delay = 1.0;
  };
  // A shown full-screen ad: `auto_close` opens it at once (with an impression) and, `close_after`
  // seconds of real time later, pays a rewarded ad's reward and closes it; `hold` opens it and
  // waits for `event` commands; `fail` fails to show with `message`.
  enum class ShowOutcome { auto_close, hold, fail };
  struct ShowAnswer {
    ShowOutcome outcome = ShowOutcome::auto_close;
    double close_after = 5.0;
    std::string message;
  };
  enum class Format { banner, native, interstitial, rewarded };  // native: the medium rectangle
  static constexpr int kFormats = 4;
  static const char* format_name(Format format);

  struct Counts {
    int requests = 0;  // views created, or full-screen loads asked for
    int loads = 0;     // loads that delivered an ad
    int failures = 0;  // loads that answered an error or nothing
    int shows = 0;     // views shown, or full-screen ads shown
  };

  InitAnswer init_answer;
  LoadAnswer load_answer[kFormats];
  ShowAnswer show_answer[2];  // by FullScreenFormat
  Reward test_reward{10, "coins"};

  int init_requests() const { return init_requests_; }
  const Counts& counts(Format format) const { return counts_[static_cast<int>(format)]; }
  // The newest view of that size, or null; the full-screen ad on screen now, or null.
  const BannerView* newest_banner(Format format) const;
  const FullScreenAd* on_screen() const { return on_screen_.get(); }
  std::string screen() const;  // what is drawn on screen now, for scripts and the console

  // Sends an event of the on-screen full-screen ad (opened, impression, clicked, reward,
  // failed, paid, closed) or of the newest banner view of `format`, at the end of this frame.
  // False when there is nothing to send it from.
  enum class Event { opened, impression, clicked, reward, failed, paid, closed };
  bool send_event(Format format, Event event, const AdValue& paid = {}, const std::string& message = {});

  SdkWorker& worker() { return worker_; }

 private:
  friend class BannerView;
  friend class FullScreenAd;

  void load_banner(BannerView& view);
  void banner_visible(BannerView& view);
  void show_full_screen(FullScreenAd& ad, std::function<void(const Reward&)> on_reward);
  template <class Ad>
  void load_full_screen(Format format, const std::string& unit_id,
                        std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> done);
  // Schedules one full-screen event of the ad on screen for show `showing`; it is dropped if that
  // show has ended by then.
  void full_screen_event(const std::shared_ptr<FullScreenAd>& ad, int showing, Event event, double delay,
                         AdValue paid = {}, std::string message = {});
  Format format_of(const BannerView& view) const;
  void refresh();

  Runtime& runtime_;
  SdkWorker worker_;
  Connectivity& network_;
  int init_requests_ = 0;
  int next_id_ = 1;
  Counts counts_[kFormats];
  std::vector<std::weak_ptr<BannerView>> banners_;
  std::shared_ptr<FullScreenAd> on_screen_;
  std::function<void(const Reward&)> on_reward_;  // of the rewarded ad on screen
  int shows_ = 0;

 public:
  // What the console's trace shows as @bannerads fields: the state of the newest standard banner
  // and medium rectangle, and the full-screen ad on screen.
  std::string banner = "none";
  std::string native = "none";
  std::string screen_now = "none";
};

}  // namespace platform
