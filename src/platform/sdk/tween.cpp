#include "platform/sdk/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The three shapes of a curve family from its ease-in: out is in turned upside down and played
// backwards, in-out is in squeezed into the first half and out into the second.
template <class In>
float out_of(In in, float t) {
  return 1 - in(1 - t);
}
template <class In>
float in_out_of(In in, float t) {
  return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

template <int N>
float power_in(float t) {
  float r = 1;
  for (int i = 0; i < N; ++i) r *= t;
  return r;
}
float sine_in(float t) {
  return 1 - std::cos(t * kPi / 2);
}
float expo_in(float t) {
  return t <= 0 ? 0 : std::exp2(10 * t - 10);
}
float circ_in(float t) {
  return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
}

// A ball dropped on the target: four arcs of shrinking height.
float bounce_out(float t) {
  constexpr float k = 7.5625f;  // k * (1 / 2.75)^2 = 1: the first arc lands at 1
  constexpr float d = 2.75f;
  if (t < 1 / d) return k * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}
float bounce_in(float t) {
  return 1 - bounce_out(1 - t);
}

// Pulls back by about 10 % before it sets out (the overshoot constant s gives that dip).
constexpr float kBack = 1.70158f;
float back_in(float t, float s) {
  return t * t * ((s + 1) * t - s);
}

// A sine wave of period p (in units of progress) under an exponential envelope.
float elastic_in(float t, float period) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const float shift = period / 4;  // starts the wave at a crest, so in(1) = 1
  return -std::exp2(10 * (t - 1)) * std::sin((t - 1 - shift) * 2 * kPi / period);
}

// The spring as tween libraries publish it: (sin(πt(0.2 + 2.5t³))(1 − t)^2.2 + t)(1 + 1.2(1 − t)). It
// runs past the target, 5 % at half way and 8.4 % at most, and settles on it.
float spring(float t) {
  const float rest = 1 - t;
  return (std::sin(kPi * t * (0.2f + 2.5f * t * t * t)) * std::pow(rest, 2.2f) + t) * (1 + 1.2f * rest);
}

// A swing of period 0.3 under a halving every tenth of the way, 2^(−10t) sin(2πt / 0.3): out to
// 2^(−0.75), about 0.59 of the distance, at t = 0.075, and back past the start. Both ends are 0 (the
// wave alone would leave 2^(−10) sin(2π / 0.3), under 0.001, at the end).
float punch(float t) {
  if (t <= 0 || t >= 1) return 0;
  constexpr float kPeriod = 0.3f;
  return std::exp2(-10 * t) * std::sin(2 * kPi * t / kPeriod);
}

float family(Ease curve, float t, float (*in)(float)) {
  switch (static_cast<int>(curve) % 3) {
    case 0:
      return in(t);
    case 1:
      return out_of(in, t);
    default:
      return in_out_of(in, t);
  }
}

}  // namespace

float ease(Ease curve, float t) {
  switch (curve) {
    case Ease::quad_in:
    case Ease::quad_out:
    case Ease::quad_in_out:
      return family(curve, t, power_in<2>);
    case Ease::cubic_in:
    case Ease::cubic_out:
    case Ease::cubic_in_out:
      return family(curve, t, power_in<3>);
    case Ease::quart_in:
    case Ease::quart_out:
    case Ease::quart_in_out:
      return family(curve, t, power_in<4>);
    case Ease::quint_in:
    case Ease::quint_out:
    case Ease::quint_in_out:
      return family(curve, t, power_in<5>);
    case Ease::sine_in:
    case Ease::sine_out:
    case Ease::sine_in_out:
      return family(curve, t, sine_in);
    case Ease::expo_in:
    case Ease::expo_out:
    case Ease::expo_in_out:
      return family(curve, t, expo_in);
    case Ease::circ_in:
    case Ease::circ_out:
    case Ease::circ_in_out:
      return family(curve, t, circ_in);
    case Ease::spring:
      return spring(t);
    case Ease::bounce_in:
      return bounce_in(t);
    case Ease::bounce_out:
      return bounce_out(t);
    case Ease::bounce_in_out:
      return in_out_of(bounce_in, t);
    case Ease::back_in:
      return back_in(t, kBack);
    case Ease::back_out:
      return out_of([](float x) { return back_in(x, kBack); }, t);
    case Ease::back_in_out:
      // The overshoot of each half is scaled up, so that the whole curve dips as far as back-in.
      return in_out_of([](float x) { return back_in(x, kBack * 1.525f); }, t);
    case Ease::elastic_in:
      return elastic_in(t, 0.3f);
    case Ease::elastic_out:
      return out_of([](float x) { return elastic_in(x, 0.3f); }, t);
    case Ease::elastic_in_out:
      // Each half has the period of a full curve of 0.45 squeezed into it.
      return in_out_of([](float x) { return elastic_in(x, 0.45f); }, t);
    case Ease::punch:
      return punch(t);
    default:
      return t;
  }
}

std::optional<TweenTarget> TweenTarget::axis(std::string_view name, float value) {
  TweenTarget target(Vec3{value, value, value});
  target.x = name == "x";
  target.y = name == "y";
  target.z = name == "z";
  if (!target.x && !target.y && !target.z) return std::nullopt;
  return target;
}

void Tweening::move_to(ObjectRef object, TweenTarget position, const TweenOptions& options) {
  add(object, Channel::position, position, false, options);
}

void Tweening::move_to(ObjectRef object, ObjectRef reference, const TweenOptions& options) {
  if (const Object* r = reference.get()) move_to(object, r->position(), options);
}

