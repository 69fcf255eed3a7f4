// Fingers on a touch screen, as SDL reports them to the window (the browser page's touches arrive the
// same way): pedals held and the wheel turned at once, taps and drags on the widgets through the same
// paths as the mouse, and the mouse events SDL makes of a finger left out. Headless: the window draws
// into a surface of its own.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/layout.h"
#include "platform/sdk/car_physics.h"
#include "platform/sdk/consent.h"
#include "platform/widgets.h"
#include "session/game.h"
#include "window/play.h"
#include "window/touch.h"

namespace {

using platform::Vec2;
using window::TouchSteering;
namespace keys = core::keys;

constexpr int kWidth = 1280, kHeight = 720;
constexpr platform::Rect kScreen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};

// The game with the window's input and drawing on a surface; the trace shows what the fingers did.
class Touch : public ::testing::Test {
 protected:
  Touch() {
    session::Game::Options o;
    o.scenes = DRIVE_SOURCE_DIR "/scenes";
    o.trace = &trace_;
    game_ = std::make_unique<session::Game>(o);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  }
  ~Touch() override {
    play_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }

  platform::Runtime& rt() { return game_->runtime(); }
  window::Play& play() {
    if (!play_) play_ = std::make_unique<window::Play>(*game_, renderer_, nullptr, "", "");
    return *play_;
  }
  void menu() {
    ASSERT_TRUE(renderer_) << SDL_GetError();
    ASSERT_TRUE(game_->launch());
    frames(612);
    ASSERT_EQ(rt().active_scene(), "mm");
    rt().service<platform::ConsentSdk>().complete_form();
    frames(2);
  }
  // Career level 1 by car, its cut scene over and the car's controls on screen.
  void level() {
    ASSERT_TRUE(renderer_) << SDL_GetError();
    game_->store().set_int(keys::kSelectedMode, 1);
    game_->store().set_int(keys::kCareerSelectedLevel, 1);
    game_->store().set_string(keys::kLevelForVehicle, "car");
    ASSERT_TRUE(rt().load_scene_now("game1"));
    frames(600);
    ASSERT_TRUE(gp_gameplay::instance.get());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) play().step();
  }
  Vec2 centre_of(const std::string& name) {
    const platform::Object* o = rt().find(name).get();
    EXPECT_TRUE(o) << name;
    if (!o) return {};
    const platform::Rect r = platform::screen_rect(*o, kScreen);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // A finger event at a point of the reference screen, as SDL gives it: a fraction of the window.
  void finger(Uint32 type, SDL_FingerID id, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = at.x / platform::kReferenceWidth;
    e.tfinger.y = at.y / platform::kReferenceHeight;
    play().handle(e);
  }
  void tap(Vec2 at) {
    finger(SDL_FINGERDOWN, 9, at);
    finger(SDL_FINGERUP, 9, at);
  }
  size_t traced(const std::string& text) const {
    size_t n = 0;
    for (size_t at = trace_.str().find(text); at != std::string::npos; at = trace_.str().find(text, at + 1))
      ++n;
    return n;
  }

  std::ostringstream trace_;
  std::unique_ptr<session::Game> game_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<window::Play> play_;
};

// Where a finger on the wheel is when it has turned it by `degrees` from the top.
Vec2 on_wheel(float degrees) {
  const float a = degrees * 3.14159265f / 180, r = 0.7f * TouchSteering::kWheelRadius;
  return {TouchSteering::kWheelCentre.x + r * std::sin(a), TouchSteering::kWheelCentre.y - r * std::cos(a)};
}

// The colour at a point of the reference screen in what was drawn last.
std::array<int, 3> drawn(SDL_Surface* surface, Vec2 reference) {
  const window::Letterbox box = window::Letterbox::fit(kWidth, kHeight);
  const Vec2 p = box.to_window(reference);
  const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<int>(p.y) * surface->pitch;
  const Uint8* c = row + static_cast<int>(p.x) * 4;
  return {c[0], c[1], c[2]};
}

