// The interface presets: the stored pose, the four kinds and three target forms, and the move sound.
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/widgets.h"
#include "presentation/_tweenControllerForUi.h"

using namespace platform;

namespace {

// Ties the tests' seconds to whole frames. The waits and the 89-frame count below hold only while
// the runtime steps 1/60 s a frame.
constexpr int kFps = 60;

// Compares axis by axis, so a failure names the axis that is off. The tolerance absorbs float
// error from tweened positions and from angles converted to and from a rotation.
void expect_near(Vec3 got, Vec3 want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class PresetTest : public ::testing::Test {
 protected:
  // The panel is switched off before the preset is added, so nothing starts until a test has set
  // the fields and called open(). Linear easing makes the share of time equal the share of the
  // way, which the halfway checks rely on.
  void SetUp() override {
    rt_.register_scene("ui", 0, code_scene([](Runtime&) {}));
    ASSERT_TRUE(rt_.load_scene_now("ui"));
    panel_ = rt_.create_object("Panel");
    panel_->set_active(false);
    preset_ = panel_->add_component<_tweenControllerForUi>();
    sound_ = panel_->add_component<AudioSource>();
    preset_->easetypes = Ease::linear;
  }

  // Opens the panel; the preset starts at once.
  void open() { panel_->set_active(true); }
  void close() { panel_->set_active(false); }
  // Adding 0.5 rounds to the nearest frame: 0.75 s gives 45.5, cut to 45. Without it a product
  // just under a whole number would lose a frame.
  void seconds(double s) { rt_.run_frames(static_cast<int>(s * kFps + 0.5)); }

  // Declared first and so destroyed last, after the reference into it.
  Runtime rt_;
  ObjectRef panel_;
  // Not owned: this and the sound are components of the panel and are valid only as long as it is.
  _tweenControllerForUi* preset_ = nullptr;
  AudioSource* sound_ = nullptr;
};

// The sound is due at 0.75 * 2 = 1.5 s after opening, with the 1 s delay left out. The movement
// itself begins at 1 s, so by then it has run 0.5 of its 2 s, a quarter of the way to 100.
TEST_F(PresetTest, TheMoveSoundComesAtThreeQuartersOfTheDurationWithoutTheDelay) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  preset_->_transformType = _tweenControllerForUi::vector3;
  preset_->_vec3 = {0, 100, 0};
  preset_->speed_time = 2;
  preset_->delay = 1;
  open();
  seconds(1.5);
  EXPECT_TRUE(sound_->is_playing());
  // Half a second into the visible movement.
  expect_near(panel_->position(), {0, 25, 0});
}

TEST_F(PresetTest, TheMoveSoundIsNotEarly) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  preset_->_transformType = _tweenControllerForUi::vector3;
  preset_->speed_time = 2;
  preset_->delay = 1;
  open();
  rt_.run_frames(89);  // 1.483 s
  EXPECT_FALSE(sound_->is_playing());
  // The 90th frame brings the time to 1.5 s, three quarters of the 2 s duration.
  rt_.frame();
  EXPECT_TRUE(sound_->is_playing());
}

TEST_F(PresetTest, AMoveWithAnUnknownFormStaysButStillSounds) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  // A value outside the three forms, so no target can be chosen. The sound is timed apart from the
  // tween and still comes at 0.75 of the 1 s duration.
  preset_->_transformType = static_cast<_tweenControllerForUi::transformType>(5);
  preset_->_vec3 = {10, 10, 10};
  preset_->speed_time = 1;
  open();
  EXPECT_FALSE(rt_.service<Tweening>().running(panel_));
  seconds(0.75);
  EXPECT_TRUE(sound_->is_playing());
  EXPECT_EQ(panel_->position(), (Vec3{0, 0, 0}));
}

TEST_F(PresetTest, RealTimePresetsRunAtTimeScaleZeroWhileTheSoundWaitsForGameTime) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  preset_->_transformType = _tweenControllerForUi::val;
  preset_->_xyz = "x";
  preset_->_val = 40;
  preset_->speed_time = 1;
  preset_->ignoretimescale = true;
  // Stops game time before the preset starts, so the tween can advance on real time alone.
  rt_.time().set_time_scale(0);
  open();
  seconds(2);
  EXPECT_EQ(panel_->position(), (Vec3{40, 0, 0}));
  EXPECT_FALSE(sound_->is_playing());
  rt_.time().set_time_scale(1);
  // The sound's wait made no progress in the two real seconds, so it needs its full 0.75 s of game
  // time from here.
  seconds(0.75);
  EXPECT_TRUE(sound_->is_playing());
}

