// Script commands and subjects of the two ad network simulators: `bannerads` for the primary network
// (banners, interstitials, rewarded videos) and `videoads` for the secondary network's placements.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"
#include "script/script.h"
#include "session/game.h"

namespace script {

using namespace session;
namespace {

using platform::BannerAdsSdk;
using platform::VideoAdsSdk;

// One day, 86400 seconds: the upper end of the range for every `after SECONDS`, whichever network
// it is written for.
constexpr double kMaxDelay = 24 * 60 * 60;

// %g keeps six significant digits and drops trailing zeros: 2.0 becomes "2" and 0.25 stays "0.25".
// Reward amounts go through it as well, so 1234567 reads "1.23457e+06" in the note while the
// setting keeps the full number.
std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// `after SECONDS`, or the default when the words end here.
std::optional<double> after(ArgReader& in, double fallback) {
  // A missing `after` is not an error: the fallback comes back as the result. An empty optional
  // therefore means only that a number was expected and could not be read.
  if (!in.take("after")) return fallback;
  return in.number("SECONDS", 0, kMaxDelay);
}

// The words of a closed list (error kinds, completion states), named by `what` in messages.
struct Choices {
  // Only the pointer is kept, so the text must outlive the list. The lists in this file pass
  // string literals.
  const char* what;
  std::vector<std::string> names;

