// The frame-rate display and the resolution scaler.
#include <gtest/gtest.h>

#include <limits>

#include "platform/runtime.h"
#include "platform/widgets.h"
#include "startup/FPSDisplay.h"
#include "startup/ResolutionScaler.h"

using namespace platform;

namespace {

// Holds a runtime with two empty scenes on a 1920x1080 screen, so the objects a test creates are
// the only ones it has to reckon with.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_.register_scene("start", 0, code_scene([](Runtime&) {}));
    rt_.register_scene("next", 1, code_scene([](Runtime&) {}));
    ASSERT_TRUE(rt_.load_scene_now("start"));
    rt_.device().set_resolution(1920, 1080);
  }

  // The reference points into the last drawing pass, so tests ask for the label again after
  // running more frames.
  const GuiLabel& label() {
    EXPECT_EQ(rt_.gui().last_pass().size(), 1u);
    return rt_.gui().last_pass().front();
  }
  // The log keeps earlier lines, so tests compare this count before and after a step. Each
  // comparison adds 0 or 1.
  size_t errors() {
    size_t n = 0;
    for (const LogLine& l : rt_.log().lines()) n += l.level == LogLevel::error;
    return n;
  }

  // A scaler over a display whose rate the test sets (disabled, so no drawing pass overwrites it),
  // fitting on its own.
  ResolutionScaler& scaler(float fps) {
    ObjectRef meter = rt_.create_object("Meter");
    display_ = meter->add_component<FPSDisplay>();
    display_->set_enabled(false);
    display_->fps = fps;
    ObjectRef holder = rt_.create_object("Scaler");
    ResolutionScaler* s = holder->add_component<ResolutionScaler>();
    // The default size is upright while the device starts at 1920x1080, so a fit shows even at
    // scale 1: the width becomes 1080, not 1920.
    s->defaultResolutionWidth = 1080;
    s->defaultResolutionHeight = 1920;
    s->minAllowedFps = 30;
    s->maxAllowedFps = 60;
    s->fpsDisplay = display_;
    // Fitting is off by default, so without this line the tests that wait for a fit would see
    // none.
    s->fitToFrameRate = true;
    return *s;
  }
  // Until the scaler's first fit, two seconds of real time after its start.
  void first_fit() { rt_.run_frames(2 * 60 + 1); }

  Runtime rt_;
  // Set by scaler() and null until then; the component it points to belongs to an object in rt_.
  FPSDisplay* display_ = nullptr;
};

// The smoothed time starts at 0 and moves a tenth of the way to the frame time: 1/60 s gives 1/600
// s, shown as 1.7 ms and 600 fps.
TEST_F(DisplayTest, TheFirstLabelFollowsOneSmoothingStepFromZero) {
  ObjectRef meter = rt_.create_object("Meter");
  meter->add_component<FPSDisplay>();
  EXPECT_EQ(rt_.device().target_frame_rate, 60);
  EXPECT_EQ(rt_.device().sleep_timeout, 0);
  rt_.frame();
  const GuiLabel& first = label();
  EXPECT_EQ(first.text, "1.7 ms (600 fps)");
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(first.width, 1920);
  EXPECT_EQ(first.height, 21);  // 1080 * 2 / 100 in whole pixels
  // A twentieth of the screen height: 1080 / 20 = 54. The 2010 pixels in the next test give 100.5,
  // cut to 100.
  EXPECT_EQ(first.font_size, 54);
  EXPECT_EQ(first.color, Color::white());
  auto* display = meter->get_component<FPSDisplay>();
  EXPECT_FLOAT_EQ(display->deltaTime, 1.0f / 600);
  EXPECT_EQ(display->w, 1920);
  EXPECT_EQ(display->h, 1080);

  // Each frame closes a tenth of the gap: after two, 0.19 of a frame time.
  rt_.frame();
  EXPECT_NEAR(display->deltaTime, 0.19 / 60, 1e-7);
  EXPECT_EQ(label().text, "3.2 ms (316 fps)");

  // After 202 frames the gap left is 0.9 to the power 202, less than a billionth of a frame time,
  // so the label shows the true rate.
  rt_.run_frames(200);
  EXPECT_EQ(label().text, "16.7 ms (60 fps)");
  EXPECT_NEAR(display->fps, 60, 1e-3);
}

TEST_F(DisplayTest, TheSmoothingFollowsUnscaledTimeAndTheScreenAsItIsNow) {
  ObjectRef meter = rt_.create_object("Meter");
  auto* display = meter->add_component<FPSDisplay>();
  rt_.time().set_step(1.0 / 30);
  // With scaled time at a standstill, only unscaled time can bring the label to 1/30 s, or 33.3
  // ms.
  rt_.time().set_time_scale(0);
  rt_.run_frames(200);
  EXPECT_EQ(label().text, "33.3 ms (30 fps)");
  rt_.device().set_resolution(1200, 2010);
  rt_.frame();
  EXPECT_EQ(label().height, 40);  // 40.2 in whole pixels
  EXPECT_EQ(label().font_size, 100);
  EXPECT_EQ(display->w, 1200);
}

