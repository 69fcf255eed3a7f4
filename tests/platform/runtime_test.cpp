/*
 * Drives a runtime frame by frame and checks the order of component hooks, scene loads, copies,
 * timed sequences, frame-end hooks, transforms and the seeded random range. Recorder components
 * append "name:hook" lines to one journal shared by the whole process; a test clears it just
 * before the step it examines and compares what follows. The sequence tests build on the same
 * fixture and add an object with a Stepper, whose coroutines append to its own list of steps. Time
 * moves only through frame() and run_frames(), by 1/60 s a frame unless a test sets another step,
 * so waits are checked by counting frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

using namespace platform;

namespace {

// A function-local static that outlives each test's runtime, which is why the fixture empties it
// in SetUp.
std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}

// Writes every hook it receives to the journal as "name:hook".
class Recorder : public Component {
 public:
  // A reflected reference, set by the copy tests to see where it points in the copy.
  ObjectRef buddy;
  // Counted and not journalled, so that a frame adds no update lines to the hook orders compared
  // below.
  int updates = 0;

  void note(const char* hook) { journal().push_back(object().name() + ":" + hook); }
  void on_create() override { note("create"); }
  void on_enable() override { note("enable"); }
  void on_disable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { ++updates; }
  void on_trigger_enter(Collider& other) override {
    // The receiver comes first: "child:trigger:root" means that child was told of root.
    journal().push_back(object().name() + ":trigger:" + other.object().name());
  }
  void on_destroy() override { note("destroy"); }
};

}  // namespace

// Declares the fields by name; a button binding in one of the copy tests refers to "updates" this
// way.
REFLECT_COMPONENT(Recorder) {
  r.field("buddy", &Recorder::buddy).field("updates", &Recorder::updates);
}

namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }

  // A scene "world" with root (active) > child (active), and a root "sleeper" that is inactive.
  void load_world() {
    rt.register_scene("world", 0, code_scene([](Runtime& r) {
                        ObjectRef root = r.create_object("root");
                        root->add_component<Recorder>();
                        ObjectRef child = r.create_object("child", root.get());
                        child->add_component<Recorder>();
                        ObjectRef sleeper = r.create_object("sleeper");
                        // Switched off before it gets its Recorder, so loading the scene writes no
                        // line for it.
                        sleeper->set_active(false);
                        sleeper->add_component<Recorder>();
                      }));
    ASSERT_TRUE(rt.load_scene_now("world"));
  }

  // GoogleTest builds a new fixture for each test, so no object or scene carries over from one to
  // the next.
  Runtime rt;
};

TEST_F(RuntimeTest, LoadRunsCreateAndEnableParentFirstThenStartOnNextFrame) {
  load_world();
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"root:create", "root:enable", "child:create", "child:enable"}));
  journal().clear();
  rt.frame();
  EXPECT_EQ(journal(), (std::vector<std::string>{"root:start", "child:start"}));
  // The first update comes in the same frame as the start, not one frame later.
  EXPECT_EQ(rt.find("root")->get_component<Recorder>()->updates, 1);
}

TEST_F(RuntimeTest, ChildUnderInactiveParentWakesOnlyWithItsParent) {
  load_world();
  ObjectRef sleeper = rt.find("sleeper");
  // Made under an inactive parent, so its Recorder has not even had its create hook yet.
  ObjectRef kid = rt.create_object("kid", sleeper.get());
  kid->add_component<Recorder>();
  journal().clear();
  kid->set_active(true);  // already its own flag: nothing changes while the parent sleeps
  EXPECT_TRUE(journal().empty());
  EXPECT_FALSE(kid->active_in_hierarchy());
  sleeper->set_active(true);
  // Create waits for the first time an object is active in the hierarchy; the sleeper had not had
  // its own until now either.
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"sleeper:create", "sleeper:enable", "kid:create", "kid:enable"}));
  journal().clear();
  sleeper->set_active(false);
  EXPECT_EQ(journal(), (std::vector<std::string>{"sleeper:disable", "kid:disable"}));
}

TEST_F(RuntimeTest, StartRunsOnceAndOnlyWhenEnabled) {
  load_world();
  Recorder* child = rt.find("child")->get_component<Recorder>();
  // The load has already created and enabled it, but its start is still due; switching it off here
  // holds the start back.
  child->set_enabled(false);
  rt.frame();
  EXPECT_FALSE(child->started());
  EXPECT_EQ(child->updates, 0);
  child->set_enabled(true);
  rt.frame();
  child->set_enabled(false);
  child->set_enabled(true);
  rt.frame();
  // Frame one passes it by, frame two starts and updates it, and frame three only updates it:
  // switching off and on again does not repeat the start.
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "child:start"), 1);
  EXPECT_EQ(child->updates, 2);
}

// A switched-off component got its disable hook when it was switched off; its object leaving the
// scene does not call it again, and coming back does not enable it.
TEST_F(RuntimeTest, DisabledComponentHearsNothingWhenItsObjectComesAndGoes) {
  load_world();
  Recorder* child = rt.find("child")->get_component<Recorder>();
  child->set_enabled(false);
  journal().clear();
  rt.find("root")->set_active(false);
  rt.find("root")->set_active(true);
  EXPECT_EQ(journal(), (std::vector<std::string>{"root:disable", "root:enable"}));
}

// Destroying one component of an object leaves its others in place.
TEST_F(RuntimeTest, DestroyingAComponentRemovesThatOneOnly) {
  ObjectRef o = rt.create_object("several");
  auto* first = o->add_component<Recorder>();
  auto* second = o->add_component<Recorder>();
  auto* third = o->add_component<Recorder>();
  // A handle, because the raw pointer `second` dangles once the component is gone.
  Ref<Recorder> gone(second);
  rt.destroy(second->ref());
  rt.frame();
  EXPECT_FALSE(gone);
  ASSERT_EQ(o->components().size(), 2u);
  // Comparing addresses shows that the remaining components keep their order and were neither
  // moved nor made anew.
  EXPECT_EQ(o->components()[0].get(), first);
  EXPECT_EQ(o->components()[1].get(), third);
}

TEST_F(RuntimeTest, DestroyTakesEffectAtTheEndOfTheFrameAndEmptiesHandles) {
  load_world();
  rt.frame();
  ObjectRef root = rt.find("root");
  ObjectRef child = rt.find("child");
  Ref<Recorder> child_recorder(child->get_component<Recorder>());
  journal().clear();
  rt.destroy(root);
  EXPECT_TRUE(root);  // still there until the frame ends
  rt.frame();
  // Disabling goes from parent to child, destroying from child to parent, so a child's destroy
  // hook runs before its parent's.
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"root:disable", "child:disable", "child:destroy", "root:destroy"}));
  EXPECT_FALSE(root);
  EXPECT_FALSE(child);
  EXPECT_FALSE(child_recorder);
  EXPECT_EQ(root, ObjectRef());  // reads exactly like a reference never set
  EXPECT_FALSE(rt.find("child"));
}

// Activation passes parents before children, depth first; destruction finishes children before their
// parent, the last child first. Neither depends on the call stack, however deep the hierarchy.
TEST_F(RuntimeTest, ActivationAndDestructionWalkTheTreeInOrderAtAnyDepth) {
  ObjectRef root = rt.create_object("root");
  for (const char* branch : {"a", "b"}) {
    ObjectRef o = rt.create_object(branch, root.get());
    // The leaf gets its Recorder before its parent, and the root gets its own last, so the journal
    // can match only if the order comes from the tree and not from when components were added.
    rt.create_object(std::string(branch) + "1", o.get())->add_component<Recorder>();
    o->add_component<Recorder>();
  }
  root->add_component<Recorder>();
  journal().clear();
  root->set_active(false);
  root->set_active(true);
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"root:disable", "a:disable", "a1:disable", "b:disable", "b1:disable",
                                      "root:enable", "a:enable", "a1:enable", "b:enable", "b1:enable"}));
  rt.frame();  // the starts
  journal().clear();
  rt.destroy(root);
  rt.frame();
  // Children finish last to first: branch b goes before a, each leaf before its branch, and the
  // root at the very end.
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"root:disable", "a:disable", "a1:disable", "b:disable", "b1:disable",
                                      "b1:destroy", "b:destroy", "a1:destroy", "a:destroy", "root:destroy"}));

  // Deep enough that a walk recursing once per level would risk running out of stack.
  constexpr int kDepth = 100000;
  ObjectRef top = rt.create_object("top");
  Object* deepest = top.get();
  for (int i = 1; i < kDepth; ++i) deepest = rt.create_object("o", deepest).get();
  // Kept as a handle, since `deepest` points at freed memory after the destruction.
  const ObjectRef bottom = deepest->ref();
  top->set_active(false);
  EXPECT_FALSE(bottom->active_in_hierarchy());
  top->set_active(true);
  EXPECT_TRUE(bottom->active_in_hierarchy());
  rt.destroy(top);
  rt.frame();
  EXPECT_FALSE(bottom);
  EXPECT_TRUE(rt.objects().empty());
}

TEST_F(RuntimeTest, FindByTagSeesActiveObjectsOnly) {
  load_world();
  rt.find("sleeper")->set_tag("Player");
  EXPECT_FALSE(rt.find_with_tag("Player"));
  rt.find("child")->set_tag("Player");
  EXPECT_EQ(rt.find_with_tag("Player"), rt.find("child"));
  // The child's own flag stays on; an inactive ancestor is enough to hide it from the search.
  rt.find("root")->set_active(false);
  EXPECT_FALSE(rt.find_with_tag("Player"));
}

TEST_F(RuntimeTest, LoadRequestTakesEffectNextFrameAndKeepsSurvivors) {
  load_world();
  rt.register_scene("other", 1, code_scene([](Runtime& r) { r.create_object("other-root"); }));
  ObjectRef keeper = rt.create_object("keeper");
  rt.keep_across_loads(*keeper.get());
  ObjectRef root = rt.find("root");
  // Asks for the scene by its build position. Until the next frame the old scene stays active and
  // its objects stay alive, so code that asks for a load can finish its work.
  rt.load_scene(1);
  EXPECT_EQ(rt.active_scene(), "world");
  EXPECT_TRUE(root);
  rt.frame();
  EXPECT_EQ(rt.active_scene(), "other");
  EXPECT_FALSE(root);
  EXPECT_TRUE(keeper);
  EXPECT_TRUE(rt.find("other-root"));
}

// By name the scene's own objects come first, then the ones kept across loads.
TEST_F(RuntimeTest, FindPrefersTheSceneToKeptObjectsOfTheSameName) {
  // Made and kept before the world loads, so being the older object of that name must not let it
  // win.
  ObjectRef kept = rt.create_object("root");
  rt.keep_across_loads(*kept.get());
  EXPECT_EQ(rt.find("root"), kept);
  load_world();
  ObjectRef scene_root = rt.find("root");
  EXPECT_TRUE(scene_root);
  EXPECT_NE(scene_root, kept);
  EXPECT_TRUE(kept);
}

TEST_F(RuntimeTest, UnknownSceneIsAnErrorAndTheSceneStays) {
  load_world();
  // Position -1 marks a scene without a build position, so the request for position -1 below must
  // not find this one.
  rt.register_scene("by-name-only", -1, code_scene([](Runtime&) {}));
  struct Case {
    std::function<void()> request;
    const char* line;
  };
  const Case cases[] = {
      {[&] { rt.load_scene("nowhere"); }, "Scene \"nowhere\" is not in the build; the current scene stays"},
      {[&] { rt.load_scene(7); }, "No scene at build position 7; the current scene stays"},
      {[&] { rt.load_scene(-1); }, "No scene at build position -1; the current scene stays"},
      {[&] { rt.load_scene_now("nowhere"); },
       "Scene \"nowhere\" is not in the build; the current scene stays"},
  };
  for (const Case& c : cases) {
    rt.log().clear();
    c.request();
    // A request made with load_scene is carried out in the next frame, so the checks wait for one.
    rt.frame();
    EXPECT_TRUE(rt.log().contains(LogLevel::error, c.line)) << c.line;
    EXPECT_EQ(rt.active_scene(), "world");
    EXPECT_TRUE(rt.find("root"));
  }
  EXPECT_FALSE(rt.load_scene_now("nowhere"));  // a load at once says it failed
}

TEST_F(RuntimeTest, FailedPreparationKeepsTheCurrentScene) {
  load_world();
  // A factory reports failure by returning null after logging its own reason. The old scene may be
  // unloaded only once a plan exists, or a broken scene would leave nothing behind.
  rt.register_scene("broken", 3, [](Runtime& r) -> std::unique_ptr<ScenePlan> {
    r.log().error("broken.json: malformed");
    return nullptr;
  });
  EXPECT_FALSE(rt.load_scene_now("broken"));
  EXPECT_EQ(rt.active_scene(), "world");
  EXPECT_TRUE(rt.find("root"));
}

TEST_F(RuntimeTest, TriggerContactReachesBothObjectsWhenActive) {
  load_world();
  rt.find("root")->add_component<Collider>();
  Collider* zone = rt.find("child")->add_component<Collider>();
  // One trigger of the two is enough: root's collider stays an ordinary one, yet both objects are
  // told.
  zone->is_trigger = true;
  rt.physics().enter(rt.find("root"), rt.find("child"));
  rt.frame();
  EXPECT_NE(std::find(journal().begin(), journal().end(), "child:trigger:root"), journal().end());
  EXPECT_NE(std::find(journal().begin(), journal().end(), "root:trigger:child"), journal().end());
  journal().clear();
  rt.find("child")->set_active(false);
  rt.physics().enter(rt.find("root"), rt.find("child"));
  rt.frame();
  // Counts only the trigger lines, because switching the child off has itself written a disable
  // line.
  EXPECT_EQ(std::count_if(journal().begin(), journal().end(),
                          [](const std::string& s) { return s.find("trigger") != std::string::npos; }),
            0);
}

TEST_F(RuntimeTest, CopyOfATemplatePointsItsReferencesIntoItself) {
  load_world();
  ObjectRef root = rt.find("root");
  ObjectRef child = rt.find("child");
  root->get_component<Recorder>()->buddy = child;                // inside the template: remapped
  // The sleeper is not part of the copied tree, so the copy goes on sharing it with the template.
  child->get_component<Recorder>()->buddy = rt.find("sleeper");  // outside: kept
  ObjectRef copy = rt.instantiate(*root.get(), {1, 2, 3}, Quat::euler({0, 90, 0}));
  ASSERT_TRUE(copy);
  ObjectRef copied_child = copy->child(0);
  ASSERT_TRUE(copied_child);
  EXPECT_EQ(copy->get_component<Recorder>()->buddy, copied_child);
  EXPECT_EQ(copied_child->get_component<Recorder>()->buddy, rt.find("sleeper"));
  EXPECT_EQ(copy->position(), (Vec3{1, 2, 3}));
  // Copies are counted per template; the count falls only when the destroyed copy is really gone,
  // at the end of the frame.
  EXPECT_EQ(rt.live_copies_of(*root.get()), 1);
  rt.destroy(copy);
  rt.frame();
  EXPECT_EQ(rt.live_copies_of(*root.get()), 0);
}

TEST_F(RuntimeTest, CopyRemapsObjectAndComponentReferencesEachByItsKind) {
  // Objects and components are numbered in tables of their own: in a fresh process "child" and its
  // Recorder carry the same id, and the copy must not point a component reference at an object.
  load_world();
  ObjectRef root = rt.find("root");
  ObjectRef child = rt.find("child");
  root->get_component<Recorder>()->buddy = child;
  auto* button = root->add_component<Button>();
  // The target is a component reference, while `buddy` refers to an object; with equal ids,
  // remapping through one common table would mix the two up.
  button->on_click.bindings.push_back({child->get_component<Recorder>()->ref(), "updates", {}});
  ObjectRef copy = rt.instantiate(*root.get(), {}, Quat::identity());
  ASSERT_TRUE(copy);
  ObjectRef copied_child = copy->child(0);
  ASSERT_TRUE(copied_child);
  EXPECT_EQ(copy->get_component<Recorder>()->buddy, copied_child);
  ASSERT_EQ(copy->get_component<Button>()->on_click.bindings.size(), 1u);
  EXPECT_EQ(copy->get_component<Button>()->on_click.bindings[0].target.get(),
            copied_child->get_component<Recorder>());
}

TEST_F(RuntimeTest, PackagedTemplateWakesEveryObjectItMakes) {
  load_world();
  // The source answers with a plan for a name it knows and null for others, which the runtime
  // turns into an error and an empty handle.
  rt.set_template_source([](Runtime& runtime, std::string_view name) -> std::unique_ptr<ScenePlan> {
    if (name != "rig") return nullptr;
    return code_scene([](Runtime& r) {
      // The template has two roots. The returned handle is the first one made, but the trailer has
      // to be woken as well.
      r.create_object("truck")->add_component<Recorder>();
      r.create_object("trailer")->add_component<Recorder>();
    })(runtime);
  });
  journal().clear();
  ObjectRef truck = rt.instantiate_template("rig", {0, 0, 5}, Quat::identity());
  ASSERT_TRUE(truck);
  EXPECT_EQ(truck->name(), "truck");
  EXPECT_EQ(truck->position(), (Vec3{0, 0, 5}));
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"truck:create", "truck:enable", "trailer:create", "trailer:enable"}));
  EXPECT_FALSE(rt.instantiate_template("nothing", {}, Quat::identity()));
  EXPECT_TRUE(rt.log().contains(LogLevel::error, "No packaged template \"nothing\""));
}

TEST_F(RuntimeTest, DirectChildByIndexIsEmptyOutOfRange) {
  load_world();
  ObjectRef root = rt.find("root");
  EXPECT_EQ(root->child(0), rt.find("child"));
  EXPECT_FALSE(root->child(1));
  // Converted, -1 is the largest size_t; a bounds check written as index + 1 would wrap to 0 and
  // let it through.
  EXPECT_FALSE(root->child(static_cast<size_t>(-1)));
}

// ---- Timed sequences

class Stepper : public Component {
 public:
  std::vector<std::string> steps;
  // Uses both clocks in one sequence: 1 s of scaled time, then half a second of real time.
  Sequence scaled_then_real() {
    steps.push_back("begin");
    co_await wait(1.0);
    steps.push_back("scaled");
    co_await wait_realtime(0.5);
    steps.push_back("real");
  }
  Sequence after(double seconds, Clock clock) {
    if (clock == Clock::scaled) {
      co_await wait(seconds);
    } else {
      co_await wait_realtime(seconds);
    }
    steps.push_back("done");
  }
  // The note is taken by value, so it lives in the coroutine's frame; a reference could dangle by
  // the time the wait is over.
  Sequence noting(double seconds, std::string note) {
    co_await wait(seconds);
    steps.push_back(std::move(note));
  }
  // Notes `note` every `seconds`, and once, after its first wait, starts `then` the same way.
  Sequence repeating(double seconds, std::string note, std::string then = {}) {
    // Never returns, so it ends only when it is stopped or its object leaves the scene.
    for (bool first = true;; first = false) {
      co_await wait(seconds);
      steps.push_back(note);
      // Starting runs `then` up to its first wait before this sequence waits again, which places
      // it ahead in the queue. It is passed no successor of its own, so the chain ends there.
      if (first && !then.empty()) start_sequence(repeating(seconds, then));
    }
  }
  Sequence inner() {
    co_await next_frame();
    steps.push_back("inner");
  }
  Sequence outer() {
    co_await inner();
    steps.push_back("outer");
  }
};

class SequenceTest : public RuntimeTest {
 protected:
  void SetUp() override {
    // The base comes first: it empties the journal that an earlier test may have filled.
    RuntimeTest::SetUp();
    holder = rt.create_object("holder");
    stepper = holder->add_component<Stepper>();
  }
  // Frames until `done` shows, at most `limit`; returns how many ran.
  int frames_until_done(int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      rt.frame();
      // Looks at the last step only, so a "done" left from an earlier run would count at once;
      // callers start with a list that does not end in it.
      if (!stepper->steps.empty() && stepper->steps.back() == "done") return i;
    }
    // Not a possible frame count, so a sequence that never finishes fails the comparison.
    return -1;
  }
  ObjectRef holder;
  Stepper* stepper = nullptr;
};

TEST_F(SequenceTest, StartingRunsToTheFirstWaitAtOnce) {
  stepper->start_sequence(stepper->scaled_then_real());
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"begin"}));
}

TEST_F(SequenceTest, WaitResumesOnTheFirstFrameItsClockHasPassed) {
  // 1 s at 60 frames a second is 60 frames; 0.25 s is 15.
  struct Case {
    double seconds;
    Clock clock;
    int frames;
  };
  // Waits of zero, less than zero, NaN or less than one step all resume on the next frame; none of
  // them resumes at once or hangs.
  const Case cases[] = {{1.0, Clock::scaled, 60},       {0.25, Clock::real, 15},
                        {0.0, Clock::scaled, 1},        {-3.0, Clock::scaled, 1},
                        {std::nan(""), Clock::real, 1}, {1.0 / 120, Clock::scaled, 1}};
  for (const Case& c : cases) {
    stepper->steps.clear();
    stepper->start_sequence(stepper->after(c.seconds, c.clock));
    EXPECT_EQ(frames_until_done(), c.frames) << c.seconds;
  }
}

TEST_F(SequenceTest, ScaledWaitsStandStillAtTimeScaleZeroWhileRealTimeGoesOn) {
  stepper->start_sequence(stepper->after(0.5, Clock::scaled));
  Stepper* other = holder->add_component<Stepper>();
  other->start_sequence(other->after(0.5, Clock::real));
  rt.time().set_time_scale(0);
  // 120 frames are 2 s of real time, four times what the real wait needs, while the scaled clock
  // stays where it was.
  rt.run_frames(120);
  EXPECT_TRUE(stepper->steps.empty());
  EXPECT_EQ(other->steps, (std::vector<std::string>{"done"}));
  rt.time().set_time_scale(1);
  // The full 30 frames are still to run: none of the time at scale zero counted towards the wait.
  EXPECT_EQ(frames_until_done(), 30);
}

// Switched off itself or through its parent: either way the object leaves the scene's activity.
TEST_F(SequenceTest, DeactivatingTheObjectEndsItsSequencesForGood) {
  for (bool through_parent : {false, true}) {
    SCOPED_TRACE(through_parent ? "parent switched off" : "object switched off");
    ObjectRef parent = rt.create_object("parent");
    ObjectRef child = rt.create_object("child", parent.get());
    auto* s = child->add_component<Stepper>();
    s->start_sequence(s->scaled_then_real());
    Object& switched = through_parent ? *parent.get() : *child.get();
    switched.set_active(false);
    rt.run_frames(10);
    switched.set_active(true);
    // 200 frames are over 3 s, well past the 1.5 s the sequence needs in all, so one that had
    // merely paused would have gone on by now.
    rt.run_frames(200);
    EXPECT_EQ(s->steps, (std::vector<std::string>{"begin"}));
    // Not only silent but gone: the scheduler no longer holds the routine.
    EXPECT_EQ(rt.scheduler().live_routines(), 0u);
    rt.destroy(parent);
    rt.frame();
  }
}

TEST_F(SequenceTest, UnloadingTheSceneEndsItsSequences) {
  load_world();  // `holder` belongs to the scene before "world": gone with it
  EXPECT_FALSE(holder);
  ObjectRef host = rt.create_object("host");
  Stepper* s = host->add_component<Stepper>();
  s->start_sequence(s->scaled_then_real());
  rt.register_scene("next", 1, code_scene([](Runtime&) {}));
  rt.load_scene("next");
  rt.run_frames(200);
  EXPECT_EQ(rt.scheduler().live_routines(), 0u);
  EXPECT_FALSE(host);
}

TEST_F(SequenceTest, AwaitedSequenceRunsInlineAndEndsWithItsParent) {
  stepper->start_sequence(stepper->outer());
  rt.frame();
  // The inner sequence ends and the outer one goes on in the same frame; the await costs no extra
  // frame.
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_EQ(rt.scheduler().live_routines(), 0u);
}

TEST_F(SequenceTest, ASequenceThatDeactivatesItsOwnObjectStopsThere) {
  struct SelfStopper : Component {
    int after = 0;
    Sequence run() {
      co_await next_frame();
      object().set_active(false);
      ++after;  // still runs: the sequence ends at its next wait
      co_await next_frame();
      ++after;
    }
  };
  auto* s = holder->add_component<SelfStopper>();
  s->start_sequence(s->run());
  rt.run_frames(5);
  // Only the first increment happens. The second lies behind a wait that the inactive object never
  // comes back from.
  EXPECT_EQ(s->after, 1);
  EXPECT_EQ(rt.scheduler().live_routines(), 0u);
}

TEST_F(SequenceTest, DelayedAndRepeatingCalls) {
  int once = 0, repeated = 0;
  // The callbacks write to locals of this test, which have to outlive every frame run here.
  stepper->invoke([&] { ++once; }, 0.5);
  stepper->invoke_repeating([&] { ++repeated; }, 1.0, 0.5);
  // 29 frames are 0.483 s, just short of the delay; the next frame completes 0.5 s.
  rt.run_frames(29);
  EXPECT_EQ(once, 0);
  rt.frame();
  EXPECT_EQ(once, 1);
  rt.run_frames(90);  // t = 2.0: calls at 1.0, 1.5 and 2.0
  EXPECT_EQ(repeated, 3);
  EXPECT_EQ(once, 1);
  rt.destroy(holder);
  // Two more seconds would have brought four more calls, had the repetition outlived its object.
  rt.run_frames(120);
  EXPECT_EQ(repeated, 3);
}

TEST_F(SequenceTest, ManyIdleWaitsAreSkippedUntilDue) {
  for (int i = 0; i < 1000; ++i) stepper->start_sequence(stepper->after(1000.0, Clock::scaled));
  stepper->steps.clear();
  stepper->start_sequence(stepper->after(0.1, Clock::scaled));
  // 0.1 s is 6 frames at 1/60 s; a thousand waits begun earlier must not delay it.
  EXPECT_EQ(frames_until_done(), 6);
  EXPECT_EQ(rt.scheduler().live_routines(), 1000u);
}

TEST_F(SequenceTest, WaitsDueOnOneFrameResumeByDueTimeThenInTheOrderTheyBegan) {
  // Shorter waits begun after longer ones, and waits beyond a second, all come due on two frames.
  rt.time().set_step(1.0);
  const std::pair<double, const char*> waits[] = {{0.5, "a"}, {0.2, "b"}, {0.5, "c"}, {2.0, "d"},
                                                  {0.2, "e"}, {1.5, "f"}, {0.9, "g"}, {0.2, "h"}};
  // At t = 1 the waits of 0.2, 0.5 and 0.9 s are due, in that order, and equal ones as begun: b,
  // e, h, then a, c, then g. At t = 2, f (1.5 s) precedes d (2.0 s) although it began later.
  for (const auto& [seconds, note] : waits) stepper->start_sequence(stepper->noting(seconds, note));
  rt.frame();
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"b", "e", "h", "a", "c", "g"}));
  rt.frame();
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"b", "e", "h", "a", "c", "g", "f", "d"}));
}

// Waits of one length, begun between frames and while others resume, keep the order they began
// in, frame after frame, while the queue that holds them grows around its end.
TEST_F(SequenceTest, WaitsOfOneLengthResumeInTheOrderTheyBeganAsTheirQueueGrows) {
  // Shorter than a frame, so each sequence resumes exactly once in every frame.
  const double half_step = 1.0 / 120;
  std::vector<std::string> first, later;
  for (int i = 0; i < 10; ++i) {
    first.push_back(std::to_string(i));
    // "3" starts "late" when it first resumes, before it waits again.
    if (i == 3) later.push_back("late");
    later.push_back(first.back());
    stepper->start_sequence(stepper->repeating(half_step, first.back(), i == 3 ? "late" : ""));
  }
  rt.frame();
  // "late" has only begun its first wait during this frame, so it is not in the list yet.
  EXPECT_EQ(stepper->steps, first);
  // Forty more begin between frames: the queue's entries have moved on and it grows twice.
  for (int i = 10; i < 50; ++i) {
    later.push_back(std::to_string(i));
    stepper->start_sequence(stepper->repeating(half_step, later.back()));
  }
  for (int frame = 0; frame < 3; ++frame) {
    stepper->steps.clear();
    rt.frame();
    // The same order each time: 0, 1, 2, late, 3 and on to 49. Each sequence rejoins the queue as
    // it resumes, which keeps the order going.
    EXPECT_EQ(stepper->steps, later) << "frame " << frame;
  }
}

TEST_F(SequenceTest, AFarWaitComingNearKeepsItsPlaceBeforeALaterOneDueTogether) {
  // "first" waits 2 s from 0; "second" 1 s from 1, begun during the frame on which "first" comes
  // within a second of its time: both are due at 2, and the first begun resumes first.
  struct Starter : Component {
    Stepper* stepper = nullptr;
    bool started = false;
    void update() override {
      // With steps of 0.25 s this passes on the fourth frame, at t = 1. Quarters are exact in
      // binary, so both waits are due at exactly 2.0 and only the order they began in decides.
      if (started || runtime().time().time() < 1.0) return;
      started = true;
      stepper->start_sequence(stepper->noting(1.0, "second"));
    }
  };
  rt.time().set_step(0.25);
  stepper->start_sequence(stepper->noting(2.0, "first"));
  holder->add_component<Starter>()->stepper = stepper;
  rt.run_frames(8);
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SequenceTest, StoppedWaitsAreDroppedAndTheOthersStillComeDue) {
  std::vector<RoutineId> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(stepper->start_sequence(stepper->noting(100.0 + i, "long")));
  for (int i = 0; i < 200; ++i) {
    // Keeps every fourth, 50 of the 200, spread among the stopped ones.
    if (i % 4 != 0) stepper->stop_sequence(ids[i]);
  }
  stepper->start_sequence(stepper->noting(0.5, "short"));
  rt.run_frames(30);
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"short"}));
  EXPECT_EQ(rt.scheduler().live_routines(), 50u);
  // One step past the latest due time, 299 s, so the 50 remaining waits resume together; with
  // "short" that makes 51 steps.
  rt.time().set_step(400);
  rt.frame();
  EXPECT_EQ(stepper->steps.size(), 51u);
  EXPECT_EQ(rt.scheduler().live_routines(), 0u);
}

TEST_F(SequenceTest, SlotsGivenBackAfterABurstNeverMakeAnOldIdNameANewRoutine) {
  std::vector<RoutineId> burst;
  for (int i = 0; i < 5000; ++i) burst.push_back(stepper->start_sequence(stepper->noting(0.5, "burst")));
  // Stopped between frames, before any of them has resumed, so no "burst" may ever be noted.
  for (RoutineId id : burst) stepper->stop_sequence(id);
  rt.frame();  // the stopped entries are dropped, the free slots at the end given back
  // New routines take the slots again, their old ids stay stopped, and stopping one by an old id
  // stops nothing.
  std::vector<RoutineId> again;
  for (int i = 0; i < 5000; ++i) again.push_back(stepper->start_sequence(stepper->noting(0.2, "again")));
  for (RoutineId id : burst) {
    // The slots are in use again, so an id has to tell its own routine from a later one in the
    // same slot.
    EXPECT_FALSE(rt.scheduler().running(id));
    stepper->stop_sequence(id);
  }
  for (RoutineId id : again) EXPECT_TRUE(rt.scheduler().running(id));
  // 40 frames are 0.67 s, past both the 0.2 s of the new waits and the 0.5 s of the stopped ones,
  // so a stopped one that survived would show.
  rt.run_frames(40);
  EXPECT_EQ(stepper->steps, std::vector<std::string>(5000, "again"));
  EXPECT_EQ(rt.scheduler().live_routines(), 0u);
}

TEST_F(SequenceTest, TheRoomOfABurstGoesBackAfterTheNextFrame) {
  const size_t before = rt.scheduler().room();
  std::vector<RoutineId> burst;
  for (int i = 0; i < 20000; ++i) burst.push_back(stepper->start_sequence(stepper->noting(0.5, "burst")));
  EXPECT_GT(rt.scheduler().room(), before + 40000);  // a slot and an entry each, at least
  for (RoutineId id : burst) stepper->stop_sequence(id);
  rt.frame();
  // Less than one unit of room per stopped routine is left, so slots and entries cannot both have
  // stayed.
  EXPECT_LT(rt.scheduler().room(), before + 20000);
}

TEST_F(SequenceTest, OnlyTheFreeSlotsPastTheLastLiveRoutineGo) {
  // The last routine started lives on behind a run of stopped ones: its slot stays, and it resumes.
  std::vector<RoutineId> ids;
  for (int i = 0; i < 300; ++i)
    ids.push_back(stepper->start_sequence(stepper->noting(0.5, std::to_string(i))));
  // Spares the last id. Written as i + 1 < size, the test cannot wrap below zero as size - 1 would
  // for an empty list.
  for (size_t i = 0; i + 1 < ids.size(); ++i) stepper->stop_sequence(ids[i]);
  rt.frame();
  EXPECT_TRUE(rt.scheduler().running(ids.back()));
  rt.run_frames(40);
  EXPECT_EQ(stepper->steps, (std::vector<std::string>{"299"}));
}

// ---- Frame-end hooks

TEST(FrameEndHooks, ASleepingHookRunsOnlyWhileItHasWorkInTheOrderHooksWereAdded) {
  Runtime rt;
  std::vector<std::string> ran;
  int work = 2;
  rt.add_frame_end_hook([&] { ran.push_back("always"); });
  const Runtime::FrameEndHook sleeper = rt.add_sleeping_frame_end_hook([&] {
    ran.push_back("sleeper");
    // The result says whether work is left: true keeps the hook awake for the next frame, false
    // puts it to sleep. With work = 2, it returns true on the first frame and false on the second.
    return --work > 0;
  });
  rt.add_frame_end_hook([&] { ran.push_back("last"); });
  rt.run_frames(3);  // two frames of work, then asleep
  EXPECT_EQ(ran, (std::vector<std::string>{"always", "sleeper", "last", "always", "sleeper", "last", "always",
                                           "last"}));
  ran.clear();
  work = 1;
  rt.wake(sleeper);
  rt.wake(sleeper);  // waking an awake hook changes nothing
  rt.run_frames(2);
  // Waking it twice gives one run, and it returns to its old place between the other two hooks.
  EXPECT_EQ(ran, (std::vector<std::string>{"always", "sleeper", "last", "always", "last"}));
}

TEST(FrameEndHooks, AHookWokenByAnEarlierOneRunsAtTheSameFrameEnd) {
  Runtime rt;
  int later_runs = 0;
  // Declared ahead of both hooks because the first one captures it by reference; it gets its real
  // value before any frame runs.
  Runtime::FrameEndHook later = 0;
  rt.add_sleeping_frame_end_hook([&] {
    rt.wake(later);
    return false;
  });
  later = rt.add_sleeping_frame_end_hook([&] {
    ++later_runs;
    return false;
  });
  rt.frame();
  EXPECT_EQ(later_runs, 1);
  rt.frame();  // both asleep
  EXPECT_EQ(later_runs, 1);
}

// ---- Transform

TEST(Transform, EulerRoundTripAndWorldSpace) {
  Runtime rt;
  ObjectRef parent = rt.create_object("parent");
  parent->set_position({10, 0, 0});
  parent->set_euler_angles({0, 90, 0});
  ObjectRef child = rt.create_object("child", parent.get());
  child->set_local_position({0, 0, 1});
  Vec3 p = child->position();
  // A quarter turn about y carries the child's local +z onto world +x, so it stands at 10 + 1 =
  // 11, with z at 0.
  EXPECT_NEAR(p.x, 11, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  const Vec3 angles[] = {{10, 20, 30}, {0, 270, 0}, {45, 0, 0}, {350, 5, 180}};
  for (Vec3 a : angles) {
    Vec3 back = Quat::euler(a).euler_angles();
    Quat again = Quat::euler(back);
    Quat orig = Quat::euler(a);
    // Several sets of angles can describe one rotation, so the rotations are compared and not the
    // angles. The absolute value is needed because q and -q are the same rotation; a dot product
    // of 1 means they are equal.
    float d = std::fabs(orig.w * again.w + orig.x * again.x + orig.y * again.y + orig.z * again.z);
    EXPECT_NEAR(d, 1.0f, 1e-5) << a.x << " " << a.y << " " << a.z;
  }
}

TEST(Transform, LookAtAndRotateAround) {
  Runtime rt;
  ObjectRef o = rt.create_object("o");
  o->look_at({5, 0, 0});
  Vec3 f = o->forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  // An object without rotation faces +z, so looking along +x is a yaw of 90 degrees.
  EXPECT_NEAR(o->euler_angles().y, 90, 1e-3);
  o->set_position({1, 0, 0});
  o->rotate_around({0, 0, 0}, {0, 1, 0}, 90);
  // A positive turn about y takes +x to -z: (1, 0, 0) becomes (0, 0, -1).
  EXPECT_NEAR(o->position().z, -1, 1e-5);
  EXPECT_NEAR(o->position().x, 0, 1e-5);
}

TEST(DeviceRandom, SeededRangeIsRepeatableAndInBounds) {
  Device a, b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 1000; ++i) {
    int x = a.random_range(350, 700);
    // Equal seeds give equal sequences only while both devices draw equally often, so each round
    // draws once from each.
    EXPECT_EQ(x, b.random_range(350, 700));
    EXPECT_GE(x, 350);
    EXPECT_LT(x, 700);
  }
  // The upper bound is left out of the range; when both bounds are equal the result is that bound.
  EXPECT_EQ(a.random_range(5, 5), 5);
  // A range of one value at the very bottom of int, where only the lower bound can come out.
  EXPECT_EQ(a.random_range(std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1),
            std::numeric_limits<int>::min());
}

}  // namespace
