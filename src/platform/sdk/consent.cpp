/*
 * Simulates a consent SDK whose steps end the way a script has set them. A request is counted, its
 * outcome is picked by step, and its completion goes through one delayed worker, so no handler
 * runs inside the call that asked for it. Updates and form loads also check the connection when
 * they fall due, while showing a form does not. Status changes pass through a storage object that
 * holds the reported and the stored status together and, when it has a path, rewrites its file.
 */
#include "platform/sdk/consent.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/files.h"
#include "platform/reflect.h"

namespace platform {

// These names are also what the storage file holds, so changing one makes files already written
// with it read as damaged.
const char* consent_status_name(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::not_required:
      return "NotRequired";
    case ConsentStatus::required:
      return "Required";
    case ConsentStatus::obtained:
      return "Obtained";
    case ConsentStatus::undetermined:
      break;
  }
  return "Undetermined";
}

// Matches exactly, case included: "Obtained" is found, "obtained" is not.
std::optional<ConsentStatus> consent_status_from_name(std::string_view name) {
  for (ConsentStatus s : kAllConsentStatuses) {
    if (name == consent_status_name(s)) return s;
  }
  return std::nullopt;
}

namespace {
const char* geography_name(DebugGeography geography) {
  switch (geography) {
    case DebugGeography::eea:
      return "eea";
    case DebugGeography::not_eea:
      return "not_eea";
    case DebugGeography::disabled:
      break;
  }
  return "disabled";
}

// Only `error` yields an error object, so `no_error` reaches the handler looking just like `ok`.
std::optional<ConsentError> error_of(const ConsentSdk::Outcome& outcome) {
  if (outcome.answer != ConsentSdk::Answer::error) return std::nullopt;
  return ConsentError{outcome.message};
}

// Reads errno, so it must be called before a later close or unlink can overwrite it.
std::string system_error(const std::string& doing) {
  return doing + ": " + std::strerror(errno);
}

// Writes `text` to `path` whole: into a file beside it, flushed to the disk, then renamed over it,
// and the directory flushed, so that a crash leaves either the old file or the new one.
std::string replace_file(const std::filesystem::path& path, const std::string& text) {
  // Being in the same directory keeps the rename within one file system. The name is fixed, so a
  // leftover from an interrupted run is truncated and reused.
  const std::filesystem::path temporary = path.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return system_error("cannot create " + temporary.string());
  std::string failed;
  if (!write_all(fd, text)) failed = system_error("cannot write " + temporary.string());
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (failed.empty() && ::fsync(fd) != 0) failed = system_error("cannot save " + temporary.string());
  // Closes even after a failure, so the descriptor is not leaked, but keeps the first error as the
  // one reported.
  if (::close(fd) != 0 && failed.empty()) failed = system_error("cannot save " + temporary.string());
  if (failed.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
    failed = system_error("cannot replace " + path.string());
  if (!failed.empty()) {
    ::unlink(temporary.c_str());
    return failed;
  }
  std::filesystem::path directory = path.parent_path();
  // A bare file name has an empty parent path, which open would reject.
  if (directory.empty()) directory = ".";
  if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::optional<ConsentStatus> status_in(const nlohmann::json& file, const char* key) {
  const auto it = file.find(key);
  if (it == file.end() || !it->is_string()) return std::nullopt;
  return consent_status_from_name(it->get<std::string>());
}
}  // namespace

// ---- The SDK's storage

std::shared_ptr<ConsentStorage> ConsentStorage::open_file(const std::filesystem::path& path,
                                                          std::string& problem) {
  auto storage = std::make_shared<ConsentStorage>();
  storage->path_ = path;
  problem.clear();
  std::error_code missing;
  // Looks at the link itself, so a dangling link is not taken for a fresh device: it goes on to
  // the open below, which fails and is reported.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) return storage;
  const std::string named = "The consent SDK's storage " + path.string();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = named + " cannot be read (" + std::strerror(errno) + "); it starts afresh.";
    return storage;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value that is not an object, so it ends
  // in the same "damaged" branch as a missing key.
  const nlohmann::json file = nlohmann::json::parse(text.str(), nullptr, false);
  const std::optional<ConsentStatus> status = file.is_object() ? status_in(file, "status") : std::nullopt;
  const std::optional<ConsentStatus> stored = file.is_object() ? status_in(file, "stored") : std::nullopt;
  // Both statuses must be valid; one good value alone is not used.
  if (!status || !stored) {
    problem = named + " is damaged (it holds no consent record); it starts afresh.";
    return storage;
  }
  storage->kept_ = {*status, *stored};
  return storage;
}

// Appends to the whole name instead of replacing its extension: "save.dat" gives
// "save.dat.consent.json".
std::filesystem::path ConsentStorage::beside(const std::filesystem::path& progress_store) {
  return progress_store.string() + ".consent.json";
}

std::string ConsentStorage::keep(const Kept& kept) {
  // Unchanged values cost no write, so a fresh storage given its defaults creates no file. After a
  // failed write the same values are tried again.
  if (kept == kept_ && !unsaved_) return {};
  kept_ = kept;
  if (path_.empty()) return {};
  const nlohmann::json file = {{"status", consent_status_name(kept.status)},
                               {"stored", consent_status_name(kept.stored)}};
  std::string failed = replace_file(path_, file.dump() + "\n");
  unsaved_ = !failed.empty();
  return failed;
}

// ---- The SDK

ConsentSdk::ConsentSdk(Runtime& runtime)
    : runtime_(runtime),
      delivery_(runtime, SdkWorker::Delivery::main_thread),
      network_(runtime.service<Connectivity>()) {
  // The slot is read only here, so a storage placed in it later has no effect on this SDK.
  if (const auto* slot = runtime.find_service<ConsentStorageSlot>(); slot && slot->storage) {
    storage_ = slot->storage;
  } else {
    storage_ = std::make_shared<ConsentStorage>();
  }
  status = storage_->kept().status;
}

// A failed save is only logged; the new status stands for the rest of the run.
void ConsentSdk::keep(ConsentStatus now, ConsentStatus stored) {
  status = now;
  const std::string failed = storage_->keep({now, stored});
  if (!failed.empty()) runtime_.log().error("The consent SDK could not save its storage: " + failed);
}

// `never` schedules nothing, so the handler is dropped without being called.
void ConsentSdk::answer(const Outcome& outcome, std::function<void()> deliver) {
  if (outcome.answer == Answer::never) return;
  delivery_.schedule(delay_, [deliver = std::move(deliver)] { return deliver; });
}

void ConsentSdk::answer_online(const Outcome& outcome, std::function<void(const Outcome&)> deliver) {
  if (outcome.answer == Answer::never) return;
  const Connectivity::Mark asked = network_.mark();
  // The outcome is copied, so a set_outcome made during the delay affects later requests and not
  // this one.
  delivery_.schedule(delay_, [this, outcome, asked, deliver = std::move(deliver)]() -> std::function<void()> {
    Outcome answered = outcome;
    if (const Connectivity::Loss loss = network_.loss_since(asked); loss != Connectivity::Loss::none)
      answered = {Answer::error,
                  loss == Connectivity::Loss::offline ? kOfflineMessage : kConnectionLostMessage};
    return [deliver, answered] { deliver(answered); };
  });
}

void ConsentSdk::request_consent_info_update(const ConsentRequestParameters& parameters,
                                             ConsentCompletion on_done) {
  ++updates;
  under_age = parameters.tag_for_under_age_of_consent;
  debug_geography = geography_name(parameters.debug.geography);
  test_device_ids = parameters.debug.test_device_ids;
  // The stored status is read when the answer comes, not when it is asked for, so a form completed
  // in between counts. On a fresh device, undetermined with required stored becomes required for
  // both.
  answer_online(outcomes_[static_cast<int>(Step::update)],
                [this, on_done = std::move(on_done)](const Outcome& outcome) {
                  // A failed update leaves the status as it was.
                  if (outcome.answer == Answer::ok) keep(stored_status(), stored_status());
                  if (on_done) on_done(error_of(outcome));
                });
}

// Scripts read the field directly, so `status_reads` counts only calls made through here.
ConsentStatus ConsentSdk::consent_status() {
  ++status_reads;
  return status;
}

void ConsentSdk::load_form(ConsentFormCompletion on_done) {
  ++loads;
  answer_online(outcomes_[static_cast<int>(Step::load)],
                [this, on_done = std::move(on_done)](const Outcome& outcome) {
                  std::shared_ptr<ConsentForm> form;
                  // With `no_error` the handler gets neither a form nor an error, so a caller has
                  // to check the form itself.
                  if (outcome.answer == Answer::ok) {
                    form = std::make_shared<ConsentForm>(next_form_id_++);
                    ++forms;
                  }
                  if (on_done) on_done(std::move(form), error_of(outcome));
                });
}

// The null check comes first because the later one reads the form's id. A form is used up only
// when it comes on screen, so a failed show leaves it usable. On success nothing is scheduled: the
// handler waits until the form closes.
void ConsentSdk::show_form(const std::shared_ptr<ConsentForm>& form, ConsentCompletion on_dismissed) {
  ++shows;
  std::optional<ConsentError> refused;
  if (!form) {
    refused = ConsentError{"No consent form was given."};
  } else if (showing) {
    refused = ConsentError{"Another consent form is on screen."};
  } else if (std::find(used_forms_.begin(), used_forms_.end(), form->id()) != used_forms_.end()) {
    refused = ConsentError{"This consent form was already shown."};
  }
  const Outcome& outcome = outcomes_[static_cast<int>(Step::show)];
  if (!refused && outcome.answer == Answer::ok) {
    used_forms_.push_back(form->id());
    ++shown;
    showing = true;
    on_screen_dismissed_ = std::move(on_dismissed);
    return;
  }
  // The form does not come up. A failure without an error object reads as a dismissal.
  const Outcome failure = refused ? Outcome{Answer::error, refused->message} : outcome;
  answer(failure, [error = error_of(failure), on_dismissed = std::move(on_dismissed)] {
    if (on_dismissed) on_dismissed(error);
  });
}

void ConsentSdk::close_form() {
  // Cleared at once, so another form can be shown before this one's dismissal handler has run.
  showing = false;
  // The default outcome is `ok`, so the dismissal is delivered whatever the show step is set to by
  // now.
  answer({}, [on_dismissed = std::move(on_screen_dismissed_)] {
    if (on_dismissed) on_dismissed(std::nullopt);
  });
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  on_screen_dismissed_ = nullptr;
}

bool ConsentSdk::complete_form() {
  if (!showing) return false;
  // Stored before closing, so the dismissal handler already finds the status obtained.
  keep(ConsentStatus::obtained, ConsentStatus::obtained);
  close_form();
  return true;
}

bool ConsentSdk::dismiss_form() {
  if (!showing) return false;
  close_form();
  return true;
}

void ConsentSdk::reset() {
  ++resets;
  const ConsentStatus stored = stored_status();
  // Obtained for both becomes undetermined with required stored, and the next successful update
  // reports required. A stored not_required stays, so that update reports it again.
  keep(ConsentStatus::undetermined, stored == ConsentStatus::obtained ? ConsentStatus::required : stored);
}

void ConsentSdk::set_outcome(Step step, Outcome outcome) {
  // The step's value is the index, so `outcomes_` needs one entry for each Step.
  outcomes_[static_cast<int>(step)] = std::move(outcome);
}

const ConsentSdk::Outcome& ConsentSdk::outcome(Step step) const {
  return outcomes_[static_cast<int>(step)];
}

void ConsentSdk::set_stored_status(ConsentStatus s) {
  keep(s, s);
}

}  // namespace platform

// Scripts read the status by its name; only the `consent` command and the SDK itself change it.
namespace platform::detail {
template <>
struct Traits<ConsentStatus> {
  static constexpr Kind kind = Kind::text;
  static const char* name() { return "consent status"; }
  static Value read(const ConsentStatus& s) { return Value(std::string(consent_status_name(s))); }
  // Refuses every write and leaves the status untouched; `why` may be null.
  static bool write(ConsentStatus& /*s*/, const Value& /*v*/, std::string* why) {
    if (why) *why = "it is set with the consent command";
    return false;
  }
};
}  // namespace platform::detail

using platform::ConsentSdk;

REFLECT_SERVICE(ConsentSdk, "consent") {
  r.field("status", &ConsentSdk::status)
      .field("updates", &ConsentSdk::updates)
      .field("loads", &ConsentSdk::loads)
      .field("forms", &ConsentSdk::forms)
      .field("shows", &ConsentSdk::shows)
      .field("shown", &ConsentSdk::shown)
      .field("showing", &ConsentSdk::showing)
      .field("resets", &ConsentSdk::resets)
      .field("under_age", &ConsentSdk::under_age)
      .field("debug_geography", &ConsentSdk::debug_geography)
      .field("test_device_ids", &ConsentSdk::test_device_ids);
}
