/*
 * Simulates an ad SDK: calls made by the game change state and counters at once, while answers go
 * through worker_ as delayed jobs. A job first checks that its view or show is still current, then
 * updates state, and returns the listener call to deliver, or nullptr to send nothing. Views are
 * held weakly in banners_, newest last, whereas a full-screen ad is held by on_screen_ from its
 * show until a closed or failed event ends it. Changes to what is drawn are followed by refresh(),
 * which rebuilds the strings that reflection exposes.
 */
#include "platform/sdk/banner_ads.h"

#include <utility>

#include "platform/reflect.h"

namespace platform {

namespace {

// The error of a load whose connection failed it, if it did.
std::optional<AdError> network_error(Connectivity::Loss loss) {
  // No loss gives nullopt, so callers can use value_or to fall back to the configured error.
  if (loss == Connectivity::Loss::none) return std::nullopt;
  return AdError{loss == Connectivity::Loss::offline ? BannerAdsSdk::kOfflineMessage
                                                     : BannerAdsSdk::kConnectionLostMessage,
                 AdErrorCode::network_error};
}

// A listener call to deliver later: nothing when no listener is set.
template <class F, class... Args>
std::function<void()> deferred(const F& listener, Args... args) {
  // Listener and arguments are copied here, so the call still works if the view is gone or its
  // events are replaced before delivery.
  return [listener, args...] {
    if (listener) listener(args...);
  };
}

}  // namespace

const char* position_name(int position) {
  // In the order of AdPosition: 6 gives "centre", while -1 or 7 gives "unknown".
  static const char* const kNames[] = {"top",         "bottom",       "top-left", "top-right",
                                       "bottom-left", "bottom-right", "centre"};
  return position >= 0 && position < 7 ? kNames[position] : "unknown";
}

const char* format_name(FullScreenFormat format) {
  return format == FullScreenFormat::interstitial ? "interstitial" : "rewarded";
}

const char* BannerAdsSdk::format_name(Format format) {
  switch (format) {
    case Format::banner:
      return "banner";
    case Format::native:
      return "native";
    case Format::interstitial:
      return "interstitial";
    case Format::rewarded:
      break;
  }
  return "rewarded";
}

// ---- Banner views

BannerView::BannerView(BannerAdsSdk& sdk, int id, std::string unit_id, AdSize size, int position)
    : sdk_(sdk), id_(id), unit_id_(std::move(unit_id)), size_(size), position_(position) {}

void BannerView::load(const AdRequest& /*request*/) {
  if (destroyed_) return;
  // Makes the answer of any earlier load stale: after two quick loads the first job holds 1, sees
  // 2 and sends nothing.
  ++loads_;
  sdk_.load_banner(*this);
}

void BannerView::show() {
  if (destroyed_) return;
  hidden_ = false;
  // Counted even before an ad has loaded; the impression then waits for load_banner to find the
  // view visible.
  sdk_.counts_[static_cast<int>(sdk_.format_of(*this))].shows++;
  sdk_.banner_visible(*this);
  sdk_.refresh();
}

void BannerView::hide() {
  if (destroyed_) return;
  // An impression still due stays due, so an ad that loads while hidden records it at the next
  // show().
  hidden_ = true;
  sdk_.refresh();
}

void BannerView::set_position(int position) {
  if (destroyed_) return;
  position_ = position;
  sdk_.refresh();
}

void BannerView::destroy() {
  // The view stays in banners_ while the game holds it, so it reads as "destroyed" until a newer
  // view of its format takes its place.
  destroyed_ = true;
  sdk_.refresh();
}

// ---- Full-screen ads

FullScreenAd::FullScreenAd(BannerAdsSdk& sdk, FullScreenFormat format, int id, std::string unit_id)
    : sdk_(sdk), format_(format), id_(id), unit_id_(std::move(unit_id)) {}

void FullScreenAd::destroy() {
  destroyed_ = true;
  // Makes can_show() false and a later show fail. An ad already on screen stays there until its
  // closed or failed event.
  used_ = true;
}

void FullScreenAd::show_with(std::function<void(const Reward&)> on_reward) {
  sdk_.show_full_screen(*this, std::move(on_reward));
}

// ---- The SDK

BannerAdsSdk::BannerAdsSdk(Runtime& runtime)
    : runtime_(runtime),
      worker_(runtime, SdkWorker::Delivery::worker),
      network_(runtime.service<Connectivity>()) {}

BannerAdsSdk::~BannerAdsSdk() = default;

void BannerAdsSdk::initialize(std::function<void(const InitializationStatus&)> on_complete) {
  ++init_requests_;
  if (!init_answer.answers || !on_complete) return;
  // The callback is moved into the job and then into the call it returns, which is why the lambda
  // is mutable and can deliver only once.
  worker_.schedule(init_answer.delay, [done = std::move(on_complete)]() mutable -> std::function<void()> {
    return [done = std::move(done)] { done(InitializationStatus{{{"simulated", true}}}); };
  });
}

std::shared_ptr<BannerView> BannerAdsSdk::create_banner(const std::string& unit_id, AdSize size,
                                                        int position) {
  auto view = std::make_shared<BannerView>(*this, next_id_++, unit_id, size, position);
  counts_[static_cast<int>(format_of(*view))].requests++;
  // Drops views the game has released, so the list doesn't grow with every banner made. Adding at
  // the end is what lets newest_banner search from the back.
  std::erase_if(banners_, [](const std::weak_ptr<BannerView>& w) { return w.expired(); });
  banners_.push_back(view);
  refresh();
  return view;
}

BannerAdsSdk::Format BannerAdsSdk::format_of(const BannerView& view) const {
  // Only the height decides: 300x250 is native and 320x50 is a banner.
  return view.size().height == AdSize::medium_rectangle().height ? Format::native : Format::banner;
}

void BannerAdsSdk::load_banner(BannerView& view) {
  // Copied when the load is asked for, so changing the setting later doesn't alter a load under
  // way.
  const LoadAnswer answer = load_answer[static_cast<int>(format_of(view))];
  if (answer.outcome == LoadOutcome::never) return;
  // Held weakly so that a pending load doesn't keep alive a view the game has let go.
  std::weak_ptr<BannerView> weak = view.weak_from_this();
  const int load = view.loads_;
  // Taken now so that loss_since covers the whole wait, not just the connection at the moment of
  // the answer.
  const Connectivity::Mark asked = network_.mark();
  worker_.schedule(answer.delay, [this, weak, load, answer, asked]() -> std::function<void()> {
    std::shared_ptr<BannerView> v = weak.lock();
    // A destroyed view sends nothing more; a later load of the same view answers instead.
    if (!v || v->destroyed_ || v->loads_ != load) return nullptr;
    Counts& counts = counts_[static_cast<int>(format_of(*v))];
    const std::optional<AdError> network_failure = network_error(network_.loss_since(asked));
    // A network failure wins over the configured answer. An empty outcome also reaches a banner as
    // an error, and loaded_ is left alone, so an ad from an earlier load stays up.
    if (network_failure || answer.outcome != LoadOutcome::ad) {
      ++counts.failures;
      return [done = v->events.on_failed_to_load, error = network_failure.value_or(AdError{answer.message})] {
        if (done) done(error);
      };
    }
    ++counts.loads;
    // Both flags must be set before banner_visible, which tests them. Each successful load makes a
    // new impression due.
    v->loaded_ = true;
    v->impression_due_ = true;
    refresh();
    std::function<void()> loaded = v->events.on_loaded;
    banner_visible(*v);
    return [loaded] {
      if (loaded) loaded();
    };
  });
}

// A loaded ad records its impression the first time it is drawn.
void BannerAdsSdk::banner_visible(BannerView& view) {
  if (!view.visible() || !view.impression_due_) return;
  // Cleared before scheduling, so a second show() of the same ad doesn't queue another impression.
  view.impression_due_ = false;
  std::weak_ptr<BannerView> weak = view.weak_from_this();
  worker_.schedule(0, [weak]() -> std::function<void()> {
    std::shared_ptr<BannerView> v = weak.lock();
    if (!v || v->destroyed_) return nullptr;
    return [impression = v->events.on_impression] {
      if (impression) impression();
    };
  });
}

template <class Ad>
void BannerAdsSdk::load_full_screen(Format format, const std::string& unit_id,
                                    std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> done) {
  // Counted before the early return, so a load that never answers or has no callback still shows
  // as a request.
  counts_[static_cast<int>(format)].requests++;
  const LoadAnswer answer = load_answer[static_cast<int>(format)];
  if (answer.outcome == LoadOutcome::never || !done) return;
  const Connectivity::Mark asked = network_.mark();
  worker_.schedule(answer.delay, [this, format, unit_id, answer, done, asked]() -> std::function<void()> {
    Counts& counts = counts_[static_cast<int>(format)];
    const std::optional<AdError> network_failure = network_error(network_.loss_since(asked));
    if (network_failure || answer.outcome == LoadOutcome::error) {
      ++counts.failures;
      return [done, error = network_failure.value_or(AdError{answer.message})] { done(nullptr, error); };
    }
    // Neither an ad nor an error: the callback must handle both being absent.
    if (answer.outcome == LoadOutcome::empty) {
      ++counts.failures;
      return [done] { done(nullptr, std::nullopt); };
    }
    ++counts.loads;
    const FullScreenFormat kind =
        format == Format::interstitial ? FullScreenFormat::interstitial : FullScreenFormat::rewarded;
    // The SDK keeps no reference of its own until the ad is shown, so an ad the callback doesn't
    // keep is freed.
    auto ad = std::make_shared<Ad>(*this, kind, next_id_++, unit_id);
    return [done, ad] { done(ad, std::nullopt); };
  });
}

void BannerAdsSdk::load_interstitial(const std::string& unit_id, const AdRequest& /*request*/,
                                     InterstitialLoadCallback done) {
  load_full_screen<InterstitialAd>(Format::interstitial, unit_id, std::move(done));
}

void BannerAdsSdk::load_rewarded(const std::string& unit_id, const AdRequest& /*request*/,
                                 RewardedLoadCallback done) {
  load_full_screen<RewardedAd>(Format::rewarded, unit_id, std::move(done));
}

void BannerAdsSdk::show_full_screen(FullScreenAd& ad, std::function<void(const Reward&)> on_reward) {
  // Indexes show_answer, which has two entries; counts_ uses the four-value Format instead.
  const int format = ad.format() == FullScreenFormat::interstitial ? 0 : 1;
  std::shared_ptr<FullScreenAd> shared = ad.shared_from_this();
  // Every attempt gets its own number. If the ad on screen for show 1 is shown again, the failure
  // carries 2, doesn't match showing_, and so leaves show 1 on screen.
  const int showing = ++shows_;
  if (ad.used_ || on_screen_) {
    // A used handle, or another ad still on screen, fails to show as the real SDK's does.
    full_screen_event(shared, showing, Event::failed, 0, {},
                      ad.used_ ? "The ad has already been shown." : "Another ad is already showing.");
    // Set after the message is chosen, since the message depends on the old value. An ad refused
    // because another was showing is spent too.
    ad.used_ = true;
    return;
  }
  ad.used_ = true;
  counts_[format == 0 ? static_cast<int>(Format::interstitial) : static_cast<int>(Format::rewarded)].shows++;
  const ShowAnswer answer = show_answer[format];
  if (answer.outcome == ShowOutcome::fail) {
    full_screen_event(shared, showing, Event::failed, 0, {}, answer.message);
    return;
  }
  // Claimed at once rather than when the opened event arrives, so a second show before then is
  // refused.
  on_screen_ = shared;
  on_reward_ = std::move(on_reward);
  ad.showing_ = showing;
  refresh();
  full_screen_event(shared, showing, Event::opened, 0);
  full_screen_event(shared, showing, Event::impression, 0);
  if (answer.outcome == ShowOutcome::auto_close) {
    // The reward is queued ahead of closed at the same delay, because closed clears on_screen_ and
    // a reward handled after it would be dropped.
    if (ad.format() == FullScreenFormat::rewarded)
      full_screen_event(shared, showing, Event::reward, answer.close_after);
    full_screen_event(shared, showing, Event::closed, answer.close_after);
  }
}

void BannerAdsSdk::full_screen_event(const std::shared_ptr<FullScreenAd>& ad, int showing, Event event,
                                     double delay, AdValue paid, std::string message) {
  worker_.schedule(delay, [this, ad, showing, event, paid, message]() -> std::function<void()> {
    // Tested when the event comes due, not when it was queued, so events left over from an ended
    // show are recognised.
    const bool on_screen = ad->showing_ == showing && on_screen_ == ad;
    // A failure to show belongs to a show that never reached the screen; everything else to the
    // show on screen now.
    if (event != Event::failed && !on_screen) return nullptr;
    const FullScreenEvents& e = ad->events;
    if (event == Event::failed || event == Event::closed) {
      // The screen is freed before the listener call is returned, so another ad can be shown by
      // the time on_closed runs. A failed event sent to the ad on screen ends its show as well.
      if (on_screen) {
        ad->showing_ = 0;
        on_screen_.reset();
        refresh();
      }
    }
    switch (event) {
      case Event::opened:
        return deferred(e.on_opened);
      case Event::impression:
        return deferred(e.on_impression);
      case Event::clicked:
        return deferred(e.on_clicked);
      case Event::reward:
        return deferred(on_reward_, test_reward);
      case Event::failed:
        return deferred(e.on_failed_to_show, AdError{message});
      case Event::paid:
        return deferred(e.on_paid, paid);
      case Event::closed:
        break;
    }
    return deferred(e.on_closed);
  });
}

const BannerView* BannerAdsSdk::newest_banner(Format format) const {
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
    // Released views are skipped but destroyed ones are returned. The lock ends on return, so the
    // pointer is valid only while someone else owns the view.
    if (std::shared_ptr<BannerView> v = it->lock(); v && format_of(*v) == format) return v.get();
  }
  return nullptr;
}

