// The window's sound, headless: the mixer's rules for the scene's sound sources and its own sounds,
// the clips made for the game's clip names, the generated music, the vehicle's engine and what a
// level's physics makes heard, all mixed into buffers and measured.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/game_store.h"
#include "core/progress_store.h"
#include "core/store_keys.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"
#include "sound_measure.h"
#include "window/level_sound.h"
#include "window/physics/level_physics.h"
#include "window/sound/engine.h"
#include "window/sound/mixer.h"
#include "window/sound/music.h"

namespace {

using namespace sound_measure;
using window::Engine;
using window::MusicStyle;
using window::Song;
using window::Vehicle;
namespace keys = core::keys;

// Drives a mixer with no audio device: tests set up sources in a runtime, mix into a float buffer
// and compare the samples or their RMS level with the generated clips. The fixture owns one
// runtime and one mixer bound to it, so a test changes the sources or the master volume and then
// asks for more sound. Each step runs the runtime's frame, then the mixer's update, then a mix,
// and a change between steps is heard from the next update on. Clips are mono while the mix is
// interleaved stereo, hence the many factors of two between their sizes.
constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 60;  // one frame of the game at 60 frames a second

class MixerTest : public ::testing::Test {
 protected:
  // The local ObjectRef goes away on return, yet callers keep using the reference: the runtime
  // holds the object and its component. Nothing is heard until the next update, so a test can
  // still change fields, or stop the source, before it ever sounds.
  platform::AudioSource& source(const std::string& clip, float volume = 1, bool loop = true) {
    platform::ObjectRef object = rt_.create_object(clip + " source");
    auto* s = object->add_component<platform::AudioSource>();
    s->clip = {clip};
    s->volume = volume;
    s->loop = loop;
    s->play();
    return *s;
  }

  // Plays `seconds` as the window does: the runtime's frame, the mixer's update, a frame's mix.
  std::vector<float> play_for(double seconds) {
    // Counts stereo frames, not floats: 0.5 s is 24000 frames, so 48000 floats and 30 passes of
    // 800 frames.
    const size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> out(2 * frames);
    for (size_t done = 0; done < frames; done += kFrameSamples) {
      rt_.frame();
      mixer_.update();
      // The last pass may be shorter, so the mix stays inside the buffer. For 0.01 s there are 480
      // frames: one pass, in which the runtime still runs one whole frame.
      const size_t now = std::min<size_t>(kFrameSamples, frames - done);
      mixer_.mix(out.data() + 2 * done, static_cast<int>(now));
    }
    return out;
  }

  // A clip has one sample per frame, so its size divided by the rate is its length, with no factor
  // of two.
  double clip_seconds(const std::string& name) {
    return static_cast<double>(mixer_.clip(name).size()) / kRate;
  }

