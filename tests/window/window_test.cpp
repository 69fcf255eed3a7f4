// The desktop window played as a person would, under a virtual X server: drive-window with an events
// file, its outcome read through the game's own expectations and the store, and its screenshots
// checked where the layout puts the widgets.

#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "case_names.h"
#include "core/progress_store.h"
#include "core/store_keys.h"
#include "level_harness.h"
#include "platform/layout.h"
#include "platform/sdk/consent.h"
#include "platform/widgets.h"
#include "session/game.h"
#include "shell.h"
#include "temp_dir.h"
#include "window/events.h"
#include "window/view.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::Rect;

constexpr int kWidth = 960, kHeight = 540;
constexpr Rect kScreen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};

// Starts a program; its output (both streams) goes to `log`.
pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& environment,
            const fs::path& log) {
  std::vector<char*> argv, envp;
  std::vector<std::string> argv_words = words, env_words = environment;
  for (std::string& w : argv_words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// An X server of the suite's own, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::vector<std::string> words = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    pid_ = spawn(words, env, "/dev/null");
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c = 0;
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

VirtualDisplay* display = nullptr;

class WindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { display = new VirtualDisplay(); }
  void TearDown() override {
    delete display;
    display = nullptr;
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

// Plays `events` in drive-window (or `drive window` when `through_drive`), in a directory of its own
// with a fresh store. The window system's and the sound's drivers are those of a machine without a
// screen; the leak check leaves out the one library that keeps a buffer to the end.
class Window : public ::testing::Test {
 protected:
  TempDir dir{"drive-window"};
  fs::path store = dir.path() / "progress.db";

  fs::path file(const std::string& name) const { return dir.path() / name; }

  // `meanwhile` runs once the program has started, while it plays.
  Ran play(const std::string& events, bool through_drive = false, const std::vector<std::string>& extra = {},
           const std::vector<std::string>& extra_env = {},
           const std::function<void(pid_t)>& meanwhile = nullptr) {
    Ran ran;
    if (!display || display->name().empty()) {
      ADD_FAILURE() << "no virtual X server (Xvfb, from scripts/bootstrap)";
      return ran;
    }
    const fs::path events_file = file("events.txt");
    std::ofstream(events_file) << events;
    std::vector<std::string> words;
    if (through_drive)
      words = {DRIVE_PROGRAM, "window"};
    else
      words = {DRIVE_WINDOW_PROGRAM};
    const std::vector<std::string> options = {
        "--scenes", std::string(DRIVE_SOURCE_DIR) + "/scenes",
        "--store",  store.string(),
        "--size",   std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "--events", events_file.string()};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    std::string lsan =
        "LSAN_OPTIONS=suppressions=" + std::string(DRIVE_SOURCE_DIR) + "/tests/window/lsan.supp";
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_", 0) == 0 ||
          entry.rfind("XDG_DATA_HOME=", 0) == 0)
        continue;
      if (entry.rfind("LSAN_OPTIONS=", 0) == 0) {
        lsan += ":" + entry.substr(13);
        continue;
      }
      env.push_back(entry);
    }
    env.insert(env.end(), {"DISPLAY=" + display->name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
                           "XDG_DATA_HOME=" + dir.path().string(), lsan});
    // A later entry of the same name wins: the test's own drivers.
    for (const std::string& e : extra_env) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    const fs::path log = file("output.txt");
    const pid_t pid = spawn(words, env, log);
    if (pid <= 0) {
      ADD_FAILURE() << "cannot start " << words[0];
      return ran;
    }
    if (meanwhile) meanwhile(pid);
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "drive-window did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    ran.output = text.str();
    return ran;
  }
};

// The game as the window runs it, without a window, to read where the layout puts each widget.
struct Scenes {
  session::Game game{[] {
    session::Game::Options o;
    o.scenes = std::string(DRIVE_SOURCE_DIR) + "/scenes";
    return o;
  }()};
  explicit Scenes(const std::string& scene) { EXPECT_TRUE(game.runtime().load_scene_now(scene)) << scene; }
  const platform::Object& object(const std::string& name) {
    const platform::Object* o = game.runtime().find(name).get();
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  Rect rect(const std::string& name) { return platform::screen_rect(object(name), kScreen); }
};

struct Pixel {
  int r = 0, g = 0, b = 0;
};

class Screenshot {
 public:
  explicit Screenshot(const fs::path& png) {
    if (SDL_Surface* loaded = IMG_Load(png.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~Screenshot() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool loaded() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }

  // The colour most of a small square around the point has, so that a caption's strokes across the
  // middle of a widget do not decide it.
  Pixel around(float x, float y, int reach = 8) const {
    std::map<uint32_t, int> counts;
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = std::clamp(cx + dx, 0, surface_->w - 1), py = std::clamp(cy + dy, 0, surface_->h - 1);
        const auto* row = static_cast<const uint8_t*>(surface_->pixels) + py * surface_->pitch;
        const uint8_t* p = row + px * 4;
        ++counts[(uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]];
      }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return {static_cast<int>(most->first >> 16), static_cast<int>((most->first >> 8) & 0xff),
            static_cast<int>(most->first & 0xff)};
  }

  // The middle of the pixels of a colour, when there are any.
  std::optional<std::pair<float, float>> middle_of(Pixel colour, int tolerance = 8) const {
    double x = 0, y = 0;
    long n = 0;
    for (int py = 0; surface_ && py < surface_->h; ++py) {
      const auto* row = static_cast<const uint8_t*>(surface_->pixels) + py * surface_->pitch;
      for (int px = 0; px < surface_->w; ++px) {
        const uint8_t* p = row + px * 4;
        if (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
            std::abs(p[2] - colour.b) <= tolerance) {
          x += px;
          y += py;
          ++n;
        }
      }
    }
    if (n == 0) return std::nullopt;
    return std::make_pair(static_cast<float>(x / n), static_cast<float>(y / n));
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

// The plain colours of our pictures' faces (scripts/gen-art's palette), where a widget's middle shows
// them: a button's face, the badge of an icon, the white of a pedal's mark.
constexpr Pixel kGreenFace{98, 196, 78}, kBlueFace{47, 125, 225}, kRedFace{232, 69, 60},
    kWhite{255, 255, 255};

struct Expected {
  std::string widget;
  Pixel colour;
  float across =
      0.5f;  // where along the widget's width, at its half height: a button's face beside its caption
  int reach = 4;
};

// Each named widget is drawn in the colour its picture has there, where the layout puts its
// rectangle scaled to the window.
void expect_widgets_in_place(const Screenshot& shot, Scenes& scenes, const std::vector<Expected>& widgets) {
  ASSERT_TRUE(shot.loaded());
  ASSERT_EQ(shot.width(), kWidth);
  ASSERT_EQ(shot.height(), kHeight);
  const window::Letterbox box = window::Letterbox::fit(kWidth, kHeight);
  for (const Expected& e : widgets) {
    SCOPED_TRACE(e.widget);
    const SDL_FRect at = box.to_window(scenes.rect(e.widget));
    const Pixel got = shot.around(at.x + at.w * e.across, at.y + at.h / 2, e.reach);
    EXPECT_NEAR(got.r, e.colour.r, 8);
    EXPECT_NEAR(got.g, e.colour.g, 8);
    EXPECT_NEAR(got.b, e.colour.b, 8);
  }
}

// The consent form's CONSENT button, which a fresh install meets on the menu.
std::string consent_click() {
  const Rect r = window::View::consent_button(window::ConsentChoice::complete);
  return "click " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) + "\n";
}

const std::string kToMenu = "wait 10.2\nexpect scene == mm\n" + consent_click() + "wait 0.1\n";

TEST_F(Window, ALaunchReachesTheMenuWithItsWidgetsWhereTheLayoutPutsThem) {
  // `drive window` starts drive-window beside it with the same options.
  const Ran ran = play(
      kToMenu + "expect field @consent.status == Obtained\nscreenshot " + file("menu.png").string() + "\n",
      true);
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("2 passed, 0 failed"), std::string::npos) << ran.output;
  Scenes mm("mm");
  expect_widgets_in_place(
      Screenshot(file("menu.png")), mm,
      {{"PlayButton", kGreenFace, 0.1f}, {"GarageButton", kBlueFace, 0.1f}, {"QuitButton", kRedFace, 0.1f}});
}

TEST_F(Window, ClickingPlayAndALevelReachesTheLevelThroughTheButtonsListeners) {
  const Ran ran = play(kToMenu +
                           "click-widget PlayButton\n"
                           "expect active #GaragePopup == true\n"
                           "click-widget SelectButton\n"
                           "click-widget CareerModeButton\n"
                           "click-widget CareerLevel1\n"
                           "wait 11\n"
                           "expect scene == game1\n"
                           "click-widget ObjectiveOk\n"
                           "screenshot " +
                           file("level.png").string() + "\n",
                       false, {"--trace"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("3 passed, 0 failed"), std::string::npos) << ran.output;
  // Each click is the press of a script, in the trace as one.
  for (const char* press : {"> window: press #PlayButton", "> window: press #SelectButton",
                            "> window: press #CareerModeButton", "> window: press #CareerLevel1"}) {
    EXPECT_NE(ran.output.find(press), std::string::npos) << press;
  }
  Scenes game1("game1");
  // The pause icon's badge between its bars, the marks on the pedals.
  expect_widgets_in_place(
      Screenshot(file("level.png")), game1,
      {{"PauseButton", kBlueFace, 0.5f, 1}, {"CarAccelerate", kWhite}, {"CarBrake", kWhite}});
}

TEST_F(Window, EscapeIsTheScreensBackButtonAndClosingTheWindowSavesTheProgress) {
  const Ran ran = play(kToMenu +
                       "click-widget PlayButton\n"
                       "key press Escape\n"
                       "expect active #GaragePopup == false\n"
                       "expect active #HomePopup == true\n"
                       "click-widget SettingsButton\n"
                       "click-widget ProfileTab\n"
                       "click-widget NameField\n"
                       "type Ada\n"
                       "key press Backspace\n"
                       "type é\n"
                       "key press Return\n"
                       "expect text #NameField == Adé\n");
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("4 passed, 0 failed"), std::string::npos) << ran.output;
  // The events ended and the window closed: the name typed is in the store's file.
  platform::Log log;
  EXPECT_EQ(core::ProgressStore::open_file(store, log)->get_string(core::keys::kPlayerName), "Adé");
}

TEST_F(Window, SigtermClosesTheWindowAsThePlayerWouldAndSaysSo) {
  const fs::path shown = file("shown.png");
  const Ran ran =
      play(kToMenu + "screenshot " + shown.string() + "\nsleep 60\n", false, {}, {}, [&](pid_t pid) {
        // Once the menu has been drawn, the window plays on for a minute.
        std::error_code ec;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!fs::exists(shown, ec) && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid, SIGTERM);
      });
  EXPECT_EQ(ran.code, 128 + SIGTERM) << ran.output;
  EXPECT_NE(ran.output.find("drive-window: interrupted by SIGTERM: the progress is saved"), std::string::npos)
      << ran.output;
  // What the menu's first run wrote is in the store's file.
  platform::Log log;
  EXPECT_EQ(core::ProgressStore::open_file(store, log)->get_int(core::keys::kCurrency), 100);
}

TEST_F(Window, DraggingASliderMovesItThroughItsListeners) {
  Scenes mm("mm");
  const Rect slider = mm.rect("VolumeSlider");
  const float y = slider.y + slider.h / 2;
  std::ostringstream drag;
  // From near the right end to a quarter of the way along.
  drag << "drag " << slider.x + slider.w * 0.95f << " " << y << " " << slider.x + slider.w / 4 << " " << y
       << "\n";
  const Ran ran = play(kToMenu + "click-widget SettingsButton\n" + drag.str() +
                       "expect slider #VolumeSlider > 0.24\nexpect slider #VolumeSlider < 0.26\n");
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("3 passed, 0 failed"), std::string::npos) << ran.output;
  platform::Log log;
  EXPECT_NEAR(core::ProgressStore::open_file(store, log)->get_float(core::keys::kSound), 0.25, 0.01);
}

// Pictures of the test's own, each one plain colour, so that a screenshot shows which is drawn where.
struct TestPicture {
  const char* name;
  Pixel colour;
};
constexpr TestPicture kTestPictures[] = {
    {"car1_red_top", {255, 0, 255}},
    {"bike_red_top", {255, 0, 255}},
    {"truck_orange_top", {255, 0, 255}},
    {"plane_body_white_top", {255, 0, 255}},
    {"plane_wings_white_top", {0, 255, 255}},
    {"parking_bay", {255, 255, 0}},
    {"road", {0, 0, 255}},
    {"runway", {0, 0, 255}},
};
constexpr Pixel kVehicle{255, 0, 255}, kBay{255, 255, 0};

// A folder of those pictures.
fs::path test_pictures(const fs::path& dir) {
  const fs::path folder = dir / "assets";
  fs::create_directories(folder);
  for (const TestPicture& p : kTestPictures) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", p.colour.r, p.colour.g, p.colour.b);
    std::ofstream(folder / (std::string(p.name) + ".svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
        << "<rect width=\"64\" height=\"64\" fill=\"" << fill << "\"/></svg>\n";
  }
  return folder;
}

void expect_colour(const Screenshot& shot, float x, float y, Pixel want, const std::string& what) {
  ASSERT_TRUE(shot.loaded()) << what;
  const Pixel got = shot.around(x, y, 2);
  EXPECT_NEAR(got.r, want.r, 8) << what;
  EXPECT_NEAR(got.g, want.g, 8) << what;
  EXPECT_NEAR(got.b, want.b, 8) << what;
}

// Career level 1 by the keys alone: up the quay, right along the checkpoints, left into the parking
// bay. The steps are fixed, so the same keys for the same times drive the same way on every machine.
// The opening cut scene starts over the bay and ends over the car; the closing one circles the car.
TEST_F(Window, DrivingIntoTheParkingBayWithTheKeysCompletesTheLevel) {
  const fs::path pictures = test_pictures(dir.path());
  const Ran ran =
      play(kToMenu +
               "click-widget PlayButton\nclick-widget SelectButton\nclick-widget CareerModeButton\n"
               "click-widget CareerLevel1\nwait 0.1\nscreenshot " +
               file("opening.png").string() +
               "\nwait 10.9\nclick-widget ObjectiveOk\nwait 0.2\n"
               "screenshot " +
               file("start.png").string() +
               "\n"
               "key press Down\nexpect field gp_gameplay::instance.fuelbool == false\n"
               // The pedal keys are the on-screen pedals too, with their fuel use.
               "key down Up\nexpect field gp_gameplay::instance.fuelbool == true\n"
               "wait 2.8\nkey down Right\nwait 0.8\nkey up Right\nwait 3.2\n"
               "key down Left\nwait 0.8\nkey up Left\nwait 1.5\n"
               "expect log \"level completed\"\nwait 2\nscreenshot " +
               file("closing.png").string() + "\nwait 2.1\nexpect active #CompletedPanel == true\n",
           false, {"--assets", pictures.string()});
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("5 passed, 0 failed"), std::string::npos) << ran.output;
  // The opening cut scene looks at the bay first; when it is over, the camera follows the car, whose
  // picture is at the middle of the screen.
  expect_colour(Screenshot(file("opening.png")), kWidth / 2.0f, kHeight / 2.0f, kBay, "the bay, opening");
  expect_colour(Screenshot(file("start.png")), kWidth / 2.0f, kHeight / 2.0f, kVehicle, "the car, driving");
  // Two seconds into the closing cut scene the camera is out on its circle round the parked car (of
  // 2.5 car lengths at its widest), so the car is off the middle.
  const float radius = 2.5f * 4.5f * 25 * kWidth / 1920.0f;  // 25 pixels a metre: the car's view
  const auto car = Screenshot(file("closing.png")).middle_of(kVehicle);
  ASSERT_TRUE(car);
  const float off = std::hypot(car->first - kWidth / 2.0f, car->second - kHeight / 2.0f);
  EXPECT_GT(off, 0.4f * radius);
  EXPECT_LT(off, 1.4f * radius);
}

// One level of each vehicle kind won in the window with the keys a player pressed to win it: the
// keys are found by playing the level headless with the window's physics, from the state the events
// leave it in (the cut scene over and the vehicle at rest, or the airplane's first step), so they
// follow the level's layout wherever it changes.
struct KindCase {
  const char* kind;
  const char* mode_button;
  const char* level_button;
  int mode, level;
  bool cut_scene;
};

void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.kind;
}

