#pragma once
// The small pieces every generated sound is made of: a fixed sequence of numbers from a seed, a sine
// read from a table, envelopes and one-pole filters. Everything here is deterministic: the same seed
// and the same calls give the same samples on every run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <string_view>

namespace window::dsp {

constexpr double kTwoPi = 2 * std::numbers::pi;

// FNV-1a, 64 bits: a seed from a name.
constexpr uint64_t hash_of(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// splitmix64: a fixed sequence of numbers from a seed.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // 0 to 1, from the top 24 bits.
  float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }
  float between(float low, float high) { return low + (high - low) * unit(); }
  // -1 to 1: white noise.
  float noise() { return between(-1.0f, 1.0f); }
  // 0 to n - 1 (n > 0).
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  uint64_t state_;
};

// One cycle of a waveform made of harmonics (the first is the fundamental), for a phase in turns,
// from a table with linear interpolation (for a sine, an error below 3e-7).
class Wavetable {
 public:
  static constexpr size_t kSize = 4096;
  // The harmonics' levels; the cycle is scaled to peak at 1.
  explicit Wavetable(std::initializer_list<float> harmonics) {
    float peak = 0;
    for (size_t i = 0; i <= kSize; ++i) {
      double s = 0, k = 1;
      for (float level : harmonics) s += level * std::sin(kTwoPi * k++ * static_cast<double>(i) / kSize);
      table_[i] = static_cast<float>(s);
      peak = std::max(peak, std::abs(table_[i]));
    }
    if (peak > 0) {
      for (float& v : table_) v /= peak;
    }
  }
  // Any phase: the whole turns are dropped.
  float operator()(double turns) const {
    const double x = (turns - std::floor(turns)) * kSize;
    const size_t i = std::min(static_cast<size_t>(x), kSize - 1);
    const float frac = static_cast<float>(x - static_cast<double>(i));
    return table_[i] + frac * (table_[i + 1] - table_[i]);
  }

 private:
  std::array<float, kSize + 1> table_{};
};

// sin(2 pi x): one table for the whole program, made on first use.
inline const Wavetable& sine() {
  static const Wavetable table{1};
  return table;
}

// The coefficient of a one-pole smoother with time constant `seconds`: each sample moves
// that share of the way to its target.
inline float smoothing(float seconds, float rate) {
  return seconds > 0 ? 1.0f - std::exp(-1.0f / (seconds * rate)) : 1.0f;
}

// The coefficient of a one-pole low-pass at `hertz`.
inline float lowpass_coefficient(float hertz, float rate) {
  return 1.0f - std::exp(static_cast<float>(-kTwoPi) * hertz / rate);
}

// A one-pole low-pass; the input minus its output is the matching high-pass.
struct OnePole {
  float state = 0;
  float operator()(float in, float coefficient) { return state += coefficient * (in - state); }
};

// A note's loudness over time: a linear attack, an exponential decay towards a sustain level, and a
// linear release once the note is let go. Times in seconds; the decay is a time constant.
struct Envelope {
  float attack = 0.005f;
  float decay = 0.3f;
  float sustain = 0;  // the share of the peak the decay falls towards
  float release = 0.05f;

  // One note's envelope, sample by sample, held for `held` seconds.
  class Run {
   public:
    Run(const Envelope& e, float held, float rate)
        : attack_(std::max(1.0f, e.attack * rate)),
          sustain_(e.sustain),
          fall_(std::exp(-1.0f / std::max(1.0f, e.decay * rate))),
          held_(static_cast<size_t>(std::max(0.0f, held) * rate)),
          release_(static_cast<size_t>(std::max(0.0f, e.release) * rate)) {}
    // Samples until the note is silent.
    size_t length() const { return held_ + release_; }
    float next() {
      const size_t i = at_++;
      if (i < held_) {
        if (static_cast<float>(i) < attack_) return level_ = static_cast<float>(i) / attack_;
        decaying_ *= fall_;
        return level_ = sustain_ + (1 - sustain_) * decaying_;
      }
      if (i == held_) let_go_ = level_;
      const size_t into = i - held_;
      return into < release_ ? let_go_ * (1 - static_cast<float>(into) / static_cast<float>(release_)) : 0;
    }

   private:
    float attack_, sustain_, fall_;
    size_t held_, release_;
    size_t at_ = 0;
    float decaying_ = 1, level_ = 0, let_go_ = 0;
  };
};

}  // namespace window::dsp