  // Must stay declared before the mixer, which is built from it: members are constructed in this
  // order and destroyed in reverse, so the runtime outlives the mixer.
  platform::Runtime rt_;
  window::Mixer mixer_{rt_, kRate};
};

// One row of volumes and the gain expected from them: each volume is held to 0..1, then the two
// are multiplied, unless the source ignores the master. Volume 2 with master 0.5 gives 1 * 0.5 =
// 0.5.
struct GainCase {
  const char* what;
  float volume, master;
  bool ignore_listener_volume;
  double heard;  // the share of the clip's level in the mix
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a parameter prints as raw bytes.
void PrintTo(const GainCase& c, std::ostream* out) {
  *out << c.what;
}

class Gain : public MixerTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(Gain, MixLevelIsSourceVolumeTimesMasterVolume) {
  const GainCase& c = GetParam();
  rt_.audio().set_master_volume(c.master);
  platform::AudioSource& chime = source("checkpoint", c.volume);
  chime.ignore_listener_volume = c.ignore_listener_volume;
  const std::vector<float> out = play_for(0.5);
  // Both channels carry the clip at the gain, so the stereo level is the clip's level times it.
  const std::vector<float>& clip = mixer_.clip("checkpoint");
  const double clip_level = rms(clip.data(), out.size() / 2);
  EXPECT_NEAR(rms(out), c.heard * clip_level, 1e-4 * clip_level);
}

// NaN compares false with every number, so it can slip through a clamp made of plain comparisons;
// the last two cases expect silence for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Volumes, Gain,
                         ::testing::Values(GainCase{"full", 1, 1, false, 1},
                                           GainCase{"source half", 0.5f, 1, false, 0.5},
                                           GainCase{"master half", 1, 0.5f, false, 0.5},
                                           GainCase{"source 0.5 master 0.4", 0.5f, 0.4f, false, 0.2},
                                           GainCase{"master 0.4 ignored", 0.5f, 0.4f, true, 0.5},
                                           GainCase{"master 0", 1, 0, false, 0},
                                           GainCase{"master 0 ignored", 0.8f, 0, true, 0.8},
                                           GainCase{"source 0", 0, 1, false, 0},
                                           GainCase{"source above 1 held to 1", 2, 0.5f, false, 0.5},
                                           GainCase{"master above 1 held to 1", 0.5f, 1.5f, false, 0.5},
                                           GainCase{"source below 0 silent", -1, 1, false, 0},
                                           GainCase{"source not a number silent", kNaN, 1, false, 0},
                                           GainCase{"master not a number silent", 1, kNaN, false, 0}),
                         test_names::printed);

TEST_F(MixerTest, VolumeChangedWhilePlayingIsHeardAfterAShortRamp) {
  platform::AudioSource& chime = source("checkpoint", 1);
  const std::vector<float> loud = play_for(0.1);
  chime.volume = 0.25f;
  rt_.audio().set_master_volume(0.5f);
  play_for(0.01);  // the 5 ms ramp
  const std::vector<float> quiet = play_for(0.1);
  // The same stretch of the clip at full gain, for comparison: the clip from 0.11 s on.
  const std::vector<float>& clip = mixer_.clip("checkpoint");
  const size_t from = static_cast<size_t>(0.11 * kRate);
  ASSERT_GT(clip.size(), from + quiet.size() / 2);
  EXPECT_NEAR(rms(quiet), 0.125 * rms(clip.data() + from, quiet.size() / 2), 1e-4);
  EXPECT_GT(rms(loud), 0.0);
}

TEST_F(MixerTest, NonLoopingClipEndsAndLoopingOneGoesOn) {
  source("checkpoint", 1, /*loop=*/false);
  const double once = clip_seconds("checkpoint");
  std::vector<float> out = play_for(once + 0.5);
  const size_t end = 2 * mixer_.clip("checkpoint").size();
  EXPECT_GT(rms(out.data(), end), 0.01);
  EXPECT_EQ(rms(out.data() + end, out.size() - end), 0.0);
  EXPECT_EQ(mixer_.voices(), 0u);
  // The source still reads as playing (the game's state is its own); nothing restarts it.
  EXPECT_EQ(rms(play_for(0.5)), 0.0);

  platform::AudioSource& loop = source("coin", 1, /*loop=*/true);
  const double period = clip_seconds("coin");
  out = play_for(3 * period);
  // Every pass over the clip sounds the same.
  const size_t pass = 2 * mixer_.clip("coin").size();
  const double first = rms(out.data(), pass);
  EXPECT_GT(first, 0.01);
  EXPECT_NEAR(rms(out.data() + 2 * pass, pass), first, 1e-3 * first);
  // Switched off looping, it ends at the end of the pass it is in.
  loop.loop = false;
  play_for(period + 0.05);
  EXPECT_EQ(rms(play_for(0.2)), 0.0);
  EXPECT_EQ(mixer_.voices(), 0u);
}

TEST_F(MixerTest, PlayAgainStartsTheClipFromItsBeginning) {
  // A checkpoint's sound on every checkpoint: play() on a source that never stopped.
  platform::AudioSource& chime = source("checkpoint", 1, /*loop=*/false);
  const std::vector<float> first = play_for(0.3);
  play_for(clip_seconds("checkpoint"));
  EXPECT_EQ(rms(play_for(0.1)), 0.0);
  chime.play();
  const std::vector<float> again = play_for(0.3);
  EXPECT_EQ(again, first);
  // Played again halfway through, it starts over instead of adding a second voice.
  chime.play();
  EXPECT_EQ(play_for(0.3), first);
  EXPECT_EQ(mixer_.voices(), 1u);
}

TEST_F(MixerTest, OneShotsAddOnTopOnce) {
  platform::AudioSource& bed = source("city_ambience", 0.4f);
  const std::vector<float> alone = play_for(2.0);

  // The same again from the start, with a one-shot of another clip at 0.2 s.
  platform::Runtime other;
  window::Mixer with_click(other, kRate);
  platform::ObjectRef object = other.create_object("ui");
  auto* s = object->add_component<platform::AudioSource>();
  s->clip = bed.clip;
  s->volume = bed.volume;
  s->loop = true;
  s->play();
  std::vector<float> mixed(alone.size());
  const size_t click_at = static_cast<size_t>(0.2 * kRate);
  for (size_t done = 0; done < mixed.size() / 2; done += kFrameSamples) {
    if (done == (click_at / kFrameSamples) * kFrameSamples) s->play_one_shot({"click"});
    other.frame();
    with_click.update();
    with_click.mix(mixed.data() + 2 * done, kFrameSamples);
  }

  // The difference is the click at the source's volume, once, in both channels.
  const std::vector<float>& click = with_click.clip("click");
  const size_t start = (click_at / kFrameSamples) * kFrameSamples;
  for (size_t i = 0; i < mixed.size() / 2; ++i) {
    const float expected = i >= start && i - start < click.size() ? 0.4f * click[i - start] : 0.0f;
    ASSERT_NEAR(mixed[2 * i] - alone[2 * i], expected, 1e-6) << "sample " << i;
    ASSERT_EQ(mixed[2 * i + 1], mixed[2 * i]) << "sample " << i;
  }
  EXPECT_EQ(s->one_shots(), 1);
}

TEST_F(MixerTest, OneShotsOverlapAndCountOnlyWhenTheCountGoesUp) {
  platform::AudioSource& ui = source("click", 1, false);
  ui.stop();
  play_for(0.1);
  EXPECT_EQ(mixer_.voices(), 0u);
  ui.play_one_shot({"checkpoint"});
  play_for(0.05);
  ui.play_one_shot({"popup_whoosh"});
  play_for(0.05);
  EXPECT_EQ(mixer_.voices(), 2u);
  // No new one-shot: nothing more starts, and the two end.
  play_for(1.5);
  EXPECT_EQ(mixer_.voices(), 0u);
  // Stopping the source leaves its one-shots sounding.
  ui.play_one_shot({"checkpoint"});
  play_for(0.05);
  ui.stop();
  EXPECT_GT(rms(play_for(0.1)), 0.0);
}

// What silences a source, and whether a one-shot it started goes on.
struct SilenceCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table must capture nothing; each gets what it
  // needs through its two arguments.
  void (*act)(platform::Runtime&, platform::AudioSource&);
  bool one_shot_goes_on;
};
void PrintTo(const SilenceCase& c, std::ostream* out) {
  *out << c.what;
}