std::string BannerAdsSdk::screen() const {
  std::string shown;
  // Qualified because the member format_name hides the free function. A full result reads like
  // "interstitial, banner at bottom".
  if (on_screen_) shown = std::string(platform::format_name(on_screen_->format()));
  for (Format f : {Format::banner, Format::native}) {
    const BannerView* v = newest_banner(f);
    if (!v || !v->visible()) continue;
    shown +=
        (shown.empty() ? "" : ", ") + std::string(format_name(f)) + " at " + position_name(v->position());
  }
  return shown.empty() ? "none" : shown;
}

bool BannerAdsSdk::send_event(Format format, Event event, const AdValue& paid, const std::string& message) {
  if (format == Format::interstitial || format == Format::rewarded) {
    const FullScreenFormat kind =
        format == Format::interstitial ? FullScreenFormat::interstitial : FullScreenFormat::rewarded;
    // The ad on screen must be of the format asked for; true means the event was queued, not that
    // a listener was set.
    if (!on_screen_ || on_screen_->format() != kind) return false;
    if (event == Event::reward && kind != FullScreenFormat::rewarded) return false;
    full_screen_event(on_screen_, on_screen_->showing_, event, 0, paid, message);
    return true;
  }
  const BannerView* found = newest_banner(format);
  // Banners have no reward or failed-to-show listener, so those are refused here. The view needn't
  // be loaded or visible.
  if (!found || found->destroyed() || event == Event::reward || event == Event::failed) return false;
  std::weak_ptr<BannerView> weak = const_cast<BannerView*>(found)->weak_from_this();
  worker_.schedule(0, [weak, event, paid]() -> std::function<void()> {
    std::shared_ptr<BannerView> v = weak.lock();
    if (!v || v->destroyed_) return nullptr;
    const BannerViewEvents& e = v->events;
    switch (event) {
      case Event::opened:
        return deferred(e.on_opened);
      case Event::impression:
        return deferred(e.on_impression);
      case Event::clicked:
        return deferred(e.on_clicked);
      case Event::paid:
        return deferred(e.on_paid, paid);
      case Event::closed:
        return deferred(e.on_closed);
      // Turned away before scheduling; listed so that the switch names every event.
      case Event::reward:
      case Event::failed:
        break;
    }
    return nullptr;
  });
  return true;
}

static std::string view_state(const BannerView* v) {
  if (!v) return "none";
  if (v->destroyed()) return "destroyed";
  std::string state = v->loaded() ? "loaded" : "loading";
  // "visible" is added only once loaded, "hidden" in either state: "loading, top", "loading,
  // hidden, top" or "loaded, visible, top".
  state += v->hidden() ? ", hidden" : (v->loaded() ? ", visible" : "");
  return state + ", " + position_name(v->position());
}

void BannerAdsSdk::refresh() {
  // These are stored copies, so a change to a view or to on_screen_ doesn't show in them until
  // this runs again.
  banner = view_state(newest_banner(Format::banner));
  native = view_state(newest_banner(Format::native));
  screen_now = screen();
}

}  // namespace platform

using platform::BannerAdsSdk;

REFLECT_SERVICE(BannerAdsSdk, "bannerads") {
  // "screen" is bound to screen_now, the stored copy, as screen() itself is a method.
  r.field("banner", &BannerAdsSdk::banner)
      .field("native", &BannerAdsSdk::native)
      .field("screen", &BannerAdsSdk::screen_now);
}