struct FitCase {
  float fps;
  float scale;
};

class ScalerFit : public DisplayTest, public ::testing::WithParamInterface<FitCase> {};

// The expected scales agree with minResolution * fps / minAllowedFps: 45 gives 0.5 * 45 / 30 =
// 0.75 and 60 gives 1. A rate of 20 would give 0.33 and is held at 0.5, while 200 gives the same
// scale as 61, which is 0.5 * 61 / 30 = 1.0167.
TEST_P(ScalerFit, MapsTheFrameRateBandOntoTheScaleRange) {
  const FitCase c = GetParam();
  ResolutionScaler& s = scaler(c.fps);
  first_fit();
  EXPECT_NEAR(s.currentScale, c.scale, 1e-5);
  EXPECT_EQ(rt_.device().resolution_scaling, s.currentScale);
  // The expected sides come from the scale the device holds, not from the case's number, so float
  // rounding cuts both to the same whole pixel.
  const int width = static_cast<int>(1080 * rt_.device().resolution_scaling);
  const int height = static_cast<int>(1920 * rt_.device().resolution_scaling);
  EXPECT_EQ(rt_.device().resolution_width, width);
  EXPECT_EQ(rt_.device().resolution_height, height);
  EXPECT_EQ(s.currentResolutionWidth, static_cast<float>(width));
  EXPECT_EQ(s.currentResolutionHeight, static_cast<float>(height));
}

INSTANTIATE_TEST_SUITE_P(Rates, ScalerFit,
                         ::testing::Values(FitCase{30, 0.5f}, FitCase{20, 0.5f}, FitCase{45, 0.75f},
                                           FitCase{60, 1.0f}, FitCase{61, 1 + 1.0f / 60},
                                           FitCase{200, 1 + 1.0f / 60}));

// With the highest scale at 0.9 the cap is 1.0, just under the 1.0167 that 61 fps would otherwise
// give.
TEST_F(DisplayTest, TheScaleIsCappedATenthAboveTheHighestAndShownWhenThereIsAField) {
  ResolutionScaler& s = scaler(61);
  s.maxResolution = 0.9f;
  ObjectRef readout = rt_.create_object("Readout");
  s.scaleDisplayField = readout->add_component<Text>();
  first_fit();
  EXPECT_NEAR(s.currentScale, 1.0f, 1e-6);
  EXPECT_EQ(s.scaleDisplayField->text, "1");
  // The rate changes after the first fit, and one more second of frames is enough for the next:
  // 1080 * 0.75 = 810 and 1920 * 0.75 = 1440.
  display_->fps = 45;
  rt_.run_frames(60);
  EXPECT_EQ(s.scaleDisplayField->text, "0.75");
  EXPECT_EQ(rt_.device().resolution_width, 810);
  EXPECT_EQ(rt_.device().resolution_height, 1440);
}

TEST_F(DisplayTest, AFloorOfZeroWritesOneErrorAndChangesNothing) {
  ResolutionScaler& s = scaler(45);
  s.minAllowedFps = 0;
  const size_t before = errors();
  // Ten seconds is far past the first fit at two, so an error written on each tick would show up
  // as more than one.
  rt_.run_frames(10 * 60);
  EXPECT_EQ(errors(), before + 1);
  EXPECT_EQ(s.currentScale, 1.0f);
  EXPECT_EQ(rt_.device().resolution_scaling, 1.0f);
  EXPECT_EQ(rt_.device().resolution_width, 1920);
  // The scaler's own record is still 0, which shows that it set no resolution at all.
  EXPECT_EQ(s.currentResolutionWidth, 0);
}

// Only a floor of exactly zero is refused. Here the ratio gives 0.5 * 45 / 0.5 = 45, and the cap
// of 1.0 + 0.1 brings it down to 1.1.
TEST_F(DisplayTest, AFloorBelowOneFrameASecondIsStillAFloor) {
  ResolutionScaler& s = scaler(45);
  s.minAllowedFps = 0.5f;
  const size_t before = errors();
  first_fit();
  EXPECT_EQ(errors(), before);
  EXPECT_NEAR(s.currentScale, 1.1f, 1e-6);  // far above the floor: the cap
}

TEST_F(DisplayTest, WithoutAFrameRateDisplayNothingIsFitted) {
  ResolutionScaler& s = scaler(45);
  s.fpsDisplay = nullptr;
  // Five seconds covers the first fit at two, so the untouched width is not just a matter of
  // stopping too early.
  rt_.run_frames(5 * 60);
  EXPECT_EQ(rt_.device().resolution_width, 1920);
  EXPECT_EQ(s.currentScale, 1.0f);
}

