#include "window/sound/music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "window/sound/dsp.h"

namespace window {
namespace {

using Part = Song::Part;

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};  // natural minor

// A bar's melody rhythm: where each note starts and how long its slot is, in beats.
struct Slot {
  double beat, beats;
};
using Rhythm = std::vector<Slot>;

// What a style is made of.
struct Style {
  double tempo;
  std::array<int, 7> scale;
  std::vector<int> tonics;                 // keys the seed picks from, as pitch classes
  std::vector<std::array<int, 4>> chords;  // progressions of chord roots, as degrees of the key
  std::vector<Rhythm> rhythms;             // melody rhythms of a bar
  Rhythm cadence;                          // the last bar's, ending on a long note
  double gate;                             // share of its slot a melody note is held
};

const Style& style_of(MusicStyle style) {
  static const Style menu{
      96,
      kMajor,
      {0, 2, 5, 7},                                              // C, D, F, G major
      {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 5, 4}},  // I-V-vi-IV, I-vi-IV-V, ...
      {{{0, 1}, {1, 1}, {2, 1.5}, {3.5, 0.5}},
       {{0, 1.5}, {1.5, 0.5}, {2, 2}},
       {{0, 0.5}, {0.5, 0.5}, {1, 1}, {2, 1}, {3, 1}},
       {{0, 2}, {2, 1}, {3, 1}},
       {{0, 1}, {1, 0.5}, {1.5, 0.5}, {2, 1}, {3, 1}}},
      {{0, 1}, {1, 1}, {2, 2}},
      0.92};
  static const Style level{
      120,
      kMinor,
      {9, 4, 2},                                                 // A, E, D minor
      {{0, 5, 2, 6}, {0, 6, 5, 6}, {0, 3, 6, 2}, {0, 5, 3, 6}},  // i-VI-III-VII, i-VII-VI-VII, ...
      {{{0, 0.5}, {0.5, 0.5}, {1, 0.5}, {1.5, 1}, {2.5, 0.5}, {3, 1}},
       {{0, 0.75}, {0.75, 0.75}, {1.5, 0.5}, {2, 1}, {3, 0.5}, {3.5, 0.5}},
       {{0, 1}, {1, 0.5}, {1.5, 0.5}, {2, 0.5}, {2.5, 1.5}},
       {{0, 0.5}, {0.5, 0.5}, {1, 0.5}, {1.5, 0.5}, {2, 1}, {3, 0.5}, {3.5, 0.5}}},
      {{0, 0.5}, {0.5, 0.5}, {1, 1}, {2, 2}},
      0.8};
  return style == MusicStyle::menu ? menu : level;
}

int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The melody moves over degrees of the key counted up from the tonic (7 is the tonic an octave up).
constexpr int kLowest = 0, kHighest = 9;

// A degree near `from` that belongs to the chord on `root` (its root, third or fifth): the seed picks,
// a step or two away more often than the same note or a leap.
int chord_tone_near(int from, int root, dsp::Numbers& numbers) {
  std::vector<int> choices;
  for (int d = kLowest; d <= kHighest; ++d) {
    const int in_chord = ((d - root) % 7 + 7) % 7;
    const int away = std::abs(d - from);
    if ((in_chord != 0 && in_chord != 2 && in_chord != 4) || away > 3) continue;
    choices.insert(choices.end(), away == 1 || away == 2 ? 3 : 1, d);
  }
  return choices.empty() ? from : choices[numbers.below(choices.size())];
}

// A step of the melody off the beat: mostly to a neighbour, sometimes a skip.
int step_from(int from, dsp::Numbers& numbers) {
  static constexpr std::array<int, 8> kSteps = {-2, -1, -1, -1, 1, 1, 1, 2};
  int to = from + kSteps[numbers.below(kSteps.size())];
  if (to < kLowest) to = kLowest + 1;
  if (to > kHighest) to = kHighest - 1;
  return to;
}

