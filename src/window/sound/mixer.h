#pragma once
// The desktop window's sound: the scene's sound sources and the window's own sounds mixed into stereo,
// and the SDL audio device that plays the mix. Nothing headless links it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/runtime.h"
#include "window/sound/engine.h"

namespace window {

// The sound a clip name stands for, made by the program: mono samples at `sample_rate`, the same for
// the same name on every run. The names the game uses have sounds designed for them (the
// interface's "click" and "popup_whoosh", the "checkpoint" chime, the "bike_crash", the level's
// "city_ambience" and its music "gameplay_theme", the menu's music "menu_music_1" to "menu_music_3",
// and the window's own kCoinClip and kCrashClip); any other name gets a stand-in, a tone or a noise
// burst picked by a hash of the name. Every clip starts and ends at silence or, for the loops (the
// music and the ambience), goes round without a seam.
std::vector<float> generate_clip(std::string_view name, int sample_rate);

// The clips the window plays of itself: a cash pick-up's chime and a crash's thud.
inline constexpr std::string_view kCoinClip = "coin";
inline constexpr std::string_view kCrashClip = "crash";

// Plays the sound sources of the active scene (and of the objects kept across loads) as the game
// asks for them:
// - a playing source plays its clip, again and again when it loops, else once to its end; a play()
//   while it plays starts the clip again;
// - a play_one_shot (the source's count went up since the last update) starts the last one-shot
//   clip once, on top of whatever the source plays;
// - gain = the source's volume x the audio service's master volume, each held to 0..1 (not a
//   number counts as 0); a source with ignore_listener_volume takes its volume alone;
// - a stopped source, a disabled one or one on an inactive object falls silent, and so do the
//   one-shots of a source that is disabled, deactivated or destroyed. Gain changes and silencing
//   ramp over 5 ms, so a slider moved by hand does not click.
// Beside the scene's sources the window has sounds of its own, at the master volume like every
// source that does not ignore it: the driven vehicle (set_vehicle, synthesised as it plays) and
// one-shots of its own (play: the cash chime, the crash thud).
// The mix is the sum of the voices, clamped to -1..1. Clips are generated once per name and kept.
//
// update() runs on the main thread; mix() may run on another (the device's callback). mix() reads
// only the mixer's own voice list, which update() changes under a mutex; it never touches the scene.
class Mixer {
 public:
  explicit Mixer(platform::Runtime& runtime, int sample_rate = 48000);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Once a frame, after the runtime's frame: picks up plays, stops, one-shots and volumes, and what
  // set_vehicle() and play() asked for since the last update.
  void update();
  // The driven vehicle as it is now (Engine::none when there is none).
  void set_vehicle(const Vehicle& vehicle) { vehicle_ = vehicle; }
  // One of the window's own clips, once, at `volume` (0..1) times the master volume.
  void play(std::string_view clip, float volume);
  // Fills `frames` interleaved left/right samples (2 x frames floats) with the mix and moves the
  // voices on by as much.
  void mix(float* stereo_out, int frames);

  int sample_rate() const { return sample_rate_; }
  platform::Runtime& runtime() const { return runtime_; }
  // Voices sounding now, fading ones included (any thread).
  size_t voices() const;
  // A clip's generated samples (main thread).
  const std::vector<float>& clip(const std::string& name);

 private:
  struct Voice {
    uint64_t source = 0;
    const std::vector<float>* samples = nullptr;
    size_t position = 0;
    float gain = 0, target = 0;
    bool loop = false;
    bool one_shot = false;
    bool release = false;  // fading out, then gone
    bool own = false;      // the window's, at `volume` times the master volume
    float volume = 1;
  };
  // What one source asks for this frame, gathered before the voice list is locked.
  struct Wanted {
    uint64_t source;
    float gain;
    bool loop;
    bool playing;
    const std::vector<float>* start = nullptr;     // (re)start the source's clip
    const std::vector<float>* one_shot = nullptr;  // a new one-shot on top
  };
  // What the mixer has seen of a source, so that a new play or one-shot shows (main thread).
  struct Seen {
    platform::Id id;
    int plays = 0, one_shots = 0;
  };

  void add_voice(Voice voice);

  platform::Runtime& runtime_;
  const int sample_rate_;
  const float ramp_step_;  // gain change per sample
  std::unordered_map<std::string, std::vector<float>> clips_;
  std::unordered_map<uint64_t, Seen> seen_;
  std::vector<Wanted> wanted_;
  std::unordered_map<uint64_t, size_t> wanted_index_;
  Vehicle vehicle_;
  struct OwnShot {
    const std::vector<float>* samples;
    float volume;
  };
  std::vector<OwnShot> own_shots_;  // asked for since the last update

  mutable std::mutex mutex_;  // guards voices_ and vehicle_sound_
  std::vector<Voice> voices_;
  VehicleSynth vehicle_sound_;
};

// The default SDL audio device, float32 stereo at the mixer's rate, fed by the mixer's mix() from
// SDL's audio thread and closed on destruction. The mixer must outlive it. When SDL's audio or the
// device cannot be had, one line "warning: no audio device (WHY): the game plays without sound"
// goes to the runtime's log and nothing else happens. SDL_AUDIODRIVER picks the driver (`disk`
// writes the raw output to the file SDL_DISKAUDIOFILE names).
class AudioDevice {
 public:
  explicit AudioDevice(Mixer& mixer);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  bool is_open() const { return device_ != 0; }

 private:
  static void callback(void* self, uint8_t* stream, int bytes);

  Mixer& mixer_;
  uint32_t device_ = 0;
  bool audio_started_ = false;
  std::vector<float> buffer_;  // the callback's, on SDL's audio thread
};

}  // namespace window
