#pragma once

#include <string>

#include "platform/runtime.h"
#include "platform/sdk/tween.h"

// Plays one preset animation on its own object every time the object is enabled, so an interface
// element slides, turns or grows into place; a move also plays the object's sound three quarters of
// the way through. Everything is set in the scene; an unset field is zero, false or empty.
class _tweenControllerForUi : public platform::Component {
 public:
  enum type : int { RotateTo = 0, RotateBy = 1, MoveTo = 2, ScaleTo = 3 };
  enum transformType : int { val = 0, vector3 = 1, obj = 2 };

  platform::Ease easetypes{};
  platform::Loop looptypes{};
  std::string _xyz;  // form val: the axis, "x", "y" or "z"
  type _type{};
  transformType _transformType{};
  platform::ObjectRef _pos;  // form obj: the reference object, read when the preset starts
  // The stored pose, applied on every enable when restThis is set.
  bool restThis = false;
  platform::Vec3 pos;    // local position
  platform::Vec3 rot;    // world orientation, Euler angles in degrees
  platform::Vec3 scl;    // local scale
  float _val = 0;        // form val: the target, or the turns of a rotate-by
  float speed_time = 0;  // seconds of the animation; the move sound comes at 0.75 of it
  float delay = 0;       // seconds before the animation starts
  bool ignoretimescale = false;
  platform::Vec3 _vec3;  // form vector3: the target (turns per axis for a rotate-by)
  bool islocal = false;

  void on_enable() override;
  void playSound();

 private:
  platform::TweenOptions options() const;
  // The single-axis target, or empty (and an error line) when `_xyz` names no axis.
  std::optional<platform::TweenTarget> axis_target();
  void move();
  void rotate_to();
  void rotate_by();
  void scale_to();
};

// Marks an object whose presets are driven from elsewhere; it has no fields and no behaviour.
class control_tween : public platform::Component {};