struct Composer {
  const Style& style;
  Song& song;
  dsp::Numbers numbers;

  int pitch(int octave_base, int degree) const {
    const int octave = floor_div(degree, 7);
    return octave_base + song.tonic + 12 * octave + song.scale[static_cast<size_t>(degree - 7 * octave)];
  }
  void add(Part part, int pitch, double beat, double beats, float velocity) {
    song.notes.push_back({part, pitch, beat, beats, velocity});
  }

  // The melody of one bar over the chord on `root`, going on from `degree`; the last bar ends on the
  // tonic. Returns the bar's notes as degrees, so that a bar can be repeated.
  std::vector<int> melody(int bar, int root, int& degree, const Rhythm& rhythm, bool last) {
    std::vector<int> degrees;
    for (size_t i = 0; i < rhythm.size(); ++i) {
      const bool strong = i == 0 || std::fmod(rhythm[i].beat, 2.0) == 0;
      if (last && i + 1 == rhythm.size()) {
        degree = degree >= 4 ? 7 : 0;
      } else {
        degree = strong ? chord_tone_near(degree, root, numbers) : step_from(degree, numbers);
      }
      degrees.push_back(degree);
    }
    play(bar, rhythm, degrees);
    return degrees;
  }
  void play(int bar, const Rhythm& rhythm, const std::vector<int>& degrees) {
    for (size_t i = 0; i < rhythm.size(); ++i) {
      const float accent = rhythm[i].beat == 0 ? 1.0f : std::fmod(rhythm[i].beat, 1.0) == 0 ? 0.85f : 0.7f;
      add(Part::lead, pitch(60, degrees[i]), 4.0 * bar + rhythm[i].beat, rhythm[i].beats * style.gate,
          accent);
    }
  }

  void bass(int bar, int root) {
    const double at = 4.0 * bar;
    const int low = pitch(36, root) > 47 ? pitch(24, root) : pitch(36, root);
    if (song.style == MusicStyle::menu) {
      add(Part::bass, low, at, 1.4, 1);
      add(Part::bass, low, at + 1.5, 0.45, 0.7f);
      add(Part::bass, low, at + 2, 1.4, 0.9f);
      add(Part::bass, low + (pitch(36, root + 4) - pitch(36, root)), at + 3.5, 0.45, 0.7f);
      return;
    }
    for (int eighth = 0; eighth < 8; ++eighth) {
      const bool up = eighth % 2 == 1 && numbers.below(3) == 0;
      add(Part::bass, up ? low + 12 : low, at + 0.5 * eighth, 0.4, eighth % 2 == 0 ? 1.0f : 0.75f);
    }
  }

  void chord(int bar, int root) {
    const double at = 4.0 * bar;
    for (int third = 0; third < 3; ++third) {
      const int p = pitch(48, root + 2 * third);
      if (song.style == MusicStyle::menu) {
        add(Part::pad, p, at, 3.9, 1);
      } else {
        add(Part::pad, p, at + 1.5, 0.4, 1);
        add(Part::pad, p, at + 3.5, 0.4, 0.8f);
      }
    }
  }

  void drums(int bar, bool fill) {
    const double at = 4.0 * bar;
    const bool menu = song.style == MusicStyle::menu;
    for (int beat = 0; beat < 4; ++beat) {
      if (!menu || beat % 2 == 0) add(Part::kick, 0, at + beat, 0, 1);
      if (beat % 2 == 1) add(Part::snare, 0, at + beat, 0, menu ? 0.55f : 0.9f);
    }
    if (menu && numbers.below(2) == 0) add(Part::kick, 0, at + 2.5, 0, 0.6f);
    const double hat_step = menu ? 0.5 : 0.25;
    for (double b = 0; b < 4; b += hat_step) {
      const bool off = std::fmod(b, 1.0) == 0.5;
      add(Part::hat, 0, at + b, 0, off ? 0.9f : 0.55f);
    }
    if (fill) {
      for (double b = 3.25; b < 4; b += 0.25) add(Part::snare, 0, at + b, 0, static_cast<float>(b - 2.9));
    }
  }
};

}  // namespace

