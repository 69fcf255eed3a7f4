// Script commands and subjects of the two ad network simulators: `bannerads` for the primary network
// (banners, interstitials, rewarded videos) and `videoads` for the secondary network's placements.
#include <cstdio>
#include <optional>
#include <string>

#include "app/game.h"
#include "app/script.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"

namespace app {
namespace {

using platform::BannerAdsSdk;
using platform::VideoAdsSdk;

// One day, 86400 s: the largest delay that `after` accepts. A longer one is refused while the line
// is parsed, before a setting is made from it.
constexpr double kMaxDelay = 24 * 60 * 60;

// Formats with `%g`, which drops trailing zeros and keeps six significant digits: 2.0 becomes "2"
// and 0.30 becomes "0.3". The reward note uses it for amounts as well, so there 1234567 reads as
// "1.23457e+06". The value stored in the simulator is not rounded.
std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// `after SECONDS`, or the default when the words end here.
std::optional<double> after(ArgReader& in, double fallback) {
  // An absent `after` counts as success and yields the fallback. An empty result therefore means
  // that the number after the word could not be read, and callers give up on it.
  if (!in.take("after")) return fallback;
  return in.number("SECONDS", 0, kMaxDelay);
}

// Reads one bare word and finds the enumerator whose printed name equals it. The table passed as
// `all` fixes E, which also picks the matching form of `error_name` for each of the video error
// types. An enumerator left out of the table can't be written in a script.
template <class E, size_t N>
std::optional<E> enum_word(ArgReader& in, const char* what, const E (&all)[N], const char* (*name)(E)) {
  const Word* word = in.next(what);
  if (!word) return std::nullopt;
  for (E e : all) {
    // A word with quotes in it does not match even when its letters do: quotes mark free text, and
    // an enumerator is a keyword.
    if (!word->any_quoted && word->text == name(e)) return e;
  }
  // The failure message lists the accepted names in table order, separated by ", ", so a new table
  // entry shows up in it without a change here.
  std::string choices;
  for (E e : all) choices += (choices.empty() ? "" : ", ") + std::string(name(e));
  in.fail(std::string("expected ") + what + " (" + choices + "), got " + word->written());
  return std::nullopt;
}

// A setting of a simulator: applied now and after every launch, replacing the earlier one of `key`.
Action setting(std::string key, std::function<void(platform::Runtime&)> apply, std::string note) {
  // Nothing is applied while parsing: the texts and the function move into the returned action,
  // which works when the script reaches it. The action passes copies on to the game, so it can be
  // run more than once.
  return [key = std::move(key), apply = std::move(apply), note = std::move(note)](Session& s) {
    s.game().set_setting(key, apply);
    s.note(note);
  };
}

// ---- The primary network

const BannerAdsSdk::Format kFormats[] = {BannerAdsSdk::Format::banner, BannerAdsSdk::Format::native,
                                         BannerAdsSdk::Format::interstitial, BannerAdsSdk::Format::rewarded};

// Accepts all four formats. Where fewer make sense, as in `show`, the parser uses its own keyword
// list instead.
std::optional<BannerAdsSdk::Format> format_word(ArgReader& in) {
  return enum_word(in, "FORMAT", kFormats, &BannerAdsSdk::format_name);
}

// Reads the whole line before it builds an action, and returns an empty action as soon as a word
// is missing or wrong, so a faulty line changes nothing in the simulator. The actions capture
// their answers by value because the locals here are gone by the time they run.
Action parse_banner_ads(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"init", "load", "show", "reward", "event"});
  if (!what) return {};
  if (*what == "init") {
    BannerAdsSdk::InitAnswer answer;
    // `never` takes no delay, since there is no answer to put off. Without it the default answer
    // stands, with its delay replaced if `after` is given.
    if (in.take("never")) {
      answer.answers = false;
    } else {
      std::optional<double> delay = after(in, answer.delay);
      if (!delay) return {};
      answer.delay = *delay;
    }
    if (!in.finish()) return {};
    // The setting goes through the runtime handed to it and keeps no pointer to an SDK, because a
    // launch brings a runtime to which it must be applied again.
    return setting(
        "bannerads.init",
        [answer](platform::Runtime& rt) { rt.service<BannerAdsSdk>().init_answer = answer; },
        answer.answers
            ? "The primary ad SDK now completes initialisation after " + seconds_text(answer.delay) + " s."
            : "The primary ad SDK now never completes initialisation.");
  }
  if (*what == "load") {
    const std::optional<BannerAdsSdk::Format> format = format_word(in);
    if (!format) return {};
    // A load that answers `empty` can be scripted just for the two full-screen formats; for
    // `banner` and `native` the word is refused by the shorter keyword list below.
    const bool full_screen =
        *format == BannerAdsSdk::Format::interstitial || *format == BannerAdsSdk::Format::rewarded;
    const std::optional<std::string> outcome =
        full_screen ? in.keyword({"ad", "error", "empty", "never"}) : in.keyword({"ad", "error", "never"});
    if (!outcome) return {};
    BannerAdsSdk::LoadAnswer answer;
    // The message comes before the delay, as in `load banner error "no fill" after 2`. Reading
    // them in the other order would change the script's syntax.
    if (*outcome == "error") {
      std::optional<std::string> message = in.text("MESSAGE");
      if (!message) return {};
      answer.message = *message;
    }
    // The keyword list has already narrowed the word, so the last arm can stand for `never`
    // without a test. A new outcome word needs an arm of its own here, or it would silently count
    // as `never`.
    answer.outcome = *outcome == "ad"      ? BannerAdsSdk::LoadOutcome::ad
                     : *outcome == "error" ? BannerAdsSdk::LoadOutcome::error
                     : *outcome == "empty" ? BannerAdsSdk::LoadOutcome::empty
                                           : BannerAdsSdk::LoadOutcome::never;
    if (answer.outcome != BannerAdsSdk::LoadOutcome::never) {
      std::optional<double> delay = after(in, answer.delay);
      if (!delay) return {};
      answer.delay = *delay;
    }
    if (!in.finish()) return {};
    // The answers are an array indexed by the numeric value of the format, so the order of the
    // enumerators and the layout of `load_answer` belong together.
    const int f = static_cast<int>(*format);
    // The format is part of the key, so each format keeps its own answer: a later `load native`
    // line leaves `bannerads.load.banner` in force, while a second `load banner` line replaces it.
    return setting(
        std::string("bannerads.load.") + BannerAdsSdk::format_name(*format),
        [f, answer](platform::Runtime& rt) { rt.service<BannerAdsSdk>().load_answer[f] = answer; },
        std::string("Later ") + BannerAdsSdk::format_name(*format) + " loads answer: " + *outcome + ".");
  }
  if (*what == "show") {
    const std::optional<std::string> format = in.keyword({"interstitial", "rewarded"});
    if (!format) return {};
    const std::optional<std::string> outcome = in.keyword({"close", "hold", "fail"});
    if (!outcome) return {};
    // A default answer already means `close`, so that branch sets just the time until the ad
    // closes. `hold` and `fail` set the outcome and read no delay.
    BannerAdsSdk::ShowAnswer answer;
    if (*outcome == "close") {
      std::optional<double> delay = after(in, answer.close_after);
      if (!delay) return {};
      answer.close_after = *delay;
    } else if (*outcome == "hold") {
      answer.outcome = BannerAdsSdk::ShowOutcome::hold;
    } else {
      std::optional<std::string> message = in.text("MESSAGE");
      if (!message) return {};
      answer.outcome = BannerAdsSdk::ShowOutcome::fail;
      answer.message = *message;
    }
    if (!in.finish()) return {};
    // `show_answer` has two slots, 0 for interstitial and 1 for rewarded. This is a numbering of
    // its own, so the format's enumerator value must not be used as the index here, as it is for
    // loads.
    const int f = *format == "interstitial" ? 0 : 1;
    return setting(
        "bannerads.show." + *format,
        [f, answer](platform::Runtime& rt) { rt.service<BannerAdsSdk>().show_answer[f] = answer; },
        "A shown " + *format + " now does: " + *outcome + ".");
  }
  if (*what == "reward") {
    // Zero and negative amounts are accepted too, which lets a script try how the game takes an
    // unusual reward.
    const std::optional<double> amount = in.number("AMOUNT", -1e12, 1e12);
    if (!amount) return {};
    const std::optional<std::string> type = in.text("TYPE");
    if (!type || !in.finish()) return {};
    platform::Reward reward{*amount, *type};
    return setting(
        "bannerads.reward",
        [reward](platform::Runtime& rt) { rt.service<BannerAdsSdk>().test_reward = reward; },
        "Rewarded ads now pay " + seconds_text(reward.amount) + " " + reward.type + ".");
  }
  // `event` is the one keyword left at this point, as each branch above returns. A new keyword
  // needs its own branch before this line, or it would be parsed as an event.
  const std::optional<BannerAdsSdk::Format> format = format_word(in);
  if (!format) return {};
  const std::optional<std::string> event =
      in.keyword({"opened", "impression", "clicked", "reward", "failed", "paid", "closed"});
  if (!event) return {};
  platform::AdValue paid;
  std::string message;
  // `paid` and `failed` are the two events that carry data. For the others the empty `paid` and
  // `message` go along unchanged.
  if (*event == "paid") {
    std::optional<std::string> currency = in.text("CURRENCY");
    if (!currency) return {};
    // The bounds are plus and minus 2^62, that is 4611686018427387904. Shifting one place further
    // would overflow a signed 64-bit number.
    std::optional<long long> value = in.integer("VALUE", -(1LL << 62), 1LL << 62);
    if (!value) return {};
    paid = {*currency, *value};
  } else if (*event == "failed") {
    std::optional<std::string> text = in.text("MESSAGE");
    if (!text) return {};
    message = *text;
  }
  if (!in.finish()) return {};
  // Maps the checked word to its enumerator; `closed` is the arm without a test, so a word added
  // to the list above must be added here too.
  const BannerAdsSdk::Event e = *event == "opened"       ? BannerAdsSdk::Event::opened
                                : *event == "impression" ? BannerAdsSdk::Event::impression
                                : *event == "clicked"    ? BannerAdsSdk::Event::clicked
                                : *event == "reward"     ? BannerAdsSdk::Event::reward
                                : *event == "failed"     ? BannerAdsSdk::Event::failed
                                : *event == "paid"       ? BannerAdsSdk::Event::paid
                                                         : BannerAdsSdk::Event::closed;
  // Unlike the settings, an event happens once, in the runtime that is current when the action
  // runs, and is not repeated after a launch.
  return [f = *format, e, paid, message, event = *event](Session& s) {
    // Whether there is an ad to send the event from is known just at run time, so this failure is
    // reported through the session and not by the parser.
    if (!s.runtime().service<BannerAdsSdk>().send_event(f, e, paid, message)) {
      s.error(std::string("no ") + BannerAdsSdk::format_name(f) + " to send \"" + event + "\" from");
    }
  };
}

