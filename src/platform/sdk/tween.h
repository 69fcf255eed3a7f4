#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace platform {

// Easing curves by their codes in scene data: progress 0..1 in, eased progress out. Every curve
// starts at 0; every curve but punch ends at 1. Back, elastic and spring overshoot (leave 0..1).
enum class Ease : int {
  quad_in,
  quad_out,
  quad_in_out,
  cubic_in,
  cubic_out,
  cubic_in_out,
  quart_in,
  quart_out,
  quart_in_out,
  quint_in,
  quint_out,
  quint_in_out,
  sine_in,
  sine_out,
  sine_in_out,
  expo_in,
  expo_out,
  expo_in_out,
  circ_in,
  circ_out,
  circ_in_out,
  linear,
  spring,
  bounce_in,
  bounce_out,
  bounce_in_out,
  back_in,
  back_out,
  back_in_out,
  elastic_in,
  elastic_out,
  elastic_in_out,
  // An impulse: a decaying shake that sets out toward the target and settles back where it began.
  punch,
};
inline constexpr int kEaseCount = 33;

// The eased progress of `t`; a code outside the table eases linearly.
float ease(Ease curve, float t);

enum class Loop : int {
  once,       // ends at the target
  restart,    // jumps back to the start at every cycle's end, for ever
  ping_pong,  // runs to the target and back, for ever
};

struct TweenOptions {
  double duration = 1;     // seconds of one cycle
  double delay = 0;        // seconds before it starts, on the same clock
  bool local = false;      // positions and orientations in the parent's space
  bool real_time = false;  // runs on unscaled time: on while the game's time scale is 0
  Ease ease = Ease::linear;
  Loop loop = Loop::once;
};

// A target for some axes: the others keep the values they have when the tween starts.
struct TweenTarget {
  Vec3 value;
  bool x = true, y = true, z = true;

  TweenTarget(Vec3 all) : value(all) {}  // NOLINT: a vector is a target for every axis
  // One axis by its name, "x", "y" or "z"; empty for any other name.
  static std::optional<TweenTarget> axis(std::string_view name, float value);
};

// The tweening library as the game reaches it: move, rotate and scale tweens of scene objects.
//
// A tween reads its start when its delay is over and writes the object once per frame, after the
// components' updates. An object has at most one tween per channel (position, orientation, scale):
// a new one takes the channel over from wherever the object is. A destroyed object ends its tweens.
// Orientations are tweened as Euler angles in degrees.
class Tweening : public Service {
 public:
  explicit Tweening(Runtime& runtime) : runtime_(runtime) {}

  void move_to(ObjectRef object, TweenTarget position, const TweenOptions& options);
  // Toward the world position of `reference` as it is now (taken as a local position with `local`).
  void move_to(ObjectRef object, ObjectRef reference, const TweenOptions& options);
  // Each axis takes the shorter way round to its angle.
  void rotate_to(ObjectRef object, TweenTarget degrees, const TweenOptions& options);
  // Toward the world orientation of `reference` as it is now.
  void rotate_to(ObjectRef object, ObjectRef reference, const TweenOptions& options);
  // Turns by whole and part turns per axis: 1 is 360 degrees, 2.5 two and a half turns.
  void rotate_by(ObjectRef object, Vec3 turns, const TweenOptions& options);
  void scale_to(ObjectRef object, TweenTarget scale, const TweenOptions& options);
  // Toward the local scale of `reference` as it is now.
  void scale_to(ObjectRef object, ObjectRef reference, const TweenOptions& options);

  // Ends every tween of the object where it stands.
  void cancel(ObjectRef object);
  // Whether a tween of the object is waiting or running.
  bool running(ObjectRef object) const;
  size_t count() const { return tweens_.size(); }
  // The service's own sequence, which runs the tweens while there are any.
  RoutineId driver() const { return driver_; }

 private:
  enum class Channel : uint8_t { position, orientation, scale };
  struct Tween {
    ObjectRef object;
    Channel channel;
    bool axes[3];
    bool relative;  // `to` is an amount added to the start
    bool started;
    TweenOptions options;
    double begin;  // on the tween's clock
    double rate;   // cycles per second
    Vec3 from, to, delta;
  };

  void add(ObjectRef object, Channel channel, TweenTarget target, bool relative, const TweenOptions& options);
  double now(const TweenOptions& options) const;
  void begin_from_here(Tween& tween, const Object& object) const;
  // False once the tween is over.
  bool advance(Tween& tween, Object& object, double clock) const;
  // Starts the round the clock is in; returns the progress into it.
  static double next_round(Tween& tween, double clock, double round);
  static Vec3 read(const Object& object, Channel channel, bool local);
  static void write(Object& object, Channel channel, bool local, Vec3 value);
  Sequence drive();

  Runtime& runtime_;
  std::vector<Tween> tweens_;
  RoutineId driver_;
};

}  // namespace platform
