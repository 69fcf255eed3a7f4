// The game's clips, each made by the program from its name: the interface's click and whoosh, the
// chimes of checkpoints and coins, the thuds of crashes, the city's hum and the music.

#include <algorithm>
#include <array>
#include <cmath>

#include "window/sound/dsp.h"
#include "window/sound/mixer.h"
#include "window/sound/music.h"

namespace window {
namespace {

using dsp::kTwoPi;

// Scales the clip so that its loudest sample is `peak`.
void normalise(std::vector<float>& samples, float peak) {
  float loudest = 0;
  for (float s : samples) loudest = std::max(loudest, std::abs(s));
  if (loudest > 0) {
    for (float& s : samples) s *= peak / loudest;
  }
}

// A one-shot starts and ends at silence: 1 ms in, 20 ms out.
void fade_ends(std::vector<float>& samples, float rate) {
  const float in = 0.001f * rate, out = 0.02f * rate;
  for (size_t i = 0; i < samples.size(); ++i) {
    const float from_start = static_cast<float>(i), to_end = static_cast<float>(samples.size() - 1 - i);
    samples[i] *= std::min({from_start / in, to_end / out, 1.0f});
  }
}

size_t samples_of(float seconds, float rate) {
  return static_cast<size_t>(seconds * rate);
}

// A struck bell-like note: partials at whole multiples of `hertz`, the higher ones dying sooner.
void bell(std::vector<float>& out, size_t start, double hertz, float level, float decay, float rate,
          std::initializer_list<float> partials) {
  const dsp::Wavetable& sine = dsp::sine();
  const float attack = 0.002f * rate;
  for (size_t i = start; i < out.size(); ++i) {
    const float t = static_cast<float>(i - start);
    const double phase = hertz * static_cast<double>(t) / rate;
    float s = 0, k = 1;
    for (float partial : partials) {
      s += partial * std::exp(-t * k / (decay * rate)) * sine(phase * static_cast<double>(k));
      ++k;
    }
    out[i] += level * std::min(t / attack, 1.0f) * s;
  }
}

// A button: a bright tick over a short knock, 40 ms.
std::vector<float> click(float rate) {
  std::vector<float> out(samples_of(0.04f, rate));
  dsp::Numbers numbers(1);
  const dsp::Wavetable& sine = dsp::sine();
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    const float tick = std::exp(-t / 0.004f) * sine(2200.0 * t);
    const float knock = 0.6f * std::exp(-t / 0.008f) * sine(700.0 * t);
    const float grain = t < 0.0015f ? 0.4f * numbers.noise() : 0.0f;
    out[i] = tick + knock + grain;
  }
  fade_ends(out, rate);
  normalise(out, 0.5f);
  return out;
}

// A panel sliding in: noise through a band-pass that sweeps up and back down, 0.45 s.
std::vector<float> whoosh(float rate) {
  std::vector<float> out(samples_of(0.45f, rate));
  dsp::Numbers numbers(2);
  float low = 0, band = 0;  // a state-variable filter
  for (size_t i = 0; i < out.size(); ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(out.size());  // 0..1 through the clip
    const float swell = std::sin(static_cast<float>(std::numbers::pi) * x);
    const float centre = 350.0f + 2600.0f * swell * swell;
    const float f = 2 * std::sin(static_cast<float>(std::numbers::pi) * centre / rate);
    const float high = numbers.noise() - low - 0.7f * band;
    band += f * high;
    low += f * band;
    out[i] = std::pow(swell, 1.5f) * band;
  }
  fade_ends(out, rate);
  normalise(out, 0.4f);
  return out;
}

// A checkpoint: a rising arpeggio of bells, C E G C, 0.9 s.
std::vector<float> checkpoint_chime(float rate) {
  std::vector<float> out(samples_of(0.9f, rate));
  const std::array<int, 4> notes = {84, 88, 91, 96};
  for (size_t n = 0; n < notes.size(); ++n) {
    bell(out, samples_of(0.06f * static_cast<float>(n), rate), frequency_of(notes[n]),
         n + 1 == notes.size() ? 1.0f : 0.7f, 0.3f, rate, {1.0f, 0.4f, 0.2f});
  }
  fade_ends(out, rate);
  normalise(out, 0.5f);
  return out;
}

// A coin picked up: two quick notes a fourth apart, B then E, 0.5 s.
std::vector<float> coin_chime(float rate) {
  std::vector<float> out(samples_of(0.5f, rate));
  const size_t second = samples_of(0.07f, rate);
  const dsp::Wavetable& sine = dsp::sine();
  for (size_t i = 0; i < out.size(); ++i) {
    const bool high = i >= second;
    const float t = static_cast<float>(high ? i - second : i) / rate;
    const double phase = frequency_of(high ? 88 : 83) * t;
    // Odd partials: a soft square.
    const float tone = sine(phase) + 0.3f * sine(3 * phase) + 0.12f * sine(5 * phase);
    const float level = high ? std::exp(-t / 0.16f) : 0.8f;
    out[i] = level * std::min(t / 0.002f, 1.0f) * tone;
  }
  fade_ends(out, rate);
  normalise(out, 0.45f);
  return out;
}

// A blow: a low thump falling in pitch, a muffled burst and a short crunch.
void thud(std::vector<float>& out, float rate, dsp::Numbers& numbers) {
  const dsp::Wavetable& sine = dsp::sine();
  const float muffle = dsp::lowpass_coefficient(400, rate), crunch = dsp::lowpass_coefficient(2500, rate);
  dsp::OnePole low, mid;
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    phase += (38.0 + 72.0 * std::exp(-t / 0.06f)) / rate;
    const float n = numbers.noise();
    const float body = std::exp(-t / 0.18f) * sine(phase);
    const float burst = 0.9f * std::exp(-t / 0.09f) * low(n, muffle);
    const float grit = 0.35f * std::exp(-t / 0.03f) * (mid(n, crunch) - low.state);
    out[i] += std::min(t / 0.001f, 1.0f) * (body + burst + grit);
  }
}