// ---- The secondary network

const platform::VideoInitError kInitErrors[] = {platform::VideoInitError::INTERNAL_ERROR,
                                                platform::VideoInitError::INVALID_ARGUMENT,
                                                platform::VideoInitError::AD_BLOCKER_DETECTED};
// Each error type has its own table, because names such as INTERNAL_ERROR and TIMEOUT occur in
// more than one of them as distinct values.
const platform::VideoLoadError kLoadErrors[] = {
    platform::VideoLoadError::INITIALIZE_FAILED, platform::VideoLoadError::INTERNAL_ERROR,
    platform::VideoLoadError::INVALID_ARGUMENT,  platform::VideoLoadError::NO_FILL,
    platform::VideoLoadError::NO_CONNECTION,     platform::VideoLoadError::TIMEOUT};
// These kinds serve both the scripted answer `show ... fail KIND` and the one-off `event failed
// KIND`.
const platform::VideoShowError kShowErrors[] = {
    platform::VideoShowError::NOT_INITIALIZED,    platform::VideoShowError::NOT_READY,
    platform::VideoShowError::VIDEO_PLAYER_ERROR, platform::VideoShowError::INVALID_ARGUMENT,
    platform::VideoShowError::NO_CONNECTION,      platform::VideoShowError::ALREADY_SHOWING,
    platform::VideoShowError::INTERNAL_ERROR,     platform::VideoShowError::TIMEOUT};