class Silence : public MixerTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, SourceFallsSilent) {
  platform::AudioSource& music = source("city_ambience");
  source("").play();  // a source without a clip plays nothing
  play_for(0.2);
  EXPECT_EQ(mixer_.voices(), 1u);
  music.play_one_shot({"checkpoint"});
  play_for(0.05);
  GetParam().act(rt_, music);
  play_for(0.01);
  const std::vector<float> after = play_for(0.2);
  if (GetParam().one_shot_goes_on) {
    const std::vector<float>& chime = mixer_.clip("checkpoint");
    const size_t from = static_cast<size_t>(0.06 * kRate);
    EXPECT_NEAR(rms(after), rms(chime.data() + from, after.size() / 2), 1e-3);
    EXPECT_EQ(mixer_.voices(), 1u);
  } else {
    EXPECT_EQ(rms(after), 0.0);
    EXPECT_EQ(mixer_.voices(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Silence,
    ::testing::Values(
        SilenceCase{"stopped", [](platform::Runtime&, platform::AudioSource& s) { s.stop(); }, true},
        SilenceCase{"disabled", [](platform::Runtime&, platform::AudioSource& s) { s.set_enabled(false); },
                    false},
        SilenceCase{"object deactivated",
                    [](platform::Runtime&, platform::AudioSource& s) { s.object().set_active(false); },
                    false},
        SilenceCase{"object destroyed",
                    [](platform::Runtime& rt, platform::AudioSource& s) { rt.destroy(s.object_ref()); },
                    false},
        SilenceCase{"component destroyed",
                    [](platform::Runtime& rt, platform::AudioSource& s) { rt.destroy(s.ref()); }, false}),
    test_names::printed);

TEST_F(MixerTest, ReEnabledSourcePlaysOnAwakeAndOldOneShotsStayPlayed) {
  platform::AudioSource& music = source("coin");
  music.play_on_awake = true;
  music.play_one_shot({"checkpoint"});
  play_for(0.1);
  EXPECT_EQ(mixer_.voices(), 2u);
  music.object().set_active(false);
  play_for(1.5);
  EXPECT_EQ(mixer_.voices(), 0u);
  music.object().set_active(true);
  play_for(0.1);
  EXPECT_EQ(mixer_.voices(), 1u);  // the loop again, not the old chime
}

TEST_F(MixerTest, ScenesThatLoadSilenceTheOldOnesSources) {
  rt_.register_scene("loud", 0, platform::code_scene([](platform::Runtime& r) {
                       auto* s = r.create_object("music")->add_component<platform::AudioSource>();
                       s->clip = {"city_ambience"};
                       s->loop = true;
                       s->play_on_awake = true;
                     }));
  rt_.register_scene("quiet", 1,
                     platform::code_scene([](platform::Runtime& r) { r.create_object("nothing"); }));
  ASSERT_TRUE(rt_.load_scene_now("loud"));
  EXPECT_GT(rms(play_for(0.2)), 0.01);
  ASSERT_TRUE(rt_.load_scene_now("quiet"));
  play_for(0.01);
  EXPECT_EQ(rms(play_for(0.2)), 0.0);
}

TEST_F(MixerTest, OutputIsClamped) {
  for (int i = 0; i < 12; ++i) source("checkpoint", 1);
  const std::vector<float> out = play_for(0.5);
  const auto [low, high] = std::minmax_element(out.begin(), out.end());
  EXPECT_EQ(*high, 1.0f);
  EXPECT_EQ(*low, -1.0f);
}

TEST_F(MixerTest, ManyOneShotsAtOnceKeepTheVoicesBounded) {
  std::vector<platform::AudioSource*> sources;
  for (int i = 0; i < 100; ++i) {
    platform::AudioSource& s = source("click", 1, false);
    s.stop();
    sources.push_back(&s);
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    sources[i]->play_one_shot({i + 1 == sources.size() ? "checkpoint" : "click"});
  }
  play_for(1.0 / 60);
  EXPECT_EQ(mixer_.voices(), 64u);
  // The oldest made room and the newest was kept: the checkpoint, longer than a click, sounds on.
  ASSERT_GT(mixer_.clip("checkpoint").size(), mixer_.clip("click").size() + kRate / 10);
  const std::vector<float> rest = play_for(mixer_.clip("click").size() / double{kRate});
  EXPECT_EQ(mixer_.voices(), 1u);
  EXPECT_GT(rms(rest), 0.0);
}

TEST_F(MixerTest, WindowsOwnClipsPlayOnceAtTheirVolumeTimesTheMasterVolume) {
  rt_.audio().set_master_volume(0.5f);
  mixer_.play(window::kCoinClip, 0.8f);
  mixer_.play("", 1);  // no clip: nothing
  const std::vector<float> out = play_for(1.0);
  const std::vector<float>& coin = mixer_.clip(std::string(window::kCoinClip));
  for (size_t i = 0; i < out.size() / 2; ++i) {
    const float expected = i < coin.size() ? 0.4f * coin[i] : 0.0f;
    ASSERT_NEAR(out[2 * i], expected, 1e-6) << "sample " << i;
    ASSERT_EQ(out[2 * i + 1], out[2 * i]) << "sample " << i;
  }
  EXPECT_EQ(mixer_.voices(), 0u);
  // The master volume going to 0 (a pause) silences one that sounds.
  mixer_.play(window::kCrashClip, 1);
  play_for(0.05);
  rt_.audio().set_master_volume(0);
  play_for(0.01);
  EXPECT_EQ(rms(play_for(0.2)), 0.0);
}

TEST(MixerBuffer, NothingToMixWritesNothing) {
  platform::Runtime rt;
  window::Mixer mixer(rt, kRate);
  mixer.update();
  // 7 lies outside the -1..1 that a mix can produce, so a sample still holding it was certainly
  // not written.
  std::vector<float> out(64, 7.0f);
  mixer.mix(out.data(), 0);
  EXPECT_EQ(out[0], 7.0f);
  // A null buffer must be ignored even with a frame count that is not zero.
  mixer.mix(nullptr, 32);
  mixer.mix(out.data(), 1);  // one frame: its two samples
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 7.0f);
  // 32 frames fill all 64 floats. With no voices the mixer still has to write zeros, or old
  // contents of the buffer would be played.
  mixer.mix(out.data(), 32);
  EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

// ---- Clips

constexpr size_t kSpectrum = 8192;

// The biggest step between two neighbouring samples.
float biggest_step(const std::vector<float>& clip) {
  float biggest = 0;
  for (size_t i = 1; i < clip.size(); ++i) biggest = std::max(biggest, std::abs(clip[i] - clip[i - 1]));
  return biggest;
}

TEST(Clips, SameNameSameSoundOtherNamesOtherSounds) {
  const std::vector<std::string> names = {"click",
                                          "popup_whoosh",
                                          "checkpoint",
                                          "coin",
                                          "crash",
                                          "bike_crash",
                                          "city_ambience",
                                          "menu_music_1",
                                          "menu_music_2",
                                          "menu_music_3",
                                          "gameplay_theme",
                                          "a",
                                          "b",
                                          "truck_engine"};
  std::vector<std::vector<float>> clips;
  for (const std::string& name : names) {
    std::vector<float> clip = window::generate_clip(name, kRate);
    EXPECT_EQ(clip, window::generate_clip(name, kRate)) << name;
    ASSERT_FALSE(clip.empty()) << name;
    float peak = 0;
    for (float s : clip) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f) << name;
    EXPECT_LE(peak, 0.6f) << name;
    clips.push_back(std::move(clip));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j)
      EXPECT_NE(clips[i], clips[j]) << names[i] << " " << names[j];
  }
  // The mixer generates each name once and keeps it.
  platform::Runtime rt;
  window::Mixer mixer(rt, kRate);
  EXPECT_EQ(&mixer.clip("click"), &mixer.clip("click"));
  EXPECT_EQ(mixer.clip("click"), window::generate_clip("click", kRate));
}

// What each designed sound is like: how long, where its weight lies in the spectrum over its first
// 0.17 s (a thud low, a chime high), and whether it starts and ends at silence (the loops go round).
struct ClipCase {
  const char* name;
  double shortest, longest;  // s
  double low, high;          // Hz, the spectrum's centroid
  bool loops;
};
void PrintTo(const ClipCase& c, std::ostream* out) {
  *out << c.name;
}

class DesignedClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DesignedClip, SoundsAsDesigned) {
  const ClipCase& c = GetParam();
  const std::vector<float> clip = window::generate_clip(c.name, kRate);
  const double seconds = static_cast<double>(clip.size()) / kRate;
  EXPECT_GE(seconds, c.shortest);
  EXPECT_LE(seconds, c.longest);
  const double weight = centroid(clip.data(), clip.size(), kSpectrum, kRate);
  EXPECT_GE(weight, c.low);
  EXPECT_LE(weight, c.high);
  if (c.loops) {
    // Round the seam the step is no bigger than between neighbours elsewhere.
    EXPECT_LE(std::abs(clip.front() - clip.back()), biggest_step(clip));
  } else {
    EXPECT_LT(std::abs(clip.front()), 0.01f);
    EXPECT_LT(std::abs(clip.back()), 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, DesignedClip,
                         ::testing::Values(ClipCase{"click", 0.02, 0.06, 700, 6000, false},
                                           ClipCase{"popup_whoosh", 0.3, 0.6, 500, 3500, false},
                                           ClipCase{"checkpoint", 0.5, 1.2, 1000, 3000, false},
                                           ClipCase{"coin", 0.3, 0.8, 800, 3000, false},
                                           ClipCase{"crash", 0.4, 1.0, 0, 400, false},
                                           ClipCase{"bike_crash", 0.6, 1.5, 0, 800, false},
                                           ClipCase{"city_ambience", 8, 20, 0, 600, true}),
                         test_names::printed);

// The strongest peak of the spectrum between `low` and `high` Hz over `seconds` from `from`.
double strongest(const std::vector<float>& clip, double from, double low, double high) {
  const size_t at = static_cast<size_t>(from * kRate);
  if (at >= clip.size()) return 0;
  const std::vector<Peak> found = peaks(clip.data() + at, clip.size() - at, 4096, kRate, low, high);
  return found.empty() ? 0 : found.front().hertz;
}

TEST(Clips, ChimesRiseInTuneAndTheWhooshSweepsUpAndBack) {
  // The coin: B5, then E6 a fourth above.
  const std::vector<float> coin = window::generate_clip("coin", kRate);
  EXPECT_NEAR(strongest(coin, 0, 500, 3000), window::frequency_of(83), 6);
  EXPECT_NEAR(strongest(coin, 0.08, 500, 3000), window::frequency_of(88), 6);
  // The checkpoint: C6 E6 G6 C7, 60 ms apart, the last ringing on.
  const std::vector<float> chime = window::generate_clip("checkpoint", kRate);
  EXPECT_NEAR(strongest(chime, 0.25, 500, 3000), window::frequency_of(96), 6);
  for (const Peak& p : peaks(chime.data(), chime.size(), kSpectrum, kRate, 500, 3000)) {
    if (p.magnitude < 0.2 * peaks(chime.data(), chime.size(), kSpectrum, kRate, 500, 3000).front().magnitude)
      break;
    const Nearest n = nearest_note(p.hertz);
    EXPECT_LT(std::abs(n.cents), 10) << p.hertz << " Hz";
    EXPECT_TRUE(std::set<int>({0, 4, 7}).count(n.pitch % 12)) << p.hertz << " Hz is no C, E or G";
  }
  // The whoosh: its weight climbs to the middle and falls again.
  const std::vector<float> whoosh = window::generate_clip("popup_whoosh", kRate);
  const size_t fifth = whoosh.size() / 5;
  const double start = centroid(whoosh.data(), fifth, 4096, kRate);
  const double middle = centroid(whoosh.data() + 2 * fifth, fifth, 4096, kRate);
  const double end = centroid(whoosh.data() + 4 * fifth, fifth, 4096, kRate);
  EXPECT_GT(middle, 1.5 * start);
  EXPECT_GT(middle, 1.5 * end);
}

// ---- Music

struct Track {
  MusicStyle style;
  uint64_t seed;
  const char* clip;  // the name the scenes play it by
};
void PrintTo(const Track& t, std::ostream* out) {
  *out << t.clip;
}
constexpr Track kTracks[] = {{MusicStyle::menu, 1, "menu_music_1"},
                             {MusicStyle::menu, 2, "menu_music_2"},
                             {MusicStyle::menu, 3, "menu_music_3"},
                             {MusicStyle::level, 1, "gameplay_theme"}};

class Music : public ::testing::TestWithParam<Track> {};

TEST_P(Music, IsTheSameLoopEveryRunForItsSeed) {
  const Track& t = GetParam();
  const Song song = window::compose(t.style, t.seed);
  const std::vector<float> loop = window::render(song, kRate);
  // Composing and rendering again, after other songs, gives the same samples, bit for bit: nothing
  // but the seed goes into them.
  window::render(window::compose(t.style, t.seed + 1), kRate);
  EXPECT_EQ(window::render(window::compose(t.style, t.seed), kRate), loop);
  EXPECT_EQ(window::generate_clip(t.clip, kRate), loop);
  // Another seed is another tune.
  EXPECT_NE(window::render(window::compose(t.style, t.seed + 10), kRate), loop);
  // Its bars at its tempo, to the sample: 8 bars of 4 beats.
  EXPECT_EQ(loop.size(), static_cast<size_t>(std::llround(32 * 60.0 / song.tempo * kRate)));
  EXPECT_EQ(song.bars, 8);
}

TEST_P(Music, IsAMelodyOverBassAndBeatInOneKey) {
  const Song song = window::compose(GetParam().style, GetParam().seed);
  std::vector<std::set<Song::Part>> bars(static_cast<size_t>(song.bars));
  int highest_bass = 0, lowest_lead = 127;
  const Song::Note* last_lead = nullptr;
  for (const Song::Note& n : song.notes) {
    ASSERT_GE(n.beat, 0);
    ASSERT_LT(n.beat, song.beats());
    bars[static_cast<size_t>(n.beat / 4)].insert(n.part);
    const bool pitched =
        n.part == Song::Part::lead || n.part == Song::Part::bass || n.part == Song::Part::pad;
    if (pitched) {
      EXPECT_TRUE(song.in_key(n.pitch)) << "note " << n.pitch << " at beat " << n.beat;
    }
    if (n.part == Song::Part::bass) highest_bass = std::max(highest_bass, n.pitch);
    if (n.part == Song::Part::lead) {
      lowest_lead = std::min(lowest_lead, n.pitch);
      if (!last_lead || n.beat > last_lead->beat) last_lead = &n;
    }
  }
  // Every bar has all of it.
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    for (Song::Part part : {Song::Part::lead, Song::Part::bass, Song::Part::pad, Song::Part::kick,
                            Song::Part::snare, Song::Part::hat})
      EXPECT_TRUE(bars[bar].count(part)) << "bar " << bar << " lacks part " << static_cast<int>(part);
  }
  EXPECT_LT(highest_bass, lowest_lead);
  // The tune comes home at the end of the loop.
  ASSERT_NE(last_lead, nullptr);
  EXPECT_EQ((last_lead->pitch - song.tonic) % 12, 0);

  // The melody is one voice: no note starts before the one before it has ended.
  std::vector<Song::Note> lead;
  std::map<double, std::vector<int>> chords;  // the chord notes struck at each beat
  std::set<double> kicks, snares;
  for (const Song::Note& n : song.notes) {
    EXPECT_GT(n.velocity, 0) << "beat " << n.beat;
    EXPECT_LE(n.velocity, 1) << "beat " << n.beat;
    if (n.part == Song::Part::lead) lead.push_back(n);
    if (n.part == Song::Part::pad) chords[n.beat].push_back(n.pitch);
    if (n.part == Song::Part::kick) kicks.insert(n.beat);
    if (n.part == Song::Part::snare) snares.insert(n.beat);
  }
  std::sort(lead.begin(), lead.end(),
            [](const Song::Note& a, const Song::Note& b) { return a.beat < b.beat; });
  for (size_t i = 1; i < lead.size(); ++i)
    EXPECT_LE(lead[i - 1].beat + lead[i - 1].beats, lead[i].beat) << "beat " << lead[i].beat;
  // Every chord a major or minor triad: a third and a fifth over its root.
  for (auto& [beat, notes] : chords) {
    std::sort(notes.begin(), notes.end());
    ASSERT_EQ(notes.size(), 3u) << "beat " << beat;
    EXPECT_EQ(notes[2] - notes[0], 7) << "beat " << beat;
    EXPECT_TRUE(notes[1] - notes[0] == 3 || notes[1] - notes[0] == 4) << "beat " << beat;
  }
  // The beat: a kick on the first beat of every bar, the snare on the second and the fourth.
  for (int bar = 0; bar < song.bars; ++bar) {
    EXPECT_TRUE(kicks.count(4.0 * bar)) << "bar " << bar;
    EXPECT_TRUE(snares.count(4.0 * bar + 1) && snares.count(4.0 * bar + 3)) << "bar " << bar;
  }
}

TEST_P(Music, SoundsInTune) {
  // Where each melody note sounds, every clear peak of the spectrum in the melody's register (where
  // 0.17 s tell a semitone apart) is a note of equal temperament (A = 440 Hz) of the song's key, and
  // the melody's note is one of them: the score, rendered true.
  const Song song = window::compose(GetParam().style, GetParam().seed);
  const std::vector<float> loop = window::render(song, kRate);
  const double per_beat = 60.0 * kRate / song.tempo;
  int heard = 0;
  for (const Song::Note& n : song.notes) {
    if (n.part != Song::Part::lead || n.beats * 60 / song.tempo < 0.2) continue;
    const size_t at = static_cast<size_t>(n.beat * per_beat) + kRate / 40;
    if (at + 8192 > loop.size()) continue;
    const std::vector<Peak> found = peaks(loop.data() + at, 8192, 8192, kRate, 250, 1600);
    ASSERT_FALSE(found.empty());
    bool melody = false;
    for (const Peak& p : found) {
      if (p.magnitude < 0.3 * found.front().magnitude) break;
      const Nearest near = nearest_note(p.hertz);
      EXPECT_LT(std::abs(near.cents), 20) << p.hertz << " Hz at beat " << n.beat;
      EXPECT_TRUE(song.in_key(near.pitch)) << p.hertz << " Hz at beat " << n.beat;
      melody = melody || near.pitch == n.pitch;
    }
    EXPECT_TRUE(melody) << "no " << window::frequency_of(n.pitch) << " Hz at beat " << n.beat;
    ++heard;
  }
  EXPECT_GT(heard, 8);
}

INSTANTIATE_TEST_SUITE_P(Tracks, Music, ::testing::ValuesIn(kTracks), test_names::printed);

TEST(MusicLoop, NoteRingingAtTheEndGoesOnFromTheStart) {
  // One bar at 120 a minute: 2 s, with an A4 from its last beat held over the end.
  Song song;
  song.tempo = 120;
  song.bars = 1;
  song.scale = {0, 2, 4, 5, 7, 9, 11};
  song.notes = {{Song::Part::lead, 69, 3, 2, 1}};
  const std::vector<float> loop = window::render(song, kRate);
  ASSERT_EQ(loop.size(), static_cast<size_t>(2 * kRate));
  // The note's second half is at the start of the loop, at its pitch, and round the seam the step is
  // no bigger than between neighbours elsewhere.
  const size_t half_beat = kRate / 4;
  EXPECT_GT(rms(loop.data(), half_beat), 0.05);
  EXPECT_NEAR(strongest(loop, 0, 200, 2000), 440, 3);
  EXPECT_LE(std::abs(loop.front() - loop.back()), biggest_step(loop));
  // Before the note, nothing.
  EXPECT_EQ(rms(loop.data() + kRate, half_beat), 0.0);
}

// ---- The vehicle's engine

// The engine of a vehicle held at a speed and throttle, mixed for `seconds`; the first 0.3 s, while
// the pitch and loudness glide there, are left out.
std::vector<float> engine_sound(Vehicle vehicle, double seconds = 0.5, float master = 1) {
  platform::Runtime rt;
  window::Mixer mixer(rt, kRate);
  rt.audio().set_master_volume(master);
  std::vector<float> out(2 * static_cast<size_t>((seconds + 0.3) * kRate));
  for (size_t done = 0; done < out.size() / 2; done += kFrameSamples) {
    mixer.set_vehicle(vehicle);
    mixer.update();
    mixer.mix(out.data() + 2 * done,
              static_cast<int>(std::min<size_t>(kFrameSamples, out.size() / 2 - done)));
  }
  return left(std::vector<float>(out.begin() + 2 * static_cast<ptrdiff_t>(0.3 * kRate), out.end()));
}

double pitch_of(const std::vector<float>& mono) {
  return fundamental(mono.data(), mono.size(), kRate, 18, 400);
}

struct EngineCase {
  const char* what;
  Engine engine;
};
void PrintTo(const EngineCase& c, std::ostream* out) {
  *out << c.what;
}

class EngineVoice : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineVoice, FundamentalRisesWithSpeed) {
  double below = 0;
  for (const float speed : {0.0f, 8.0f, 16.0f, 28.0f}) {
    const double heard = pitch_of(engine_sound({GetParam().engine, speed, 0.5f, 0}));
    const double designed = window::engine_frequency(GetParam().engine, speed, 0.5f);
    EXPECT_NEAR(heard, designed, 0.03 * designed) << speed << " m/s";
    EXPECT_GT(heard, below * 1.05) << speed << " m/s";
    below = heard;
  }
}