class WindowKinds : public Window, public ::testing::WithParamInterface<KindCase> {};

TEST_P(WindowKinds, TheKeysWinTheLevel) {
  const KindCase& c = GetParam();
  std::string keys;
  {
    level_harness::Level level(c.mode, c.level);
    if (c.cut_scene) level.run(level_harness::kCutScene);
    level_harness::KeyboardPlayer player(level);
    level_harness::KeyRecording recording;
    const bool won = level.run_until(
        120,
        [&] {
          const window::DriveInput in = player.keys();
          recording.add(in);
          return in;
        },
        [&] { return level.rt.log().contains("level completed"); });
    ASSERT_TRUE(won) << "the headless player does not win " << c.kind;
    keys = recording.lines();
  }
  {
    platform::Log log;
    auto progress = core::ProgressStore::open_file(store, log);
    ASSERT_TRUE(progress);
    progress->set_int(core::keys::kUnlockedLevelsCareer, 10);
    progress->set_int(core::keys::kUnlockedLevelsAirplane, 10);
  }
  const fs::path pictures = test_pictures(dir.path());
  const std::string start = c.cut_scene ? "wait 11\nclick-widget ObjectiveOk\nwait 0.2\n" : "wait 0.016667\n";
  // Part of the way, a screenshot: the camera follows the vehicle, drawn from its picture.
  const size_t cut = keys.find("wait", keys.size() / 3);
  const std::string shot = "screenshot " + file("driving.png").string() + "\n";
  keys.insert(cut == std::string::npos ? keys.size() : keys.find('\n', cut) + 1, shot);
  const Ran ran = play(kToMenu + "click-widget PlayButton\nclick-widget SelectButton\nclick-widget " +
                           c.mode_button + "\nclick-widget " + c.level_button + "\n" + start + keys +
                           "wait 0.5\nexpect log \"level completed\"\n",
                       false, {"--assets", pictures.string()});
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("2 passed, 0 failed"), std::string::npos) << ran.output;
  expect_colour(Screenshot(file("driving.png")), kWidth / 2.0f, kHeight / 2.0f, kVehicle, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowKinds,
                         ::testing::Values(KindCase{"car", "CareerModeButton", "CareerLevel9", 1, 9, false},
                                           KindCase{"bike", "CareerModeButton", "CareerLevel2", 1, 2, true},
                                           KindCase{"truck", "CareerModeButton", "CareerLevel4", 1, 4, true},
                                           KindCase{"airplane", "AirplaneModeButton", "AirplaneLevel1", 3, 1,
                                                    false}),
                         test_names::printed);