  // Taking the array by reference lets the compiler deduce both its element type and its length.
  // The names are stored in the array's order, so a position from read() also indexes the array:
  // NO_FILL is fourth in kLoadErrorKinds, reads as 3, and kLoadErrorKinds[3] is NO_FILL again.
  template <class E, size_t N>
  Choices(const char* what_, const E (&all)[N], const char* (*name)(E)) : what(what_) {
    for (E e : all) names.emplace_back(name(e));
  }
  // The position of the next word in the list, or nothing after reporting what it may be.
  std::optional<size_t> read(ArgReader& in) const {
    const Word* word = in.next(what);
    if (!word) return std::nullopt;
    for (size_t i = 0; i < names.size(); ++i) {
      // A word with any quoted part never matches, even when its letters are those of a listed
      // name. Otherwise the comparison is exact, upper and lower case included.
      if (!word->any_quoted && word->text == names[i]) return i;
    }
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    // The message repeats the word through written(), while the suggestion is made from its bare
    // text.
    in.fail(std::string("expected ") + what + " (" + list + "), got " + word->written() +
            did_you_mean(word->text, names));
    return std::nullopt;
  }
};

// One way a simulated SDK may answer, as a script writes it: its word, then what it takes in order
// (a word of `choices`, a MESSAGE), when it is `timed` an optional `after SECONDS`, and last the
// optional word `flag` (such as `cached`).
struct Outcome {
  // A view, not a copy. The tables below fill it with string literals, which is what lets
  // Answer::word stay valid after a table written inline in a call is gone.
  std::string_view word;
  // Null when the outcome takes no such word; Answer::choice then stays 0.
  const Choices* choices = nullptr;
  bool message = false;
  // On unless a table turns it off, as for `hold` and `never`. An `after` written behind an
  // untimed outcome is not taken, and finish() then refuses it.
  bool timed = true;
  std::string_view flag = {};
};

// What an outcome does not take keeps its default: choice 0, an empty message, the caller's delay.
// Since 0 is also the position of the first KIND or STATE, a caller must go by the outcome to know
// whether choice was written at all.
struct Answer {
  size_t outcome = 0;     // its position among the outcomes
  std::string_view word;  // ... and its word
  size_t choice = 0;      // the position of its KIND or STATE
  std::string message;
  double delay = 0;      // `after SECONDS`, else the default given
  bool flagged = false;  // its `flag` was written
};

// Reads an answer of any SDK command: the one reader of every init, load and show answer.
std::optional<Answer> read_answer(ArgReader& in, std::span<const Outcome> outcomes, double default_delay) {
  // Gathered in table order, so that the position of a word is also the position of its outcome.
  std::vector<std::string_view> words;
  for (const Outcome& o : outcomes) words.push_back(o.word);
  const std::optional<std::string> word = in.keyword(words);
  if (!word) return std::nullopt;
  Answer answer;
  // keyword() was given exactly these words to choose from, so the search finds the result and the
  // index is valid for `outcomes`.
  answer.outcome = static_cast<size_t>(std::find(words.begin(), words.end(), *word) - words.begin());
  const Outcome& outcome = outcomes[answer.outcome];
  // Taken from the table and not from the local `word`, whose string ends with this function and
  // would leave the returned view dangling.
  answer.word = outcome.word;
  if (outcome.choices) {
    const std::optional<size_t> choice = outcome.choices->read(in);
    if (!choice) return std::nullopt;
    answer.choice = *choice;
  }
  if (outcome.message) {
    const std::optional<std::string> message = in.text("MESSAGE");
    if (!message) return std::nullopt;
    answer.message = *message;
  }
  // Set before the test, so an untimed outcome also carries the caller's default: `hold` hands
  // back the close_after it was given.
  answer.delay = default_delay;
  if (outcome.timed) {
    const std::optional<double> delay = after(in, default_delay);
    if (!delay) return std::nullopt;
    answer.delay = *delay;
  }
  // The flag is looked for after the time, so `complete STATE after 2 cached` is read whole, while
  // with `cached` before `after` the last two words are left over. The test for an empty flag
  // keeps take() from being asked for an empty word.
  answer.flagged = !outcome.flag.empty() && in.take(outcome.flag);
  // An answer ends its command, so any word left over refuses it. Callers of read_answer() need no
  // finish() of their own.
  if (!in.finish()) return std::nullopt;
  return answer;
}
std::optional<Answer> read_answer(ArgReader& in, std::initializer_list<Outcome> outcomes,
                                  double default_delay) {
  // Lets a caller write its table in braces inside the call. The list's storage lives until the
  // calling expression ends, which is long enough: the result keeps no pointer into the table,
  // only a view of the word's literal.
  return read_answer(in, std::span<const Outcome>(outcomes.begin(), outcomes.size()), default_delay);
}

// A setting of a simulator: applied now and after every launch, replacing the earlier one of `key`.
Action setting(std::string key, std::function<void(platform::Runtime&)> apply, std::string note) {
  // Reading a command only builds this action; the simulator is not touched until the action runs
  // with a session. The lambda owns its three captures and does not change them, so it can run
  // repeatedly.
  return [key = std::move(key), apply = std::move(apply), note = std::move(note)](Session& s) {
    s.game().set_setting(key, apply);
    s.note(note);
  };
}

// ---- The primary network

const BannerAdsSdk::Format kFormats[] = {BannerAdsSdk::Format::banner, BannerAdsSdk::Format::native,
                                         BannerAdsSdk::Format::interstitial, BannerAdsSdk::Format::rewarded};

// Shared by `load`, `event` and the count subjects, so they accept the same names. The list is
// built once, at the first call.
std::optional<BannerAdsSdk::Format> format_word(ArgReader& in) {
  static const Choices kWords("FORMAT", kFormats, &BannerAdsSdk::format_name);
  const std::optional<size_t> format = kWords.read(in);
  if (!format) return std::nullopt;
  return kFormats[*format];
}

// Each branch reads its words to the end before it builds an action, and returns an empty one when
// a word does not fit, so a faulty line changes nothing. `init`, `load`, `show` and `reward`
// become settings that are applied again at every launch; `event` is sent once to the running
// simulator.
Action parse_banner_ads(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"init", "load", "show", "reward", "event"});
  if (!what) return {};
  if (*what == "init") {
    BannerAdsSdk::InitAnswer answer;
    // `never` takes no time. Without it, `init after 2` sets the delay to 2 and plain `init` goes
    // back to the delay a fresh InitAnswer has.
    if (in.take("never")) {
      answer.answers = false;
    } else {
      std::optional<double> delay = after(in, answer.delay);
      if (!delay) return {};
      answer.delay = *delay;
    }
    if (!in.finish()) return {};
    // Both forms of `init` share one key, so `init never` replaces an earlier `init after 2`
    // instead of standing beside it.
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
    // Only the full-screen formats may answer `empty`; for a banner or native load the word is not
    // in the table and is refused.
    const bool full_screen =
        *format == BannerAdsSdk::Format::interstitial || *format == BannerAdsSdk::Format::rewarded;
    // The members are word, choices, message, timed: `error` takes a MESSAGE and then perhaps
    // `after SECONDS`, while `never` takes neither.
    static const Outcome kFullScreen[] = {
        {"ad"}, {"error", nullptr, true}, {"empty"}, {"never", nullptr, false, false}};
    static const Outcome kBanner[] = {{"ad"}, {"error", nullptr, true}, {"never", nullptr, false, false}};
    BannerAdsSdk::LoadAnswer answer;
    const std::optional<Answer> read =
        full_screen ? read_answer(in, kFullScreen, answer.delay) : read_answer(in, kBanner, answer.delay);
    if (!read) return {};
    // Goes by the word and not by its position, because the tables differ: `never` is at 3 in
    // kFullScreen but at 2 in kBanner.
    answer.outcome = read->word == "ad"      ? BannerAdsSdk::LoadOutcome::ad
                     : read->word == "error" ? BannerAdsSdk::LoadOutcome::error
                     : read->word == "empty" ? BannerAdsSdk::LoadOutcome::empty
                                             : BannerAdsSdk::LoadOutcome::never;
    answer.message = read->message;
    answer.delay = read->delay;
    // load_answer is indexed by the format's enum value.
    const int f = static_cast<int>(*format);
    // The format is part of the key, so the answers for different formats stand side by side and
    // only one for the same format is replaced.
    return setting(
        std::string("bannerads.load.") + BannerAdsSdk::format_name(*format),
        [f, answer](platform::Runtime& rt) { rt.service<BannerAdsSdk>().load_answer[f] = answer; },
        std::string("Later ") + BannerAdsSdk::format_name(*format) +
            " loads answer: " + std::string(read->word) + ".");
  }
  if (*what == "show") {
    const std::optional<std::string> format = in.keyword({"interstitial", "rewarded"});
    if (!format) return {};
    BannerAdsSdk::ShowAnswer answer;
    const std::optional<Answer> read = read_answer(
        in, {{"close"}, {"hold", nullptr, false, false}, {"fail", nullptr, true, false}}, answer.close_after);
    if (!read) return {};
    // In the order of the table above: close, hold, fail. The first entry is the outcome a fresh
    // ShowAnswer starts with, so it has to be copied before the assignment below overwrites it.
    const BannerAdsSdk::ShowOutcome outcomes[] = {answer.outcome, BannerAdsSdk::ShowOutcome::hold,
                                                  BannerAdsSdk::ShowOutcome::fail};
    answer.outcome = outcomes[read->outcome];
    // `hold` and `fail` are untimed, so for them this writes back the default that was passed in.
    answer.close_after = read->delay;
    answer.message = read->message;
    // show_answer has its own numbering, 0 for interstitial and 1 for rewarded; it does not follow
    // the enum value as load_answer does.
    const int f = *format == "interstitial" ? 0 : 1;
    return setting(
        "bannerads.show." + *format,
        [f, answer](platform::Runtime& rt) { rt.service<BannerAdsSdk>().show_answer[f] = answer; },
        "A shown " + *format + " now does: " + std::string(read->word) + ".");
  }
  if (*what == "reward") {
    // Zero and negative amounts are within the range, so a script can try out odd rewards too.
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
  // Of the words keyword() allows, only `event` is left at this point.
  const std::optional<BannerAdsSdk::Format> format = format_word(in);
  if (!format) return {};
  const std::optional<std::string> event =
      in.keyword({"opened", "impression", "clicked", "reward", "failed", "paid", "closed"});
  if (!event) return {};
  platform::AdValue paid;
  std::string message;
  // Only `paid` and `failed` take more words. For the other events `paid` and `message` keep their
  // initial values, and send_event() is given both in any case.
  if (*event == "paid") {
    std::optional<std::string> currency = in.text("CURRENCY");
    if (!currency) return {};
    // The bounds are 2 to the power 62 either way, 4611686018427387904; one shift further would
    // not fit a positive long long.
    std::optional<long long> value = in.integer("VALUE", -(1LL << 62), 1LL << 62);
    if (!value) return {};
    paid = {*currency, *value};
  } else if (*event == "failed") {
    std::optional<std::string> text = in.text("MESSAGE");
    if (!text) return {};
    message = *text;
  }
  if (!in.finish()) return {};
  // The last arm stands for `closed` without a test of its own, so a word added to the list above
  // needs an arm before it, or it would be sent as `closed`.
  const BannerAdsSdk::Event e = *event == "opened"       ? BannerAdsSdk::Event::opened
                                : *event == "impression" ? BannerAdsSdk::Event::impression
                                : *event == "clicked"    ? BannerAdsSdk::Event::clicked
                                : *event == "reward"     ? BannerAdsSdk::Event::reward
                                : *event == "failed"     ? BannerAdsSdk::Event::failed
                                : *event == "paid"       ? BannerAdsSdk::Event::paid
                                                         : BannerAdsSdk::Event::closed;
  // Not a setting: the simulator is looked up when the action runs and the event goes out once.
  // When send_event() returns false, the script gets an error naming the format and the event.
  return [f = *format, e, paid, message, event = *event](Session& s) {
    if (!s.runtime().service<BannerAdsSdk>().send_event(f, e, paid, message)) {
      s.error(std::string("no ") + BannerAdsSdk::format_name(f) + " to send \"" + event + "\" from");
    }
  };
}

// ---- The secondary network

const platform::VideoInitError kInitErrorKinds[] = {platform::VideoInitError::INTERNAL_ERROR,
                                                    platform::VideoInitError::INVALID_ARGUMENT,
                                                    platform::VideoInitError::AD_BLOCKER_DETECTED};
// The order ties this array to kLoadErrors, which is built from it: positions found in that list
// are used as indexes into this array.
const platform::VideoLoadError kLoadErrorKinds[] = {
    platform::VideoLoadError::INITIALIZE_FAILED, platform::VideoLoadError::INTERNAL_ERROR,
    platform::VideoLoadError::INVALID_ARGUMENT,  platform::VideoLoadError::NO_FILL,
    platform::VideoLoadError::NO_CONNECTION,     platform::VideoLoadError::TIMEOUT};
const platform::VideoShowError kShowErrorKinds[] = {
    platform::VideoShowError::NOT_INITIALIZED,    platform::VideoShowError::NOT_READY,
    platform::VideoShowError::VIDEO_PLAYER_ERROR, platform::VideoShowError::INVALID_ARGUMENT,
    platform::VideoShowError::NO_CONNECTION,      platform::VideoShowError::ALREADY_SHOWING,
    platform::VideoShowError::INTERNAL_ERROR,     platform::VideoShowError::TIMEOUT};
const platform::VideoCompletionState kStateKinds[] = {platform::VideoCompletionState::COMPLETED,
                                                      platform::VideoCompletionState::SKIPPED,
                                                      platform::VideoCompletionState::UNKNOWN};
// These lists are filled during static initialisation, and the outcome tables point at them
// instead of copying them. The element type of each array selects the error_name that fits it.
const Choices kInitErrors("KIND", kInitErrorKinds, &platform::error_name);
const Choices kLoadErrors("KIND", kLoadErrorKinds, &platform::error_name);
const Choices kShowErrors("KIND", kShowErrorKinds, &platform::error_name);
const Choices kStates("STATE", kStateKinds, &platform::state_name);

// PLACEMENT, or `any` for every placement without an answer of its own.
std::optional<std::string> placement_word(ArgReader& in) {
  const Word* word = in.next("PLACEMENT");
  if (!word) return std::nullopt;
  // `any` comes back as an empty string, which is a valid result and not the same as no result.
  // Quoted, "any" is the name of a placement like any other.
  return word->any_quoted || word->text != "any" ? std::optional<std::string>(word->text) : std::string();
}

// `init`, `load` and `show` become settings and `event` is sent once, as for the primary network.
// All four read their words through read_answer(), which also checks that nothing is left over.
Action parse_video_ads(ArgReader& in) {
  const std::optional<std::string> what = in.keyword({"init", "load", "show", "event"});
  if (!what) return {};
  if (*what == "init") {
    VideoAdsSdk::InitAnswer answer;
    // `fail` takes a KIND, a MESSAGE and then perhaps a time, in that order.
    const std::optional<Answer> read = read_answer(
        in, {{"complete"}, {"fail", &kInitErrors, true}, {"never", nullptr, false, false}}, answer.delay);
    if (!read) return {};
    using O = VideoAdsSdk::InitAnswer::Outcome;
    // Follows the table above; entry 0 is the outcome a fresh InitAnswer starts with and stands
    // for `complete`.
    const O outcomes[] = {answer.outcome, O::fail, O::never};
    answer.outcome = outcomes[read->outcome];
    // For `complete` and `never` no KIND was read, so choice is 0 and this stores the first entry,
    // INTERNAL_ERROR, along with an empty message.
    answer.error = kInitErrorKinds[read->choice];
    answer.message = read->message;
    answer.delay = read->delay;
    return setting(
        "videoads.init", [answer](platform::Runtime& rt) { rt.service<VideoAdsSdk>().init_answer = answer; },
        std::string("The video ad SDK's initialisation now answers: ") + std::string(read->word) + ".");
  }
  if (*what == "load") {
    const std::optional<std::string> placement = placement_word(in);
    if (!placement) return {};
    VideoAdsSdk::LoadAnswer answer;
    const std::optional<Answer> read = read_answer(
        in, {{"ad"}, {"error", &kLoadErrors, true}, {"never", nullptr, false, false}}, answer.delay);
    if (!read) return {};
    using O = VideoAdsSdk::LoadAnswer::Outcome;
    // Entry 0, the starting outcome, stands for `ad`; the order has to stay that of the table.
    const O outcomes[] = {answer.outcome, O::error, O::never};
    answer.outcome = outcomes[read->outcome];
    answer.error = kLoadErrorKinds[read->choice];
    answer.message = read->message;
    answer.delay = read->delay;
    // For `any` the key ends after the dot, so the general answer and the answer of a named
    // placement are separate settings and neither replaces the other.
    return setting(
        "videoads.load." + *placement,
        [p = *placement, answer](platform::Runtime& rt) {
          VideoAdsSdk& sdk = rt.service<VideoAdsSdk>();
          // `any` writes only the default; entries already made for single placements stay in
          // load_answers.
          if (p.empty()) {
            sdk.default_load = answer;
          } else {
            sdk.load_answers[p] = answer;
          }
        },
        "Later loads of " + (placement->empty() ? std::string("every placement") : *placement) +
            " answer: " + std::string(read->word) + ".");
  }
  if (*what == "show") {
    const std::optional<std::string> placement = placement_word(in);
    if (!placement) return {};
    VideoAdsSdk::ShowAnswer answer;
    // The fifth member is the flag: `cached` may end `complete` and `hold`, but not `fail`.
    const std::optional<Answer> read = read_answer(in,
                                                   {{"complete", &kStates, false, true, "cached"},
                                                    {"hold", nullptr, false, false, "cached"},
                                                    {"fail", &kShowErrors, true, false}},
                                                   answer.complete_after);
    if (!read) return {};
    using O = VideoAdsSdk::ShowAnswer::Outcome;
    const O outcomes[] = {answer.outcome, O::hold, O::fail};
    answer.outcome = outcomes[read->outcome];
    answer.cached = read->flagged;
    // The meaning of choice depends on the outcome: for `fail` it counts in the eight show errors,
    // for `complete` in the three states. A choice of 7 would run past the end of kStateKinds, so
    // each list is used only under its own outcome. `hold` leaves the error, state and time at
    // their defaults.
    if (answer.outcome == O::fail) {
      answer.error = kShowErrorKinds[read->choice];
      answer.message = read->message;
    } else if (answer.outcome != O::hold) {
      answer.state = kStateKinds[read->choice];
      answer.complete_after = read->delay;
    }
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
            " do: " + std::string(read->word) +
            (answer.outcome == O::auto_complete ? std::string(" ") + platform::state_name(answer.state)
                                                : "") +
            (answer.cached ? ", offline too" : "") + ".");
  }
  // An event names no placement, since it goes to the video that is playing. None of these
  // outcomes is timed, so the default delay of 0 is never used.
  const std::optional<Answer> read = read_answer(in,
                                                 {{"start", nullptr, false, false},
                                                  {"click", nullptr, false, false},
                                                  {"complete", &kStates, false, false},
                                                  {"failed", &kShowErrors, true, false}},
                                                 0);
  if (!read) return {};
  // In the order of the table above, because the outcome's position picks the event.
  const VideoAdsSdk::Event events[] = {VideoAdsSdk::Event::start, VideoAdsSdk::Event::click,
                                       VideoAdsSdk::Event::complete, VideoAdsSdk::Event::failed};
  const VideoAdsSdk::Event e = events[read->outcome];
  // Only `complete` read a STATE. For `failed` the choice counts in the longer error list and must
  // not index the states, so the other events pass COMPLETED as a filler.
  const platform::VideoCompletionState state = e == VideoAdsSdk::Event::complete
                                                   ? kStateKinds[read->choice]
                                                   : platform::VideoCompletionState::COMPLETED;
  // The same guard the other way round: events without a KIND pass INTERNAL_ERROR as a filler.
  const platform::VideoShowError error = e == VideoAdsSdk::Event::failed
                                             ? kShowErrorKinds[read->choice]
                                             : platform::VideoShowError::INTERNAL_ERROR;
  return [e, state, error, message = read->message, event = std::string(read->word)](Session& s) {
    // A false result means that the event was not sent, and becomes an error of the script.
    if (!s.runtime().service<VideoAdsSdk>().send_event(e, state, error, message))
      s.error("no video is playing to send \"" + event + "\" from");
  };
}