// Used by `show ... complete STATE` and by `event complete STATE`, so both accept the same words.
const platform::VideoCompletionState kStates[] = {platform::VideoCompletionState::COMPLETED,
                                                  platform::VideoCompletionState::SKIPPED,
                                                  platform::VideoCompletionState::UNKNOWN};

// PLACEMENT, or `any` for every placement without an answer of its own.
std::optional<std::string> placement_word(ArgReader& in) {
  const Word* word = in.next("PLACEMENT");
  if (!word) return std::nullopt;
  // The bare word `any` becomes an empty string, which the settings below take as the default
  // answer. A placement that is really named any can still be reached by quoting it.
  return word->any_quoted || word->text != "any" ? std::optional<std::string>(word->text) : std::string();
}

// Works like the parser of the primary network: read everything, then build the action. The
// difference is that answers belong to placements named by free text, with a default for the rest,
// and not to a fixed set of formats.
Action parse_video_ads(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"init", "load", "show", "event"});
  if (!what) return {};
  if (*what == "init") {
    const std::optional<std::string> outcome = in.keyword({"complete", "fail", "never"});
    if (!outcome) return {};
    VideoAdsSdk::InitAnswer answer;
    // The answer starts out as `complete`, so just the other two outcomes are written. The kind
    // and the message precede the delay in the line.
    if (*outcome == "fail") {
      auto error = enum_word(in, "KIND", kInitErrors, &platform::error_name);
      if (!error) return {};
      std::optional<std::string> message = in.text("MESSAGE");
      if (!message) return {};
      answer.outcome = VideoAdsSdk::InitAnswer::Outcome::fail;
      answer.error = *error;
      answer.message = *message;
    } else if (*outcome == "never") {
      answer.outcome = VideoAdsSdk::InitAnswer::Outcome::never;
    }
    // Both success and failure arrive after a delay; `never` has no moment of arrival and so takes
    // no `after`.
    if (*outcome != "never") {
      std::optional<double> delay = after(in, answer.delay);
      if (!delay) return {};
      answer.delay = *delay;
    }
    if (!in.finish()) return {};
    return setting(
        "videoads.init", [answer](platform::Runtime& rt) { rt.service<VideoAdsSdk>().init_answer = answer; },
        "The video ad SDK's initialisation now answers: " + *outcome + ".");
  }
  if (*what == "load") {
    const std::optional<std::string> placement = placement_word(in);
    if (!placement) return {};
    const std::optional<std::string> outcome = in.keyword({"ad", "error", "never"});
    if (!outcome) return {};
    // A default answer delivers an ad, which is why the word `ad` has no branch of its own here.
    VideoAdsSdk::LoadAnswer answer;
    if (*outcome == "error") {
      auto error = enum_word(in, "KIND", kLoadErrors, &platform::error_name);
      if (!error) return {};
      std::optional<std::string> message = in.text("MESSAGE");
      if (!message) return {};
      answer.outcome = VideoAdsSdk::LoadAnswer::Outcome::error;
      answer.error = *error;
      answer.message = *message;
    } else if (*outcome == "never") {
      answer.outcome = VideoAdsSdk::LoadAnswer::Outcome::never;
    }
    if (*outcome != "never") {
      std::optional<double> delay = after(in, answer.delay);
      if (!delay) return {};
      answer.delay = *delay;
    }
    if (!in.finish()) return {};
    // For `any` the key ends at the dot, "videoads.load.", so the default is a setting beside
    // those of named placements. Changing it does not replace "videoads.load.p1", and the other
    // way round.
    return setting(
        "videoads.load." + *placement,
        [p = *placement, answer](platform::Runtime& rt) {
          VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
          // The default lives in a field and named answers in a map, so setting the default leaves
          // the entries in the map as they are.
          if (p.empty()) {
            sdk.default_load = answer;
          } else {
            sdk.load_answers[p] = answer;
          }
        },
        "Later loads of " + (placement->empty() ? std::string("every placement") : *placement) +
            " answer: " + *outcome + ".");
  }
  if (*what == "show") {
    const std::optional<std::string> placement = placement_word(in);
    if (!placement) return {};
    const std::optional<std::string> outcome = in.keyword({"complete", "hold", "fail"});
    if (!outcome) return {};
    VideoAdsSdk::ShowAnswer answer;
    // The order of the words is fixed: state, then delay, then `cached`. In `complete STATE cached
    // after 3` the delay would be left unread, because `after` is looked for before `cached`.
    if (*outcome == "complete") {
      auto state = enum_word(in, "STATE", kStates, &platform::state_name);
      if (!state) return {};
      answer.state = *state;
      std::optional<double> delay = after(in, answer.complete_after);
      if (!delay) return {};
      answer.complete_after = *delay;
      answer.cached = in.take("cached");
    } else if (*outcome == "hold") {
      // A held video has no end time, so no delay is read, but it can still be marked `cached`. A
      // failing one takes neither word.
      answer.outcome = VideoAdsSdk::ShowAnswer::Outcome::hold;
      answer.cached = in.take("cached");
    } else {
      auto error = enum_word(in, "KIND", kShowErrors, &platform::error_name);
      if (!error) return {};
      std::optional<std::string> message = in.text("MESSAGE");
      if (!message) return {};
      answer.outcome = VideoAdsSdk::ShowAnswer::Outcome::fail;
      answer.error = *error;
      answer.message = *message;
    }
    if (!in.finish()) return {};
    // Load and show answers have separate keys and separate stores, so one placement can load well
    // and still fail when shown.
    return setting(
        "videoads.show." + *placement,
        [p = *placement, answer](platform::Runtime& rt) {
          VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
          if (p.empty()) {
            sdk.default_show = answer;
          } else {
            sdk.show_answers[p] = answer;
          }
        },
        "Later shows of " + (placement->empty() ? std::string("every placement") : *placement) +
            " do: " + *outcome + (answer.cached ? ", offline too" : "") + ".");
  }
  const std::optional<std::string> event = in.keyword({"start", "click", "complete", "failed"});
  if (!event) return {};
  // These starting values serve `event start` as they are. The state and error are placeholders
  // for events that don't carry them: `complete` replaces the state and `failed` the error and
  // message.
  VideoAdsSdk::Event e = VideoAdsSdk::Event::start;
  platform::VideoCompletionState state = platform::VideoCompletionState::COMPLETED;
  platform::VideoShowError error = platform::VideoShowError::INTERNAL_ERROR;
  std::string message;
  if (*event == "click") {
    e = VideoAdsSdk::Event::click;
  } else if (*event == "complete") {
    auto s = enum_word(in, "STATE", kStates, &platform::state_name);
    if (!s) return {};
    e = VideoAdsSdk::Event::complete;
    state = *s;
  } else if (*event == "failed") {
    auto kind = enum_word(in, "KIND", kShowErrors, &platform::error_name);
    if (!kind) return {};
    std::optional<std::string> text = in.text("MESSAGE");
    if (!text) return {};
    e = VideoAdsSdk::Event::failed;
    error = *kind;
    message = *text;
  }
  if (!in.finish()) return {};
  // No placement is named, because the event goes to the video that is playing. Without one the
  // send is refused and the session gets an error when the line runs.
  return [e, state, error, message, event = *event](Session& s) {
    if (!s.runtime().service<VideoAdsSdk>().send_event(e, state, error, message))
      s.error("no video is playing to send \"" + event + "\" from");
  };
}