// A vehicle hitting something: the thud, 0.7 s.
std::vector<float> crash(float rate) {
  std::vector<float> out(samples_of(0.7f, rate));
  dsp::Numbers numbers(3);
  thud(out, rate, numbers);
  fade_ends(out, rate);
  normalise(out, 0.6f);
  return out;
}

// A rider thrown off: the thud, a clank of metal and the bike scraping along, 1.1 s.
std::vector<float> bike_crash(float rate) {
  std::vector<float> out(samples_of(1.1f, rate));
  dsp::Numbers numbers(4);
  thud(out, rate, numbers);
  const dsp::Wavetable& sine = dsp::sine();
  float low = 0, band = 0, wobble = 1;
  const float f = 2 * std::sin(static_cast<float>(std::numbers::pi) * 1800.0f / rate);
  const size_t end = out.size();
  for (size_t i = 0; i < end; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float clank =
        std::exp(-t / 0.12f) * (0.5f * sine(523 * t) + 0.35f * sine(1307 * t) + 0.2f * sine(2101 * t));
    const float high = numbers.noise() - low - 0.5f * band;
    band += f * high;
    low += f * band;
    if (i % 2000 == 0) wobble = numbers.between(0.5f, 1.0f);  // the scrape catches and slips
    const float scrape_level = t < 0.05f ? 0.0f : std::min((t - 0.05f) / 0.05f, 1.0f) * (1 - t / 1.1f);
    out[i] += 0.5f * clank + 0.25f * wobble * scrape_level * band;
  }
  fade_ends(out, rate);
  normalise(out, 0.6f);
  return out;
}

// The city around a level: distant traffic rumbling and swelling, two cars passing far off; 12 s that
// loop without a seam (the last second is faded into the first).
std::vector<float> city_ambience(float rate) {
  const size_t length = samples_of(12, rate), overlap = samples_of(1, rate);
  std::vector<float> made(length + overlap);
  dsp::Numbers numbers(5);
  const float rumble = dsp::lowpass_coefficient(250, rate), hiss = dsp::lowpass_coefficient(2000, rate);
  dsp::OnePole low, high;
  float brown = 0, pass_low = 0, pass_band = 0;
  const float pass_f = 2 * std::sin(static_cast<float>(std::numbers::pi) * 700.0f / rate);
  for (size_t i = 0; i < made.size(); ++i) {
    const float t = static_cast<float>(i % length) / rate;
    const float n = numbers.noise();
    brown = 0.995f * brown + 0.05f * n;
    const float swell = 0.7f + 0.3f * std::sin(static_cast<float>(kTwoPi) * t / 6.0f);
    float passing = 0;
    for (const float at : {3.0f, 8.5f}) passing += std::exp(-(t - at) * (t - at) / 0.8f);
    const float h = pass_low;
    const float hp = n - h - 0.6f * pass_band;
    pass_band += pass_f * hp;
    pass_low += pass_f * pass_band;
    made[i] = swell * low(brown, rumble) + 0.08f * high(n, hiss) + 0.25f * passing * pass_band;
  }
  std::vector<float> out(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(length));
  for (size_t i = 0; i < overlap; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(overlap);
    const float in = std::sin(0.5f * static_cast<float>(std::numbers::pi) * x);
    const float out_share = std::cos(0.5f * static_cast<float>(std::numbers::pi) * x);
    out[i] = in * made[i] + out_share * made[length + i];
  }
  normalise(out, 0.18f);
  return out;
}

