// The window's mixer, headless: what the scene's sound sources ask for, mixed into a buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "window/sound/mixer.h"

namespace {

// Drives a mixer with no audio device: tests set up sources in a runtime, mix into a float buffer
// and compare the samples or their RMS level with the generated clips. The fixture owns one
// runtime and one mixer bound to it, so a test changes the sources or the master volume and then
// asks for more sound. Each step runs the runtime's frame, then the mixer's update, then a mix,
// and a change between steps is heard from the next update on. Clips are mono while the mix is
// interleaved stereo, hence the many factors of two between their sizes.
constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 60;  // one frame of the game at 60 frames a second

// Sums in double so that tens of thousands of small float squares do not lose precision. An empty
// range gives 0 instead of dividing by zero.
double rms(const float* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}
double rms(const std::vector<float>& samples) {
  return rms(samples.data(), samples.size());
}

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
  platform::AudioSource& music = source("menu_music_1", c.volume);
  music.ignore_listener_volume = c.ignore_listener_volume;
  const std::vector<float> out = play_for(0.5);
  // Both channels carry the clip at the gain, so the stereo level is the clip's level times it.
  const std::vector<float>& clip = mixer_.clip("menu_music_1");
  // Half a second is 24000 frames, less than the shortest clip the Clips test accepts (28800), so
  // the comparison stays within the first pass and never reads past the clip.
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

// The mixer's place in the clip moves with the samples mixed, not with game time, which is what
// lets the test work out exactly which stretch of the clip it should be hearing.
TEST_F(MixerTest, VolumeChangedWhilePlayingIsHeardAfterAShortRamp) {
  platform::AudioSource& music = source("menu_music_1", 1);
  const std::vector<float> loud = play_for(0.1);
  music.volume = 0.25f;
  // Together with the source's 0.25 this gives a gain of 0.25 * 0.5 = 0.125, the factor expected
  // below.
  rt_.audio().set_master_volume(0.5f);
  play_for(0.01);  // the 5 ms ramp
  const std::vector<float> quiet = play_for(0.1);
  // The same stretch of the clip at full gain, for comparison: the clip from 0.11 s on.
  const std::vector<float>& clip = mixer_.clip("menu_music_1");
  // 0.1 s of loud sound plus the 0.01 s ramp: 4800 + 480 = 5280 clip samples already played.
  const size_t from = static_cast<size_t>(0.11 * kRate);
  // Stops the test here if the clip is too short, because the pointer arithmetic below would read
  // past its end.
  ASSERT_GT(clip.size(), from + quiet.size() / 2);
  EXPECT_NEAR(rms(quiet), 0.125 * rms(clip.data() + from, quiet.size() / 2), 1e-4);
  EXPECT_GT(rms(loud), 0.0);
}

TEST_F(MixerTest, NonLoopingClipEndsAndLoopingOneGoesOn) {
  source("checkpoint", 1, /*loop=*/false);
  const double once = clip_seconds("checkpoint");
  std::vector<float> out = play_for(once + 0.5);
  // The clip's length in floats of the stereo buffer: the boundary between the sound and the exact
  // silence required after it.
  const size_t end = 2 * mixer_.clip("checkpoint").size();
  EXPECT_GT(rms(out.data(), end), 0.01);
  EXPECT_EQ(rms(out.data() + end, out.size() - end), 0.0);
  EXPECT_EQ(mixer_.voices(), 0u);
  // The source still reads as playing (the game's state is its own); nothing restarts it.
  EXPECT_EQ(rms(play_for(0.5)), 0.0);

  // The finished checkpoint source is still in the runtime and still reads as playing, so the
  // looping checks also fail if it were to start again.
  platform::AudioSource& loop = source("menu_music_2", 1, /*loop=*/true);
  const double period = clip_seconds("menu_music_2");
  out = play_for(3 * period);
  // Every pass over the clip sounds the same.
  const size_t pass = 2 * mixer_.clip("menu_music_2").size();
  const double first = rms(out.data(), pass);
  EXPECT_GT(first, 0.01);
  // Compares the third pass with the first, so drift that builds up over the loop points would
  // show.
  EXPECT_NEAR(rms(out.data() + 2 * pass, pass), first, 1e-3 * first);
  // Switched off looping, it ends at the end of the pass it is in.
  loop.loop = false;
  // A full period is enough wherever in the pass the loop was when switched off; the extra 0.05 s
  // is margin.
  play_for(period + 0.05);
  EXPECT_EQ(rms(play_for(0.2)), 0.0);
  EXPECT_EQ(mixer_.voices(), 0u);
}

TEST_F(MixerTest, PlayAgainStartsTheClipFromItsBeginning) {
  // A checkpoint's sound on every checkpoint: play() on a source that never stopped.
  platform::AudioSource& coin = source("checkpoint", 1, /*loop=*/false);
  const std::vector<float> first = play_for(0.3);
  // The clip is already 0.3 s in, so its whole length again takes it past its end.
  play_for(clip_seconds("checkpoint"));
  EXPECT_EQ(rms(play_for(0.1)), 0.0);
  coin.play();
  const std::vector<float> again = play_for(0.3);
  // Exact equality of every sample: a restart has to begin at the clip's first sample, with the
  // same gain from the start.
  EXPECT_EQ(again, first);
  // Played again halfway through, it starts over instead of adding a second voice.
  coin.play();
  EXPECT_EQ(play_for(0.3), first);
  // Only 0.3 s have played since the restart, less than the shortest clip, so the one voice is
  // still sounding.
  EXPECT_EQ(mixer_.voices(), 1u);
}

TEST_F(MixerTest, OneShotsAddOnTopOnce) {
  platform::AudioSource& ui = source("menu_music_1", 0.4f);
  const std::vector<float> music_alone = play_for(2.0);

  // The same again from the start, with a one-shot of another clip at 0.2 s.
  platform::Runtime other;
  // A second runtime and mixer start the music from its first sample again, so the two runs line
  // up sample by sample and can be subtracted.
  window::Mixer with_click(other, kRate);
  platform::ObjectRef object = other.create_object("ui");
  auto* s = object->add_component<platform::AudioSource>();
  s->clip = ui.clip;
  s->volume = ui.volume;
  s->loop = true;
  s->play();
  std::vector<float> mixed(music_alone.size());
  const size_t click_at = static_cast<size_t>(0.2 * kRate);
  for (size_t done = 0; done < mixed.size() / 2; done += kFrameSamples) {
    // A one-shot can only start at an update, so the time is rounded down to a pass boundary: 9600
    // / 800 = 12, the thirteenth pass. It is asked for before that pass's update, so it sounds
    // from the pass's first sample.
    if (done == (click_at / kFrameSamples) * kFrameSamples) s->play_one_shot({"click"});
    other.frame();
    with_click.update();
    // A fixed count fits here because 2 s is 96000 frames, exactly 120 passes of 800.
    with_click.mix(mixed.data() + 2 * done, kFrameSamples);
  }

  // The difference is the click at the source's volume, once, in both channels.
  const std::vector<float>& click = with_click.clip("click");
  const size_t start = (click_at / kFrameSamples) * kFrameSamples;
  for (size_t i = 0; i < mixed.size() / 2; ++i) {
    // The subtraction works only while nothing is clamped: clips peak at 0.5, so music and click
    // together reach at most 0.4 * 0.5 + 0.4 * 0.5 = 0.4. The test for i >= start comes first
    // because i - start is unsigned and would wrap.
    const float expected = i >= start && i - start < click.size() ? 0.4f * click[i - start] : 0.0f;
    ASSERT_NEAR(mixed[2 * i] - music_alone[2 * i], expected, 1e-6) << "sample " << i;
    ASSERT_EQ(mixed[2 * i + 1], mixed[2 * i]) << "sample " << i;
  }
  // The click has ended by now, so this is a tally of requests, not of one-shots still sounding.
  EXPECT_EQ(s->one_shots(), 1);
}

TEST_F(MixerTest, OneShotsOverlapAndCountOnlyWhenTheCountGoesUp) {
  platform::AudioSource& ui = source("click", 1, false);
  // Stopped before any update has seen it playing, so the source's own clip never starts and only
  // one-shots count as voices.
  ui.stop();
  play_for(0.1);
  EXPECT_EQ(mixer_.voices(), 0u);
  ui.play_one_shot({"click"});
  play_for(0.05);
  ui.play_one_shot({"popup_whoosh"});
  play_for(0.05);
  EXPECT_EQ(mixer_.voices(), 2u);
  // No new one-shot: nothing more starts, and the two end.
  play_for(1.5);
  EXPECT_EQ(mixer_.voices(), 0u);
  // Stopping the source leaves its one-shots sounding.
  ui.play_one_shot({"click"});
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
  platform::AudioSource& music = source("gameplay_theme");
  source("").play();  // a source without a clip plays nothing
  play_for(0.2);
  EXPECT_EQ(mixer_.voices(), 1u);
  music.play_one_shot({"click"});
  play_for(0.05);
  // Some cases destroy the source or its object, so the music reference must not be used after
  // this call.
  GetParam().act(rt_, music);
  // Lets the fade-out finish, so that what is measured next holds no remainder of the music.
  play_for(0.01);
  const std::vector<float> after = play_for(0.2);
  if (GetParam().one_shot_goes_on) {
    const std::vector<float>& click = mixer_.clip("click");
    // The click has sounded for 0.05 s before the act and 0.01 s after it: 2400 + 480 = 2880
    // samples into its clip.
    const size_t from = static_cast<size_t>(0.06 * kRate);
    EXPECT_NEAR(rms(after), rms(click.data() + from, after.size() / 2), 1e-3);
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
  platform::AudioSource& music = source("menu_music_3");
  // Set after the source was created and started by play(), so it matters only when the object is
  // activated again below.
  music.play_on_awake = true;
  music.play_one_shot({"click"});
  play_for(0.1);
  EXPECT_EQ(mixer_.voices(), 2u);
  music.object().set_active(false);
  play_for(1.5);
  EXPECT_EQ(mixer_.voices(), 0u);
  music.object().set_active(true);
  play_for(0.1);
  // Two voices here would mean that the click asked for before the deactivation had been started a
  // second time.
  EXPECT_EQ(mixer_.voices(), 1u);  // the music again, not the old click
}

TEST_F(MixerTest, ScenesThatLoadSilenceTheOldOnesSources) {
  rt_.register_scene("loud", 0, platform::code_scene([](platform::Runtime& r) {
                       auto* s = r.create_object("music")->add_component<platform::AudioSource>();
                       s->clip = {"menu_music_1"};
                       s->loop = true;
                       // Nothing calls play() in this scene, so the sound expected after loading
                       // comes from this flag alone, even though it is set after the component is
                       // added.
                       s->play_on_awake = true;
                     }));
  rt_.register_scene("quiet", 1,
                     platform::code_scene([](platform::Runtime& r) { r.create_object("nothing"); }));
  ASSERT_TRUE(rt_.load_scene_now("loud"));
  EXPECT_GT(rms(play_for(0.2)), 0.01);
  ASSERT_TRUE(rt_.load_scene_now("quiet"));
  // Gives the old scene's music its short fade, so the exact zero below tests silence and not the
  // ramp.
  play_for(0.01);
  EXPECT_EQ(rms(play_for(0.2)), 0.0);
}

TEST_F(MixerTest, OutputIsClamped) {
  // Twelve copies of the same clip in step add up to a peak of 12 * 0.5 = 6, far outside the
  // output range, so both limits must be reached exactly.
  for (int i = 0; i < 12; ++i) source("menu_music_1", 1);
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
    // The last source asks for the checkpoint, so the newest one-shot can be told from the 99
    // clicks by its length.
    sources[i]->play_one_shot({i + 1 == sources.size() ? "checkpoint" : "click"});
  }
  play_for(0.1);
  // All 100 one-shots reach the mixer in the same update; 64 is the limit, so 36 have made room.
  EXPECT_EQ(mixer_.voices(), 64u);
  // The oldest made room and the newest was kept: the checkpoint, longer than a click, sounds on.
  ASSERT_GT(mixer_.clip("checkpoint").size(), mixer_.clip("click").size() + kRate / 10);
  // With the 0.1 s already played, this outlasts the clicks, while the length asserted above keeps
  // the checkpoint going.
  const std::vector<float> rest = play_for(mixer_.clip("click").size() / double{kRate});
  EXPECT_EQ(mixer_.voices(), 1u);
  EXPECT_GT(rms(rest), 0.0);
}

TEST(Clips, SameNameSameSoundOtherNamesOtherSounds) {
  const std::vector<std::string> names = {"click",
                                          "popup_whoosh",
                                          "menu_music_1",
                                          "menu_music_2",
                                          "menu_music_3",
                                          "gameplay_theme",
                                          "city_ambience",
                                          "checkpoint",
                                          "bike_crash",
                                          "truck_engine",
                                          "a",
                                          "b"};
  std::vector<std::vector<float>> clips;
  for (const std::string& name : names) {
    std::vector<float> clip = window::generate_clip(name, kRate);
    // Generated twice and compared sample for sample: a name has to give the same sound on every
    // call, so no unseeded randomness may enter.
    EXPECT_EQ(clip, window::generate_clip(name, kRate)) << name;
    // A second or so, peaking at 0.5, from silence to silence.
    EXPECT_GE(clip.size(), static_cast<size_t>(0.6 * kRate)) << name;
    EXPECT_LE(clip.size(), static_cast<size_t>(1.4 * kRate)) << name;
    float peak = 0;
    for (float s : clip) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 1e-6) << name;
    // A loop joins the last sample to the first, so a clip that starts or ends far from zero would
    // click at every pass.
    EXPECT_LT(std::abs(clip.front()), 0.01f) << name;
    EXPECT_LT(std::abs(clip.back()), 0.01f) << name;
    clips.push_back(std::move(clip));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j)
      EXPECT_NE(clips[i], clips[j]) << names[i] << " " << names[j];
  }
  // The mixer generates each name once and keeps it.
  platform::Runtime rt;
  window::Mixer mixer(rt, kRate);
  // Compares addresses, not contents: the second call must return the same stored vector and not a
  // new one.
  EXPECT_EQ(&mixer.clip("click"), &mixer.clip("click"));
  EXPECT_EQ(mixer.clip("click"), window::generate_clip("click", kRate));
}

