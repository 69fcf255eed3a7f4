#pragma once
// The secondary ad network's video SDK as the game calls it: initialisation with a game id, load and
// show of placements, and three listener interfaces. Its listeners are called on the main thread,
// always later than the call that caused them (at the start of a later frame).
//
// The source is our simulation: its answers are settings (VideoAdsSdk's public fields), its delays
// count the game's unscaled clock, and it records what the game asked of it.

#include <map>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdk/connectivity.h"
#include "platform/sdk/sdk_worker.h"

namespace platform {

enum class VideoInitError { INTERNAL_ERROR, INVALID_ARGUMENT, AD_BLOCKER_DETECTED };
enum class VideoLoadError {
  INITIALIZE_FAILED,
  INTERNAL_ERROR,
  INVALID_ARGUMENT,
  NO_FILL,
  NO_CONNECTION,
  TIMEOUT
};
enum class VideoShowError {
  NOT_INITIALIZED,
  NOT_READY,
  VIDEO_PLAYER_ERROR,
  INVALID_ARGUMENT,
  NO_CONNECTION,
  ALREADY_SHOWING,
  INTERNAL_ERROR,
  TIMEOUT
};
// How a shown video ended: watched to the end, skipped, or the SDK could not tell.
enum class VideoCompletionState { COMPLETED, SKIPPED, UNKNOWN };

const char* error_name(VideoInitError e);
const char* error_name(VideoLoadError e);
const char* error_name(VideoShowError e);
const char* state_name(VideoCompletionState s);

class VideoInitListener {
 public:
  virtual ~VideoInitListener() = default;
  virtual void OnSecondaryInitComplete() = 0;
  virtual void OnSecondaryInitFailed(VideoInitError error, const std::string& message) = 0;
};

class VideoLoadListener {
 public:
  virtual ~VideoLoadListener() = default;
  virtual void OnSecondaryAdLoaded(const std::string& placementId) = 0;
  virtual void OnSecondaryAdFailedToLoad(const std::string& placementId, VideoLoadError error,
                                         const std::string& message) = 0;
};

class VideoShowListener {
 public:
  virtual ~VideoShowListener() = default;
  virtual void OnSecondaryShowFailure(const std::string& placementId, VideoShowError error,
                                      const std::string& message) = 0;
  virtual void OnSecondaryShowStart(const std::string& placementId) = 0;
  virtual void OnSecondaryShowClick(const std::string& placementId) = 0;
  virtual void OnSecondaryShowComplete(const std::string& placementId, VideoCompletionState state) = 0;
};

// The SDK. One per runtime (`runtime.service<VideoAdsSdk>()`), main thread only. A listener is
// held by its address: whoever passes one must stay alive, or call `forget` with each of its
// listener interfaces before it goes.
class VideoAdsSdk : public Service {
 public:
  explicit VideoAdsSdk(Runtime& runtime);

  bool is_initialized() const { return initialized; }
  void initialize(const std::string& gameId, bool testMode, VideoInitListener* listener);
  void load(const std::string& placementId, VideoLoadListener* listener);
  void show(const std::string& placementId, VideoShowListener* listener);
  // No further callback reaches this listener.
  void forget(const VideoInitListener* listener) { forget_address(listener); }
  void forget(const VideoLoadListener* listener) { forget_address(listener); }
  void forget(const VideoShowListener* listener) { forget_address(listener); }

  // ---- Simulation.

  // Without the network: a load made offline, or whose connection goes before its answer is due,
  // fails at that time with NO_CONNECTION, whatever its answer was to be (one that never answers
  // still does not); a show fails with NO_CONNECTION unless its video plays from the device's cache.
  static constexpr const char* kOfflineMessage = "The device is offline.";
  static constexpr const char* kConnectionLostMessage = "The connection was lost.";

  struct InitAnswer {
    enum class Outcome { complete, fail, never } outcome = Outcome::complete;
    VideoInitError error = VideoInitError::INTERNAL_ERROR;
    std::string message;
    double delay = 0.5;
  };
  struct LoadAnswer {
    enum class Outcome { ad, error, never } outcome = Outcome::ad;
    VideoLoadError error = VideoLoadError::NO_FILL;
    std::string message;
    double delay = 1.0;
  };
  // `auto_complete`: starts at once and completes with `state` after `complete_after` seconds of
  // real time; `hold`: starts and waits for `event` commands; `fail`: a show failure. A `cached`
  // video plays offline too.
  struct ShowAnswer {
    enum class Outcome { auto_complete, hold, fail } outcome = Outcome::auto_complete;
    VideoCompletionState state = VideoCompletionState::COMPLETED;
    VideoShowError error = VideoShowError::INTERNAL_ERROR;
    std::string message;
    double complete_after = 5.0;
    bool cached = false;
  };

  InitAnswer init_answer;
  // Per placement id; a placement without its own answer uses the default one.
  LoadAnswer default_load;
  ShowAnswer default_show;
  std::map<std::string, LoadAnswer> load_answers;
  std::map<std::string, ShowAnswer> show_answers;

  struct Counts {
    int requests = 0;  // loads asked for
    int loads = 0;     // loads that delivered an ad
    int failures = 0;  // loads that failed
    int shows = 0;     // shows asked for
    int started = 0;   // shows that started playing
  };
  int init_requests() const { return init_requests_; }
  const std::string& game_id() const { return game_id_; }
  bool test_mode() const { return test_mode_; }
  Counts counts(const std::string& placementId) const;
  bool loaded(const std::string& placementId) const;
  const std::string& playing() const { return playing_now; }  // the placement on screen, or ""

  // Events of the placement playing now, sent at the end of this frame; false when none plays.
  enum class Event { start, click, complete, failed };
  bool send_event(Event event, VideoCompletionState state = VideoCompletionState::COMPLETED,
                  VideoShowError error = VideoShowError::INTERNAL_ERROR, const std::string& message = {});

  SdkWorker& worker() { return worker_; }

 private:
  const LoadAnswer& load_answer(const std::string& placementId) const;
  const ShowAnswer& show_answer(const std::string& placementId) const;
  bool live(const void* listener) const;
  void forget_address(const void* listener);

  SdkWorker worker_;
  Connectivity& network_;
  int init_requests_ = 0;
  std::string game_id_;
  bool test_mode_ = false;
  std::map<std::string, Counts> counts_;
  std::map<std::string, bool> loaded_;
  std::vector<const void*> forgotten_;
  int shows_ = 0;
  int showing_ = 0;  // which show is on screen; 0 when none
  VideoShowListener* playing_listener_ = nullptr;
  void finish_show();
  void show_event(int showing, Event event, double delay, VideoCompletionState state, VideoShowError error,
                  std::string message);

 public:
  // What the console's trace shows as @videoads fields.
  bool initialized = false;      // same as is_initialized()
  std::string playing_now = "";  // the placement on screen, or ""
};

}  // namespace platform
