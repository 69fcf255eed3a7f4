#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "script/script.h"
#include "session/game.h"

#include "ads/ConsentManager.h"
#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"

using platform::ConsentSdk;
using platform::ConsentStatus;

namespace {

// A scene with one consent manager whose notification is counted. Both SDKs answer without delay.
struct ConsentScene {
  // Must be declared before sdk, whose initialiser takes the service from it; members are
  // initialised in declaration order.
  platform::Runtime rt;
  ConsentSdk& sdk = rt.service<ConsentSdk>();
  // Set while the scene loads. It tests false once the manager's object is destroyed.
  platform::Ref<ConsentManager> manager;
  int fired = 0;

  // The default, required, leads the pass through a form; the status is stored before the scene
  // loads so that the manager's first request already meets it.
  explicit ConsentScene(ConsentStatus stored = ConsentStatus::required) {
    rt.service<platform::BannerAdsSdk>().init_answer.delay = 0;
    sdk.set_delay(0);
    sdk.set_stored_status(stored);
    rt.register_scene("consent", 0, platform::code_scene([this](platform::Runtime& r) {
                        platform::ObjectRef o = r.create_object("Consent");
                        ConsentManager* m = o->add_component<ConsentManager>();
                        m->delayEventTime = 1;
                        m->_InitData.add_listener([this] { ++fired; });
                        manager = m;
                      }));
    rt.load_scene_now("consent");
  }