// Registration happens as this constant is initialised at program start; nothing needs to read it.
// Because of the &&, `videoads` is registered only when registering `bannerads` returned true.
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
  Reading r;
  r.value = std::move(v);
  return r;
}

// `missing` marks a subject that does not exist, as opposed to one that exists and has a value;
// the reason goes along as the error.
Reading nothing(std::string why) {
  Reading r;
  r.error = std::move(why);
  r.missing = true;
  return r;
}

// Whatever is not one of the first three words counts as `shows`, so callers must pass one of the
// four. parse_banner_subject() has dealt with its other words before it gets this far.
int count_of(const BannerAdsSdk::Counts& c, const std::string& which) {
  return which == "requests"   ? c.requests
         : which == "loads"    ? c.loads
         : which == "failures" ? c.failures
                               : c.shows;
}

// The words are read once, but the returned reader asks the simulator anew at each call, so it
// gives the state of that moment. finish() is not called: words after the subject are left for the
// caller.
Reader parse_banner_subject(ArgReader& in) {
  const std::optional<std::string> what =
      in.keyword({"inits", "requests", "loads", "failures", "shows", "banner", "native", "screen"});
  if (!what) return {};
  if (*what == "inits" || *what == "screen") {
    return [w = *what](Session& s) -> Reading {
      const BannerAdsSdk& sdk = s.runtime().service<BannerAdsSdk>();
      // read() is called within each arm, which gives both arms the same type whatever the two
      // getters return.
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
      // Looked up at each reading and not kept, so once another view of this format is created the
      // same subject speaks of that one.
      const platform::BannerView* v = s.runtime().service<BannerAdsSdk>().newest_banner(f);
      if (!v) return nothing("no " + w + " view was ever created");
      if (state == "loaded") return read(v->loaded());
      if (state == "visible") return read(v->visible());
      if (state == "hidden") return read(v->hidden());
      if (state == "destroyed") return read(v->destroyed());
      return read(v->position());
    };
  }
  // Left are the four counts, which all need a FORMAT.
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
  // These six are kept per placement and need its name. It is read with text() and not
  // placement_word(), so `any` has no special meaning in a subject.
  if (*what == "loaded" || *what == "requests" || *what == "loads" || *what == "failures" ||
      *what == "shows" || *what == "started") {
    const std::optional<std::string> placement = in.text("PLACEMENT");
    if (!placement) return {};
    return [p = *placement, w = *what](Session& s) -> Reading {
      const VideoAdsSdk& sdk = s.runtime().service<VideoAdsSdk>();
      // Whether an ad is loaded is asked of the simulator directly; the other five words pick a
      // member of one Counts record, the last arm being `started`.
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
    // With no video playing the reading is the text "none", so a script can compare it like a
    // placement name.
    return read(sdk.playing().empty() ? std::string("none") : sdk.playing());
  };
}

// As with the commands, the second subject is registered only if the first registration returned
// true.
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
}  // namespace script