void Tweening::rotate_to(ObjectRef object, TweenTarget degrees, const TweenOptions& options) {
  add(object, Channel::orientation, degrees, false, options);
}

void Tweening::rotate_to(ObjectRef object, ObjectRef reference, const TweenOptions& options) {
  if (const Object* r = reference.get()) rotate_to(object, r->euler_angles(), options);
}

void Tweening::rotate_by(ObjectRef object, Vec3 turns, const TweenOptions& options) {
  add(object, Channel::orientation, turns * 360.0f, true, options);
}

void Tweening::scale_to(ObjectRef object, TweenTarget scale, const TweenOptions& options) {
  add(object, Channel::scale, scale, false, options);
}

void Tweening::scale_to(ObjectRef object, ObjectRef reference, const TweenOptions& options) {
  if (const Object* r = reference.get()) scale_to(object, r->local_scale(), options);
}

void Tweening::cancel(ObjectRef object) {
  std::erase_if(tweens_, [&](const Tween& t) { return t.object == object; });
}

bool Tweening::running(ObjectRef object) const {
  if (!object) return false;
  return std::any_of(tweens_.begin(), tweens_.end(), [&](const Tween& t) { return t.object == object; });
}

void Tweening::add(ObjectRef object, Channel channel, TweenTarget target, bool relative,
                   const TweenOptions& options) {
  const Object* o = object.get();
  if (!o) return;
  std::erase_if(tweens_, [&](const Tween& t) { return t.object == object && t.channel == channel; });
  Tween tween{object,       channel, {target.x, target.y, target.z}, relative, false, options, 0, 0, {},
              target.value, {}};
  // A delay that is not a positive number is no delay.
  const double delay = options.delay > 0 ? options.delay : 0;
  tween.begin = now(options) + delay;
  tween.rate = options.duration > 0 ? 1 / options.duration : 0;
  if (delay == 0) begin_from_here(tween, *o);
  tweens_.push_back(tween);
  if (!runtime_.scheduler().running(driver_)) driver_ = runtime_.scheduler().start(drive());
}

double Tweening::now(const TweenOptions& options) const {
  return options.real_time ? runtime_.time().realtime() : runtime_.time().time();
}

void Tweening::begin_from_here(Tween& tween, const Object& object) const {
  tween.started = true;
  tween.from = read(object, tween.channel, tween.options.local);
  float* from = &tween.from.x;
  float* to = &tween.to.x;
  for (int i = 0; i < 3; ++i) {
    if (!tween.axes[i]) {
      to[i] = from[i];
    } else if (tween.relative) {
      to[i] = from[i] + to[i];
    } else if (tween.channel == Channel::orientation) {
      // The shorter way round: the difference wrapped into [-180, 180).
      const float turn = std::fmod(to[i] - from[i], 360.0f);
      const float wrapped = turn >= 180 ? turn - 360 : turn < -180 ? turn + 360 : turn;
      to[i] = from[i] + wrapped;
    }
  }
  tween.delta = tween.to - tween.from;
}

// Sums of frame steps fall a hair short of a duration; that hair is not one more frame.
constexpr double kSlack = 1e-9;

double Tweening::next_round(Tween& tween, double clock, double round) {
  // A loop's clock starts again with each round (out and back for a ping-pong), so the progress of
  // a long-running loop keeps its precision.
  const double progress = (clock - tween.begin) * tween.rate;
  tween.begin += std::floor((progress + kSlack) / round) * round / tween.rate;
  return (clock - tween.begin) * tween.rate;
}

bool Tweening::advance(Tween& tween, Object& object, double clock) const {
  if (!tween.started) {
    if (clock < tween.begin - kSlack) return true;
    begin_from_here(tween, object);
  }
  double progress = tween.options.duration > 0 ? (clock - tween.begin) * tween.rate : 1;
  bool over = false;
  switch (tween.options.loop) {
    case Loop::restart:
      if (progress >= 1 - kSlack && tween.rate > 0) progress = next_round(tween, clock, 1);
      break;
    case Loop::ping_pong:
      if (progress >= 2 - kSlack) progress = next_round(tween, clock, 2);
      if (progress > 1) progress = 2 - progress;  // on the way back
      break;
    default:
      over = progress >= 1 - kSlack;
      break;
  }
  const float cycle = over ? 1.0f : std::clamp(static_cast<float>(progress), 0.0f, 1.0f);
  write(object, tween.channel, tween.options.local,
        tween.from + tween.delta * ease(tween.options.ease, cycle));
  return !over;
}

Vec3 Tweening::read(const Object& object, Channel channel, bool local) {
  switch (channel) {
    case Channel::position:
      return local ? object.local_position() : object.position();
    case Channel::orientation:
      return local ? object.local_euler_angles() : object.euler_angles();
    case Channel::scale:
      break;
  }
  return object.local_scale();
}

void Tweening::write(Object& object, Channel channel, bool local, Vec3 value) {
  switch (channel) {
    case Channel::position:
      return local ? object.set_local_position(value) : object.set_position(value);
    case Channel::orientation:
      return local ? object.set_local_euler_angles(value) : object.set_euler_angles(value);
    case Channel::scale:
      return object.set_local_scale(value);
  }
}

Sequence Tweening::drive() {
  while (!tweens_.empty()) {
    co_await next_frame();
    const double scaled = runtime_.time().time(), real = runtime_.time().realtime();
    size_t kept = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
      Tween& tween = tweens_[i];
      Object* object = tween.object.get();
      if (!object || !advance(tween, *object, tween.options.real_time ? real : scaled)) continue;
      if (kept != i) tweens_[kept] = tween;
      ++kept;
    }
    tweens_.resize(kept);
  }
}

}  // namespace platform