// The initialiser does the work: the commands are registered during the program's static
// initialisation, and the variable exists for that alone. The two calls are joined by `&&`, so the
// second runs just if the first returns true.
[[maybe_unused]] const bool commands_registered =
    register_command(
        {"bannerads",
         "bannerads init [after SECONDS] | init never | load FORMAT ad|error MESSAGE|empty|never "
         "[after SECONDS] | show interstitial|rewarded close [after SECONDS]|hold|fail MESSAGE | "
         "reward AMOUNT TYPE | event FORMAT opened|impression|clicked|reward|closed|failed MESSAGE|paid "
         "CURRENCY VALUE",
         "how the primary ad network answers (FORMAT: banner, native, interstitial, rewarded), and "
         "events of the ad on screen",
         parse_banner_ads}) &&
    register_command(
        {"videoads",
         "videoads init complete|fail KIND MESSAGE|never [after SECONDS] | load PLACEMENT|any "
         "ad|error KIND MESSAGE|never [after SECONDS] | show PLACEMENT|any complete STATE [after "
         "SECONDS] [cached]|hold [cached]|fail KIND MESSAGE | event start|click|complete STATE|failed KIND "
         "MESSAGE",
         "how the secondary (video) ad network answers, and events of the video playing", parse_video_ads});

// ---- Subjects

