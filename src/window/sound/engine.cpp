#include "window/sound/engine.h"

#include <algorithm>
#include <cmath>

#include "window/sound/dsp.h"

namespace window {
namespace {

// How each kind sounds.
struct Design {
  float idle, top;   // the fundamental at rest and at top speed, Hz
  float top_speed;   // m/s
  float rev;         // the share by which full throttle raises the pitch
  float level;       // loudness at full throttle
  float unevenness;  // how much one firing differs from the next
  float rumble;      // the noise of each firing
  float brightness;  // the low-pass cut-off with the throttle closed, Hz (twice it wide open)
  float squeal;      // the tyres' squeal, Hz; 0 for none
  float wind;        // the wind's level at top speed
};

// A four-cylinder car, a diesel truck (low, uneven, rattling), a motorbike (high and buzzing) and a
// propeller (a smooth drone and the wind).
constexpr std::array<Design, 4> kDesigns = {{
    {38, 165, 38, 0.12f, 0.30f, 0.06f, 0.10f, 1400, 1050, 0.03f},
    {24, 92, 32, 0.10f, 0.34f, 0.15f, 0.25f, 800, 780, 0.02f},
    {55, 240, 30, 0.15f, 0.28f, 0.09f, 0.14f, 2400, 1250, 0.04f},
    {30, 95, 80, 0.25f, 0.30f, 0.02f, 0.04f, 1600, 0, 0.12f},
}};

// One cycle of each kind's engine, by its harmonics: the car's falling off smoothly, the truck's
// strong far up, the bike's buzzing, the propeller's few.
const dsp::Wavetable& wave_of(size_t kind) {
  static const std::array<dsp::Wavetable, 4> waves = {
      dsp::Wavetable{1, .55f, .4f, .28f, .2f, .14f, .09f, .06f, .04f, .03f},
      dsp::Wavetable{1, .8f, .65f, .5f, .42f, .33f, .26f, .2f, .15f, .1f},
      dsp::Wavetable{1, .7f, .5f, .42f, .33f, .25f, .18f, .12f, .08f, .05f},
      dsp::Wavetable{1, .3f, .5f, .15f, .22f, .06f, .08f},
  };
  return waves[kind];
}

constexpr float kSquealLevel = 0.3f;
constexpr float kSlideFrom = 1.5f, kSlideFull = 6;  // m/s of slip: the squeal starts, and is loudest
constexpr float kSilent = 1e-6f;

float finite_unit(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
float finite_positive(float v) {
  return std::isfinite(v) ? std::max(std::fabs(v), 0.0f) : 0.0f;
}
size_t index_of(Engine e) {
  return static_cast<size_t>(e) - 1;
}

}  // namespace

float engine_frequency(Engine engine, float speed, float throttle) {
  if (engine == Engine::none) return 0;
  const Design& d = kDesigns[index_of(engine)];
  const float share = std::min(finite_positive(speed) / d.top_speed, 1.2f);
  return (d.idle + (d.top - d.idle) * share) * (1 + d.rev * finite_unit(throttle));
}

VehicleSynth::VehicleSynth(int sample_rate)
    : rate_(static_cast<float>(std::max(sample_rate, 1))),
      glide_(dsp::smoothing(0.05f, rate_)),
      fade_(dsp::smoothing(0.03f, rate_)),
      ramp_(1.0f / (0.005f * rate_)) {}

bool VehicleSynth::Voice::sounding() const {
  return loudness > kSilent || loudness_target > 0 || squeal > kSilent || squeal_target > 0 ||
         wind > kSilent || wind_target > 0;
}

void VehicleSynth::set(const Vehicle& vehicle, float gain) {
  gain_target_ = finite_unit(gain);
  const float speed = finite_positive(vehicle.speed), throttle = finite_unit(vehicle.throttle);
  const float slide = finite_positive(vehicle.slide);
  for (size_t kind = 0; kind < voices_.size(); ++kind) {
    Voice& v = voices_[kind];
    const Design& d = kDesigns[kind];
    if (vehicle.engine == Engine::none || index_of(vehicle.engine) != kind) {
      v.loudness_target = v.squeal_target = v.wind_target = 0;
      continue;
    }
    const float share = std::min(speed / d.top_speed, 1.0f);
    v.frequency_target = engine_frequency(vehicle.engine, speed, throttle);
    if (!v.sounding()) v.frequency = v.frequency_target;  // starts at its pitch, no glide from nothing
    v.loudness_target = d.level * (0.35f + 0.65f * throttle) * (0.85f + 0.15f * share);
    v.squeal_target =
        d.squeal > 0 ? kSquealLevel * std::clamp((slide - kSlideFrom) / (kSlideFull - kSlideFrom), 0.0f, 1.0f)
                     : 0;
    v.wind_target = d.wind * share;
  }
  throttle_ = throttle;
  speed_ = speed;
}

float VehicleSynth::noise() {
  // xorshift32: cheap white noise for the audio thread.
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  return static_cast<float>(static_cast<int32_t>(noise_)) / 2147483648.0f;
}

void VehicleSynth::add_to(float* stereo, size_t frames) {
  if (gain_ <= 0 && gain_target_ <= 0) return;
  for (size_t kind = 0; kind < voices_.size(); ++kind) {
    if (voices_[kind].sounding()) voice(kind, voices_[kind], stereo, frames);
  }
  // The master volume's ramp, as every voice took it.
  const float most = ramp_ * static_cast<float>(frames);
  gain_ += std::clamp(gain_target_ - gain_, -most, most);
}

void VehicleSynth::voice(size_t kind, Voice& v, float* stereo, size_t frames) {
  const Design& d = kDesigns[kind];
  const dsp::Wavetable& sine = dsp::sine();
  const dsp::Wavetable& wave = wave_of(kind);
  const float tone_cut = dsp::lowpass_coefficient(d.brightness * (1 + throttle_), rate_);
  const float air_cut = dsp::lowpass_coefficient(600 + 1500 * std::min(speed_ / d.top_speed, 1.0f), rate_);
  float gain = gain_;
  for (size_t i = 0; i < frames; ++i) {
    gain += std::clamp(gain_target_ - gain, -ramp_, ramp_);
    v.frequency += glide_ * (v.frequency_target - v.frequency);
    v.loudness += fade_ * (v.loudness_target - v.loudness);
    v.squeal += fade_ * (v.squeal_target - v.squeal);
    v.wind += fade_ * (v.wind_target - v.wind);

    v.phase += v.frequency / rate_;
    if (v.phase >= 1) {
      v.phase -= std::floor(v.phase);
      v.unevenness_from = v.unevenness_to;
      v.unevenness_to = 1 + d.unevenness * noise();
    }
    const float x = static_cast<float>(v.phase);
    // Each firing: a burst of noise at the start of the cycle.
    const float after = 1 - x, a2 = after * after, a4 = a2 * a2;
    const float hiss = noise();
    const float uneven = v.unevenness_from + (v.unevenness_to - v.unevenness_from) * x;
    v.tone += tone_cut * (uneven * wave(v.phase) + d.rumble * hiss * a4 * a4 - v.tone);
    float s = v.loudness * v.tone;

    if (v.squeal > kSilent) {
      // The tyres: a high tone that wavers, with a little of the road's noise.
      v.squeal_wobble += 7.0 / rate_;
      v.squeal_phase += d.squeal * (1 + 0.02f * sine(v.squeal_wobble)) / rate_;
      // Whole turns dropped, so that the phases keep their precision however long it squeals.
      if (v.squeal_phase >= 1) v.squeal_phase -= 1;
      if (v.squeal_wobble >= 1) v.squeal_wobble -= 1;
      s += v.squeal * (sine(v.squeal_phase) + 0.3f * sine(2 * v.squeal_phase) + 0.15f * hiss);
    }
    if (v.wind > kSilent) {
      v.air += air_cut * (hiss - v.air);
      s += v.wind * v.air;
    }
    s *= gain;
    stereo[2 * i] += s;
    stereo[2 * i + 1] += s;
  }
  if (v.loudness < kSilent && v.loudness_target == 0) v.loudness = 0;
  if (v.squeal < kSilent && v.squeal_target == 0) v.squeal = 0;
  if (v.wind < kSilent && v.wind_target == 0) v.wind = 0;
}

}  // namespace window