TEST_P(EngineVoice, LoudnessFollowsTheThrottle) {
  double quieter = 0;
  for (const float throttle : {0.0f, 0.5f, 1.0f}) {
    const double level = rms(engine_sound({GetParam().engine, 12, throttle, 0}));
    EXPECT_GT(level, 1.4 * quieter) << "throttle " << throttle;
    quieter = level;
  }
}

TEST_P(EngineVoice, FollowsTheMasterVolumeAndFallsSilent) {
  const Vehicle v{GetParam().engine, 12, 1, 0};
  const double full = rms(engine_sound(v));
  EXPECT_GT(full, 0.05);
  EXPECT_NEAR(rms(engine_sound(v, 0.5, 0.5f)), full / 2, 0.02 * full);
  const std::vector<float> muted = engine_sound(v, 0.5, 0);
  EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](float s) { return s == 0; }));
  // Nothing wrong comes out of numbers that are not numbers.
  const std::vector<float> nan = engine_sound({GetParam().engine, kNaN, kNaN, kNaN});
  EXPECT_TRUE(std::all_of(nan.begin(), nan.end(), [](float s) { return std::isfinite(s); }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EngineVoice,
                         ::testing::Values(EngineCase{"car", Engine::car}, EngineCase{"truck", Engine::truck},
                                           EngineCase{"bike", Engine::bike},
                                           EngineCase{"plane", Engine::plane}),
                         test_names::printed);

TEST(EngineSound, EachKindHasItsOwnVoice) {
  // At the same speed: the truck lowest, the bike highest; the airplane's drone is not the car's.
  const auto at = [](Engine e) { return pitch_of(engine_sound({e, 10, 0.5f, 0})); };
  EXPECT_LT(at(Engine::truck), 0.8 * at(Engine::car));
  EXPECT_GT(at(Engine::bike), 1.2 * at(Engine::car));
  EXPECT_GT(std::abs(at(Engine::plane) - at(Engine::car)), 0.1 * at(Engine::car));
}

TEST(EngineSound, TyresSquealWhenTheVehicleSlides) {
  // The power in the squeal's band, around 1 kHz, against the same vehicle gripping.
  auto squeal = [](Engine e, float slide) {
    const std::vector<float> s = engine_sound({e, 15, 0.5f, slide});
    return band_power(s.data(), s.size(), 16384, kRate, 700, 1600);
  };
  EXPECT_GT(squeal(Engine::car, 6), 4 * squeal(Engine::car, 0));
  EXPECT_GT(squeal(Engine::truck, 6), 4 * squeal(Engine::truck, 0));
  EXPECT_GT(squeal(Engine::bike, 6), 4 * squeal(Engine::bike, 0));
  EXPECT_LT(squeal(Engine::car, 1), 1.5 * squeal(Engine::car, 0));  // a little slip is no squeal
  EXPECT_LT(squeal(Engine::plane, 6), 1.5 * squeal(Engine::plane, 0));
}

TEST(EngineSound, NoVehicleFadesToSilence) {
  platform::Runtime rt;
  window::Mixer mixer(rt, kRate);
  std::vector<float> out(2 * kFrameSamples);
  mixer.set_vehicle({Engine::car, 10, 1, 0});
  for (int frame = 0; frame < 30; ++frame) {
    mixer.update();
    mixer.mix(out.data(), kFrameSamples);
  }
  EXPECT_GT(rms(out), 0.05);
  mixer.set_vehicle({});
  for (int frame = 0; frame < 60; ++frame) {
    mixer.update();
    mixer.mix(out.data(), kFrameSamples);
  }
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0; }));

  // The master volume going to 0 silences it within the 5 ms ramp, without a click.
  mixer.set_vehicle({Engine::car, 10, 1, 0});
  for (int frame = 0; frame < 30; ++frame) {
    mixer.update();
    mixer.mix(out.data(), kFrameSamples);
  }
  rt.audio().set_master_volume(0);
  mixer.update();
  mixer.mix(out.data(), kFrameSamples);
  const size_t ramp = kRate / 200;
  EXPECT_GT(rms(out.data(), ramp), 0.01);
  EXPECT_TRUE(std::all_of(out.begin() + 2 * ramp + 2, out.end(), [](float s) { return s == 0; }));
}

