/*
 * Answers the game's requests to initialise, load and show video ads from preset answers.
 * Initialising has to complete before a load can succeed, and a show uses up one loaded video.
 * Each answer runs in two stages: a step at the end of the frame on which it is due changes the
 * state, then a callback queued on the main thread tells the listener. Script and game code can
 * therefore see a new state shortly before the listener hears of it. Listeners are held as raw
 * pointers, so their addresses are checked again just before each call.
 */
#include "platform/sdk/video_ads.h"

#include <algorithm>
#include <utility>

#include "platform/reflect.h"

namespace platform {

// The last enumerator shares the return after the switch, so a value outside the enumeration gets
// its name too. With no default case, compilers can warn when a new enumerator is not handled.
const char* error_name(VideoInitError e) {
  switch (e) {
    case VideoInitError::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
    case VideoInitError::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case VideoInitError::AD_BLOCKER_DETECTED:
      break;
  }
  return "AD_BLOCKER_DETECTED";
}

const char* error_name(VideoLoadError e) {
  switch (e) {
    case VideoLoadError::INITIALIZE_FAILED:
      return "INITIALIZE_FAILED";
    case VideoLoadError::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
    case VideoLoadError::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case VideoLoadError::NO_FILL:
      return "NO_FILL";
    case VideoLoadError::NO_CONNECTION:
      return "NO_CONNECTION";
    case VideoLoadError::TIMEOUT:
      break;
  }
  return "TIMEOUT";
}

const char* error_name(VideoShowError e) {
  switch (e) {
    case VideoShowError::NOT_INITIALIZED:
      return "NOT_INITIALIZED";
    case VideoShowError::NOT_READY:
      return "NOT_READY";
    case VideoShowError::VIDEO_PLAYER_ERROR:
      return "VIDEO_PLAYER_ERROR";
    case VideoShowError::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case VideoShowError::NO_CONNECTION:
      return "NO_CONNECTION";
    case VideoShowError::ALREADY_SHOWING:
      return "ALREADY_SHOWING";
    case VideoShowError::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
    case VideoShowError::TIMEOUT:
      break;
  }
  return "TIMEOUT";
}

const char* state_name(VideoCompletionState s) {
  switch (s) {
    case VideoCompletionState::COMPLETED:
      return "COMPLETED";
    case VideoCompletionState::SKIPPED:
      return "SKIPPED";
    case VideoCompletionState::UNKNOWN:
      break;
  }
  return "UNKNOWN";
}

// With main-thread delivery the worker starts no thread, so this class needs no lock.
VideoAdsSdk::VideoAdsSdk(Runtime& runtime)
    : worker_(runtime, SdkWorker::Delivery::main_thread), network_(runtime.service<Connectivity>()) {}

// Compares addresses without reading the listener, so it can be asked about one that has been
// destroyed. Null is never live.
bool VideoAdsSdk::live(const void* listener) const {
  return listener && std::find(forgotten_.begin(), forgotten_.end(), listener) == forgotten_.end();
}

// Null or an address already in the list adds nothing.
void VideoAdsSdk::forget_address(const void* listener) {
  if (live(listener)) forgotten_.push_back(listener);
}

void VideoAdsSdk::initialize(const std::string& gameId, bool testMode, VideoInitListener* listener) {
  ++init_requests_;
  game_id_ = gameId;
  test_mode_ = testMode;
  // A new object may reuse a forgotten address; left in the list, it would never get its answer.
  std::erase(forgotten_, static_cast<const void*>(listener));
  // Copied, so changing the preset afterwards does not alter a request under way.
  const InitAnswer answer = init_answer;
  if (answer.outcome == InitAnswer::Outcome::never) return;
  worker_.schedule(answer.delay, [this, listener, answer]() -> std::function<void()> {
    // Set even if the listener is forgotten by then; only the call to it is dropped.
    if (answer.outcome == InitAnswer::Outcome::complete) initialized = true;
    return [this, listener, answer] {
      if (!live(listener)) return;
      if (answer.outcome == InitAnswer::Outcome::complete) {
        listener->OnSecondaryInitComplete();
      } else {
        listener->OnSecondaryInitFailed(answer.error, answer.message);
      }
    };
  });
}

const VideoAdsSdk::LoadAnswer& VideoAdsSdk::load_answer(const std::string& placementId) const {
  auto it = load_answers.find(placementId);
  return it == load_answers.end() ? default_load : it->second;
}

const VideoAdsSdk::ShowAnswer& VideoAdsSdk::show_answer(const std::string& placementId) const {
  auto it = show_answers.find(placementId);
  return it == show_answers.end() ? default_show : it->second;
}

VideoAdsSdk::Counts VideoAdsSdk::counts(const std::string& placementId) const {
  auto it = counts_.find(placementId);
  return it == counts_.end() ? Counts{} : it->second;
}

// A placement never loaded and one whose video is used up both give false.
bool VideoAdsSdk::loaded(const std::string& placementId) const {
  auto it = loaded_.find(placementId);
  return it != loaded_.end() && it->second;
}

void VideoAdsSdk::load(const std::string& placementId, VideoLoadListener* listener) {
  ++counts_[placementId].requests;
  std::erase(forgotten_, static_cast<const void*>(listener));
  LoadAnswer given = load_answer(placementId);
  // The SDK refuses a load before it is initialised without going to the network.
  const bool refused = !initialized;
  if (refused) {
    // Delay 0 still answers through the worker, at the end of this frame, not inside the call.
    given = {LoadAnswer::Outcome::error, VideoLoadError::INITIALIZE_FAILED, "The SDK is not initialised.", 0};
  }
  // Such a load adds to the requests but to neither loads nor failures.
  if (given.outcome == LoadAnswer::Outcome::never) return;
  // Marks the moment of the request, so the step can ask about a connection loss during the delay.
  const Connectivity::Mark asked = network_.mark();
  worker_.schedule(
      given.delay, [this, placementId, listener, given, refused, asked]() -> std::function<void()> {
        const Connectivity::Loss loss = refused ? Connectivity::Loss::none : network_.loss_since(asked);
        // A connection loss overrides whatever was preset, an error included. The delay of 0 here
        // has no effect, as the step is already running.
        const LoadAnswer answer =
            loss == Connectivity::Loss::none
                ? given
                : LoadAnswer{LoadAnswer::Outcome::error, VideoLoadError::NO_CONNECTION,
                             loss == Connectivity::Loss::offline ? kOfflineMessage : kConnectionLostMessage,
                             0};
        const bool ok = answer.outcome == LoadAnswer::Outcome::ad;
        if (ok) {
          loaded_[placementId] = true;
          ++counts_[placementId].loads;
        } else {
          ++counts_[placementId].failures;
        }
        return [this, placementId, listener, answer, ok] {
          if (!live(listener)) return;
          if (ok) {
            listener->OnSecondaryAdLoaded(placementId);
          } else {
            listener->OnSecondaryAdFailedToLoad(placementId, answer.error, answer.message);
          }
        };
      });
}

void VideoAdsSdk::show(const std::string& placementId, VideoShowListener* listener) {
  ++counts_[placementId].shows;
  std::erase(forgotten_, static_cast<const void*>(listener));
  // Refused shows take a number as well; it only has to differ from that of other shows.
  const int showing = ++shows_;
  // Reports to the listener passed to this call and leaves a video already playing untouched. The
  // step copies what it needs, since it runs after show has returned.
  auto fail = [&](VideoShowError error, std::string message) {
    worker_.schedule(0, [this, placementId, listener, error, message]() -> std::function<void()> {
      return [this, placementId, listener, error, message] {
        if (live(listener)) listener->OnSecondaryShowFailure(placementId, error, message);
      };
    });
  };
  if (!initialized) return fail(VideoShowError::NOT_INITIALIZED, "The SDK is not initialised.");
  if (!playing_now.empty()) return fail(VideoShowError::ALREADY_SHOWING, "Another video is showing.");
  if (!loaded(placementId))
    return fail(VideoShowError::NOT_READY, "Placement " + placementId + " is not ready.");
  const ShowAnswer answer = show_answer(placementId);
  // Cleared before the checks below: a show that fails offline with NO_CONNECTION gives NOT_READY
  // when repeated without a new load. The refusals above keep the video.
  loaded_[placementId] = false;  // a shown or failed video is used up
  if (!answer.cached && !network_.online()) return fail(VideoShowError::NO_CONNECTION, kOfflineMessage);
  if (answer.outcome == ShowAnswer::Outcome::fail) return fail(answer.error, answer.message);
  // Set at once, so a second show in the same frame is refused with ALREADY_SHOWING.
  playing_now = placementId;
  showing_ = showing;
  playing_listener_ = listener;
  ++counts_[placementId].started;
  show_event(showing, Event::start, 0, answer.state, answer.error, {});
  // Scheduled after the start event, so even with no delay the start is reported first. Other
  // outcomes play on until send_event ends them.
  if (answer.outcome == ShowAnswer::Outcome::auto_complete)
    show_event(showing, Event::complete, answer.complete_after, answer.state, answer.error, {});
}

void VideoAdsSdk::finish_show() {
  playing_now.clear();
  showing_ = 0;
  playing_listener_ = nullptr;
}

void VideoAdsSdk::show_event(int showing, Event event, double delay, VideoCompletionState state,
                             VideoShowError error, std::string message) {
  worker_.schedule(delay, [=, this]() -> std::function<void()> {
    // If show 1 is due to complete after 5 seconds but fails at 2, and show 2 begins at 3, the old
    // completion finds 2 instead of 1 and is dropped.
    if (showing_ != showing) return nullptr;  // that show has ended meanwhile
    // Copied before finish_show clears them, because the callback runs later.
    const std::string placement = playing_now;
    VideoShowListener* listener = playing_listener_;
    // Ending the show here, ahead of the callback, lets the listener start another show from
    // within it.
    if (event == Event::complete || event == Event::failed) finish_show();
    return [=, this] {
      if (!live(listener)) return;
      switch (event) {
        case Event::start:
          listener->OnSecondaryShowStart(placement);
          break;
        case Event::click:
          listener->OnSecondaryShowClick(placement);
          break;
        case Event::complete:
          listener->OnSecondaryShowComplete(placement, state);
          break;
        case Event::failed:
          listener->OnSecondaryShowFailure(placement, error, message);
          break;
      }
    };
  });
}

// True means the event was scheduled, not that it will arrive: of two ending events sent in one
// frame, the second is dropped.
bool VideoAdsSdk::send_event(Event event, VideoCompletionState state, VideoShowError error,
                             const std::string& message) {
  if (playing_now.empty()) return false;
  show_event(showing_, event, 0, state, error, message);
  return true;
}

}  // namespace platform

using platform::VideoAdsSdk;

// In scripts, `playing` is the placement being shown, empty when there is none.
REFLECT_SERVICE(VideoAdsSdk, "videoads") {
  r.field("initialized", &VideoAdsSdk::initialized).field("playing", &VideoAdsSdk::playing_now);
}