  // Runs frames until the pass has settled (the notification is waiting) or `limit` frames passed.
  void run_until_logged(const std::string& text, int limit = 120) {
    // The log is searched before each frame, so a line already present costs no frame. Running out
    // of frames is not reported here; the caller has to check index_of itself.
    for (int i = 0; i < limit && index_of(text) < 0; ++i) rt.frame();
  }
  // Position of the first log line equal to the whole text, or -1. Positions let a test compare
  // the order of two lines.
  int index_of(const std::string& text) {
    const auto& lines = rt.log().lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace

// Every failure path starts the delayed notification before it logs the failure, and the
// notification still fires once, a second of game time later.
TEST(ConsentManager, FailuresStartTheNotificationBeforeLoggingAndStillFire) {
  using Answer = ConsentSdk::Answer;
  // Each row makes one step fail. The row with no_error for the load brings no message of its own,
  // so the manager's fallback text "unknown error" is expected.
  const struct {
    ConsentSdk::Step step;
    ConsentSdk::Outcome outcome;
    const char* line;
  } cases[] = {
      {ConsentSdk::Step::update,
       {Answer::error, "offline"},
       "Failed to update consent information with error: offline"},
      {ConsentSdk::Step::load, {Answer::error, "no form"}, "Failed to load consent form with error: no form"},
      {ConsentSdk::Step::load,
       {Answer::no_error, ""},
       "Failed to load consent form with error: unknown error"},
      {ConsentSdk::Step::show, {Answer::error, "busy"}, "Failed to show consent form with error: busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConsentScene scene;
    // The scene is loaded but no frame has run yet, so even the update step still meets this
    // outcome.
    scene.sdk.set_outcome(c.step, c.outcome);
    scene.run_until_logged(c.line);
    const int failure = scene.index_of(c.line);
    // Has to be at least 1: with the failure at 0 the next check would look for -1, which index_of
    // also gives for a missing line, and would pass without the notification line.
    ASSERT_GE(failure, 1);
    EXPECT_EQ(scene.index_of("Delay Event Triggered"), failure - 1);
    EXPECT_EQ(scene.fired, 0);
    // The wait is 1 second and 60 frames make a second, so 59 frames after the failure it is still
    // one frame short.
    scene.rt.run_frames(59);
    EXPECT_EQ(scene.fired, 0);
    scene.rt.run_frames(1);
    EXPECT_EQ(scene.fired, 1);
    // Five more seconds, to show that the notification does not repeat.
    scene.rt.run_frames(300);
    EXPECT_EQ(scene.fired, 1);
  }
}

// The status is read each frame only while the manager waits for consent after a dismissal.
TEST(ConsentManager, PollsTheStatusOnlyWhileWaitingForConsent) {
  ConsentScene scene;
  for (int i = 0; i < 60 && !scene.sdk.showing; ++i) scene.rt.frame();
  ASSERT_TRUE(scene.sdk.showing);
  // With the form on screen the count must stand still, so the baseline is taken only after
  // showing is true.
  const int reads_before = scene.sdk.status_reads;
  scene.rt.run_frames(10);
  EXPECT_EQ(scene.sdk.status_reads, reads_before);

  // Dismissing leaves the consent still required, which puts the manager into its waiting state;
  // the frames after it let the dismissal callback arrive.
  ASSERT_TRUE(scene.sdk.dismiss_form());
  scene.rt.run_frames(2);
  ASSERT_TRUE(scene.manager->isStop);
  const int polling_from = scene.sdk.status_reads;
  scene.rt.run_frames(10);
  // Exactly one read per frame: 10 frames, 10 reads.
  EXPECT_EQ(scene.sdk.status_reads, polling_from + 10);

  // Changes the status without any callback, so only the manager's own polling can notice it, in
  // the very next frame.
  scene.sdk.set_stored_status(ConsentStatus::obtained);
  scene.rt.frame();
  EXPECT_FALSE(scene.manager->isStop);
  const int settled = scene.sdk.status_reads;
  scene.rt.run_frames(10);
  EXPECT_EQ(scene.sdk.status_reads, settled);
  // Together with the 10 frames above this makes 70, past the 60 that the one-second notification
  // needs.
  scene.rt.run_frames(60);
  EXPECT_EQ(scene.fired, 1);
}

// An answer that arrives after the manager is gone is dropped.
TEST(ConsentManager, AnswerAfterTheManagerIsDestroyedDoesNothing) {
  ConsentScene scene;
  // Half a second is 30 frames, so the answer is still pending after the 5 frames below.
  scene.sdk.set_delay(0.5);
  scene.rt.run_frames(5);  // the update is asked for, not yet answered
  // Proves that a request is under way; without one, the checks after the destruction would hold
  // trivially.
  ASSERT_EQ(scene.sdk.updates, 1);
  scene.rt.destroy(scene.manager->object_ref());
  // Two seconds, well past the time the answer was due.
  scene.rt.run_frames(120);
  EXPECT_FALSE(scene.manager);
  EXPECT_EQ(scene.sdk.loads, 0);
  EXPECT_LT(scene.index_of("Consent information updated to Required. You may load the consent form."), 0);
}

// A form can be shown once, and only while no other is on screen. Refusals come through the
// dismissal callback as errors, like the end of a normal showing.
TEST(ConsentSdk, FormShowsOnceAndOneAtATime) {
  platform::Runtime rt;
  ConsentSdk& sdk = rt.service<ConsentSdk>();
  sdk.set_delay(0);
  // Filled by callbacks that run in later frames, so it has to outlive the frames run below.
  std::vector<std::shared_ptr<platform::ConsentForm>> forms;
  for (int i = 0; i < 2; ++i) {
    sdk.load_form(
        [&](std::shared_ptr<platform::ConsentForm> form, std::optional<platform::ConsentError> error) {
          EXPECT_FALSE(error);
          forms.push_back(std::move(form));
        });
  }
  EXPECT_FALSE(sdk.complete_form());  // nothing on screen yet
  rt.run_frames(2);
  ASSERT_EQ(forms.size(), 2u);
  ASSERT_TRUE(forms[0] && forms[1]);

  std::vector<std::string> dismissals;
  auto record = [&](std::optional<platform::ConsentError> error) {
    dismissals.push_back(error ? error->message : "none");
  };
  sdk.show_form(forms[0], record);
  sdk.show_form(forms[1], record);  // while the first is on screen
  EXPECT_TRUE(sdk.showing);
  rt.run_frames(2);
  // Only the refused second form has reported; the first is still on screen and its callback is
  // pending.
  EXPECT_THAT(dismissals, ::testing::ElementsAre("Another consent form is on screen."));
  ASSERT_TRUE(sdk.complete_form());
  EXPECT_FALSE(sdk.dismiss_form());  // nothing on screen any more
  sdk.show_form(forms[0], record);
  sdk.show_form(nullptr, record);
  rt.run_frames(2);
  // Callbacks arrive in the order of their causes: the completed form with "none", then the spent
  // form, then the null one.
  EXPECT_THAT(dismissals,
              ::testing::ElementsAre("Another consent form is on screen.", "none",
                                     "This consent form was already shown.", "No consent form was given."));
  // Refused attempts are not counted as shown.
  EXPECT_EQ(sdk.shown, 1);
  EXPECT_EQ(sdk.status, ConsentStatus::obtained);
}

// Reset forgets an obtained consent: the status reads undetermined, and the next update asks again.
TEST(ConsentSdk, ResetForgetsObtainedConsent) {
  platform::Runtime rt;
  ConsentSdk& sdk = rt.service<ConsentSdk>();
  sdk.set_delay(0);
  sdk.set_stored_status(ConsentStatus::obtained);
  sdk.reset();
  EXPECT_EQ(sdk.consent_status(), ConsentStatus::undetermined);
  bool answered = false;
  sdk.request_consent_info_update({},
                                  [&](std::optional<platform::ConsentError> error) { answered = !error; });
  EXPECT_FALSE(answered);  // never inside the call
  rt.run_frames(2);
  EXPECT_TRUE(answered);
  EXPECT_EQ(sdk.consent_status(), ConsentStatus::required);
}

// Scripts and scene data read the status by name; only the consent command and the SDK change it.
TEST(ConsentSdk, StatusReadsByNameAndCannotBeSet) {
  platform::Runtime rt;
  ConsentSdk& sdk = rt.service<ConsentSdk>();
  sdk.set_stored_status(ConsentStatus::not_required);
  const platform::ClassInfo* info = platform::Registry::instance().service("consent");
  ASSERT_NE(info, nullptr);
  const platform::MemberInfo* field = info->field("status");
  ASSERT_NE(field, nullptr);
  // Address of the field inside this SDK object; the type's read and write work on it untyped.
  void* status = field->access(&sdk);
  EXPECT_EQ(platform::describe(field->type->read(status)), "\"NotRequired\"");
  std::string why;
  // A refused write returns false and puts the reason in why; the status is read again below to
  // show it was left alone.
  EXPECT_FALSE(field->type->write(status, platform::Value(std::string("Obtained")), &why));
  EXPECT_EQ(why, "it is set with the consent command");
  EXPECT_EQ(sdk.consent_status(), ConsentStatus::not_required);
}

TEST(ConsentCommand, MalformedLinesAreRejected) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"consent", "expected status or update or load or show or delay or form at the end of the line"},
      {"consent status Maybe",
       "expected a consent status (Undetermined, NotRequired, Required, Obtained), got Maybe"},
      {"consent load error", "expected the error's MESSAGE at the end of the line"},
      {"consent update sometimes", "expected ok or error or noerror or never, got sometimes"},
      {"consent show ok twice", "unexpected twice at the end of the line"},
      {"consent delay -1", "expected SECONDS (a number from 0 to 86400), got -1"},
      {"consent form complete now", "unexpected now at the end of the line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const script::Script script = script::parse_script(std::string(c.line) + "\n", "t.play");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_NE(script.errors[0].find(c.error), std::string::npos) << script.errors[0];
  }
}

// The player can only act on a form that is on screen; acting on none stops the script.
TEST(ConsentCommand, ActingWithNoFormOnScreenIsAnError) {
  session::Game::Options options;
  options.scenes = DRIVE_SOURCE_DIR "/scenes";
  session::Game game(options);
  std::ostringstream out;
  const script::RunResult result =
      script::run_script(script::parse_script("launch\nconsent form dismiss\n", "t.play"), game, out);
  EXPECT_EQ(result.exit_code(), 2);
  EXPECT_NE(out.str().find("t.play:2: error: no consent form is on screen"), std::string::npos) << out.str();
}

namespace {

// Runs a script in `game`; the expectations in it must hold.
void play(session::Game& game, const std::string& script) {
  std::ostringstream out;
  const script::RunResult result = script::run_script(script::parse_script(script, "t.play"), game, out);
  EXPECT_EQ(result.exit_code(), 0) << out.str();
}

session::Game::Options game_options(const std::filesystem::path& store = {}) {
  session::Game::Options options;
  options.scenes = DRIVE_SOURCE_DIR "/scenes";
  if (!store.empty()) options.store_file = store;
  return options;
}

// The player's answer on a fresh install, and what a later start finds.
const char* const kCompleteTheForm =
    "launch\nwait 2\nexpect field @consent.showing == true\nconsent form complete\nwait 1\n";
const char* const kNoFormAnyMore =
    "launch\nexpect field @consent.status == Obtained\nwait 2\nexpect field @consent.loads == 0\n"
    "expect log \"Consent information updated to Obtained. You may load the consent form.\"\n";

}  // namespace

// The consent SDK keeps the answer in storage of its own beside the progress database: a restart of
// the program finds it, the progress store holds none of it, and the SDK's reset forgets it.
TEST(ConsentStorage, TheAnswerOutlivesTheProgramBesideTheStoreAndNotInIt) {
  TempDir dir("consent-storage");
  const std::filesystem::path store = dir.path() / "progress.db";
  std::vector<std::pair<std::string, core::StoreValue>> with_consent, without;
  auto no_errors = [](const session::Game& game) {
    for (const platform::LogLine& line : game.log_lines())
      EXPECT_NE(line.level, platform::LogLevel::error) << line.text;
  };
  {
    session::Game game(game_options(store));
    play(game, kCompleteTheForm);
    with_consent = game.store().entries();
    no_errors(game);
  }
  std::ifstream kept(platform::ConsentStorage::beside(store), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
            "{\"status\":\"Obtained\",\"stored\":\"Obtained\"}\n");
  {
    session::Game game(game_options(store));
    play(game, kNoFormAnyMore);
    play(game, "call #Consent/ConsentManager.ResetConsentInformation\n");
    no_errors(game);
  }
  {
    session::Game game(game_options(store));
    play(game, "launch\nwait 2\nexpect field @consent.showing == true\n");
  }
  // The same progress as a first start whose player closed the form without consent.
  TempDir other("consent-storage");
  {
    session::Game game(game_options(other.path() / "progress.db"));
    play(game, "launch\nwait 2\nconsent form dismiss\nwait 1\n");
    without = game.store().entries();
  }
  EXPECT_EQ(with_consent, without);
}

// Without a database the storage lives as long as the game: every launch finds the answer.
TEST(ConsentStorage, TheAnswerOutlivesALaunchInMemory) {
  session::Game game(game_options());
  play(game, kCompleteTheForm);
  play(game, kNoFormAnyMore);
  play(game, "launch\nwait 2\nexpect field @consent.loads == 0\n");
}

// Storage that cannot be used is said in the log; the SDK goes on with what it holds in memory.
TEST(ConsentStorage, DamagedOrUnwritableStorageIsLoggedAndTheGameGoesOn) {
  TempDir dir("consent-storage");
  const std::filesystem::path store = dir.path() / "progress.db";
  const std::filesystem::path kept = platform::ConsentStorage::beside(store);
  for (const char* damaged :
       {"", "{\"status\": \"Obtained\"}", "{\"status\": 3, \"stored\": \"Obtained\"}",
        "[\"Obtained\", \"Obtained\"]", "{\"status\": \"Maybe\", \"stored\": \"Required\""}) {
    SCOPED_TRACE(damaged);
    std::ofstream(kept, std::ios::binary) << damaged;
    session::Game game(game_options(store));
    EXPECT_TRUE(game.runtime().log().contains(
        platform::LogLevel::error, "The consent SDK's storage " + kept.string() +
                                       " is damaged (it holds no consent record); it starts afresh."));
    play(game, kCompleteTheForm);
  }
  {
    session::Game game(game_options(store));
    play(game, kNoFormAnyMore);  // the last answer replaced the damaged file
  }

  // A save that fails is logged, and the answer holds for the run.
  auto logged = [](const session::Game& game, const std::string& failure) {
    for (const platform::LogLine& line : game.log_lines()) {
      if (line.level == platform::LogLevel::error && line.text.rfind(failure, 0) == 0) return true;
    }
    return false;
  };
  // A full disk (the update's save): the next change, the player's answer, saves once there is room.
  std::filesystem::remove(kept);
  std::filesystem::create_symlink("/dev/full", kept.string() + ".new");
  {
    session::Game game(game_options(store));
    play(game, kCompleteTheForm);
    EXPECT_TRUE(logged(game, "The consent SDK could not save its storage: cannot write " + kept.string() +
                                 ".new: " + std::strerror(ENOSPC)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kept.string() + ".new")));
  }
  {
    session::Game game(game_options(store));
    play(game, kNoFormAnyMore);
  }
  // A directory in the file's place cannot be replaced.
  std::filesystem::remove(kept);
  std::filesystem::create_directory(kept);
  std::ofstream(kept / "in the way") << "x";
  session::Game game(game_options(store));
  play(game, kCompleteTheForm);
  EXPECT_TRUE(logged(game, "The consent SDK could not save its storage: cannot replace " + kept.string()));
  play(game, kNoFormAnyMore);
}

// Saving leaves no file open behind it, whether it succeeds or fails.
TEST(ConsentStorage, SavesCloseWhatTheyOpen) {
  TempDir dir("consent-storage");
  auto open_files = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
  std::string problem;
  const auto storage = platform::ConsentStorage::open_file(dir.path() / "kept.json", problem);
  EXPECT_EQ(problem, "");
  const auto before = open_files();
  using platform::ConsentStatus;
  EXPECT_EQ(storage->keep({ConsentStatus::obtained, ConsentStatus::obtained}), "");
  EXPECT_EQ(storage->keep({ConsentStatus::undetermined, ConsentStatus::required}), "");
  std::filesystem::create_symlink("/dev/full", dir.path() / "kept.json.new");
  EXPECT_NE(storage->keep({ConsentStatus::obtained, ConsentStatus::obtained}), "");
  EXPECT_EQ(open_files(), before);
}