// ---- A level as the window hears it

constexpr float kStep = 1.0f / 60;

// The shipped scenes with one level started, the sound on and the music off, run as the window runs
// it: the physics' step, what the step sounds like, the game's frame, the mixer's update and mix.
class HeardLevel {
 public:
  HeardLevel(int mode, int level_number) {
    scenes_.install(rt);
    core::install_store(rt, *store_);
    store_->set_float(keys::kSound, 1);
    store_->set_float(keys::kMusicSnd, 0);
    store_->set_int(keys::kUnlockedLevelsCareer, 1);
    store_->set_int(keys::kSelectedMode, mode);
    store_->set_int(mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel, level_number);
    EXPECT_TRUE(rt.load_scene_now("game1"));
    // The checkpoints' chime would sound over the engine.
    if (platform::Object* coin = rt.find("CoinSound").get())
      coin->get_component<platform::AudioSource>()->volume = 0;
    rt.frame();
  }

  // One step; returns its mix (stereo).
  std::vector<float> frame(const window::DriveInput& input = {}) {
    physics.step(kStep, input);
    heard.after_step(physics);
    last_coin = last_coin || heard.coin();
    last_crash = std::max(last_crash, heard.crash());
    rt.frame();
    heard.tell(mixer);
    mixer.update();
    std::vector<float> out(2 * kFrameSamples);
    mixer.mix(out.data(), kFrameSamples);
    return out;
  }
  std::vector<float> run(double seconds, const window::DriveInput& input = {}) {
    std::vector<float> all;
    for (double t = 0; t < seconds; t += kStep) {
      const std::vector<float> out = frame(input);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }
  platform::Object* driven() { return physics.driven().get(); }

 private:
  std::unique_ptr<core::ProgressStore> store_ = core::ProgressStore::in_memory();
  session::SceneLibrary scenes_{DRIVE_SOURCE_DIR "/scenes"};

 public:
  platform::Runtime rt;
  window::LevelPhysics physics{rt};
  window::LevelSound heard;
  window::Mixer mixer{rt, kRate};
  bool last_coin = false;  // since the last look
  float last_crash = 0;
};

constexpr double kCutScene = 10;  // the longest opening cut scene of a ground level, and a little

struct KindCase {
  const char* what;
  int mode, level;
  Engine engine;
};
void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.what;
}

