/*
 * Plays random sessions from a seed and tests the game's state after each move. For each seed,
 * soak() builds a game, a generator and a Monkey, then calls step() until a rule breaks or the
 * moves run out. step() takes a script line from choose() and gives it to play(), which parses it,
 * runs it through the script session and calls check(). The list of played lines numbers the
 * moves, tells check() what the last move was and becomes the replay in script(). check()
 * remembers the runtime, the last load and the overlay time from one call to the next, so it has
 * to run after each move.
 */
#include "soak/monkey.h"

#include <algorithm>
#include <map>
#include <ostream>

#include "ads/AdsController.h"
#include "core/store_keys.h"
#include "platform/physics.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"
#include "platform/sdk/scene_loader.h"
#include "platform/sdk/tween.h"
#include "platform/sdk/video_ads.h"
#include "platform/widgets.h"

namespace soak {

namespace {

namespace keys = core::keys;
using platform::Object;

// An overlay on for this long of game time, with no ad on screen, is on for good.
constexpr double kOverlayForGood = 120;

// What the networks, the consent SDK and the device can be made to do.
const std::vector<std::string> kFaults = {
    "bannerads init never",
    "bannerads init after 0",
    "bannerads init after 4",
    "bannerads load banner ad",
    "bannerads load banner error nofill",
    "bannerads load banner never",
    "bannerads load native ad after 2",
    "bannerads load native error nofill",
    "bannerads load interstitial ad",
    "bannerads load interstitial ad after 3",
    "bannerads load interstitial empty",
    "bannerads load interstitial error nofill",
    "bannerads load interstitial never",
    "bannerads load rewarded ad",
    "bannerads load rewarded empty",
    "bannerads load rewarded error nofill",
    "bannerads load rewarded never",
    "bannerads show interstitial close after 1",
    "bannerads show interstitial hold",
    "bannerads show interstitial fail broken",
    "bannerads show rewarded close after 2",
    "bannerads show rewarded hold",
    "bannerads show rewarded fail broken",
    "bannerads reward 10 coins",
    "bannerads reward 1000000000 coins",
    "bannerads reward -1000 coins",
    "bannerads reward 2.5 coins",
    "videoads init complete",
    "videoads init complete after 3",
    "videoads init fail INTERNAL_ERROR broken",
    "videoads init never",
    "videoads load any ad",
    "videoads load any error NO_FILL empty",
    "videoads load any never",
    "videoads show any complete COMPLETED after 1",
    "videoads show any complete SKIPPED",
    "videoads show any hold",
    "videoads show any fail NOT_READY broken",
    "consent status Undetermined",
    "consent status Required",
    "consent status Obtained",
    "consent status NotRequired",
    "consent update ok",
    "consent update error offline",
    "consent update noerror",
    "consent update never",
    "consent load ok",
    "consent load error offline",
    "consent load never",
    "consent show ok",
    "consent show error offline",
    "consent show never",
    "consent delay 0",
    "consent delay 2",
    "device network 0",
    "device network 1",
    "device network 2",
};

// What a player does with an ad or a form on screen.
const std::vector<std::string> kScreenEvents = {
    "bannerads event interstitial closed",
    "bannerads event interstitial clicked",
    "bannerads event rewarded reward",
    "bannerads event rewarded closed",
    "bannerads event rewarded failed broken",
    "bannerads event banner clicked",
    "videoads event complete COMPLETED",
    "videoads event complete SKIPPED",
    "videoads event click",
    "videoads event failed VIDEO_PLAYER_ERROR broken",
    "consent form complete",
    "consent form dismiss",
};

// choose() falls back to this list when the kind of move it drew has nothing to act on, so no
// entry may depend on a scene or an object.
const std::vector<std::string> kWaits = {"frames 1", "frames 2", "frames 10", "wait 0.2", "wait 0.5",
                                         "wait 1",   "wait 2",   "wait 4",    "wait 8"};
// "timescale 1" is listed twice, so an even pick returns to it in 2 of 6 draws.
const std::vector<std::string> kTimeScales = {"timescale 0", "timescale 0.5", "timescale 1",
                                              "timescale 1", "timescale 2",   "timescale 5"};

bool pressable(const platform::Button& b) {
  return b.interactable && b.active_and_enabled();
}

// Both choose() and the stuck test in check() use this list, so the two agree on what a player
// could press.
std::vector<platform::Button*> pressable_buttons(platform::Runtime& rt) {
  std::vector<platform::Button*> found;
  for (platform::Button* b : rt.find_components<platform::Button>()) {
    if (pressable(*b)) found.push_back(b);
  }
  return found;
}

// An ad, a video or a consent form the player can close.
bool on_screen(platform::Runtime& rt) {
  // Each service pointer is tested before use: a runtime that lacks one of them has nothing of
  // that kind on screen.
  const auto* ads = rt.find_service<platform::BannerAdsSdk>();
  const auto* video = rt.find_service<platform::VideoAdsSdk>();
  const auto* consent = rt.find_service<platform::ConsentSdk>();
  return (ads && ads->on_screen()) || (video && !video->playing().empty()) || (consent && consent->showing);
}

// A garage ownership key: a category word and a carousel position ("car0", "airplane12").
bool ownership_key(std::string_view key) {
  for (std::string_view word : {"bike", "airplane", "car", "truck"}) {
    // The size test refuses a bare word: "car" alone leaves no digits, and all_of is true for an
    // empty range.
    if (!key.starts_with(word) || key.size() == word.size()) continue;
    const std::string_view digits = key.substr(word.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

// A reference that holds no object counts as not shown.
bool shown(const platform::ObjectRef& ref) {
  const Object* o = ref.get();
  return o && o->active_in_hierarchy();
}

}  // namespace

// Gathers the lines that choose() can return without reading the scene. "press", "touch" and
// "load" lines are left out because they name an object or a scene.
std::vector<std::string> Monkey::fixed_moves() {
  std::vector<std::string> all = {"launch", "background", "quit"};
  for (const auto* table : {&kFaults, &kScreenEvents, &kWaits, &kTimeScales})
    all.insert(all.end(), table->begin(), table->end());
  return all;
}

// session_ is handed out_, which the class declares before it, so the stream is built first and
// destroyed last. Keep that order of members.
Monkey::Monkey(session::Game& game, Choices& choices)
    : game_(game),
      choices_(choices),
      session_(game, out_, "soak.play", false),
      scene_names_(game.scenes().scene_names()) {}

// The first move draws nothing from choices_, so the source's first number goes to the second
// move.
bool Monkey::step() {
  if (played_.empty()) return play("launch");
  return play(choose());
}

bool Monkey::play(const std::string& line) {
  script::ParsedLine parsed = script::parse_line(line, scope_);
  // The line is recorded before the parse result is tested, so a refused line also appears in
  // script(), and the numbers given to run() start at 1.
  played_.push_back(line);
  if (!parsed.action) {
    broken_ = "the monkey wrote a line the script language refuses: " + line + ": " + parsed.error;
    return false;
  }
  session_.run(static_cast<int>(played_.size()), line, parsed.action);
  // A quit ends the app; the player starts it again.
  if (game_.runtime().device().quit_requested())
    session_.run(static_cast<int>(played_.size()), "launch", script::parse_line("launch", scope_).action);
  // What the monkey's own moves got wrong (nothing at a path, no form on screen) is not the game's.
  out_.str({});
  // Nothing in check() reads the log, so it can be emptied between moves to keep a long session
  // from piling up lines.
  if (game_.log_lines().size() > 4096) game_.clear_log();
  broken_ = check();
  return broken_.empty();
}

// Draws one number out of 16: six of them press a button, two drive into a zone, two set a fault,
// and one each goes to a time scale, a screen event, a scene load and an app event. The last two
// wait, and so does a case that breaks out because it found nothing to act on.
std::string Monkey::choose() {
  platform::Runtime& rt = game_.runtime();
  switch (choices_.below(16)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      const std::vector<platform::Button*> buttons = pressable_buttons(rt);
      if (buttons.empty()) break;
      return "press " + session::path_of(pick(buttons)->object());
    }
    case 6:
    case 7: {
      const Object* vehicle = rt.find_with_tag("Player").get();
      if (!vehicle) break;
      std::vector<const Object*> zones;
      for (const platform::ObjectRef& ref : rt.objects()) {
        const Object* o = ref.get();
        // The vehicle and its own parts are passed over, as a trigger on the vehicle is no zone it
        // can drive into.
        if (!o || o == vehicle || !o->active_in_hierarchy() || o->is_descendant_of(*vehicle)) continue;
        const auto* zone = o->get_component<platform::Collider>();
        if (zone && zone->is_trigger) zones.push_back(o);
      }
      if (zones.empty()) break;
      return "touch tag:Player " + session::path_of(*pick(zones));
    }
    case 8:
      return pick(kTimeScales);
    case 9:
    case 10:
      return pick(kFaults);
    case 11:
      if (on_screen(rt)) return pick(kScreenEvents);
      break;
    case 12: {
      // A second draw lets one in four through, so a load comes up in 1 of 64 choices, about five
      // times in 300 moves.
      if (choices_.below(4) != 0) break;
      // pick() must not get an empty list: below(0) would take a remainder by zero.
      return scene_names_.empty() ? "launch" : "load " + pick(scene_names_);
    }
    case 13:
      // pick() returns a reference into this temporary vector, which lives until the returned
      // string has been copied from it.
      return pick(std::vector<std::string>{"background", "quit", "launch", "frames 1"});
    default:
      break;
  }
  return pick(kWaits);
}

// Returns a message for the first rule that fails, or an empty string when all hold. An early
// return skips the bookkeeping further down, which does no harm in soak() because it ends the
// session there.
std::string Monkey::check() {
  platform::Runtime& rt = game_.runtime();
  const core::ProgressStore& store = game_.store();

  if (std::find(scene_names_.begin(), scene_names_.end(), rt.active_scene()) == scene_names_.end())
    return "the scene is \"" + rt.active_scene() + "\", none of the game's";

  const int coins = store.get_int(keys::kCurrency);
  if (coins < 0) return "coins below 0: " + std::to_string(coins);

  for (auto [unlocked, played] : {std::pair{keys::kUnlockedLevelsCareer, keys::kLevelPlayed},
                                  std::pair{keys::kUnlockedLevelsAirplane, keys::kLevelPlayedAirplane}}) {
    // A mode whose key has not been stored yet has nothing to compare.
    if (!store.has(unlocked)) continue;
    const int open = store.get_int(unlocked);
    if (open < 1 || open > 10)
      return std::string(unlocked) + " is " + std::to_string(open) + ", outside 1 to 10";
    // The level played may equal the highest one unlocked but not pass it: 3 unlocked with 4
    // played is broken.
    if (open < store.get_int(played))
      return std::string(unlocked) + " is " + std::to_string(open) + ", below " + std::string(played) + " " +
             std::to_string(store.get_int(played));
  }

  for (const auto& [key, value] : store.entries()) {
    if (!ownership_key(key)) continue;
    // The value must be a string and match exactly, so an integer 1 or the text "True" is reported
    // too.
    const auto* text = std::get_if<std::string>(&value);
    if (!text || *text != keys::kTrue) return "ownership " + key + " holds " + core::to_text(value);
  }

  // Every running sequence belongs to a component whose object is active in the scene, or to the
  // tweening service.
  const auto* tweening = rt.find_service<platform::Tweening>();
  // The tweening driver is counted here because the loop below only finds sequences listed by
  // components.
  size_t owned = tweening && rt.scheduler().running(tweening->driver()) ? 1 : 0;
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (!o) continue;
    for (const auto& c : o->components()) {
      for (platform::RoutineId id : c->sequences()) {
        // A component may still list a sequence that has ended; only running ones count towards
        // the total.
        if (!rt.scheduler().running(id)) continue;
        if (!o->active_in_hierarchy()) return "a sequence of #" + o->name() + " runs while it is inactive";
        ++owned;
      }
    }
  }
  // The two totals have to match: with 5 live routines and 4 counted above, one runs with no
  // owner.
  if (owned != rt.scheduler().live_routines())
    return std::to_string(rt.scheduler().live_routines() - owned) + " sequence(s) run with no owner";

  // A scene loaded by the last move starts on the next frame.
  const std::string& move = played_.back();
  if (move.starts_with("load ")) loaded_at_ = rt.time().frame_count();
  // A different runtime means the app was launched again. Its clock is its own, so the time of the
  // last check and the overlay total must not carry over from the old one.
  if (runtime_ != &rt) {
    runtime_ = &rt;
    loaded_at_ = rt.time().frame_count();
    overlay_on_ = 0;
    last_time_ = rt.time().time();
  }
  const auto* loader = rt.find_service<platform::SceneLoader>();
  const bool loading = loader && loader->loading;
  // All of these have to hold at once, since a single button, routine, load or ad is still a way
  // forward. The frame test spares a scene that has not run a frame yet and so may have no buttons
  // or routines.
  if (rt.time().frame_count() > loaded_at_ && pressable_buttons(rt).empty() &&
      rt.scheduler().live_routines() == 0 && !loading && !on_screen(rt))
    return "stuck in \"" + rt.active_scene() + "\": nothing can be pressed and nothing is pending";

  // The overlays: on only while something the player waits for is on its way.
  bool overlay = false;
  if (const AdsController* ads = AdsController::_instance.get())
    overlay = shown(ads->_LoadingScreen) || shown(ads->_RewardedLoading);
  const double now = rt.time().time();
  // Adds the game time since the last check while an overlay is up with no ad or form on screen,
  // and starts again from 0 otherwise. With checks 50 s apart the total goes 50, 100, 150, and the
  // third is over the limit. At time scale 0 it does not grow.
  overlay_on_ = overlay && !on_screen(rt) ? overlay_on_ + (now - last_time_) : 0;
  last_time_ = now;
  if (overlay_on_ > kOverlayForGood)
    return "an ad overlay has been on for " + std::to_string(static_cast<int>(overlay_on_)) +
           " s of game time with nothing on screen";
  return {};
}

std::string Monkey::script(uint64_t seed) const {
  std::string text = "seed " + std::to_string(seed) + "\n";
  for (const std::string& line : played_) text += line + "\n";
  return text;
}

// Each session gets a new game, so nothing in one game object reaches the next. A session ends at
// its first broken rule and therefore adds at most one to the result.
int soak(const std::string& scenes, uint64_t first_seed, int sessions, int moves, std::ostream& report) {
  int broken = 0;
  std::map<std::string, long long> by_scene;
  for (int i = 0; i < sessions; ++i) {
    // The same number seeds the game and the choices, so the seed in the report identifies both.
    const uint64_t seed = first_seed + static_cast<uint64_t>(i);
    session::Game::Options options;
    options.scenes = scenes;
    options.seed = seed;
    session::Game game(options);
    SeededChoices choices(seed);
    // The monkey keeps references to the game and the choices, so it is declared after them and
    // destroyed first.
    Monkey monkey(game, choices);
    for (int m = 0; m < moves; ++m) {
      const bool held = monkey.step();
      // Counted after the move, so a load counts for the scene it leads to, and the move that
      // broke the session is included.
      ++by_scene[game.runtime().active_scene()];
      if (held) continue;
      ++broken;
      report << "session " << seed << ", move " << monkey.moves() << ": " << monkey.broken()
             << "\n--- replay with drive run (seed first):\n"
             << monkey.script(seed) << "---\n";
      break;
    }
  }
  report << "moves by scene:";
  for (const auto& [scene, count] : by_scene) report << " " << scene << " " << count;
  report << "\n";
  return broken;
}

}  // namespace soak