Reading read(platform::Value v) {
  // Wraps a value that was found. Counts, flags and texts all convert to `Value` at the call, so
  // the subjects below share this one helper.
  Reading r;
  r.value = std::move(v);
  return r;
}

// Stands for something that isn't there, with the reason. Setting `missing` keeps it distinct from
// a real reading such as 0 or false.
Reading nothing(std::string why) {
  Reading r;
  r.error = std::move(why);
  r.missing = true;
  return r;
}

// Expects one of the four count words; whatever is not one of the first three reads as `shows`.
// The subject parser checks the word before it gets here.
int count_of(const BannerAdsSdk::Counts& c, const std::string& which) {
  return which == "requests"   ? c.requests
         : which == "loads"    ? c.loads
         : which == "failures" ? c.failures
                               : c.shows;
}

// Parses the subject once and returns a function that reads it later. The SDK is fetched from the
// session at each reading, so the value is the one of that moment. `finish` isn't called here,
// unlike in the commands, so words after the subject stay in the reader for the caller.
Reader parse_banner_subject(ArgReader& in) {
  const std::optional<std::string> what =
      in.keyword({"inits", "requests", "loads", "failures", "shows", "banner", "native", "screen"});
  if (!what) return {};
  // These two need no further word, so they return before a format is asked for.
  if (*what == "inits" || *what == "screen") {
    return [w = *what](Session& s) -> Reading {
      const BannerAdsSdk& sdk = s.runtime().service<BannerAdsSdk>();
      return w == "inits" ? read(sdk.init_requests()) : read(sdk.screen());
    };
  }
  if (*what == "banner" || *what == "native") {
    const std::optional<std::string> state =
        in.keyword({"loaded", "visible", "hidden", "destroyed", "position"});
    if (!state) return {};
    const BannerAdsSdk::Format f =
        *what == "banner" ? BannerAdsSdk::Format::banner : BannerAdsSdk::Format::native;
    return [f, state = *state, w = *what](Session& s) -> Reading {
      // The view is looked up at each reading, so the subject follows a banner that is created
      // anew. Before the first one exists the reading is missing, which is not the same as
      // `visible` being false.
      const platform::BannerView* v = s.runtime().service<BannerAdsSdk>().newest_banner(f);
      if (!v) return nothing("no " + w + " view was ever created");
      if (state == "loaded") return read(v->loaded());
      if (state == "visible") return read(v->visible());
      if (state == "hidden") return read(v->hidden());
      if (state == "destroyed") return read(v->destroyed());
      return read(v->position());
    };
  }
  // What remains are the four count words, each of which must be followed by a format.
  const std::optional<BannerAdsSdk::Format> format = format_word(in);
  if (!format) return {};
  return [f = *format, w = *what](Session& s) -> Reading {
    return read(count_of(s.runtime().service<BannerAdsSdk>().counts(f), w));
  };
}

