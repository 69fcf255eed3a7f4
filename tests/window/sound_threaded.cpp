// The window's sound through an SDL audio device: SDL's disk driver writes what the device plays to a
// file (raw float32 stereo at 48 kHz) while the game runs, and sox measures it. The device's thread
// mixes while this one runs the game's frames and the mixer's updates.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_names.h"
#include "core/game_store.h"
#include "core/progress_store.h"
#include "menu/mm_mainmenu.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "session/scene_library.h"
#include "sound_measure.h"
#include "temp_dir.h"
#include "window/sound/engine.h"
#include "window/sound/mixer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sound_measure::decibels;

// Points SDL's audio at a driver (read when a device opens), and at `file` for the disk driver, for
// as long as it lives; the suite's other tests find the environment as it was.
class AudioDriver {
 public:
  AudioDriver(const char* driver, const fs::path& file) {
    set("SDL_AUDIODRIVER", driver);
    set("SDL_DISKAUDIOFILE", file.c_str());
  }
  ~AudioDriver() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;

 private:
  void set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// How many bytes a recording holds so far.
std::uintmax_t recorded(const fs::path& file) {
  std::error_code no_file_yet;
  const std::uintmax_t size = fs::file_size(file, no_file_yet);
  return no_file_yet ? 0 : size;
}

std::uintmax_t bytes_of(double seconds) {
  return static_cast<std::uintmax_t>(seconds * 48000) * 2 * sizeof(float);
}

// Runs the game at about 60 frames a second while a device plays it into `file`, until the file
// holds `seconds` of sound (or 20 s have passed: a machine that busy fails the measurement).
void play_on_device(platform::Runtime& rt, window::Mixer& mixer, const fs::path& file, double seconds) {
  mixer.update();
  window::AudioDevice device(mixer);
  ASSERT_TRUE(device.is_open()) << rt.log().lines().back().text;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (recorded(file) < bytes_of(seconds) && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    rt.frame();
    mixer.update();
  }
}

struct Level {
  double rms_db = NAN;   // sox's overall "RMS lev dB"; -inf for silence
  double seconds = NAN;  // "Length s" of what was measured
};

// The frames of digital silence a recording starts with: SDL's audio thread may write a buffer of
// silence before the device is unpaused. None when there is nothing else.
size_t leading_silence(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  size_t frames = 0;
  for (float frame[2]; in.read(reinterpret_cast<char*>(frame), sizeof frame); ++frames) {
    if (frame[0] != 0 || frame[1] != 0) return frames;
  }
  return 0;
}

// sox's statistics of 0.4 s of a recording from `skip` seconds after its sound starts. The command
// line is fixed and runs without a shell; only the recording's path, a temporary one of the test's
// own, and the number of frames to skip are put into it.
Level measure(const fs::path& raw, double skip = 0) {
  const fs::path report = raw.string() + ".stats";
  std::vector<std::string> args = {
      "sox",
      "-t",
      "f32",
      "-r",
      "48000",
      "-c",
      "2",
      raw.string(),
      "-n",
      "trim",
      std::to_string(leading_silence(raw) + static_cast<size_t>(skip * 48000)) + "s",
      "0.4",
      "stats"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "sox", &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  Level level;
  EXPECT_EQ(spawned, 0) << "cannot run sox";
  if (spawned != 0) return level;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(report);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    auto number_after = [&](const std::string& label) {
      return line.rfind(label, 0) == 0 ? std::stod(line.substr(label.size())) : NAN;
    };
    if (line.rfind("RMS lev dB", 0) == 0) level.rms_db = number_after("RMS lev dB");
    if (line.rfind("Length s", 0) == 0) level.seconds = number_after("Length s");
  }
  return level;
}

// The left channel of 0.4 s of a recording from `skip` seconds after its sound starts.
std::vector<float> heard(const fs::path& raw, double skip) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> left;
  size_t frame = 0;
  const size_t from = leading_silence(raw) + static_cast<size_t>(skip * 48000), to = from + 19200;
  for (float pair[2]; frame < to && in.read(reinterpret_cast<char*>(pair), sizeof pair); ++frame) {
    if (frame >= from) left.push_back(pair[0]);
  }
  return left;
}

