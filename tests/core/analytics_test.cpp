/*
 * Checks the spelling of event names, the dependency status names, and how events travel to two
 * sinks: the engine's, and a service that takes them only through a live, enabled handler. The
 * handler tests build a `Game`, load "menu" so that a handler starts its dependency check, run
 * frames until the check's delay has passed, then report events and read what the sinks received.
 * That order matters, because an event reported before the check completes reaches the engine
 * alone. The handler is reached through a static `instance`, so it must read as none once its
 * runtime is gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "analytics_fixture.h"
#include "core/event_names.h"
#include "platform/reflect.h"

using namespace core;
using analytics_test::Game;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Adds the comparison itself, 1 for an error line and 0 for another level, so warnings do not
// count. Tests use it to show that a failure is logged once, or that a quiet outcome logs no
// error.
int error_lines(platform::Runtime& rt) {
  int n = 0;
  for (const auto& line : rt.log().lines()) n += line.level == platform::LogLevel::error;
  return n;
}

}  // namespace

// ---- Event names

TEST(EventNames, CatalogueIsSpelledLetterForLetter) {
  // The mode number is the index into this list, so `modes[1]` is "Classic_Mode" and `modes[3]` is
  // "AirPlane_Mode".
  const std::vector<std::string> modes = events::mode_name_defaults();
  const struct {
    // Held as a string so that the check below compares text; two `const char*` values would be
    // compared by address.
    std::string built;
    const char* expected;
  } cases[] = {
      {events::kGameStarted, "GameStarted"},
      {events::kExitButtonClick, "Exit_Button_Click"},
      {events::kStartFreeMode, "Start_Free_Mode"},
      // Selection carries the 1-based number as stored, after an underscore.
      {events::select_classic_level(1), "Select_Classic_Mode_Level_1"},
      {events::select_classic_level(10), "Select_Classic_Mode_Level_10"},
      {events::select_airplane_level(4), "Select_Airplane_Mode_Level_4"},
      // Start carries the 0-based index; "AirPlane" has a capital P here.
      {events::start_classic_level(0), "Start_Classic_Mode_Level_0"},
      {events::start_airplane_level(3), "Start_AirPlane_Mode_Level_3"},
      // Outcomes: no underscore before the index, none after "Failed".
      {events::complete(modes[1], 0), "Complete_Classic_Mode_Level0"},
      {events::complete(modes[2], 0), "Complete_Free_Mode_Level0"},
      {events::complete(modes[3], 9), "Complete_AirPlane_Mode_Level9"},
      {events::failed(modes[3], 3), "FailedAirPlane_Mode_Level3"},
      {events::failed(modes[1], 12), "FailedClassic_Mode_Level12"},
      {events::custom_cfp("Hint_", modes[1], 2), "Hint_Classic_Mode_Level2"},
      {events::custom_cfp("", modes[4], 0), "Challange_Mode_Level0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(EventNames, ModeNameDefaultsAndLookup) {
  // The order is checked as well as the words, since a mode number picks its entry by position.
  const std::vector<std::string> modes = events::mode_name_defaults();
  EXPECT_THAT(modes, ElementsAre("null", "Classic_Mode", "Free_Mode", "AirPlane_Mode", "Challange_Mode"));

  const std::vector<std::string> shorter{"null", "Classic_Mode"};  // a scene may replace the list
  const struct {
    const std::vector<std::string>* names;
    int mode;
    const char* expected;  // null: no entry
  } cases[] = {
      {&modes, 0, "null"},    {&modes, 3, "AirPlane_Mode"}, {&modes, 4, "Challange_Mode"},
      {&modes, 5, nullptr},   {&modes, -1, nullptr},        {&shorter, 1, "Classic_Mode"},
      {&shorter, 3, nullptr},
  };
  for (const auto& c : cases) {
    // The bound comes from the list passed in: mode 3 has an entry in the five-name list but gives
    // null for the two-name one. A negative mode gives null too.
    const std::string* text = events::mode_text(*c.names, c.mode);
    if (c.expected) {
      // Has to stop the test here, because the next line dereferences the pointer.
      ASSERT_NE(text, nullptr) << c.mode;
      EXPECT_EQ(*text, c.expected);
    } else {
      EXPECT_EQ(text, nullptr) << c.mode;
    }
  }
}

TEST(DependencyStatus, NamesAreDistinctAndReadBack) {
  EXPECT_EQ(static_cast<int>(DependencyStatus::available), 0);
  std::set<std::string> seen;
  for (DependencyStatus s : kAllDependencyStatuses) {
    // `insert` reports false in `second` when the name is already in the set, so two statuses
    // sharing a name fail here.
    EXPECT_TRUE(seen.insert(status_name(s)).second) << status_name(s);
    EXPECT_EQ(status_from_name(status_name(s)), s);
  }
  // Matching is exact: a capital letter is enough to give no status.
  EXPECT_EQ(status_from_name("Available"), std::nullopt);
  EXPECT_EQ(status_from_name(""), std::nullopt);
}

// ---- The handler's start-up

TEST(AnalyticsHandler, StartUpOutcomes) {
  const struct {
    const char* name;
    int reachability;
    DependencyStatus status;
    bool enabled;
    const char* error;  // the one error line expected, if any
  } cases[] = {
      {"no network", 0, DependencyStatus::available, false, nullptr},
      {"an unknown reachability reading", 3, DependencyStatus::available, false, nullptr},
      {"carrier data", 1, DependencyStatus::available, true, nullptr},
      {"local network", 2, DependencyStatus::available, true, nullptr},
      {"dependencies missing", 2, DependencyStatus::missing, false,
       "Could not resolve all analytics service dependencies: missing"},
      {"service outdated", 1, DependencyStatus::outdated, false,
       "Could not resolve all analytics service dependencies: outdated"},
      {"unknown failure", 2, DependencyStatus::unknown, false,
       "Could not resolve all analytics service dependencies: unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A 0.2 s check takes 12 frames at 1/60 s, well inside the one second run below, so its
    // outcome is settled before "Probe" is reported.
    Game g(c.reachability, c.status, 0.2);
    g.load("menu");
    g.run(1);
    report_event(g.rt, "Probe");

    EXPECT_EQ(g.enabled(), c.enabled);
    EXPECT_EQ(g.service.collection_enabled(), c.enabled);
    EXPECT_EQ(g.service.app_instance_accesses(), c.enabled ? 1 : 0);
    // Only readings 1 and 2 start a check. A check that ends in failure still counts as started,
    // which separates the failed dependency cases from those without a network.
    EXPECT_EQ(g.service.checks_started(), c.reachability == 1 || c.reachability == 2 ? 1 : 0);
    EXPECT_EQ(g.service.pending_checks(), 0);
    EXPECT_THAT(g.engine.received(), ElementsAre("Probe"));
    if (c.enabled) {
      EXPECT_THAT(g.service.received(), ElementsAre("Probe"));
    } else {
      EXPECT_THAT(g.service.received(), IsEmpty());
    }
    // Having no usable network is not an error and logs none; a failed check logs exactly one
    // line.
    EXPECT_EQ(error_lines(g.rt), c.error ? 1 : 0);
    if (c.error) {
      EXPECT_TRUE(g.rt.log().contains(platform::LogLevel::error, c.error));
    }
  }
}

TEST(AnalyticsHandler, CheckCompletesOnAFixedFrameAndEarlierEventsAreDropped) {
  // The handler starts on frame 1 (real time 1/60 s); a 0.5 s check completes at the end of frame
  // 31, so an event reported after frame 31 is the first the service receives.
  std::vector<uint64_t> enabled_at;
  // Played twice so that the enabling frame can be compared between runs.
  for (int run = 0; run < 2; ++run) {
    Game g(2, DependencyStatus::available, 0.5);
    g.load("menu");
    std::vector<std::string> expected_service;
    uint64_t first = 0;
    // `load` has already run frame 1, so the first event is "e1". With the handler enabled from
    // frame 31, the service should hold "e31" to "e40", ten of the forty.
    for (int i = 0; i < 40; ++i) {
      const std::string name = "e" + std::to_string(g.rt.time().frame_count());
      report_event(g.rt, name);
      if (g.enabled()) {
        // Zero can stand for "not seen yet" because the frame count is already past it after
        // `load`.
        if (first == 0) first = g.rt.time().frame_count();
        expected_service.push_back(name);
      }
      g.rt.frame();
    }
    EXPECT_EQ(g.engine.received().size(), 40u);  // the engine's sink receives every event
    EXPECT_EQ(g.service.received(), expected_service);
    enabled_at.push_back(first);
  }
  EXPECT_EQ(enabled_at[0], 31u);
  EXPECT_EQ(enabled_at[1], enabled_at[0]);
}

TEST(AnalyticsHandler, NoNetworkAtStartMeansNoServiceForTheWholeRun) {
  Game g(0);
  g.load("menu");
  g.run(1);
  g.rt.device().reachability = 2;  // the network returns
  // Going away and back creates a second handler while the first one lives on. The second removes
  // itself without a check, so the returned network changes nothing.
  g.load("game");
  g.load("menu");
  g.run(5);
  report_event(g.rt, events::kGameStarted);

  EXPECT_EQ(g.service.checks_started(), 0);
  EXPECT_FALSE(g.enabled());
  EXPECT_THAT(g.service.received(), IsEmpty());
  EXPECT_THAT(g.engine.received(), ElementsAre("GameStarted"));
  EXPECT_EQ(error_lines(g.rt), 0);
}

TEST(AnalyticsHandler, SecondHandlerRemovesItselfAndLeavesTheFirstAlone) {
  // Reloading the handler's scene before and after the first handler's check has completed.
  for (double reload_after : {0.1, 1.0}) {
    SCOPED_TRACE(reload_after);
    Game g(2, DependencyStatus::available, 0.5);
    g.load("menu");
    AnalyticsHandler* first = g.handler();
    ASSERT_NE(first, nullptr);
    // A reference to the object is kept because an equal pointer alone would not prove that the
    // first handler's object is still alive.
    const platform::ObjectRef first_object = first->object_ref();
    // 0.1 s is 6 frames, which leaves the 0.5 s check pending even after the two loads below add a
    // frame each; 1.0 s is 60 frames, by which time it has completed.
    g.run(reload_after);
    const bool enabled_before = g.enabled();

    g.load("game");  // the first handler survives a load of another scene
    g.load("menu");
    EXPECT_EQ(g.handler(), first);
    EXPECT_EQ(g.enabled(), enabled_before);
    EXPECT_EQ(g.rt.find_components<AnalyticsHandler>().size(), 1u);
    EXPECT_TRUE(first_object);

    // Gives the check that was pending across the reload time to complete, so both cases end
    // enabled.
    g.run(1);
    EXPECT_TRUE(g.enabled());
    EXPECT_EQ(g.service.checks_started(), 1);  // the duplicate never started a check
    report_event(g.rt, "After");
    EXPECT_THAT(g.service.received(), ElementsAre("After"));
  }
}

TEST(AnalyticsHandler, NoHandlerOnlyTheEngineReceives) {
  Game g;
  g.load("game");
  report_event(g.rt, "Alone");
  // `instance` is static, so this also needs handlers from earlier games to read as none.
  EXPECT_EQ(g.handler(), nullptr);
  EXPECT_THAT(g.engine.received(), ElementsAre("Alone"));
  EXPECT_THAT(g.service.received(), IsEmpty());

  // A handler that has been destroyed reads as none.
  g.load("menu");
  g.run(1);
  ASSERT_TRUE(g.enabled());
  g.rt.destroy(g.handler()->object_ref());
  // The report comes a frame after the destroy, so nothing is claimed here about a report within
  // the same frame.
  g.rt.frame();
  report_event(g.rt, "Gone");
  EXPECT_THAT(g.engine.received(), ElementsAre("Alone", "Gone"));
  // The service's collection had been switched on by then, so an empty list shows that events
  // reach it through the handler.
  EXPECT_THAT(g.service.received(), IsEmpty());
}

TEST(AnalyticsHandler, BothSinksGetTheSameTextEngineFirstWhateverItAnswers) {
  for (EngineAnalyticsResult answer :
       {EngineAnalyticsResult::ok, EngineAnalyticsResult::disabled, EngineAnalyticsResult::throttled}) {
    Game g;
    g.load("menu");
    g.run(1);
    g.engine.set_result(answer);
    // Both observers append to this one list, which records the order across the sinks; their
    // separate `received` lists could not show it.
    std::vector<std::string> order;
    g.engine.set_observer([&](const std::string& n) { order.push_back("engine " + n); });
    g.service.set_observer([&](const std::string& n) { order.push_back("service " + n); });
    const std::string name = events::complete(events::mode_name_defaults()[1], 0);
    report_event(g.rt, name);
    EXPECT_THAT(order,
                ElementsAre("engine Complete_Classic_Mode_Level0", "service Complete_Classic_Mode_Level0"));
  }
}

TEST(AnalyticsHandler, PendingCheckNeverReachesADestroyedHandler) {
  // The handler goes before its check completes: by a destroy, or with the whole runtime.
  {
    Game g(2, DependencyStatus::available, 0.5);
    g.load("menu");
    // Only one frame has run, so the check is still waiting when its handler goes.
    g.rt.destroy(g.handler()->object_ref());
    g.run(2);
    // The check still finishes and leaves the queue, but collection stays off although its status
    // was `available`.
    EXPECT_EQ(g.service.pending_checks(), 0);
    EXPECT_FALSE(g.service.collection_enabled());
  }
  {
    Game g(2, DependencyStatus::missing, 0.5);
    g.load("menu");
    // The expectation only confirms that a check is waiting; the case itself is the teardown at
    // the closing brace, which must get through with that check unfinished.
    EXPECT_EQ(g.service.pending_checks(), 1);
  }  // the runtime goes with the worker still waiting
}

TEST(AnalyticsHandler, ReflectedForScenesAndScripts) {
  const platform::ClassInfo* info = platform::Registry::instance().find("AnalyticsHandler");
  ASSERT_NE(info, nullptr);
  Game g;
  g.load("menu");
  AnalyticsHandler* h = g.handler();
  ASSERT_NE(h, nullptr);

  const platform::MemberInfo* flag = info->field("isAnalyticsEnabled");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->type->kind, platform::Kind::boolean);
  std::string why;
  // The refused write comes before the check completes, while the flag is still false, so the next
  // line can tell that it had no effect.
  EXPECT_FALSE(flag->type->write(flag->access(h), platform::Value(true), &why));  // only the service sets it
  EXPECT_FALSE(h->isAnalyticsEnabled.load());
  // Start-up now sets the flag by the normal route, and the reflected read must see the change.
  g.run(1);
  const platform::Value read = flag->type->read(flag->access(h));
  // `as<bool>` gives null when the value is of another type, so this guards the dereference below.
  ASSERT_NE(read.as<bool>(), nullptr);
  EXPECT_TRUE(*read.as<bool>());

  ASSERT_NE(info->static_field("instance"), nullptr);
  // Calls the handler's operation directly instead of going through `report_event`, which is why
  // the engine's list stays empty.
  EXPECT_TRUE(platform::call_op(*h, "_SendEvents", {platform::Value("FromScript")}, &why)) << why;
  EXPECT_THAT(g.service.received(), ElementsAre("FromScript"));
  EXPECT_THAT(g.engine.received(), IsEmpty());  // the operation is the second step only
}
