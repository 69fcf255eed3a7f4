/*
 * Simulates a consent SDK whose update, load and show steps each end as a configurable outcome
 * says. Completions go through one helper that schedules them on a worker delivering to the main
 * thread. Two statuses are kept: the stored one stands for the device's memory, and the reported
 * one takes its value when an update succeeds. A form that comes up parks its dismissal handler
 * until the player completes or dismisses it.
 */
#include "platform/sdk/consent.h"

#include <algorithm>

#include "platform/reflect.h"

namespace platform {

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

std::optional<ConsentStatus> consent_status_from_name(std::string_view name) {
  // Matches the exact spelling, case included: "Required" is found, "required" gives nullopt.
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

// Only Answer::error produces an error object. A no_error failure yields nullopt just as success
// does, so after a load the null form is the only sign of it.
std::optional<ConsentError> error_of(const ConsentSdk::Outcome& outcome) {
  if (outcome.answer != ConsentSdk::Answer::error) return std::nullopt;
  return ConsentError{outcome.message};
}
}  // namespace

ConsentSdk::ConsentSdk(Runtime& runtime) : delivery_(runtime, SdkWorker::Delivery::main_thread) {}

void ConsentSdk::answer(const Outcome& outcome, std::function<void()> deliver) {
  // The handler is dropped here, so the caller never hears back.
  if (outcome.answer == Answer::never) return;
  // The scheduled callable returns the action instead of running it, leaving the worker to deliver
  // it on the main thread.
  delivery_.schedule(delay_, [deliver = std::move(deliver)] { return deliver; });
}

void ConsentSdk::request_consent_info_update(const ConsentRequestParameters& parameters,
                                             ConsentCompletion on_done) {
  ++updates;
  under_age = parameters.tag_for_under_age_of_consent;
  debug_geography = geography_name(parameters.debug.geography);
  test_device_ids = parameters.debug.test_device_ids;
  // Copied at request time, so a later set_outcome() does not alter a pending answer. The stored
  // status, by contrast, is read only on delivery.
  const Outcome outcome = outcomes_[static_cast<int>(Step::update)];
  answer(outcome, [this, outcome, on_done = std::move(on_done)] {
    // A failed update leaves the status as it was.
    if (outcome.answer == Answer::ok) status = stored_;
    if (on_done) on_done(error_of(outcome));
  });
}

ConsentStatus ConsentSdk::consent_status() {
  ++status_reads;
  return status;
}

void ConsentSdk::load_form(ConsentFormCompletion on_done) {
  ++loads;
  const Outcome outcome = outcomes_[static_cast<int>(Step::load)];
  answer(outcome, [this, outcome, on_done = std::move(on_done)] {
    // Created on delivery, so ids follow the order of successful answers, starting at 1, and
    // failed loads use none up.
    std::shared_ptr<ConsentForm> form;
    if (outcome.answer == Answer::ok) {
      form = std::make_shared<ConsentForm>(next_form_id_++);
      ++forms;
    }
    if (on_done) on_done(std::move(form), error_of(outcome));
  });
}

void ConsentSdk::show_form(const std::shared_ptr<ConsentForm>& form, ConsentCompletion on_dismissed) {
  ++shows;
  // A refusal outranks the configured outcome: even with Answer::never set, a null, already used
  // or second form still gets an error.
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
    // Marked as used only once it comes up, so a form whose show failed can be tried again.
    used_forms_.push_back(form->id());
    ++shown;
    showing = true;
    // Nothing is scheduled yet; close_form() sends this handler when the player acts.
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
  showing = false;
  // A default Outcome is ok, so this answer is always scheduled. The handler moves into the
  // closure because another form may come up, and park its own handler, before the delay has
  // passed.
  answer({}, [on_dismissed = std::move(on_screen_dismissed_)] {
    if (on_dismissed) on_dismissed(std::nullopt);
  });
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  on_screen_dismissed_ = nullptr;
}

bool ConsentSdk::complete_form() {
  if (!showing) return false;
  // Both statuses change before the dismissal is scheduled, so the game can read the new one
  // without another update.
  stored_ = ConsentStatus::obtained;
  status = ConsentStatus::obtained;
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
  // Only obtained is downgraded. For example, completing a form and then resetting reads
  // undetermined, and the next successful update reports required; a stored not_required survives.
  if (stored_ == ConsentStatus::obtained) stored_ = ConsentStatus::required;
  status = ConsentStatus::undetermined;
}

void ConsentSdk::set_outcome(Step step, Outcome outcome) {
  outcomes_[static_cast<int>(step)] = std::move(outcome);
}

const ConsentSdk::Outcome& ConsentSdk::outcome(Step step) const {
  return outcomes_[static_cast<int>(step)];
}

void ConsentSdk::set_stored_status(ConsentStatus s) {
  stored_ = s;
  status = s;
}

}  // namespace platform

// Scripts read the status by its name; only the `consent` command and the SDK itself change it.
namespace platform::detail {
// This specialisation has to precede the registration below, whose status field is of this type.
template <>
struct Traits<ConsentStatus> {
  static constexpr Kind kind = Kind::text;
  static const char* name() { return "consent status"; }
  static Value read(const ConsentStatus& s) { return Value(std::string(consent_status_name(s))); }
  static bool write(ConsentStatus& /*s*/, const Value& /*v*/, std::string* why) {
    if (why) *why = "it is set with the consent command";
    return false;
  }
};
}  // namespace platform::detail

using platform::ConsentSdk;

// The status field is bound to the member itself, so script reads do not pass through
// consent_status() or raise its counter.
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