TEST_F(Touch, OneFingerHoldsTheAcceleratorWhileAnotherTurnsTheWheel) {
  level();
  rt().service<platform::CarPhysicsSettings>().use_wheel();
  // Without a touch screen the wheel shows with the first finger.
  const Vec2 rim{TouchSteering::kWheelCentre.x,
                 TouchSteering::kWheelCentre.y + 0.9f * TouchSteering::kWheelRadius};
  play().draw();
  const std::array<int, 3> before = drawn(surface_, rim);
  finger(SDL_FINGERDOWN, 1, centre_of("CarAccelerate"));
  // Touched, the pedal is pressed as the game's own button, and held.
  EXPECT_EQ(traced("> window: press #CarAccelerate"), 1u) << trace_.str();
  EXPECT_TRUE(gp_gameplay::instance->fuelbool);
  EXPECT_EQ(play().drive_input().throttle, 1.0f);
  play().draw();
  EXPECT_NE(drawn(surface_, rim), before);
  finger(SDL_FINGERDOWN, 2, on_wheel(0));
  for (int degrees = 10; degrees <= 90; degrees += 10)
    finger(SDL_FINGERMOTION, 2, on_wheel(static_cast<float>(degrees)));
  EXPECT_NEAR(play().drive_input().steer, 90 / TouchSteering::kLock, 0.01);
  EXPECT_EQ(play().drive_input().throttle, 1.0f);
  frames(30);
  // Lifting the foot leaves the wheel where it is; letting the wheel go turns it back.
  finger(SDL_FINGERUP, 1, centre_of("CarAccelerate"));
  EXPECT_EQ(play().drive_input().throttle, 0.0f);
  EXPECT_NEAR(play().drive_input().steer, 90 / TouchSteering::kLock, 0.01);
  finger(SDL_FINGERUP, 2, on_wheel(90));
  EXPECT_EQ(play().drive_input().steer, 0.0f);
  // Let go, the wheel is free for the next finger.
  finger(SDL_FINGERDOWN, 4, on_wheel(0));
  finger(SDL_FINGERMOTION, 4, on_wheel(-30));
  EXPECT_NEAR(play().drive_input().steer, -30 / TouchSteering::kLock, 0.01);
  finger(SDL_FINGERUP, 4, on_wheel(-30));
  // The brake, likewise.
  finger(SDL_FINGERDOWN, 3, centre_of("CarBrake"));
  EXPECT_EQ(play().drive_input().brake, 1.0f);
  finger(SDL_FINGERUP, 3, centre_of("CarBrake"));
  EXPECT_EQ(play().drive_input().brake, 0.0f);
}

TEST_F(Touch, TheButtonsSchemeSteersWithPadsHeldDown) {
  level();
  rt().service<platform::CarPhysicsSettings>().use_buttons();
  auto middle = [](const platform::Rect& r) { return Vec2{r.x + r.w / 2, r.y + r.h / 2}; };
  finger(SDL_FINGERDOWN, 1, middle(TouchSteering::kRightPad));
  EXPECT_EQ(play().drive_input().steer, 1.0f);
  finger(SDL_FINGERDOWN, 2, middle(TouchSteering::kLeftPad));
  EXPECT_EQ(play().drive_input().steer, 0.0f);
  finger(SDL_FINGERUP, 1, middle(TouchSteering::kRightPad));
  EXPECT_EQ(play().drive_input().steer, -1.0f);
  // Where the wheel would be, the buttons scheme has nothing.
  finger(SDL_FINGERUP, 2, middle(TouchSteering::kLeftPad));
  finger(SDL_FINGERDOWN, 3, TouchSteering::kWheelCentre);
  EXPECT_EQ(play().drive_input().steer, 0.0f);
}

TEST_F(Touch, ATapPressesAndTheMouseEventsSdlMakesOfItAreLeftOut) {
  menu();
  const Vec2 at = centre_of("PlayButton");
  // What SDL adds for a finger: the same press and release as a mouse of its own.
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(at.x * kWidth / platform::kReferenceWidth);
    e.button.y = static_cast<int>(at.y * kHeight / platform::kReferenceHeight);
    play().handle(e);
  }
  EXPECT_EQ(traced("press #PlayButton"), 0u);
  tap(at);
  EXPECT_EQ(traced("> window: press #PlayButton"), 1u) << trace_.str();
  frames(1);
  EXPECT_TRUE(rt().find("GaragePopup")->active_in_hierarchy());
}

TEST_F(Touch, AFingerDragsASliderWhileASecondFingerTouchesNothing) {
  menu();
  tap(centre_of("SettingsButton"));
  frames(1);
  const platform::Object* o = rt().find("VolumeSlider").get();
  ASSERT_TRUE(o && o->active_in_hierarchy());
  const platform::Rect r = platform::screen_rect(*o, kScreen);
  const float y = r.y + r.h / 2;
  finger(SDL_FINGERDOWN, 1, {r.x + 1, y});
  // A second finger elsewhere is not a second pointer: it neither presses nor drags.
  finger(SDL_FINGERDOWN, 2, centre_of("SettingsBackButton"));
  finger(SDL_FINGERUP, 2, centre_of("SettingsBackButton"));
  const auto* slider = o->get_component<platform::Slider>();
  ASSERT_TRUE(slider);
  // The slider follows the finger as it moves, before it is lifted.
  finger(SDL_FINGERMOTION, 1, {r.x + r.w * 0.75f, y});
  EXPECT_NEAR(slider->value, slider->min_value + 0.75f * (slider->max_value - slider->min_value), 0.01);
  finger(SDL_FINGERUP, 1, {r.x + r.w * 0.75f, y});
  EXPECT_EQ(traced("press #SettingsBackButton"), 0u);
  EXPECT_GE(traced("> window: slide #"), 2u) << trace_.str();
}