// Fitting on its own is the scene's choice: off, the scaler leaves the resolution to
// SetResolutionCustom, and a scale set there stays; turned on later, the next tick fits.
TEST_F(DisplayTest, FittingOnItsOwnIsOffUnlessTheSceneTurnsItOn) {
  ResolutionScaler& s = scaler(45);
  s.fitToFrameRate = false;
  s.SetResolutionCustom(0.5f);
  rt_.run_frames(10 * 60);
  EXPECT_EQ(rt_.device().resolution_width, 540);
  // SetResolutionCustom changes the pixel size, 1080 * 0.5 = 540, but neither the device's scaling
  // factor nor currentScale.
  EXPECT_EQ(rt_.device().resolution_scaling, 1.0f);
  EXPECT_EQ(s.currentScale, 1.0f);
  s.fitToFrameRate = true;
  rt_.run_frames(60);
  EXPECT_NEAR(s.currentScale, 0.75f, 1e-6);
  EXPECT_EQ(rt_.device().resolution_width, 810);
}

TEST_F(DisplayTest, SetResolutionCustomTruncatesEachSide) {
  ResolutionScaler& s = scaler(45);
  s.SetResolutionCustom(0.333f);
  EXPECT_EQ(rt_.device().resolution_width, 359);   // 359.64
  EXPECT_EQ(rt_.device().resolution_height, 639);  // 639.36
  EXPECT_EQ(s.currentResolutionWidth, 359);
  s.SetResolutionCustom(1e30f);  // held within int, not undefined
  EXPECT_EQ(rt_.device().resolution_width, 2147483647);
}

// A scale that makes no screen (negative, zero, no number, endless) is one error line, and the
// resolution and the scaler's record of it stay.
TEST_F(DisplayTest, SetResolutionCustomRefusesAScaleThatIsNotAboveZero) {
  ResolutionScaler& s = scaler(45);
  // Sets 540x960 first, a size that matches neither the screen nor the scaler's defaults, so a
  // refused call that reset the resolution to either would be caught.
  s.SetResolutionCustom(0.5f);
  const struct {
    float scale;
    const char* written;
  } cases[] = {{-0.5f, "-0.5"},
               {0.0f, "0"},
               {-0.0f, "-0"},
               {std::numeric_limits<float>::quiet_NaN(), "nan"},
               {std::numeric_limits<float>::infinity(), "inf"},
               {-std::numeric_limits<float>::infinity(), "-inf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Counted again for each case, because the error lines of the cases before it are still in the
    // log.
    const size_t before = errors();
    s.SetResolutionCustom(c.scale);
    EXPECT_EQ(errors(), before + 1);
    EXPECT_TRUE(
        rt_.log().contains(LogLevel::error, std::string("ResolutionScaler: SetResolutionCustom takes a "
                                                        "scale above 0, got ") +
                                                c.written + "; the resolution stays as it is"));
    EXPECT_EQ(rt_.device().resolution_width, 540);
    EXPECT_EQ(rt_.device().resolution_height, 960);
    EXPECT_EQ(s.currentResolutionWidth, 540);
    EXPECT_EQ(s.currentResolutionHeight, 960);
  }
}

TEST_F(DisplayTest, TheFirstScalerIsTheInstanceAndSetsTheTargetAndEveryOneSurvivesLoads) {
  ObjectRef first_holder = rt_.create_object("First");
  auto* first = first_holder->add_component<ResolutionScaler>();
  EXPECT_EQ(ResolutionScaler::instance.get(), first);
  EXPECT_EQ(rt_.device().target_frame_rate, 60);

  // 24 is neither scaler's target, so finding it unchanged later shows that the second one wrote
  // nothing.
  rt_.device().target_frame_rate = 24;
  ObjectRef second_holder = rt_.create_object("Second");
  // The object stays inactive while the component is added, so the target of 90 is in place before
  // activation could make use of it.
  second_holder->set_active(false);
  auto* second = second_holder->add_component<ResolutionScaler>();
  second->targetFramRate = 90;
  second_holder->set_active(true);
  EXPECT_EQ(ResolutionScaler::instance.get(), first);
  EXPECT_EQ(rt_.device().target_frame_rate, 24);

  // Loading another scene would normally remove the objects of the old one, so references that
  // still hold show that both were kept.
  ASSERT_TRUE(rt_.load_scene_now("next"));
  EXPECT_TRUE(first_holder);
  EXPECT_TRUE(second_holder);
  EXPECT_EQ(ResolutionScaler::instance.get(), first);
}

// scaler() leaves minResolution and maxResolution alone, so the scales expected in the fitting
// tests rest on the 0.5 and 1.0 checked here.
TEST_F(DisplayTest, TheDefaultsAreTheConfiguredOnes) {
  ObjectRef holder = rt_.create_object("Scaler");
  auto* s = holder->add_component<ResolutionScaler>();
  EXPECT_EQ(s->targetFramRate, 60);
  EXPECT_EQ(s->resolutionScale, 0.75f);
  EXPECT_EQ(s->minResolution, 0.5f);
  EXPECT_EQ(s->maxResolution, 1.0f);
  EXPECT_EQ(s->skipFrames, 2);
  EXPECT_EQ(s->currentScale, 1.0f);
  EXPECT_FALSE(s->fitToFrameRate);
}

}  // namespace