// The RMS amplitude of the last 0.4 s of a recording of SDL's disk driver (float32 stereo at 48 kHz)
// as sox measures it; negative when it cannot be read.
double last_rms(const fs::path& recording) {
  const std::string command =
      "sox -t raw -r 48000 -e floating-point -b 32 -c 2 '" + recording.string() + "' -n trim -0.4 stat 2>&1";
  const std::string out = run_shell(command).output;
  const size_t at = out.find("RMS     amplitude:");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 18);
}

// The music's level, turned up and down with the settings' buttons as a player clicks them, is what
// the window's audio device plays.
TEST_F(Window, TheMusicLevelChangesWhatIsHeard) {
  auto heard = [&](const std::string& button, int presses) {
    std::string events = kToMenu + "click-widget SettingsButton\n";
    for (int i = 0; i < presses; ++i) events += "click-widget " + button + "\n";
    // The game stands while real time passes and the device plays the music on.
    events += "sleep 2\n";
    const fs::path recording = file(button + ".f32");
    const Ran ran =
        play(events, false, {}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string()});
    EXPECT_EQ(ran.code, 0) << ran.output;
    return last_rms(recording);
  };
  const double up = heard("MusicUpButton", 10), down = heard("MusicDownButton", 10);
  EXPECT_GT(up, 0.01);
  EXPECT_GE(down, 0);
  EXPECT_LT(down, up / 10);
}