class LevelEngine : public ::testing::TestWithParam<KindCase> {};

TEST_P(LevelEngine, IsTheDrivenVehiclesAndFollowsItsSpeed) {
  const KindCase& c = GetParam();
  HeardLevel level(c.mode, c.level);
  level.run(kCutScene);
  ASSERT_NE(level.driven(), nullptr);
  EXPECT_EQ(level.heard.vehicle().engine, c.engine);
  window::DriveInput full;
  full.throttle = 1;
  const std::vector<float> early = left(level.run(0.6, full));
  const float slow = level.heard.vehicle().speed;
  level.run(2.5, full);
  const std::vector<float> late = left(level.run(0.6, full));
  const float fast = level.heard.vehicle().speed;
  EXPECT_GT(fast, slow + 3);
  EXPECT_GT(level.heard.vehicle().throttle, 0.5f);
  // What is heard: the fundamental at the end of each stretch, risen with the speed.
  const size_t tail = kRate / 4;
  const double before = fundamental(early.data() + early.size() - tail, tail, kRate, 18, 400);
  const double after = fundamental(late.data() + late.size() - tail, tail, kRate, 18, 400);
  EXPECT_GT(after, 1.1 * before);
  EXPECT_NEAR(after, window::engine_frequency(c.engine, fast, level.heard.vehicle().throttle), 0.05 * after);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelEngine,
                         ::testing::Values(KindCase{"car level 1", 1, 1, Engine::car},
                                           KindCase{"bike level 2", 1, 2, Engine::bike},
                                           KindCase{"truck level 4", 1, 4, Engine::truck},
                                           KindCase{"airplane level 1", 3, 1, Engine::plane}),
                         test_names::printed);

