/*
 * Starts one tween on its own object each time the component is enabled, as its reflected fields
 * describe. Enabling first restores the starting pose if asked, then _type picks the kind of
 * animation and _transformType picks where its target comes from: one axis value, a vector or
 * another object. Each path hands the target and a freshly built set of options to the runtime's
 * Tweening service. A move also schedules the object's sound.
 */
#include "presentation/_tweenControllerForUi.h"

#include "platform/reflect.h"
#include "platform/widgets.h"

using platform::Object;
using platform::Tweening;
using platform::TweenTarget;

namespace {
constexpr double kSoundAt = 0.75;  // of the duration
constexpr float kDegreesPerTurn = 360;
}  // namespace

void _tweenControllerForUi::on_enable() {
  Object& self = object();
  // Must come before the tween is started, so that the animation is requested from this pose and
  // not from wherever the last run left the object.
  if (restThis) {
    self.set_local_position(pos);
    self.set_euler_angles(rot);
    self.set_local_scale(scl);
  }
  switch (_type) {
    case MoveTo:
      move();
      // On game time whatever the animation runs on, without its delay, once per enable.
      invoke([this] { playSound(); }, kSoundAt * speed_time);
      break;
    case RotateBy:
      rotate_by();
      break;
    case RotateTo:
      rotate_to();
      break;
    case ScaleTo:
      scale_to();
      break;
  }
}

// The source is looked up when the sound is due, and an object without one stays silent. Also
// registered as an operation, so it can be called by name for the other animation types.
void _tweenControllerForUi::playSound() {
  if (auto* sound = object().get_component<platform::AudioSource>()) sound->play();
}

// Despite its name, speed_time is the duration: a larger value makes a slower animation.
platform::TweenOptions _tweenControllerForUi::options() const {
  platform::TweenOptions o;
  o.duration = speed_time;
  o.delay = delay;
  o.local = islocal;
  o.real_time = ignoretimescale;
  o.ease = easetypes;
  o.loop = looptypes;
  return o;
}

// Returns empty, after logging the object's name and the bad axis, when _xyz names no axis;
// callers then start no tween.
std::optional<TweenTarget> _tweenControllerForUi::axis_target() {
  auto target = TweenTarget::axis(_xyz, _val);
  if (!target) log().error(object().name() + ": _tweenControllerForUi: no axis \"" + _xyz + "\"");
  return target;
}

void _tweenControllerForUi::move() {
  Tweening& tweening = runtime().service<Tweening>();
  switch (_transformType) {
    case val:
      if (auto target = axis_target()) tweening.move_to(object_ref(), *target, options());
      break;
    case vector3:
      tweening.move_to(object_ref(), _vec3, options());
      break;
    case obj:
      tweening.move_to(object_ref(), _pos, options());
      break;
  }
}

void _tweenControllerForUi::rotate_to() {
  Tweening& tweening = runtime().service<Tweening>();
  switch (_transformType) {
    case val:
      if (auto target = axis_target()) tweening.rotate_to(object_ref(), *target, options());
      break;
    case vector3:
      tweening.rotate_to(object_ref(), _vec3, options());
      break;
    case obj:
      tweening.rotate_to(object_ref(), _pos, options());
      break;
  }
}

// The service takes whole turns here, not degrees, so _val and _vec3 are in turns: 0.25 is 90
// degrees.
void _tweenControllerForUi::rotate_by() {
  Tweening& tweening = runtime().service<Tweening>();
  switch (_transformType) {
    case val:
      if (auto target = axis_target()) {
        // Axes the target leaves unset get 0 and do not turn: with only y set and _val 0.5, this
        // is (0, 0.5, 0), half a turn about y.
        const platform::Vec3 turns{target->x ? _val : 0, target->y ? _val : 0, target->z ? _val : 0};
        tweening.rotate_by(object_ref(), turns, options());
      }
      break;
    case vector3:
      tweening.rotate_by(object_ref(), _vec3, options());
      break;
    // The angles are read once, as the tween starts; reference angles of (0, 90, 0) give (0, 0.25,
    // 0) turns. An empty reference starts nothing.
    case obj:
      // Turns by the reference's orientation: each of its angles as part of a turn.
      if (const Object* reference = _pos.get()) {
        tweening.rotate_by(object_ref(), reference->euler_angles() * (1 / kDegreesPerTurn), options());
      }
      break;
  }
}

void _tweenControllerForUi::scale_to() {
  Tweening& tweening = runtime().service<Tweening>();
  switch (_transformType) {
    case val:
      if (auto target = axis_target()) tweening.scale_to(object_ref(), *target, options());
      break;
    case vector3:
      tweening.scale_to(object_ref(), _vec3, options());
      break;
    case obj:
      tweening.scale_to(object_ref(), _pos, options());
      break;
  }
}

REFLECT_COMPONENT(_tweenControllerForUi) {
  r.field("easetypes", &_tweenControllerForUi::easetypes)
      .field("looptypes", &_tweenControllerForUi::looptypes)
      .field("_xyz", &_tweenControllerForUi::_xyz)
      .field("_type", &_tweenControllerForUi::_type)
      .field("_transformType", &_tweenControllerForUi::_transformType)
      .field("_pos", &_tweenControllerForUi::_pos)
      .field("restThis", &_tweenControllerForUi::restThis)
      .field("pos", &_tweenControllerForUi::pos)
      .field("rot", &_tweenControllerForUi::rot)
      .field("scl", &_tweenControllerForUi::scl)
      .field("_val", &_tweenControllerForUi::_val)
      .field("speed_time", &_tweenControllerForUi::speed_time)
      .field("delay", &_tweenControllerForUi::delay)
      .field("ignoretimescale", &_tweenControllerForUi::ignoretimescale)
      .field("_vec3", &_tweenControllerForUi::_vec3)
      .field("islocal", &_tweenControllerForUi::islocal)
      .op("playSound", &_tweenControllerForUi::playSound);
}

// Registers the component with no fields or operations; the cast only marks r as used.
REFLECT_COMPONENT(control_tween) {
  (void)r;
}
