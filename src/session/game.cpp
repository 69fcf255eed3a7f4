/*
 * Runs one game over a chain of runtimes: each launch retires the current runtime and builds a
 * fresh one, while the store, consent storage, settings, log, events and trace marks live on here.
 * Observers hooked into each runtime and the store turn changes into trace lines, and a frame-end
 * hook compares polled values with the last ones seen. Trace lines go through write_line, which
 * first needs a live runtime for its clock. Shown or hidden objects are queued and written out
 * before the next line. What a runtime counted or collected must be carried over before it is
 * destroyed, so retire_runtime always precedes make_runtime on a relaunch.
 */
#include "session/game.h"

#include <cstdio>
#include <ostream>

#include "core/analytics.h"
#include "core/game_store.h"
#include "gameplay/gp_gameplay.h"
#include "platform/reflect.h"

namespace session {

// The runtime is made before the store is opened, so that what the store logs while opening has a
// runtime log to go to. In this first make_runtime the store and consent storage are still null
// and skipped, which is why the constructor attaches both itself afterwards.
Game::Game(Options options)
    : options_(std::move(options)),
      scenes_(std::make_unique<SceneLibrary>(options_.scenes, options_.scene_cache)) {
  // The store's lines reach the log of whichever runtime is current.
  store_log_.set_observer([this](const platform::LogLine& line) {
    // While no runtime exists, as in the destructor's last commit, the line is not passed on.
    if (runtime_) runtime_->log().write(line.level, line.text);
  });
  make_runtime();
  store_ = options_.store_file
               ? core::ProgressStore::open_file(*options_.store_file, store_log_, options_.store_access)
               : core::ProgressStore::in_memory();
  if (options_.store_file) {
    std::string problem;
    consent_storage_ =
        platform::ConsentStorage::open_file(platform::ConsentStorage::beside(*options_.store_file), problem);
    if (!problem.empty()) store_log_.error(problem);
  } else {
    consent_storage_ = std::make_shared<platform::ConsentStorage>();
  }
  runtime_->service<platform::ConsentStorageSlot>().storage = consent_storage_;
  // Set once for the store's whole life: trace looks up the current runtime at each call, so a
  // relaunch needs no new observer. Text values are quoted, so the text "1" reads differently from
  // the number 1.
  store_->set_write_observer([this](const std::string& key, const core::StoreValue& value) {
    const bool text = std::holds_alternative<std::string>(value);
    trace(Lane::store,
          "store \"" + key + "\" = " + (text ? "\"" + core::to_text(value) + "\"" : core::to_text(value)));
  });
  core::install_store(*runtime_, *store_);
}

// The runtime goes first, since it uses the store; the second commit takes in anything written to
// the store while the runtime was being torn down.
Game::~Game() {
  retire_runtime();
  if (store_) store_->commit();
}

std::string Game::progress_line() const {
  switch (store_->saving()) {
    case core::ProgressStore::Saving::to_file:
      return "progress: " + store_->location();
    case core::ProgressStore::Saving::read_only:
      // Reads store_file without a check: a read-only store is taken to come from a file.
      return "progress: " + options_.store_file->string() + ", read only: changes will not be saved";
    case core::ProgressStore::Saving::nowhere:
      break;
  }
  return "progress: in memory only, not saved";
}

std::string Game::unsaved() const {
  // With 1 value left this gives "1 progress value could not be saved to ...", with 2 "2 progress
  // values ...", and the store's error in brackets.
  const size_t count = store_->uncommitted();
  if (count == 0) return {};
  return std::to_string(count) + (count == 1 ? " progress value" : " progress values") +
         " could not be saved to " + store_->location() + " (" + store_->save_error() + ")";
}

std::string Game::save_at_exit() {
  // A checkpoint that a passing fault spoiled gets one more try, as a commit does.
  const bool durable = store_->flush() || (store_->uncommitted() == 0 && store_->flush());
  // The checks run from the worst outcome down: values lost, then a store that does not save to
  // the file asked for, then values saved but not yet durable. Only the first that applies is
  // told.
  if (store_->uncommitted() > 0)
    return unsaved() + (store_->uncommitted() == 1 ? " and is lost" : " and are lost");
  if (options_.store_file && store_->saving() != core::ProgressStore::Saving::to_file) {
    // The notice at the start said why, in words that begin with the file's name.
    const std::string& notice = store_->notice();
    // Keeps the notice up to its first "; ", so "a; b" gives "a"; a notice without one is kept
    // whole, as find then returns npos.
    return "the progress of this run was not saved: " + notice.substr(0, notice.find("; "));
  }
  if (!durable) {
    return "the progress saved to " + store_->location() +
           " is safe if the game is killed, but a power cut may roll it back to an earlier save (" +
           store_->durability_error() + ")";
  }
  return {};
}

bool Game::set_scene_directory(const std::filesystem::path& directory, std::string& why) {
  // The system would read the name only up to its first NUL byte: another directory.
  if (directory.native().find('\0') != std::string::npos) {
    why = "a directory's name holds no NUL byte";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    why = "there is no directory " + directory.string();
    return false;
  }
  // Built aside and moved in only after the checks, so a refusal leaves both the options and any
  // directory already waiting as they were. The running app goes on with scenes_; a second
  // accepted call before the launch replaces the first.
  auto next = std::make_unique<SceneLibrary>(directory, options_.scene_cache);
  if (next->scene_names().empty()) {
    why = "there are no scene files (NAME.json) in " + directory.string();
    return false;
  }
  options_.scenes = directory;
  next_scenes_ = std::move(next);
  return true;
}

void Game::make_runtime() {
  // The runtime before has gone, and with it every use of the scene files it was made with.
  if (next_scenes_) {
    // The old library's count is added before the library is replaced, so scene_faults never
    // drops: 3 faults from the old directory and 2 from the new give 5.
    earlier_faults_ += scenes_->faults_reported();
    scenes_ = std::move(next_scenes_);
  }
  runtime_ = std::make_unique<platform::Runtime>();
  platform::Runtime& rt = *runtime_;
  rt.time().set_step(options_.step);
  rt.device().seed(options_.seed);
  // Every line is kept in log_ even when nothing is observed, because scripts check it. The mark
  // is built here rather than through trace, which has no way to set its error flag.
  rt.log().set_observer([this](const platform::LogLine& line) {
    log_.push_back(line);
    const bool error = line.level == platform::LogLevel::error;
    if (!observing()) return;
    Mark mark;
    mark.lane = Lane::log;
    mark.error = error;
    write_activations();
    write_line(std::move(mark), (error ? "log error: " : "log: ") + line.text);
  });
  rt.on_scene_loaded = [this](const std::string& scene) {
    if (!observing()) return;
    Mark mark;
    mark.lane = Lane::scene;
    mark.name = scene;
    write_activations();
    write_line(std::move(mark), "scene \"" + scene + "\" loaded");
  };
  // Only the first change of an object adds an entry, with its earlier state as the opposite of
  // the new one; later changes just update the end state. Hiding and showing a visible object
  // gives was true and now true, and no line. The name and cut scene flag are taken now, since the
  // object may be gone when the line is written.
  rt.on_activation_change = [this](const platform::Object& o, bool active) {
    if (!observing() || SceneLibrary::building()) return;
    const platform::Id id = o.ref().id();
    for (Activation& a : activations_) {
      if (a.object == id) return void(a.now = active);
    }
    activations_.push_back({id, o.name(), !active, active, is_cut_scene(o)});
  };
  rt.service<core::EngineAnalytics>().set_observer(
      [this](const std::string& name) { trace(Lane::event, "event engine \"" + name + "\""); });
  rt.service<core::AnalyticsService>().set_observer(
      [this](const std::string& name) { trace(Lane::event, "event service \"" + name + "\""); });
  // The store commits at each frame's end and when the app leaves the foreground.
  if (store_) core::install_store(rt, *store_);
  if (consent_storage_) rt.service<platform::ConsentStorageSlot>().storage = consent_storage_;
  // The trace's watch of the platform: nothing to do for a run that is not observed.
  if (observing()) rt.add_frame_end_hook([this] { watch(); });
  scenes_->install(rt);
  // Applied after the step and seed, so a setting can override them, and in the order of their
  // keys, not of the calls that made them.
  for (const auto& [key, apply] : settings_) apply(rt);
  // The baseline is taken after the settings, so their effects on the watched values are not
  // traced as changes of the game.
  watched_ = snapshot();
  // Emptied so that the fields of the new runtime's services are each traced once when first seen,
  // even if equal to those before.
  watched_services_.clear();
}

// Does nothing without a runtime. Pending activations and the commit come before the bases move,
// because lines they cause are stamped with this runtime's clock plus the bases. Had it run 600
// frames, frame 5 of the next runtime is marked as frame 605.
void Game::retire_runtime() {
  if (!runtime_) return;
  write_activations();
  if (auto* sink = runtime_->find_service<core::EngineAnalytics>()) {
    past_events_[0].insert(past_events_[0].end(), sink->received().begin(), sink->received().end());
  }
  if (auto* sink = runtime_->find_service<core::AnalyticsService>()) {
    past_events_[1].insert(past_events_[1].end(), sink->received().begin(), sink->received().end());
  }
  const auto& opened = runtime_->device().opened_urls();
  past_opened_.insert(past_opened_.end(), opened.begin(), opened.end());
  if (store_) store_->commit();
  time_base_ += runtime_->time().realtime();
  frame_base_ += runtime_->time().frame_count();
  runtime_.reset();
}

// On failure the fresh runtime stays in place without its start-up scene, so the other methods
// still have one to work on. The "launch" line is written after the new runtime is made and so
// carries its clock.
bool Game::launch(std::string* why) {
  retire_runtime();
  make_runtime();
  trace(Lane::scene, "launch");
  const std::string first = runtime_->scene_name(0);
  if (first.empty()) {
    // The start-up scene's own faults (malformed, a bad build position...) say more than its absence.
    scenes_->report_unplaced_faults(runtime_->log());
    std::error_code ec;
    const std::filesystem::path& directory = scenes_->directory();
    // Tested from the broadest cause to the narrowest, since a missing directory also has no scene
    // files, and an empty one no scene at position 0.
    if (why) {
      *why = !std::filesystem::is_directory(directory, ec) ? "there is no directory " + directory.string()
             : scenes_->scene_names().empty()
                 ? "there are no scene files (NAME.json) in " + directory.string()
                 : "no scene has build position 0 in " + directory.string();
    }
    return false;
  }
  if (!runtime_->load_scene_now(first)) {
    if (why) *why = "the start-up scene \"" + first + "\" did not load";
    return false;
  }
  return true;
}

void Game::set_seed(uint64_t seed) {
  // Kept in the options as well, because make_runtime seeds each later runtime from there.
  options_.seed = seed;
  runtime_->device().seed(seed);
}

void Game::set_step(double seconds) {
  options_.step = seconds;
  runtime_->time().set_step(seconds);
}

void Game::set_setting(const std::string& key, std::function<void(platform::Runtime&)> apply) {
  // Applied before it is stored: if it throws, it is not kept for later launches.
  apply(*runtime_);
  settings_[key] = std::move(apply);
}

void Game::clear_log() {
  log_.clear();
  runtime_->log().clear();
}

std::vector<std::string> Game::events(Sink sink) const {
  // Events of retired runtimes come first, then those of the current one, so the names stay in the
  // order they arrived. A sink that is not in use adds nothing.
  std::vector<std::string> all = past_events_[sink == Sink::engine ? 0 : 1];
  const std::vector<std::string>* now = nullptr;
  if (sink == Sink::engine) {
    if (auto* s = runtime_->find_service<core::EngineAnalytics>()) now = &s->received();
  } else if (auto* s = runtime_->find_service<core::AnalyticsService>()) {
    now = &s->received();
  }
  if (now) all.insert(all.end(), now->begin(), now->end());
  return all;
}

void Game::clear_events() {
  past_events_[0].clear();
  past_events_[1].clear();
  if (auto* s = runtime_->find_service<core::EngineAnalytics>()) s->clear();
  if (auto* s = runtime_->find_service<core::AnalyticsService>()) s->clear();
}

std::vector<std::string> Game::opened() const {
  std::vector<std::string> all = past_opened_;
  const auto& now = runtime_->device().opened_urls();
  all.insert(all.end(), now.begin(), now.end());
  return all;
}

void Game::trace(Lane lane, const std::string& what) {
  if (!observing() || !runtime_) return;
  // Objects shown or hidden before this line must appear above it. write_activations calls
  // write_line directly, so this does not recurse.
  write_activations();
  Mark mark;
  mark.lane = lane;
  write_line(std::move(mark), what);
}

void Game::trace_command(const std::string& where, const std::string& command) {
  trace(Lane::command, "> " + where + command);
}

// Goes to the timeline only, not to the printed trace, so it bypasses write_line and adds the
// bases itself; the message carries no frame stamp.
void Game::mark_finding(const std::string& message, bool error) {
  if (!options_.timeline || !runtime_) return;
  Mark mark;
  mark.lane = Lane::failure;
  mark.error = error;
  mark.frame = frame_base_ + runtime_->time().frame_count();
  mark.time = time_base_ + runtime_->time().realtime();
  mark.line = message;
  timeline_.marks.push_back(std::move(mark));
}

Timeline Game::timeline() const {
  Timeline t = timeline_;
  // Without a runtime the bases alone give the end, as retire_runtime has already added its time
  // to them.
  t.end = time_base_ + (runtime_ ? runtime_->time().realtime() : 0);
  t.step = options_.step;
  return t;
}

// Compares addresses, not names, so another object of the same name does not count. Without a
// gameplay instance nothing is a cut scene.
bool Game::is_cut_scene(const platform::Object& object) const {
  const gp_gameplay* game = gp_gameplay::instance.get();
  if (!game) return false;
  for (const auto* list :
       {&game->cut_scene, &game->EndCutscene, &game->AirPlaneStartCutscene, &game->AirPlaneEndCutscene}) {
    for (const platform::ObjectRef& ref : *list) {
      if (ref.get() == &object) return true;
    }
  }
  return false;
}

void Game::write_activations() {
  std::vector<Activation> pending;
  // Swapped out first, so the queue is empty and a change recorded while the lines are written
  // cannot disturb the loop.
  pending.swap(activations_);
  for (const Activation& a : pending) {
    if (a.now == a.was) continue;
    Mark mark;
    mark.lane = a.cut_scene ? Lane::cut_scene : Lane::object;
    mark.name = a.name;
    mark.shown = a.now;
    write_line(std::move(mark), "#" + a.name + (a.now ? " shown" : " hidden"));
  }
}

// Needs a live runtime. The text shows the runtime's own frame and time, while the mark adds the
// bases: after 600 earlier frames, frame 5 prints as "[frame 5, ..." but is marked 605.
void Game::write_line(Mark mark, const std::string& what) {
  const platform::Time& time = runtime_->time();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[frame %llu, %.3f s] ",
                static_cast<unsigned long long>(time.frame_count()), time.realtime());
  if (options_.trace) *options_.trace << stamp << what << '\n';
  if (!options_.timeline) return;
  mark.frame = frame_base_ + time.frame_count();
  mark.time = time_base_ + time.realtime();
  mark.line = stamp + what;
  timeline_.marks.push_back(std::move(mark));
}