bool Song::in_key(int pitch) const {
  const int pitch_class = ((pitch - tonic) % 12 + 12) % 12;
  return std::find(scale.begin(), scale.end(), pitch_class) != scale.end();
}

double frequency_of(int pitch) {
  return 440.0 * std::exp2((pitch - 69) / 12.0);
}

Song compose(MusicStyle style_name, uint64_t seed) {
  const Style& style = style_of(style_name);
  Song song;
  song.style = style_name;
  song.seed = seed;
  song.tempo = style.tempo;
  song.bars = 8;
  song.scale = style.scale;
  Composer c{style, song,
             dsp::Numbers(seed ^ dsp::hash_of(style_name == MusicStyle::menu ? "menu" : "level"))};
  song.tonic = style.tonics[c.numbers.below(style.tonics.size())];
  const std::array<int, 4>& chords = style.chords[c.numbers.below(style.chords.size())];

  // Two phrases of four bars over the same chords: the second starts as the first did and ends on
  // the tonic.
  std::array<const Rhythm*, 4> rhythms{};
  for (const Rhythm*& r : rhythms) r = &style.rhythms[c.numbers.below(style.rhythms.size())];
  int degree = 4;
  std::array<std::vector<int>, 2> opening;
  for (int bar = 0; bar < song.bars; ++bar) {
    const int root = chords[static_cast<size_t>(bar % 4)];
    if (bar == 4 || bar == 5) {
      c.play(bar, *rhythms[static_cast<size_t>(bar - 4)], opening[static_cast<size_t>(bar - 4)]);
      degree = opening[static_cast<size_t>(bar - 4)].back();
    } else if (bar == 6) {
      c.melody(bar, root, degree, style.rhythms[c.numbers.below(style.rhythms.size())], false);
    } else if (bar == 7) {
      c.melody(bar, root, degree, style.cadence, true);
    } else {
      std::vector<int> degrees = c.melody(bar, root, degree, *rhythms[static_cast<size_t>(bar)], false);
      if (bar < 2) opening[static_cast<size_t>(bar)] = std::move(degrees);
    }
    c.bass(bar, root);
    c.chord(bar, root);
    c.drums(bar, bar == 3 || bar == 7);
  }
  return song;
}

namespace {

// How each part sounds: the partials' levels over the fundamental and the envelope.
struct Voice {
  dsp::Wavetable cycle;
  dsp::Envelope envelope;
  float level;
};

const Voice& voice_of(MusicStyle style, Part part) {
  // An electric piano for the menu, a bright synthesiser lead for the level.
  static const Voice keys{dsp::Wavetable{1, 0.35f, 0.12f, 0.06f}, {0.004f, 0.5f, 0.25f, 0.15f}, 0.5f};
  static const Voice lead{
      dsp::Wavetable{1, 0.45f, 0.3f, 0.2f, 0.14f, 0.1f}, {0.008f, 0.25f, 0.6f, 0.08f}, 0.42f};
  static const Voice bass{dsp::Wavetable{1, 0.5f, 0.2f}, {0.005f, 0.4f, 0.5f, 0.06f}, 0.45f};
  static const Voice pad{dsp::Wavetable{1, 0.3f, 0.1f}, {0.25f, 1.5f, 0.7f, 0.4f}, 0.14f};
  static const Voice stab{dsp::Wavetable{1, 0.4f, 0.2f, 0.1f}, {0.005f, 0.15f, 0.3f, 0.08f}, 0.12f};
  switch (part) {
    case Part::lead:
      return style == MusicStyle::menu ? keys : lead;
    case Part::bass:
      return bass;
    default:
      return style == MusicStyle::menu ? pad : stab;
  }
}

// Adds `samples` into the loop from `start` on, going round at its end.
class Loop {
 public:
  explicit Loop(size_t length) : samples_(length) {}
  void add(size_t at, float value) { samples_[at % samples_.size()] += value; }
  std::vector<float>& samples() { return samples_; }

