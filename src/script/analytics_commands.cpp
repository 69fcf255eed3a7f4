// Script commands of the analytics service simulator: how its dependency check ends, and when.
#include <cstdio>
#include <string>
#include <vector>

#include "core/analytics.h"
#include "script/script.h"
#include "session/game.h"

namespace script {

using namespace session;
namespace {

// Built from kAllDependencyStatuses, so the error message, the suggestion and the command's
// summary all follow that one list.
std::vector<std::string> status_names() {
  std::vector<std::string> names;
  for (core::DependencyStatus s : core::kAllDependencyStatuses) names.emplace_back(core::status_name(s));
  return names;
}

// The separator goes before every name but the first, which is recognised by the text still being
// empty.
std::string status_choices() {
  std::string all;
  for (const std::string& name : status_names()) all += (all.empty() ? "" : ", ") + name;
  return all;
}

// Both settings outlive launches, so a script may set them before the game starts.
Action parse_analytics(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"check", "delay"});
  if (!what) return {};
  if (*what == "check") {
    const Word* word = in.next("STATUS");
    if (!word) return {};
    // A quoted word is never looked up as a status, so it ends in the same error as an unknown
    // one.
    const std::optional<core::DependencyStatus> status =
        word->any_quoted ? std::nullopt : core::status_from_name(word->text);
    if (!status) {
      in.fail("expected a status (" + status_choices() + "), got " + word->written() +
              did_you_mean(word->text, status_names()));
      return {};
    }
    if (!in.finish()) return {};
    return [s = *status](Session& session) {
      // `check` and `delay` use separate keys: setting one leaves the other in force, and
      // repeating one replaces its earlier value.
      session.game().set_setting("analytics.check", [s](platform::Runtime& rt) {
        rt.service<core::AnalyticsService>().set_check_status(s);
      });
      session.note(std::string("The analytics service's dependency check now completes with \"") +
                   core::status_name(s) + "\".");
    };
  }
  // Only `delay` is left. The range is 0 to 86400 seconds, one day.
  const std::optional<double> seconds = in.number("SECONDS", 0, 24 * 60 * 60);
  if (!seconds || !in.finish()) return {};
  return [d = *seconds](Session& session) {
    session.game().set_setting("analytics.delay", [d](platform::Runtime& rt) {
      rt.service<core::AnalyticsService>().set_check_delay(d);
    });
    // %g writes 2.0 as "2" and 0.5 as "0.5".
    char seconds_text[32];
    std::snprintf(seconds_text, sizeof seconds_text, "%g", d);
    session.note(std::string("The analytics service's dependency check now takes ") + seconds_text +
                 " s of real time.");
  };
}

// The summary is put together once, during static initialisation, when it calls status_choices().
[[maybe_unused]] const bool registered =
    register_command({"analytics", "analytics check STATUS | analytics delay SECONDS",
                      "how the analytics service's dependency check ends (" + status_choices() +
                          ") and how many seconds of real time it takes",
                      parse_analytics});

}  // namespace
}  // namespace script
