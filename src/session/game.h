#pragma once
// One game as `drive` runs it: the runtime with the scenes of a directory, the progress store, the
// simulated device's settings, and what scripts check across launches (log lines, analytics events,
// opened addresses).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/progress_store.h"
#include "platform/runtime.h"
#include "platform/sdk/consent.h"
#include "session/scene_library.h"
#include "session/timeline.h"

namespace session {

enum class Sink { engine, service };

class Game {
 public:
  struct Options {
    std::filesystem::path scenes;
    // A progress database; in memory when empty.
    std::optional<std::filesystem::path> store_file;
    // How the store reaches that database (tests shorten the wait for a lock at quit).
    core::FileAccess store_access;
    uint64_t seed = 0;
    double step = platform::Time::kDefaultStep;
    // Where the trace goes: every observable change with its frame and time. Off when null.
    std::ostream* trace = nullptr;
    // The most frames one script may run (in the console: one command), so that a script cannot
    // run on for days.
    long long max_frames = kDefaultMaxFrames;
    // Keeps every line of the trace as a mark for the run's picture (drive run --report, the console).
    bool timeline = false;
    // Checked scene files shared with other games of the same files; the game's own when null.
    std::shared_ptr<SceneCache> scene_cache;
  };
  // About 46 hours of play at the default step.
  static constexpr long long kDefaultMaxFrames = 10'000'000;

  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  platform::Runtime& runtime() { return *runtime_; }
  // The scene files of the running app.
  SceneLibrary& scenes() { return *scenes_; }
  // The fault lines the scene files have written since the game was made, over every directory used.
  int scene_faults() const { return earlier_faults_ + scenes_->faults_reported(); }
  // The scene files that the next launch (and the app it starts) uses. False, with the reason, when
  // the directory holds no scene files; nothing changes then.
  bool set_scene_directory(const std::filesystem::path& directory, std::string& why);
  core::ProgressStore& store() { return *store_; }
  const Options& options() const { return options_; }

  // Where progress is saved, as the `progress:` line at the start of a session says it: the database
  // file in use, a read-only one, or that nothing is saved.
  std::string progress_line() const;
  // Saves what the store holds unsaved, waiting a bounded time for a lock, and makes it durable, as
  // the app does when it ends. Empty when everything is saved where it was asked to be; otherwise
  // the plain words that say how many values are lost and why, that the store file given could not
  // be saved to, or that what was saved is not safe from a power cut.
  std::string save_at_exit();
  // The same words while the game goes on (after `background` or `quit`), empty when nothing is
  // unsaved.
  std::string unsaved() const;

  // Starts the app afresh: the runtime with every object and service is replaced by a new one (the
  // store and the consent SDK's storage keep their contents) and the scene at build position 0 is loaded at
  // once, so its created and enabled hooks have run and its start runs on the next frame. False, with the
  // reason, when there is no such scene or it has faults.
  bool launch(std::string* why = nullptr);

  void set_seed(uint64_t seed);
  void set_step(double seconds);
  // A setting of the simulated device or of a simulator that outlives launches: applied to the
  // runtime now and to every fresh one. A later setting under the same key replaces it.
  void set_setting(const std::string& key, std::function<void(platform::Runtime&)> apply);

  // Every log line since the start or the last clear, across launches.
  const std::vector<platform::LogLine>& log_lines() const { return log_; }
  void clear_log();
  // The event names that reached an analytics sink since the start or the last clear.
  std::vector<std::string> events(Sink sink) const;
  void clear_events();
  // The addresses the game asked to open since the start.
  std::vector<std::string> opened() const;

  bool tracing() const { return options_.trace != nullptr; }
  // The trace is printed, or kept for a picture, or both.
  bool observing() const { return options_.trace || options_.timeline; }
  // Writes one line of the trace, stamped with the frame and time, in its lane of the timeline
  // (nothing when neither is on). Every line of the trace goes through here.
  void trace(Lane lane, const std::string& what);
  // A failed expectation or an error of the script ("FILE:LINE: ..."), marked on the timeline.
  void mark_finding(const std::string& message, bool error);
  // The marks so far, ending now.
  Timeline timeline() const;
  // The command that runs next, as written, with where it stands ("FILE:LINE: ", or nothing at the
  // console): "> press #PlayButton", so the changes after it read as its effects.
  void trace_command(const std::string& where, const std::string& command);
  // Catches the trace up with changes that have no observer of their own (time scale, volume,
  // addresses opened, quit).
  void watch();

 private:
  void make_runtime();
  void retire_runtime();

  Options options_;
  std::unique_ptr<SceneLibrary> scenes_;
  std::unique_ptr<SceneLibrary> next_scenes_;  // taken up by the next launch
  int earlier_faults_ = 0;                     // of the directories used before
  // The store's own log outlives every runtime; its lines are passed on to the current one.
  platform::Log store_log_;
  std::unique_ptr<core::ProgressStore> store_;
  // The consent SDK's own storage on the simulated device: beside the store's file, else in memory.
  std::shared_ptr<platform::ConsentStorage> consent_storage_;
  std::unique_ptr<platform::Runtime> runtime_;
  std::map<std::string, std::function<void(platform::Runtime&)>> settings_;

  std::vector<platform::LogLine> log_;
  std::vector<std::string> past_events_[2];
  std::vector<std::string> past_opened_;

  struct Watched {
    float time_scale = 1, master_volume = 1;
    size_t opened = 0;
    bool quit = false;
    int target_frame_rate = -1, sleep_timeout = -1;
    int resolution_width = 0, resolution_height = 0;
    float resolution_scaling = 1;
  } watched_;
  Watched snapshot();
  // Objects shown or hidden since the last line of the trace: written before the next line (or at
  // the frame's end) when their activity differs from what it was, so a hide and show in one go
  // leaves nothing.
  struct Activation {
    platform::Id object;
    std::string name;
    bool was = false, now = false;
    bool cut_scene = false;
  };
  std::vector<Activation> activations_;
  void write_activations();
  void write_line(Mark mark, const std::string& what);
  bool is_cut_scene(const platform::Object& object) const;
  // The marks, on an axis that goes on across launches (each runtime counts from 0).
  Timeline timeline_;
  double time_base_ = 0;
  uint64_t frame_base_ = 0;
  // The reflected fields of the platform services in use, as last traced ("@name.field" → value).
  std::map<std::string, std::string> watched_services_;
  void watch_services();
};

}  // namespace session
