/*
 * Operates the widgets a player can reach and tells what came of a press. press, slide and type
 * hand over to the widget's own methods, while press_and_tell wraps press in readings taken before
 * and after the click. It judges a watch-video button by whether its components have more
 * sequences running afterwards, and asks rewarded_video_state for the reasons when none has.
 */
#include "session/controls.h"

#include <algorithm>
#include <vector>

#include "ads/AdsController.h"
#include "ads/WatchVideo.h"
#include "platform/runtime.h"

namespace session {

namespace {

using platform::Component;

int running_sequences(const Component& c) {
  int n = 0;
  for (platform::RoutineId id : c.sequences()) n += c.runtime().scheduler().running(id);
  return n;
}

// The watch-video components the button's clicks reach (started ones: the others listen to nothing
// yet), with the sequences each has running.
std::vector<std::pair<platform::Ref<WatchVideo>, int>> watch_videos(const platform::Button& button) {
  // Kept as Ref and not as plain pointers, because the click's listeners run before these are
  // looked at again and a component may be gone by then.
  std::vector<std::pair<platform::Ref<WatchVideo>, int>> found;
  for (WatchVideo* watch : button.runtime().find_components<WatchVideo>()) {
    if (watch->started() && watch->enabled() && watch->WatchVideoButton.get() == &button)
      found.emplace_back(watch, running_sequences(*watch));
  }
  return found;
}

// A load of a format asked for and not answered yet.
bool loading(const platform::BannerAdsSdk::Counts& c) {
  // Each request is taken to end in one load or one failure: 3 requests, 1 load and 1 failure
  // leave 1 pending.
  return c.requests > c.loads + c.failures;
}
bool loading(const platform::VideoAdsSdk::Counts& c) {
  return c.requests > c.loads + c.failures;
}

}  // namespace

bool press(platform::Button& button) {
  return button.click();
}

void slide(platform::Slider& slider, float value) {
  slider.set_value(value);
}

void slide(platform::ScrollLever& lever, float value) {
  lever.set_value(value);
}

void type(platform::InputField& field, std::string text) {
  field.end_edit(std::move(text));
}

std::string not_live_yet(const platform::Button& button) {
  std::vector<std::string> waiting;
  for (const auto& c : button.object().components()) {
    const platform::ClassInfo* info = platform::Registry::instance().of(*c);
    // Passes over components that have no start to wait for, have already had it, or are switched
    // off.
    if (!info || !info->has_start || c->started() || !c->active_and_enabled()) continue;
    // Two waiting components of one class are named once, and the verb below agrees with the
    // number of names.
    if (std::find(waiting.begin(), waiting.end(), info->name) == waiting.end()) waiting.push_back(info->name);
  }
  if (waiting.empty()) return {};
  std::string names;
  for (const std::string& name : waiting) names += (names.empty() ? "" : ", ") + name;
  return "its " + names + (waiting.size() == 1 ? " starts" : " start") + " on the next frame";
}

PressOutcome press_and_tell(platform::Button& button) {
  PressOutcome out;
  // This and the next two readings must come before the click, which can start sequences and run
  // listeners that change the button.
  out.not_live = not_live_yet(button);
  out.unheard = button.on_click.bindings.empty() && button.on_click.listener_count() == 0;
  const auto watches = watch_videos(button);
  out.clicked = press(button);
  // not_live and unheard are filled in even when the click was refused.
  if (!out.clicked) return out;
  bool video = false;
  for (const auto& [watch, before] : watches) {
    // Compared with the earlier count and not with zero, so a sequence that was already running
    // does not pass for a new video.
    if (const WatchVideo* w = watch.get(); w && running_sequences(*w) > before) video = true;
  }
  if (!watches.empty() && !video) out.no_video = rewarded_video_state(button.runtime());
  return out;
}

std::string rewarded_video_state(platform::Runtime& runtime) {
  const AdsController* ads = AdsController::_instance.get();
  if (!ads) return "there is no ad controller";
  std::string primary;
  const auto* banner_ads = runtime.find_service<platform::BannerAdsSdk>();
  // The first obstacle that applies is the one reported, so an offline device hides whether the
  // network was initialised.
  if (const int network = runtime.device().reachability; network != 1 && network != 2) {
    primary = "offline (device network " + std::to_string(network) + ")";
  } else if (!ads->isPrimaryAdsInitialized || !banner_ads) {
    primary = "not initialised";
  } else if (loading(banner_ads->counts(platform::BannerAdsSdk::Format::rewarded))) {
    primary = "loading";
  } else if (ads->rewardedAd && !ads->rewardedAd->can_show()) {
    // Loading was ruled out by the branch above, which is why the text can say that no other is
    // loading.
    primary = "its video was used and no other is loading";
  } else {
    primary = "not loaded";
  }
  std::string secondary;
  const auto* video_ads = runtime.find_service<platform::VideoAdsSdk>();
  if (!video_ads || !video_ads->is_initialized()) {
    secondary = "not initialised";
  } else if (ads->SecondaryRewardedLoaded) {
    secondary = "loaded";
  } else if (loading(video_ads->counts(ads->SecondaryRewardedID))) {
    secondary = "loading";
  } else {
    secondary = "not loaded";
  }
  return "primary network: " + primary + "; secondary network: " + secondary;
}

}  // namespace session