TEST(LevelSound, AHardTurnAtSpeedSquealsTheTyres) {
  HeardLevel level(1, 1);
  level.run(kCutScene);
  window::DriveInput ahead;
  ahead.throttle = 1;
  level.run(3, ahead);
  const std::vector<float> straight = left(level.run(0.5, ahead));
  EXPECT_LT(level.heard.vehicle().slide, 0.5f);
  window::DriveInput turn = ahead;
  turn.steer = 1;
  turn.handbrake = true;
  level.run(0.3, turn);
  const std::vector<float> turning = left(level.run(0.5, turn));
  EXPECT_GT(level.heard.vehicle().slide, 3);
  const auto squeal = [](const std::vector<float>& s) {
    return band_power(s.data(), s.size(), 16384, kRate, 950, 1150);
  };
  EXPECT_GT(squeal(turning), 4 * squeal(straight));
}

TEST(LevelSound, CashChimesAndACrashThudsOnce) {
  HeardLevel level(1, 1);
  level.run(kCutScene);
  platform::Object* car = level.driven();
  ASSERT_NE(car, nullptr);
  EXPECT_FALSE(level.last_coin);

  // Onto a coin: the game pays, and a chime is heard.
  platform::Object* cash = level.rt.find_with_tag("cash").get();
  ASSERT_NE(cash, nullptr);
  const size_t voices = level.mixer.voices();
  car->set_position(cash->position());
  level.run(0.1);
  EXPECT_TRUE(level.last_coin);
  EXPECT_EQ(level.mixer.voices(), voices + 1);

  // Into a wall a few metres ahead: one thud, however long the car then pushes against the wall.
  platform::Object& wall = *level.rt.create_object("Wall").get();
  wall.set_position(car->position() + car->forward() * 9.0f);
  wall.set_rotation(car->rotation());
  wall.add_component<platform::Collider>()->size = {30, 3, 1};
  level.run(0.1);
  level.last_crash = 0;
  window::DriveInput full;
  full.throttle = 1;
  int thuds = 0;
  float loudest = 0;
  for (double t = 0; t < 4; t += kStep) {
    level.frame(full);
    if (level.last_crash > 0) {
      ++thuds;
      EXPECT_EQ(level.mixer.voices(), voices + 1);  // the thud sounding, the chime over
    }
    loudest = std::max(loudest, level.last_crash);
    level.last_crash = 0;
  }
  EXPECT_EQ(thuds, 1);
  EXPECT_GT(loudest, 0.25f);
  // Braking and turning never thud.
  wall.set_active(false);
  window::DriveInput turn = full;
  turn.steer = 1;
  level.run(2, turn);
  window::DriveInput stop;
  stop.brake = 1;
  level.run(2, stop);
  EXPECT_EQ(level.last_crash, 0);
}

TEST(LevelSound, AnAirplaneCrashThudsItsCashChimes) {
  HeardLevel level(3, 1);
  level.run(0.5);
  platform::Object* plane = level.driven();
  ASSERT_NE(plane, nullptr);
  platform::Object* cash = level.rt.find_with_tag("cash").get();
  platform::Object* tower = level.rt.find_with_tag("crash").get();
  ASSERT_TRUE(cash && tower);
  plane->set_position(cash->position());
  level.run(0.1);
  EXPECT_TRUE(level.last_coin);
  EXPECT_EQ(level.last_crash, 0);
  plane->set_position(tower->position());
  level.run(0.1);
  EXPECT_EQ(level.last_crash, 1);
}

TEST(LevelSound, PauseSilencesTheEngine) {
  HeardLevel level(1, 1);
  level.run(kCutScene);
  window::DriveInput full;
  full.throttle = 1;
  EXPECT_GT(rms(level.run(1, full)), 0.05);
  platform::Object* pause = level.rt.find("PauseButton").get();
  ASSERT_NE(pause, nullptr);
  ASSERT_TRUE(pause->get_component<platform::Button>()->click());
  level.run(0.1, full);
  const std::vector<float> paused = level.run(0.5, full);
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0; }));
}

}  // namespace