 private:
  std::vector<float> samples_;
};

void tone(Loop& loop, size_t start, const Voice& voice, double hertz, double held, float velocity,
          float rate) {
  dsp::Envelope::Run envelope(voice.envelope, static_cast<float>(held), rate);
  const double step = hertz / rate;
  const float gain = voice.level * velocity;
  for (size_t i = 0; i < envelope.length(); ++i)
    loop.add(start + i, gain * envelope.next() * voice.cycle(step * static_cast<double>(i)));
}

// A kick: a sine that falls from 150 Hz to 50 Hz as it fades.
void kick(Loop& loop, size_t start, float velocity, float rate) {
  const size_t length = static_cast<size_t>(0.35f * rate);
  const dsp::Wavetable& sine = dsp::sine();
  const float fall = std::exp(-1.0f / (0.04f * rate)), fade = std::exp(-1.0f / (0.16f * rate));
  float sweep = 1, level = 0.8f * velocity;
  double phase = 0;
  for (size_t i = 0; i < length; ++i) {
    phase += (50.0 + 100.0 * sweep) / rate;
    loop.add(start + i, level * sine(phase));
    sweep *= fall;
    level *= fade;
  }
}

// A snare: a short tone under a burst of noise. A hat: high-passed noise, shorter still.
void noise_hit(Loop& loop, size_t start, bool snare, float velocity, float rate, dsp::Numbers numbers) {
  const float seconds = snare ? 0.22f : 0.06f;
  const size_t length = static_cast<size_t>(seconds * rate);
  const dsp::Wavetable& sine = dsp::sine();
  const float fade = std::exp(-1.0f / ((snare ? 0.06f : 0.015f) * rate));
  const float tone_fade = std::exp(-1.0f / (0.03f * rate));
  const float low = dsp::lowpass_coefficient(snare ? 1500.0f : 7000.0f, rate);
  dsp::OnePole filter;
  float level = (snare ? 0.35f : 0.3f) * velocity, tone_level = snare ? 0.3f * velocity : 0;
  for (size_t i = 0; i < length; ++i) {
    const float n = numbers.noise();
    const float high = n - filter(n, low);  // what the low-pass leaves out
    float s = level * (snare ? 0.6f * n + 0.4f * high : high);
    s += tone_level * sine(185.0 * static_cast<double>(i) / rate);
    loop.add(start + i, s);
    level *= fade;
    tone_level *= tone_fade;
  }
}

}  // namespace

std::vector<float> render(const Song& song, int sample_rate) {
  const float rate = static_cast<float>(std::max(sample_rate, 1));
  const double per_beat = 60.0 * rate / song.tempo;
  const size_t length = static_cast<size_t>(std::llround(song.beats() * per_beat));
  if (length == 0) return {};
  Loop loop(length);
  for (size_t n = 0; n < song.notes.size(); ++n) {
    const Song::Note& note = song.notes[n];
    const size_t start = static_cast<size_t>(std::llround(note.beat * per_beat));
    switch (note.part) {
      case Part::kick:
        kick(loop, start, note.velocity, rate);
        break;
      case Part::snare:
      case Part::hat:
        noise_hit(loop, start, note.part == Part::snare, note.velocity, rate,
                  dsp::Numbers(song.seed * 7919 + n));
        break;
      default:
        tone(loop, start, voice_of(song.style, note.part), frequency_of(note.pitch),
             note.beats * per_beat / rate, note.velocity, rate);
        break;
    }
  }
  std::vector<float>& samples = loop.samples();
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  if (peak > 0) {
    for (float& s : samples) s *= 0.5f / peak;
  }
  return std::move(samples);
}

}  // namespace window
