#pragma once
// The level's steering under a finger, as a phone shows it beside the game's pedals: a steering
// wheel turned by dragging round its middle (the scheme "wheel"), or a left and a right pad held down
// (the scheme "buttons"). Laid out on the 1920x1080 reference screen between the brake and the
// minimap; drawn over the level while the level's driving controls are shown.

#include <SDL.h>

#include "platform/layout.h"
#include "window/view.h"

namespace window {

class TouchSteering {
 public:
  static constexpr platform::Vec2 kWheelCentre{530, 870};
  static constexpr float kWheelRadius = 170;
  // Turned this far (degrees, either way) the wheel is at full lock.
  static constexpr float kLock = 135;
  static constexpr platform::Rect kLeftPad{330, 850, 195, 190}, kRightPad{545, 850, 195, 190};

  enum class Part { none, wheel, left, right };
  // What of the steering a finger put down at `at` holds, in the scheme shown.
  static Part at(platform::Vec2 at, bool wheel_scheme);

  // The wheel: taken by a finger, turned as it moves round the middle, let go (it turns back).
  void grab(platform::Vec2 at);
  void drag(platform::Vec2 at);
  void release();
  bool held() const { return held_; }
  float angle() const { return angle_; }
  // -1 full left .. 1 full right.
  float steer() const { return angle_ / kLock; }
  // Up (positive) or down from where the finger took the wheel, -1 .. 1: the airplane's nose.
  float climb() const { return climb_; }

  // Over what is drawn, in the renderer's pixels through the letterbox.
  void draw(SDL_Renderer* renderer, const Letterbox& box, bool wheel_scheme, bool left_held,
            bool right_held) const;

 private:
  bool held_ = false;
  float angle_ = 0, climb_ = 0;
  platform::Vec2 last_{}, start_{};
};

}  // namespace window