Reader parse_video_subject(ArgReader& in) {
  const std::optional<std::string> what =
      in.keyword({"inits", "initialized", "gameid", "testmode", "playing", "loaded", "requests", "loads",
                  "failures", "shows", "started"});
  if (!what) return {};
  // These six belong to a placement, so its name must follow; the other subjects describe the SDK
  // as a whole.
  if (*what == "loaded" || *what == "requests" || *what == "loads" || *what == "failures" ||
      *what == "shows" || *what == "started") {
    // Here `any` has no special meaning: it is read as the name of a placement, since counts are
    // not kept for a default.
    const std::optional<std::string> placement = in.text("PLACEMENT");
    if (!placement) return {};
    return [p = *placement, w = *what](Session& s) -> Reading {
      const VideoAdsSdk& sdk = s.runtime().service<VideoAdsSdk>();
      // `loaded` is a state asked of the SDK directly, while the other words pick a number from
      // the placement's counts.
      if (w == "loaded") return read(sdk.loaded(p));
      const VideoAdsSdk::Counts c = sdk.counts(p);
      return read(w == "requests"   ? c.requests
                  : w == "loads"    ? c.loads
                  : w == "failures" ? c.failures
                  : w == "shows"    ? c.shows
                                    : c.started);
    };
  }
  return [w = *what](Session& s) -> Reading {
    const VideoAdsSdk& sdk = s.runtime().service<VideoAdsSdk>();
    if (w == "inits") return read(sdk.init_requests());
    if (w == "initialized") return read(sdk.is_initialized());
    if (w == "gameid") return read(sdk.game_id());
    if (w == "testmode") return read(sdk.test_mode());
    // When no video plays the reading is the text "none", so a script can compare it with a word
    // and doesn't have to write an empty string.
    return read(sdk.playing().empty() ? std::string("none") : sdk.playing());
  };
}

// Subjects have a registry call of their own, so they can carry the same names as the commands:
// `bannerads` as a command sets an answer, as a subject it reads a state.
[[maybe_unused]] const bool subjects_registered =
    register_subject(
        {"bannerads",
         "bannerads inits | requests|loads|failures|shows FORMAT | banner|native "
         "loaded|visible|hidden|destroyed|position | screen",
         "the primary ad network: initialisations asked for, counts per format, the newest banner "
         "view of each size, and what is on screen",
         parse_banner_subject}) &&
    register_subject({"videoads",
                      "videoads inits | initialized | gameid | testmode | playing | "
                      "loaded|requests|loads|failures|shows|started PLACEMENT",
                      "the secondary ad network: initialisation, the placement playing, counts per placement",
                      parse_video_subject});

}  // namespace
}  // namespace app
