#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdk/connectivity.h"
#include "platform/sdk/sdk_worker.h"

namespace platform {

// The consent status the consent SDK reports.
enum class ConsentStatus { undetermined = 0, not_required = 1, required = 2, obtained = 3 };

inline constexpr ConsentStatus kAllConsentStatuses[] = {ConsentStatus::undetermined,
                                                        ConsentStatus::not_required, ConsentStatus::required,
                                                        ConsentStatus::obtained};

// The status's name as the SDK prints it ("Undetermined", "NotRequired", "Required", "Obtained").
const char* consent_status_name(ConsentStatus status);
std::optional<ConsentStatus> consent_status_from_name(std::string_view name);

// What a failed step reports.
struct ConsentError {
  std::string message;
};

enum class DebugGeography { disabled, eea, not_eea };

struct ConsentDebugSettings {
  DebugGeography geography = DebugGeography::disabled;
  std::vector<std::string> test_device_ids;
};

// The parameters of an information update; the defaults are those of a release build.
struct ConsentRequestParameters {
  bool tag_for_under_age_of_consent = false;
  ConsentDebugSettings debug;
};

// A loaded consent form. It can be shown once.
class ConsentForm {
 public:
  explicit ConsentForm(int id) : id_(id) {}
  int id() const { return id_; }

 private:
  int id_;
};

// What the consent SDK keeps on the device, apart from the game's progress store: the status it
// reports and the status a successful update reports, which is the player's answer once given. It
// outlives a launch of the app; kept in a file, it outlives the program too. Only the SDK's reset
// forgets the answer.
class ConsentStorage {
 public:
  struct Kept {
    ConsentStatus status = ConsentStatus::undetermined;
    ConsentStatus stored = ConsentStatus::required;
    bool operator==(const Kept&) const = default;
  };

  // In memory, for as long as the storage lives.
  ConsentStorage() = default;
  // Kept in `path`, read now: a missing file is a fresh device. One that cannot be read or is
  // damaged also starts afresh, and `problem` says why (it is replaced at the next change).
  static std::shared_ptr<ConsentStorage> open_file(const std::filesystem::path& path, std::string& problem);
  // The file kept beside a progress store: its name with ".consent.json" after it.
  static std::filesystem::path beside(const std::filesystem::path& progress_store);

  const Kept& kept() const { return kept_; }
  // Keeps `kept`; in a file, written at once (replaced whole, so a crash leaves the old or the new).
  // Empty, or why the file could not be written; the storage holds `kept` in memory either way.
  std::string keep(const Kept& kept);
  const std::filesystem::path& path() const { return path_; }  // empty in memory

 private:
  Kept kept_;
  std::filesystem::path path_;
  bool unsaved_ = false;  // the file is behind: the next keep writes it, changed or not
};

// Where a host leaves the consent storage for the runtimes it makes (`runtime.service<
// ConsentStorageSlot>().storage`), before their consent SDK is first used. Without one the SDK keeps
// its own, for the runtime's life.
struct ConsentStorageSlot : Service {
  std::shared_ptr<ConsentStorage> storage;
};

using ConsentCompletion = std::function<void(std::optional<ConsentError>)>;
using ConsentFormCompletion = std::function<void(std::shared_ptr<ConsentForm>, std::optional<ConsentError>)>;

// The consent SDK. Every completion handler runs on the main thread, later than the call that
// asked for it: the simulator answers after its delay of the game's unscaled clock, at the start of
// the frame after the one at whose end the delay has passed, so every run of a script sees it on
// the same frame. Scripts read it as @consent and set it with the `consent` command. Its status and
// the player's answer live in its ConsentStorage.
class ConsentSdk : public Service {
 public:
  explicit ConsentSdk(Runtime& runtime);

  // The interface the game calls.
  void request_consent_info_update(const ConsentRequestParameters& parameters, ConsentCompletion on_done);
  ConsentStatus consent_status();
  void load_form(ConsentFormCompletion on_done);
  // `on_dismissed` runs once the form is closed, or at once (after the delay) when it cannot show.
  void show_form(const std::shared_ptr<ConsentForm>& form, ConsentCompletion on_dismissed);
  // Forgets the stored consent: the status reads undetermined until the next update.
  void reset();

  // An update or a form load made offline, or whose connection goes before its answer is due,
  // fails at that time with a network error, whatever its answer was to be (one that never answers
  // still does not).
  static constexpr const char* kOfflineMessage = "Network error: the device is offline.";
  static constexpr const char* kConnectionLostMessage = "Network error: the connection was lost.";

  // Simulator. How a step ends: it succeeds; fails with an error object carrying `message`; fails
  // with no error object at all; or never answers.
  enum class Answer { ok, error, no_error, never };
  struct Outcome {
    Answer answer = Answer::ok;
    std::string message;  // of an error
  };
  enum class Step { update, load, show };
  void set_outcome(Step step, Outcome outcome);
  const Outcome& outcome(Step step) const;
  // What the device has stored: the status from now on and what every later update reports.
  // Forgetting an obtained consent (reset) makes it required again.
  void set_stored_status(ConsentStatus status);
  ConsentStatus stored_status() const { return storage_->kept().stored; }
  void set_delay(double seconds) { delay_ = seconds > 0 ? seconds : 0; }
  double delay() const { return delay_; }
  // The player acts on the form on screen: completing it stores consent as obtained, dismissing it
  // leaves the stored status as it was. Either way the form closes now and its dismissal handler
  // runs after the delay, without an error. False when no form is on screen.
  bool complete_form();
  bool dismiss_form();

  // What the game asked for since the start of the run, read by scripts.
  ConsentStatus status = ConsentStatus::undetermined;  // as the last update or the player left it (kept)
  int updates = 0;                                     // information updates requested
  int status_reads = 0;                                // current-status queries (not traced)
  int loads = 0;                                       // form loads requested
  int forms = 0;                                       // forms handed to the game
  int shows = 0;                                       // show requests
  int shown = 0;                                       // forms that came on screen
  bool showing = false;                                // a form is on screen now
  int resets = 0;
  // The parameters of the last update, as scripts read them.
  bool under_age = false;
  std::string debug_geography = "disabled";
  std::vector<std::string> test_device_ids;

 private:
  void answer(const Outcome& outcome, std::function<void()> deliver);
  // A step that goes to the network: its outcome, the connection's failure if it failed, is decided
  // when its answer is due.
  void answer_online(const Outcome& outcome, std::function<void(const Outcome&)> deliver);
  void close_form();
  void keep(ConsentStatus status, ConsentStatus stored);

  Runtime& runtime_;
  std::shared_ptr<ConsentStorage> storage_;
  Outcome outcomes_[3];
  double delay_ = 0.5;
  SdkWorker delivery_;
  Connectivity& network_;
  int next_form_id_ = 1;
  std::vector<int> used_forms_;
  ConsentCompletion on_screen_dismissed_;
};

}  // namespace platform
