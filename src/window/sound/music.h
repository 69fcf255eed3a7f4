#pragma once
// The game's music, made by the program: a loop of several bars composed from a seed (a melody over
// a bass line, chords and a beat, every note in one key) and rendered to samples. The same style and
// seed give the same loop, sample for sample, on every run.

#include <array>
#include <cstdint>
#include <vector>

namespace window {

// The menu's loops are calm (96 beats a minute, a major key, electric-piano melody over soft chords);
// the level's drive on (120 a minute, a minor key, a synthesiser lead over an eighth-note bass and a
// four-to-the-floor beat).
enum class MusicStyle { menu, level };

struct Song {
  enum class Part { lead, bass, pad, kick, snare, hat };
  struct Note {
    Part part = Part::lead;
    int pitch = 0;       // MIDI note number (69 is the A at 440 Hz); 0 for the drums
    double beat = 0;     // where it starts, in beats from the start of the loop
    double beats = 0;    // how long it is held
    float velocity = 1;  // 0..1
  };

  MusicStyle style = MusicStyle::menu;
  uint64_t seed = 0;
  double tempo = 0;            // beats a minute
  int bars = 0;                // of four beats each
  int tonic = 0;               // the key's first note as a pitch class, 0 = C
  std::array<int, 7> scale{};  // the key's seven notes, in semitones above the tonic
  std::vector<Note> notes;

  double beats() const { return 4.0 * bars; }
  // The pitch's note is one of the key's.
  bool in_key(int pitch) const;
};

Song compose(MusicStyle style, uint64_t seed);

// One pass of the loop at `sample_rate`, mono, peaking at 0.5. A note still sounding at the end of
// the loop goes on from its start, so the loop plays round without a seam.
std::vector<float> render(const Song& song, int sample_rate);

// Equal temperament on A = 440 Hz.
double frequency_of(int pitch);

}  // namespace window