TEST_F(PresetTest, EveryEnableStartsAgainFromTheStoredPose) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  preset_->_transformType = _tweenControllerForUi::val;
  preset_->_xyz = "y";
  preset_->_val = 0;
  preset_->islocal = true;
  preset_->restThis = true;
  // The stored pose is the start and y = 0 the target, so half of the 1 s covers 300 of the 600
  // units.
  preset_->pos = {0, -600, 0};
  preset_->rot = {0, 0, 30};
  preset_->scl = {0.5f, 0.5f, 0.5f};
  preset_->speed_time = 1;
  open();
  EXPECT_EQ(panel_->local_position(), (Vec3{0, -600, 0}));
  expect_near(panel_->euler_angles(), {0, 0, 30});
  EXPECT_EQ(panel_->local_scale(), (Vec3{0.5f, 0.5f, 0.5f}));
  seconds(0.5);
  expect_near(panel_->local_position(), {0, -300, 0});
  // Closed at -300. The next opening must put the panel back at -600, not go on from here.
  close();  // mid-animation
  open();
  EXPECT_EQ(panel_->local_position(), (Vec3{0, -600, 0}));
  seconds(0.5);
  expect_near(panel_->local_position(), {0, -300, 0});
  seconds(0.5);
  EXPECT_EQ(panel_->local_position(), (Vec3{0, 0, 0}));
}

TEST_F(PresetTest, WithoutRestThisAReopenedPanelGoesOnFromWhereItIs) {
  preset_->_type = _tweenControllerForUi::MoveTo;
  preset_->_transformType = _tweenControllerForUi::vector3;
  preset_->_vec3 = {100, 0, 0};
  preset_->speed_time = 1;
  open();
  seconds(0.5);
  close();
  open();
  expect_near(panel_->position(), {50, 0, 0});
  // The second opening starts a full 1 s tween from 50 to 100, so half a second adds 25. The
  // second sound timer has run only 0.5 s of its 0.75 s; the first has run 1 s, so it is the one
  // heard.
  seconds(0.5);
  expect_near(panel_->position(), {75, 0, 0});
  // Closing stopped neither the first timer nor the tween's channel from being taken over.
  EXPECT_TRUE(sound_->is_playing());
}

TEST_F(PresetTest, RotateByHalfATurnAboutYTurnsHalfARevolution) {
  preset_->_type = _tweenControllerForUi::RotateBy;
  preset_->_transformType = _tweenControllerForUi::val;
  preset_->_xyz = "y";
  // Counted in turns, not degrees: 0.5 is 180 degrees, and half of the time gives 90.
  preset_->_val = 0.5f;
  preset_->speed_time = 1;
  open();
  seconds(0.5);
  expect_near(panel_->euler_angles(), {0, 90, 0});
  seconds(0.5);
  expect_near(panel_->euler_angles(), {0, 180, 0});
  EXPECT_FALSE(sound_->is_playing());  // only a move sounds
  seconds(1);
  EXPECT_FALSE(sound_->is_playing());

  // About x, the other axes stay as they are.
  close();
  // RotateBy adds to the current rotation, so the half turn already made is cleared first.
  panel_->set_euler_angles({0, 0, 0});
  preset_->_xyz = "x";
  preset_->_val = 0.25f;
  open();
  seconds(0.5);
  expect_near(panel_->euler_angles(), {45, 0, 0});  // half of a quarter turn
}

TEST_F(PresetTest, RotateByInTheOtherFormsTurnsByTurnsOrByTheReferencesAngles) {
  ObjectRef mark = rt_.create_object("Mark");
  mark->set_euler_angles({0, 90, 0});
  preset_->_type = _tweenControllerForUi::RotateBy;
  preset_->_transformType = _tweenControllerForUi::obj;
  preset_->_pos = mark;
  preset_->speed_time = 1;
  open();
  seconds(1);
  expect_near(panel_->euler_angles(), {0, 90, 0});
  close();
  preset_->_transformType = _tweenControllerForUi::vector3;
  // A quarter turn is 90 degrees, added to the 90 left by the first part. The reference form above
  // took the mark's angles as degrees instead.
  preset_->_vec3 = {0, 0.25f, 0};
  open();
  seconds(1);
  expect_near(panel_->euler_angles(), {0, 180, 0});
}