Game::Watched Game::snapshot() {
  platform::Runtime& rt = *runtime_;
  const platform::Device& d = rt.device();
  // Filled by position, so the order must match the members of Watched.
  return {rt.time().time_scale(), rt.audio().master_volume(), d.opened_urls().size(),
          d.quit_requested(),     d.target_frame_rate,        d.sleep_timeout,
          d.resolution_width,     d.resolution_height,        d.resolution_scaling};
}

void Game::watch() {
  if (!observing() || !runtime_) return;
  write_activations();
  const platform::Device& d = runtime_->device();
  auto number = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return std::string(buf);
  };
  const Watched now = snapshot();
  if (now.time_scale != watched_.time_scale) {
    Mark mark;
    mark.lane = Lane::time_scale;
    mark.name = number(now.time_scale);
    // Built before the mark is moved away, as it reads the mark's name.
    const std::string line = "time scale " + mark.name;
    write_line(std::move(mark), line);
  }
  if (now.master_volume != watched_.master_volume)
    trace(Lane::platform, "master volume " + number(now.master_volume));
  // The list of addresses only needs its new tail: with 2 seen before and 4 now, entries 2 and 3
  // are traced.
  for (size_t i = watched_.opened; i < now.opened; ++i)
    trace(Lane::platform, "open \"" + d.opened_urls()[i] + "\"");
  // Only the step from not asked to asked is traced, so a request that stays set gives one line.
  if (now.quit && !watched_.quit) trace(Lane::platform, "quit requested");
  if (now.target_frame_rate != watched_.target_frame_rate) {
    trace(Lane::platform, "target frame rate " + std::to_string(now.target_frame_rate));
  }
  if (now.sleep_timeout != watched_.sleep_timeout)
    trace(Lane::platform, "sleep timeout " + std::to_string(now.sleep_timeout));
  if (now.resolution_width != watched_.resolution_width ||
      now.resolution_height != watched_.resolution_height) {
    trace(Lane::platform,
          "resolution " + std::to_string(now.resolution_width) + "x" + std::to_string(now.resolution_height));
  }
  if (now.resolution_scaling != watched_.resolution_scaling) {
    trace(Lane::platform, "resolution scaling " + number(now.resolution_scaling));
  }
  // Becomes the baseline only after every comparison, so each change is traced once.
  watched_ = now;
  watch_services();
}

void Game::watch_services() {
  platform::Runtime& rt = *runtime_;
  for (const platform::ClassInfo* info : platform::Registry::instance().services()) {
    // Only services already in use: looking must not make one.
    if (!rt.find_service(info->type)) continue;
    void* service = info->service(rt);
    for (const platform::MemberInfo& field : info->fields) {
      const std::string name = "@" + info->name + "." + field.name;
      std::string value = platform::describe(field.type->read(field.access(service)));
      // A field seen for the first time is inserted and traced; later it is traced only when its
      // described text differs. The value is copied in, not moved, because the lines below still
      // use it.
      auto [it, first] = watched_services_.try_emplace(name, value);
      if (!first && it->second == value) continue;
      trace(Lane::platform, name + " = " + value);
      it->second = std::move(value);
    }
  }
}

}  // namespace session