// A name no sound is designed for: a tone or a noise burst, chosen and shaped by a hash of the name.
std::vector<float> stand_in(std::string_view name, float rate) {
  dsp::Numbers numbers(dsp::hash_of(name));
  const size_t length = static_cast<size_t>(numbers.between(0.6f, 1.4f) * rate);
  std::vector<float> samples(length);
  const float attack = numbers.between(0.005f, 0.04f) * rate;  // in samples
  const float decay = numbers.between(0.15f, 0.8f) * rate;     // time constant, in samples
  const float fade = 0.02f * rate;                             // down to silence at the end
  static constexpr std::array<std::string_view, 9> kNoisy = {
      "crash", "engine", "motor", "skid", "noise", "ambience", "wind", "explosion", "brake"};
  const bool noisy = std::any_of(kNoisy.begin(), kNoisy.end(), [&](std::string_view word) {
    return name.find(word) != std::string_view::npos;
  });
  if (noisy) {
    // White noise through a one-pole low-pass: low cut-offs rumble, high ones hiss.
    const float smoothing = numbers.between(0.05f, 0.6f);
    float low = 0;
    for (float& s : samples) {
      low += smoothing * (numbers.noise() - low);
      s = low;
    }
  } else {
    // Two octaves of semitones from A3, with an overtone of the fifth, octave or twelfth.
    static constexpr std::array<float, 3> kOvertones = {1.5f, 2.0f, 3.0f};
    const float pitch = 220.0f * std::exp2(static_cast<float>(numbers.next() % 25) / 12.0f);
    const float overtone = kOvertones[numbers.next() % kOvertones.size()];
    const float overtone_level = numbers.between(0.0f, 0.5f);
    const double step = kTwoPi * static_cast<double>(pitch / rate);
    for (size_t i = 0; i < length; ++i) {
      const double phase = step * static_cast<double>(i);
      samples[i] = static_cast<float>(std::sin(phase) + overtone_level * std::sin(overtone * phase));
    }
  }
  for (size_t i = 0; i < length; ++i) {
    const float t = static_cast<float>(i);
    const float remaining = static_cast<float>(length - 1 - i);
    samples[i] *= std::min(t / attack, 1.0f) * std::exp(-t / decay) * std::min(remaining / fade, 1.0f);
  }
  normalise(samples, 0.5f);
  return samples;
}

}  // namespace

std::vector<float> generate_clip(std::string_view name, int sample_rate) {
  const float rate = static_cast<float>(std::max(sample_rate, 1));
  // The menu's three tracks are the menu's music from three seeds; the level has one.
  struct Music {
    std::string_view name;
    MusicStyle style;
    uint64_t seed;
  };
  static constexpr std::array<Music, 4> kMusic = {{{"menu_music_1", MusicStyle::menu, 1},
                                                   {"menu_music_2", MusicStyle::menu, 2},
                                                   {"menu_music_3", MusicStyle::menu, 3},
                                                   {"gameplay_theme", MusicStyle::level, 1}}};
  using Make = std::vector<float> (*)(float rate);
  static constexpr std::array<std::pair<std::string_view, Make>, 7> kDesigned = {
      {{"click", click},
       {"popup_whoosh", whoosh},
       {"checkpoint", checkpoint_chime},
       {kCoinClip, coin_chime},
       {kCrashClip, crash},
       {"bike_crash", bike_crash},
       {"city_ambience", city_ambience}}};
  for (const Music& m : kMusic) {
    if (m.name == name) return render(compose(m.style, m.seed), sample_rate);
  }
  for (const auto& [designed, make] : kDesigned) {
    if (designed == name) return make(rate);
  }
  return stand_in(name, rate);
}

}  // namespace window