// The wheel on its own: turns follow the finger the short way round, stop at full lock, ignore the
// middle, and end when it is let go.
TEST(TouchWheel, FollowsTheFingerRoundItsMiddleUpToFullLock) {
  struct Case {
    const char* what;
    std::vector<float> path;  // degrees from the top, in order
    float steer;
  };
  const Case cases[] = {
      {"a quarter turn right", {0, 30, 60, 90}, 90 / TouchSteering::kLock},
      {"a quarter turn left", {0, -45, -90}, -90 / TouchSteering::kLock},
      {"across the bottom, the short way", {150, 170, 190, 210}, 60 / TouchSteering::kLock},
      {"past full lock", {0, 60, 120, 180, 240}, 1},
      {"back and forth", {0, 80, 40}, 40 / TouchSteering::kLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchSteering wheel;
    wheel.grab(on_wheel(c.path.front()));
    for (float d : c.path) wheel.drag(on_wheel(d));
    EXPECT_NEAR(wheel.steer(), c.steer, 0.01);
    wheel.release();
    EXPECT_FALSE(wheel.held());
    EXPECT_EQ(wheel.steer(), 0.0f);
    EXPECT_EQ(wheel.climb(), 0.0f);
  }
  // Through the middle the angle says nothing: the wheel stays.
  TouchSteering wheel;
  wheel.grab(on_wheel(0));
  wheel.drag(on_wheel(45));
  wheel.drag(TouchSteering::kWheelCentre);
  wheel.drag(on_wheel(-135));
  EXPECT_NEAR(wheel.steer(), 45 / TouchSteering::kLock, 0.01);
  // Up from where it was taken is the airplane's climb.
  wheel.grab({500, 900});
  wheel.drag({500, 820});
  EXPECT_GT(wheel.climb(), 0.4f);
  wheel.release();
  EXPECT_EQ(wheel.climb(), 0.0f);
  EXPECT_EQ(TouchSteering::at(TouchSteering::kWheelCentre, true), TouchSteering::Part::wheel);
  EXPECT_EQ(TouchSteering::at({100, 100}, true), TouchSteering::Part::none);
}

// What is drawn: the wheel's marked spoke points the way the wheel is turned, and each pad's arrow
// lies on its pad.
TEST(TouchWheel, IsDrawnTurnedAsItSteers) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(surface);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(renderer);
  const window::Letterbox box = window::Letterbox::fit(kWidth, kHeight);
  auto pixel = [&](Vec2 reference) {
    const Vec2 p = box.to_window(reference);
    const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<int>(p.y) * surface->pitch;
    const Uint8* c = row + static_cast<int>(p.x) * 4;
    return std::array<int, 3>{c[0], c[1], c[2]};
  };
  auto yellow = [](std::array<int, 3> c) { return c[0] > 100 && c[2] < c[0] / 2; };  // at any alpha
  auto draw = [&](const TouchSteering& wheel, bool wheel_scheme) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    wheel.draw(renderer, box, wheel_scheme, false, false);
    SDL_RenderPresent(renderer);
  };
  const Vec2 c = TouchSteering::kWheelCentre;
  const float half = 0.5f * TouchSteering::kWheelRadius;
  TouchSteering wheel;
  draw(wheel, true);
  EXPECT_TRUE(yellow(pixel({c.x, c.y - half})));
  EXPECT_FALSE(yellow(pixel({c.x + half, c.y})));
  // The rim is drawn, the space between rim and hub is not.
  EXPECT_GT(pixel({c.x, c.y + 0.9f * TouchSteering::kWheelRadius})[0], 100);
  EXPECT_EQ(pixel({c.x - 0.35f * TouchSteering::kWheelRadius, c.y - 0.35f * TouchSteering::kWheelRadius})[0],
            0);
  wheel.grab(on_wheel(0));
  for (int d = 15; d <= 90; d += 15) wheel.drag(on_wheel(static_cast<float>(d)));
  draw(wheel, true);
  EXPECT_TRUE(yellow(pixel({c.x + half, c.y})));
  EXPECT_FALSE(yellow(pixel({c.x, c.y - half})));
  // The pads: each arrow's middle is on its pad and bright.
  draw(wheel, false);
  for (const platform::Rect& pad : {TouchSteering::kLeftPad, TouchSteering::kRightPad}) {
    EXPECT_GT(pixel({pad.x + pad.w / 2, pad.y + pad.h / 2})[0], 150);
    EXPECT_LT(pixel({pad.x + 8, pad.y + 8})[0], 100);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

}  // namespace
