// Stand-in sounds made from clip names: a tone or a noise burst, chosen and shaped by a hash.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "window/sound/mixer.h"

namespace window {
namespace {

// FNV-1a, 64 bits: the same name gives the same sound on every run.
uint64_t hash_of(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// splitmix64: a fixed sequence of numbers from the hash.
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

 private:
  uint64_t state_;
};

bool sounds_like_noise(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNoisy = {
      "crash", "engine", "motor", "skid", "noise", "ambience", "wind", "explosion", "brake"};
  return std::any_of(kNoisy.begin(), kNoisy.end(),
                     [&](std::string_view word) { return name.find(word) != std::string_view::npos; });
}

}  // namespace

std::vector<float> generate_clip(std::string_view name, int sample_rate) {
  const float rate = static_cast<float>(std::max(sample_rate, 1));
  Numbers numbers(hash_of(name));
  const size_t length = static_cast<size_t>(numbers.between(0.6f, 1.4f) * rate);
  std::vector<float> samples(length);
  const float attack = numbers.between(0.005f, 0.04f) * rate;  // in samples
  const float decay = numbers.between(0.15f, 0.8f) * rate;     // time constant, in samples
  const float fade = 0.02f * rate;                             // down to silence at the end

  if (sounds_like_noise(name)) {
    // White noise through a one-pole low-pass: low cut-offs rumble (engines), high ones hiss.
    const float smoothing = numbers.between(0.05f, 0.6f);
    float low = 0;
    for (float& s : samples) {
      low += smoothing * (numbers.between(-1.0f, 1.0f) - low);
      s = low;
    }
  } else {
    // Two octaves of semitones from A3, with an overtone of the fifth, octave or twelfth.
    static constexpr std::array<float, 3> kOvertones = {1.5f, 2.0f, 3.0f};
    const float pitch = 220.0f * std::exp2(static_cast<float>(numbers.next() % 25) / 12.0f);
    const float overtone = kOvertones[numbers.next() % kOvertones.size()];
    const float overtone_level = numbers.between(0.0f, 0.5f);
    const double step = 2.0 * std::numbers::pi * static_cast<double>(pitch / rate);
    for (size_t i = 0; i < length; ++i) {
      const double phase = step * static_cast<double>(i);
      samples[i] = static_cast<float>(std::sin(phase) + overtone_level * std::sin(overtone * phase));
    }
  }

  float peak = 0;
  for (size_t i = 0; i < length; ++i) {
    const float t = static_cast<float>(i);
    const float remaining = static_cast<float>(length - 1 - i);
    float envelope = std::min(t / attack, 1.0f) * std::exp(-t / decay);
    envelope *= std::min(remaining / fade, 1.0f);
    samples[i] *= envelope;
    peak = std::max(peak, std::abs(samples[i]));
  }
  if (peak > 0) {
    for (float& s : samples) s *= 0.5f / peak;
  }
  return samples;
}

}  // namespace window