double rms(const std::vector<float>& samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count && i < samples.size(); ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// The menu scene of the game, as a player has it, with the sound settings page open.
class GameSound : public ::testing::Test {
 protected:
  GameSound() {
    scenes_.install(rt_);
    core::install_store(rt_, *store_);
  }

  void SetUp() override {
    ASSERT_TRUE(rt_.load_scene_now("mm"));
    rt_.frame();
    press("SettingsButton");
    press("SoundTab");
  }

  void press(const std::string& name) {
    platform::Object* object = rt_.find(name).get();
    ASSERT_NE(object, nullptr) << name;
    auto* button = object->get_component<platform::Button>();
    ASSERT_TRUE(button && button->click()) << name << " cannot be pressed";
    rt_.frame();
  }

  // The music level through the settings' + and - buttons, as a player sets it.
  void set_music(float level) {
    for (int presses = 0; presses < 20; ++presses) {
      const float now = mm_mainmenu::instance->soundVol;
      if (std::abs(now - level) < 0.01f && (level > 0 || now == 0)) return;
      press(now < level ? "MusicUpButton" : "MusicDownButton");
    }
    FAIL() << "the music level does not reach " << level;
  }

  // The sound slider, as a player drags it.
  void set_sound(float value) {
    platform::Object* object = rt_.find("VolumeSlider").get();
    ASSERT_NE(object, nullptr);
    object->get_component<platform::Slider>()->set_value(value);
    rt_.frame();
  }

  // Picks the first music track (which starts it over and clicks), records half a second of what is
  // heard and measures 0.4 s of it.
  Level record(const std::string& name) {
    // First what a device left open would have played since the last recording: the clicks end,
    // and the gains reach what the settings ask.
    mixer_.update();
    std::vector<float> between(2 * 72000);
    mixer_.mix(between.data(), 72000);
    press("Track1Button");
    const fs::path file = dir_.path() / (name + ".f32");
    const AudioDriver disk("disk", file);
    play_on_device(rt_, mixer_, file, 0.5);
    Level level = measure(file);
    EXPECT_DOUBLE_EQ(level.seconds, 0.4) << name << ": the recording is too short";
    std::cout << name << ": RMS " << level.rms_db << " dB\n";
    return level;
  }

  TempDir dir_{"sound"};
  std::unique_ptr<core::ProgressStore> store_ = core::ProgressStore::in_memory();
  session::SceneLibrary scenes_{DRIVE_SOURCE_DIR "/scenes"};
  platform::Runtime rt_;
  window::Mixer mixer_{rt_};
};

TEST_F(GameSound, MusicLevelIsHeardAndTheSoundSliderLeavesTheMusicAlone) {
  set_sound(0);  // no clicks: the music alone
  set_music(1);
  const Level full = record("music 1.0, sound 0");
  set_music(0.2f);
  const Level fifth = record("music 0.2, sound 0");
  set_music(0);
  const Level off = record("music 0, sound 0");

  // The level the mixer makes of the track at full volume, as sox measures it.
  const std::vector<float>& track = mixer_.clip("menu_music_1");
  EXPECT_NEAR(full.rms_db, decibels(rms(track, 19200)), 0.1);
  EXPECT_NEAR(full.rms_db - fifth.rms_db, decibels(5), 0.1);
  EXPECT_EQ(off.rms_db, -INFINITY);
}

TEST_F(GameSound, SoundSliderIsHeardOnTheClicks) {
  set_music(0);  // the click alone
  set_sound(1);
  const Level full = record("music 0, sound 1.0");
  set_sound(0.2f);
  const Level fifth = record("music 0, sound 0.2");
  set_sound(0);
  const Level off = record("music 0, sound 0 (clicks only)");

  const std::vector<float>& click = mixer_.clip("click");
  EXPECT_NEAR(full.rms_db, decibels(rms(click, 19200)), 0.1);
  EXPECT_NEAR(full.rms_db - fifth.rms_db, decibels(5), 0.1);
  EXPECT_EQ(off.rms_db, -INFINITY);

  // The music at half level and the slider at 0: the music is still heard at its own level.
  set_music(0.5f);
  const Level music = record("music 0.5, sound 0");
  EXPECT_NEAR(music.rms_db, decibels(0.5 * rms(mixer_.clip("menu_music_1"), 19200)), 0.1);
}

// The driven vehicle's engine as the device plays it: held at a speed and throttle while the game's
// frames and the mixer's updates run, recorded, and measured after 0.3 s, when the pitch and the
// loudness have glided there.
class RecordedEngine : public ::testing::Test {
 protected:
  struct Heard {
    Level level;
    double hertz = 0;
  };
  Heard record(const window::Vehicle& vehicle, float master = 1) {
    rt_.audio().set_master_volume(master);
    mixer_.set_vehicle(vehicle);
    const fs::path file = dir_.path() / ("engine " + std::to_string(++recordings_) + ".f32");
    const AudioDriver disk("disk", file);
    play_on_device(rt_, mixer_, file, 0.8);
    Heard h{measure(file, 0.3), 0};
    EXPECT_DOUBLE_EQ(h.level.seconds, 0.4) << "the recording is too short";
    const std::vector<float> left = heard(file, 0.3);
    h.hertz = sound_measure::fundamental(left.data(), left.size(), 48000, 18, 400);
    std::cout << "speed " << vehicle.speed << " m/s, throttle " << vehicle.throttle << ", master " << master
              << ": " << h.hertz << " Hz, RMS " << h.level.rms_db << " dB\n";
    // Between recordings the engine stops, so that the next starts from nothing.
    mixer_.set_vehicle({});
    mixer_.update();
    return h;
  }

  TempDir dir_{"sound"};
  platform::Runtime rt_;
  window::Mixer mixer_{rt_};
  int recordings_ = 0;
};

TEST_F(RecordedEngine, FundamentalRisesWithSpeedAndLoudnessWithThrottle) {
  using window::Engine;
  double below = 0;
  for (const float speed : {4.0f, 14.0f, 28.0f}) {
    const Heard h = record({Engine::car, speed, 0.5f, 0});
    const double designed = window::engine_frequency(Engine::car, speed, 0.5f);
    EXPECT_NEAR(h.hertz, designed, 0.03 * designed) << speed << " m/s";
    EXPECT_GT(h.hertz, 1.2 * below) << speed << " m/s";
    below = h.hertz;
  }
  const Heard idle = record({Engine::car, 14, 0, 0});
  const Heard floored = record({Engine::car, 14, 1, 0});
  EXPECT_GT(floored.level.rms_db - idle.level.rms_db, 6);
  // The sound slider at 0, or the game's pause: nothing at all.
  EXPECT_EQ(record({Engine::car, 14, 1, 0}, 0).level.rms_db, -INFINITY);
}

// Sources come and go and change every frame while the device's thread mixes them, and so do the
// vehicle and the window's own sounds.
TEST(AudioDevice, MixesWhileTheSceneChangesUnderIt) {
  TempDir dir("sound");
  const fs::path file = dir.path() / "busy.f32";
  const AudioDriver disk("disk", file);
  platform::Runtime rt;
  window::Mixer mixer(rt);
  std::vector<platform::ObjectRef> made;
  {
    mixer.update();
    window::AudioDevice device(mixer);
    ASSERT_TRUE(device.is_open()) << rt.log().lines().back().text;
    // At least 0.4 s, and until a quarter of a second of sound is in the file.
    const auto end = Clock::now() + std::chrono::milliseconds(400);
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    for (int frame = 0; (Clock::now() < end || recorded(file) < bytes_of(0.25)) && Clock::now() < give_up;
         ++frame) {
      platform::ObjectRef o = rt.create_object("source " + std::to_string(frame));
      auto* s = o->add_component<platform::AudioSource>();
      s->clip = {frame % 2 ? "click" : "bike_crash"};
      s->loop = frame % 3 == 0;
      s->play();
      s->play_one_shot({"checkpoint"});
      made.push_back(o);
      if (made.size() > 8) {
        rt.destroy(made.front());
        made.erase(made.begin());
      }
      rt.audio().set_master_volume(static_cast<float>(frame % 5) / 4);
      // The driven vehicle changes kind, speed, throttle and slip, and the window's own sounds start.
      mixer.set_vehicle({static_cast<window::Engine>(frame / 20 % 5), static_cast<float>(frame % 40),
                         static_cast<float>(frame % 3) / 2, static_cast<float>(frame % 7)});
      if (frame % 10 == 0) mixer.play(frame % 20 ? window::kCoinClip : window::kCrashClip, 0.7f);
      rt.frame();
      mixer.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples;
  for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
  EXPECT_GE(samples.size(), 2u * 12000);  // a quarter of a second made it to the file
  double peak = 0;
  for (float s : samples) peak = std::max(peak, static_cast<double>(std::abs(s)));
  EXPECT_GT(peak, 0.1);
  EXPECT_LE(peak, 1.0);
}

struct MissingDevice {
  const char* what;
  const char* driver;
  bool file_in_missing_directory;
};
void PrintTo(const MissingDevice& c, std::ostream* out) {
  *out << c.what;
}

class NoDevice : public ::testing::TestWithParam<MissingDevice> {};

TEST_P(NoDevice, IsAWarningAndSilence) {
  TempDir dir("sound");
  const fs::path file =
      GetParam().file_in_missing_directory ? dir.path() / "missing" / "out.f32" : dir.path() / "out.f32";
  const AudioDriver driver(GetParam().driver, file);
  platform::Runtime rt;
  window::Mixer mixer(rt);
  auto* s = rt.create_object("music")->add_component<platform::AudioSource>();
  s->clip = {"menu_music_1"};
  s->play();
  mixer.update();
  {
    window::AudioDevice device(mixer);
    EXPECT_FALSE(device.is_open());
    rt.frame();
    mixer.update();
  }
  ASSERT_EQ(rt.log().lines().size(), 1u);
  EXPECT_EQ(rt.log().lines()[0].level, platform::LogLevel::info);
  const std::string& line = rt.log().lines()[0].text;
  EXPECT_EQ(line.rfind("warning: no audio device (", 0), 0u) << line;
  EXPECT_NE(line.find("): the game plays without sound"), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(file));
  // The mixer goes on as before.
  std::vector<float> out(2 * 480);
  mixer.mix(out.data(), 480);
  EXPECT_GT(rms(out, out.size()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDevice,
                         ::testing::Values(MissingDevice{"unknown driver", "no_such_driver", false},
                                           MissingDevice{"disk file cannot be made", "disk", true}),
                         test_names::printed);

}  // namespace
