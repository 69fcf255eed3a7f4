#pragma once
// The driven vehicle as the window hears it: its engine, whose pitch and loudness follow the speed and
// the throttle, with a voice for each kind of vehicle; the tyres squealing when it slides; the wind
// past an airplane. Synthesised sample by sample on the audio thread, so the pitch glides with the
// speed instead of stepping from clip to clip.

#include <array>
#include <cstddef>
#include <cstdint>

namespace window {

enum class Engine { none, car, truck, bike, plane };

// What the window hears of the driven vehicle, set once a frame.
struct Vehicle {
  Engine engine = Engine::none;  // none: no vehicle is driven, the engine falls silent
  float speed = 0;               // m/s, whichever way it goes
  float throttle = 0;            // 0..1: how hard the engine works (for the airplane, its lever)
  float slide = 0;               // m/s across its heading: what the tyres let slip
};

// The engine's fundamental, its firing rate, in Hz: from idle at rest up to the top of its range at
// the kind's top speed, and a little higher the harder it works.
float engine_frequency(Engine engine, float speed, float throttle);

// Synthesises the vehicle's sound. Made and used under the mixer's lock: set() from the main
// thread's update, add_to() from the audio thread's mix.
class VehicleSynth {
 public:
  explicit VehicleSynth(int sample_rate);

  // The sound to glide to: the vehicle, at `gain` (the master volume; 0 silences it all).
  void set(const Vehicle& vehicle, float gain);
  // Adds `frames` of the sound to both channels of `stereo`.
  void add_to(float* stereo, size_t frames);

 private:
  // One kind's voice; only the driven kind's is heard, the others fade out.
  struct Voice {
    double phase = 0;  // turns of the current cycle
    float frequency = 0, loudness = 0, squeal = 0, wind = 0;
    float frequency_target = 0, loudness_target = 0, squeal_target = 0, wind_target = 0;
    float unevenness_from = 1, unevenness_to = 1;  // the loudness of this cycle, glided across it
    float tone = 0, air = 0;                       // the filters' states
    double squeal_phase = 0, squeal_wobble = 0;
    bool sounding() const;
  };

  void voice(size_t kind, Voice& v, float* stereo, size_t frames);
  float noise();

  const float rate_;
  const float glide_, fade_, ramp_;  // per-sample coefficients and steps
  std::array<Voice, 4> voices_;      // car, truck, bike, plane
  float gain_ = 0, gain_target_ = 0;
  float speed_ = 0, throttle_ = 0;
  uint32_t noise_ = 0x9e3779b9u;
};

}  // namespace window
