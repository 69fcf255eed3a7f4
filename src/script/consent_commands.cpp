// Script commands of the consent SDK simulator: the stored status, how each step answers and
// after how long, and what the player does with a form on screen.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdk/consent.h"
#include "script/script.h"
#include "session/game.h"

namespace script {

using namespace session;
namespace {

using platform::ConsentSdk;

// Read afresh from kAllConsentStatuses on each call, so the choices shown in errors and the
// did_you_mean candidates follow that one list.
std::vector<std::string> status_names() {
  std::vector<std::string> names;
  for (platform::ConsentStatus s : platform::kAllConsentStatuses)
    names.emplace_back(platform::consent_status_name(s));
  return names;
}

// Gives the names joined by ", ", with no separator before the first. It also runs while static
// objects are initialised, for the summary of the command below, so whatever it reads has to be
// ready by then.
std::string status_choices() {
  std::string all;
  for (const std::string& name : status_names()) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// The start of the sentence that parse_step prints; outcome_text gives its end. The switch has no
// default, so a compiler that checks enum switches can point out a new Step.
const char* step_text(ConsentSdk::Step step) {
  switch (step) {
    case ConsentSdk::Step::load:
      return "A consent form load";
    case ConsentSdk::Step::show:
      return "Showing a consent form";
    case ConsentSdk::Step::update:
      break;
  }
  return "A consent information update";
}

// Completes "... now ", as in: A consent form load now fails with the error "offline". The message
// is used for Answer::error alone.
std::string outcome_text(const ConsentSdk::Outcome& outcome) {
  switch (outcome.answer) {
    case ConsentSdk::Answer::error:
      return "fails with the error \"" + outcome.message + "\"";
    case ConsentSdk::Answer::no_error:
      return "fails with no error object";
    case ConsentSdk::Answer::never:
      return "never answers";
    case ConsentSdk::Answer::ok:
      break;
  }
  return "succeeds";
}

// Everything wrong with the line is found here, before anything runs. An empty Action means
// failure, with the reason left in the reader.
Action parse_status(ArgReader& in) {
  const Word* word = in.next("STATUS");
  if (!word) return {};
  // A quoted word is refused even when its text is a status name.
  const std::optional<platform::ConsentStatus> status =
      word->any_quoted ? std::nullopt : platform::consent_status_from_name(word->text);
  if (!status) {
    in.fail("expected a consent status (" + status_choices() + "), got " + word->written() +
            did_you_mean(word->text, status_names()));
    return {};
  }
  if (!in.finish()) return {};
  // Written to the SDK's storage, which keeps it across launches as it keeps the player's answer.
  return [s = *status](Session& session) {
    // Set at once on the running SDK, where the steps and the delay go through Game::set_setting.
    session.runtime().service<ConsentSdk>().set_stored_status(s);
    session.note(std::string("The device's stored consent status is now ") +
                 platform::consent_status_name(s) + ".");
  };
}

// The key is the name the game holds this setting under, one for each step. "consent load error
// offline" gives the outcome {error, "offline"} under consent.load.
Action parse_step(ArgReader& in, ConsentSdk::Step step, const std::string& key) {
  const std::optional<std::string> how = in.keyword({"ok", "error", "noerror", "never"});
  if (!how) return {};
  ConsentSdk::Outcome outcome;
  // Only "error" takes a further word; after the other answers finish() refuses one.
  if (*how == "error") {
    const std::optional<std::string> message = in.text("the error's MESSAGE");
    if (!message) return {};
    outcome = {ConsentSdk::Answer::error, *message};
  } else {
    // keyword() has already limited the word to its four choices, so the last branch can only mean
    // "never".
    outcome.answer = *how == "ok"        ? ConsentSdk::Answer::ok
                     : *how == "noerror" ? ConsentSdk::Answer::no_error
                                         : ConsentSdk::Answer::never;
  }
  if (!in.finish()) return {};
  return [step, key, outcome](Session& session) {
    // The setting is a function of whichever runtime it is handed. It holds copies of the step and
    // the outcome, so it depends neither on this session nor on the parsed line.
    session.game().set_setting(
        key, [step, outcome](platform::Runtime& rt) { rt.service<ConsentSdk>().set_outcome(step, outcome); });
    session.note(std::string(step_text(step)) + " now " + outcome_text(outcome) + ".");
  };
}

Action parse_delay(ArgReader& in) {
  // From no delay at all to one day, 86400 seconds, with fractions allowed.
  const std::optional<double> seconds = in.number("SECONDS", 0, 24 * 60 * 60);
  if (!seconds || !in.finish()) return {};
  return [d = *seconds](Session& session) {
    session.game().set_setting("consent.delay",
                               [d](platform::Runtime& rt) { rt.service<ConsentSdk>().set_delay(d); });
    // %g keeps six significant digits: 0.5 prints as 0.5 and 12345.678 as 12345.7, while the SDK
    // gets the full value. The longest such text fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    session.note(std::string("The consent SDK now answers after ") + text + " s of real time.");
  };
}

// Acts on the form on screen now; not a setting.
Action parse_form(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"complete", "dismiss"});
  if (!what || !in.finish()) return {};
  return [complete = *what == "complete"](Session& session) {
    ConsentSdk& sdk = session.runtime().service<ConsentSdk>();
    // The condition does the work: exactly one of the two calls is made, and false from it is
    // reported as an error, which ends a script.
    if (!(complete ? sdk.complete_form() : sdk.dismiss_form())) {
      session.error("no consent form is on screen");
      return;
    }
    session.note(complete ? "The player gave consent and the form closed."
                          : "The player closed the form without giving consent.");
  };
}

Action parse_consent(ArgReader& in) {
  // "form" has no test of its own below and takes whatever is left, so a word added here needs its
  // own test or it would be parsed as a form command.
  const std::optional<std::string> what = in.keyword({"status", "update", "load", "show", "delay", "form"});
  if (!what) return {};
  if (*what == "status") return parse_status(in);
  if (*what == "update") return parse_step(in, ConsentSdk::Step::update, "consent.update");
  if (*what == "load") return parse_step(in, ConsentSdk::Step::load, "consent.load");
  if (*what == "show") return parse_step(in, ConsentSdk::Step::show, "consent.show");
  if (*what == "delay") return parse_delay(in);
  return parse_form(in);
}

// The variable exists for its initialiser, which enters the command in the table before main uses
// it. The usage text is also what parse_line appends to an error in such a line.
[[maybe_unused]] const bool registered = register_command(
    {"consent",
     "consent status STATUS | consent update|load|show ok|noerror|never | consent update|load|show error "
     "MESSAGE | consent delay SECONDS | consent form complete|dismiss",
     "the consent SDK: the device's stored status (" + status_choices() +
         "), how each step answers, after how many seconds of real time, and what the player does with "
         "the form on screen",
     parse_consent});

}  // namespace
}  // namespace script