TEST(Clips, EngineAndCrashNamesAreNoiseOthersAreTones) {
  // A tone repeats: its autocorrelation at its period is near its energy. Noise does not.
  auto best_repeat = [](const std::vector<float>& clip) {
    const size_t window = kRate / 10;
    double energy = 0, best = 0;
    for (size_t i = 0; i < window; ++i) energy += static_cast<double>(clip[i]) * clip[i];
    // Lags of 48 to 479 samples, about 1 to 10 ms, find tones between roughly 100 and 1000 Hz; a
    // tone outside that range could be missed. The highest index read is 4799 + 479 = 5278, well
    // inside even the shortest clip.
    for (size_t lag = kRate / 1000; lag < kRate / 100; ++lag) {
      double sum = 0;
      for (size_t i = 0; i < window; ++i) sum += static_cast<double>(clip[i]) * clip[i + lag];
      // A perfect repeat scores 1, and a signal that is still swelling can score above 1, because
      // the later stretch is louder than the one the energy was taken from.
      best = std::max(best, sum / energy);
    }
    return best;
  };
  // Ambience and skid names count as noise too. The limits of 0.8 here and 0.9 for tones leave a
  // gap, so a clip in between fails either way.
  for (const char* noisy : {"bike_crash", "truck_engine", "city_ambience", "skid"}) {
    EXPECT_LT(best_repeat(window::generate_clip(noisy, kRate)), 0.8) << noisy;
  }
  for (const char* tone : {"click", "checkpoint", "menu_music_1", "gameplay_theme"}) {
    EXPECT_GT(best_repeat(window::generate_clip(tone, kRate)), 0.9) << tone;
  }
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

}  // namespace