TEST_F(PresetTest, RotateToAndScaleToReachTheirTargetsInEveryForm) {
  ObjectRef mark = rt_.create_object("Mark");
  mark->set_euler_angles({0, 0, 45});
  mark->set_local_scale({3, 3, 3});
  // Pairs a kind and form with the rotation and scale expected at the end. Both are checked each
  // time, so a rotation that touched the scale, or the reverse, would fail.
  struct Case {
    _tweenControllerForUi::type kind;
    _tweenControllerForUi::transformType form;
    Vec3 rotation, scale;
  };
  const Case cases[] = {
      {_tweenControllerForUi::RotateTo, _tweenControllerForUi::val, {0, 0, 20}, {1, 1, 1}},
      {_tweenControllerForUi::RotateTo, _tweenControllerForUi::vector3, {10, 0, 0}, {1, 1, 1}},
      {_tweenControllerForUi::RotateTo, _tweenControllerForUi::obj, {0, 0, 45}, {1, 1, 1}},
      {_tweenControllerForUi::ScaleTo, _tweenControllerForUi::val, {0, 0, 0}, {1, 1, 20}},
      {_tweenControllerForUi::ScaleTo, _tweenControllerForUi::vector3, {0, 0, 0}, {10, 0, 0}},
      {_tweenControllerForUi::ScaleTo, _tweenControllerForUi::obj, {0, 0, 0}, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.form));
    // Only a change from inactive to active starts the preset, so each case closes the panel and
    // resets the pose before it changes the fields.
    close();
    panel_->set_euler_angles({0, 0, 0});
    panel_->set_local_scale({1, 1, 1});
    preset_->_type = c.kind;
    preset_->_transformType = c.form;
    preset_->_xyz = "z";
    // Applies to z alone: a scale case ends at {1, 1, 20}, while the vector form replaces all
    // three axes and ends at {10, 0, 0}.
    preset_->_val = 20;
    preset_->_vec3 = {10, 0, 0};
    preset_->_pos = mark;
    preset_->speed_time = 0.5f;
    open();
    seconds(0.5);
    expect_near(panel_->euler_angles(), c.rotation);
    expect_near(panel_->local_scale(), c.scale);
  }
}

TEST_F(PresetTest, AnUnknownAxisOrKindStartsNothing) {
  preset_->_type = _tweenControllerForUi::ScaleTo;
  preset_->_transformType = _tweenControllerForUi::val;
  preset_->_xyz = "w";
  preset_->_val = 5;
  preset_->speed_time = 1;
  // Counted before opening, so the unknown axis must add exactly one line to the log.
  const size_t lines = rt_.log().lines().size();
  open();
  EXPECT_EQ(rt_.log().lines().size(), lines + 1);
  EXPECT_FALSE(rt_.service<Tweening>().running(panel_));
  close();
  // A value past the four kinds. The axis is made valid again so that only the kind can stop the
  // tween.
  preset_->_type = static_cast<_tweenControllerForUi::type>(4);
  preset_->_xyz = "x";
  open();
  EXPECT_FALSE(rt_.service<Tweening>().running(panel_));
}

// The sound is the source on the preset's own object: without one nothing plays, not even a source
// of another object in the scene.
TEST_F(PresetTest, PlaySoundWithoutASoundSourceDoesNothing) {
  preset_->_type = _tweenControllerForUi::ScaleTo;  // opens without a sound of its own
  open();
  ASSERT_FALSE(sound_->is_playing());
  // Has a preset but no sound source, while the panel's source sits in the same scene and would be
  // found by a search wider than the object.
  ObjectRef bare = rt_.create_object("Bare");
  auto* preset = bare->add_component<_tweenControllerForUi>();
  preset->playSound();
  EXPECT_FALSE(sound_->is_playing());
  preset_->playSound();  // the panel's own preset does reach it
  EXPECT_TRUE(sound_->is_playing());
}

}  // namespace