TEST_F(Window, AFailedExpectationOrAMalformedLineIsTheExitStatus) {
  const Ran failed = play("expect scene == mm\n");
  EXPECT_EQ(failed.code, 1) << failed.output;
  EXPECT_NE(failed.output.find("events.txt:1: expected scene == mm, got \"startup\""), std::string::npos)
      << failed.output;
  const Ran malformed = play("wait soon\nclick 1\nkey down Hyper-X\nclik 3 4\nexpect nothing\n");
  EXPECT_EQ(malformed.code, 2) << malformed.output;
  for (const char* said :
       {"events.txt:1: error: wait takes the seconds", "events.txt:2: error: click takes X Y",
        "events.txt:3: error: no key is named \"Hyper-X\"",
        "events.txt:4: error: no event \"clik\" (did you mean click?)", "events.txt:5: error:"}) {
    EXPECT_NE(malformed.output.find(said), std::string::npos) << said << "\n" << malformed.output;
  }
}

// Where the pointer lands, without a window: the topmost image or control, then up to its control.
TEST(Pointer, ReachesTheControlUnderItThroughCaptionsAndIsStoppedByPicturesAndOverlays) {
  Scenes mm("mm");
  platform::Runtime& rt = mm.game.runtime();
  rt.run_frames(1);
  auto centre = [&](const std::string& name) {
    const Rect r = mm.rect(name);
    return platform::Vec2{r.x + r.w / 2, r.y + r.h / 2};
  };
  auto reached = [&](platform::Vec2 at) -> std::string {
    const std::optional<window::Item> item = window::View::control_at(rt, at);
    const platform::Object* o = item ? item->object.get() : nullptr;
    return o ? o->name() : "";
  };
  EXPECT_EQ(reached(centre("PlayButton")), "PlayButton");
  EXPECT_EQ(reached(centre("QuitButton")), "QuitButton");
  // Off every control of the home screen.
  EXPECT_EQ(reached({960, 1070}), "");
  // A slider, through the pictures of its track and handle.
  auto* settings = mm.object("SettingsButton").get_component<platform::Button>();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(settings->click());
  EXPECT_EQ(reached(centre("VolumeSlider")), "VolumeSlider");
  const Rect slider = mm.rect("VolumeSlider");
  EXPECT_EQ(reached({slider.x + slider.w - 1, slider.y + slider.h / 2}), "VolumeSlider");
  // A consent form on screen takes the pointer.
  rt.service<platform::ConsentSdk>().showing = true;
  EXPECT_EQ(reached(centre("PlayButton")), "");
  EXPECT_EQ(window::View::consent_at(rt, centre("PlayButton")), window::ConsentChoice::none);
  const Rect agree = window::View::consent_button(window::ConsentChoice::complete);
  EXPECT_EQ(window::View::consent_at(rt, {agree.x + 1, agree.y + 1}), window::ConsentChoice::complete);
}

TEST(Letterbox, ScalesTheReferenceScreenToFitAndCentresIt) {
  struct Case {
    int w, h;
    float scale, x, y;
  } cases[] = {{1920, 1080, 1, 0, 0},
               {960, 540, 0.5f, 0, 0},
               {1000, 1080, 1000.0f / 1920, 0, 258.75f},
               {1920, 1200, 1, 0, 60},
               {2560, 1080, 1, 320, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const window::Letterbox box = window::Letterbox::fit(c.w, c.h);
    EXPECT_FLOAT_EQ(box.scale, c.scale);
    EXPECT_NEAR(box.x, c.x, 1e-3);
    EXPECT_NEAR(box.y, c.y, 1e-3);
    const platform::Vec2 back = box.to_reference(box.to_window(platform::Vec2{480, 270}).x,
                                                 box.to_window(platform::Vec2{480, 270}).y);
    EXPECT_NEAR(back.x, 480, 1e-3);
    EXPECT_NEAR(back.y, 270, 1e-3);
  }
}

}  // namespace
