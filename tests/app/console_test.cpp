// What the console tells a tester that the game alone would not: a press that did less than it
// seems (a button not live yet, one nothing listens to, a watch-video button with no video ready),
// the exit status of piped input, and what Tab completes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/probe.h"
#include "script/script.h"
#include "session/game.h"
#include "session/words.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGameScenes = fs::path(DRIVE_SOURCE_DIR) / "scenes";
const fs::path kTestScenes = fs::path(DRIVE_SOURCE_DIR) / "tests" / "scenes";

struct Console {
  std::string text;
  int code = -1;
  std::string trace;
};

Console console(const std::string& typed, const fs::path& scenes = kGameScenes, bool traced = false) {
  std::ostringstream trace;
  session::Game::Options o;
  o.scenes = scenes;
  if (traced) o.trace = &trace;
  session::Game game(o);
  std::istringstream in(typed);
  std::ostringstream out;
  Console c;
  c.code = app::run_console(game, in, out);
  c.text = out.str();
  c.trace = trace.str();
  return c;
}

void expect_in(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
}

// On the frame the store opens, its WATCH VIDEO button has the scene's click sound but not its
// WatchVideo's listener, which that component adds when it starts, at the beginning of the next
// frame. look marks the button and press says so; a frame later both show it live.
TEST(ConsoleTells, APressOnTheFrameAPanelOpensIsNotLiveYet) {
  const Console c = console(
      "wait 15\npress #StoreButton\nlook\npress #StoreWatchVideo\nwait 10\nexpect store int currency == 100\n"
      "frames 1\nlook\n");
  expect_in(c.text,
            "#StoreWatchVideo  button \"WATCH VIDEO +500\"  (not live yet: its WatchVideo starts on the next "
            "frame)  [frames 1]  image \"button_green\"\n");
  expect_in(
      c.text,
      "mm 15.000s> press #StoreWatchVideo\n#StoreWatchVideo is not live yet: its WatchVideo starts on the "
      "next frame, and what it adds to the click comes then; only the scene's own bindings ran (frames 1, "
      "then press it)\n");
  expect_in(c.text, "expect store int currency == 100\nok\n");  // no video, no reward
  expect_in(
      c.text,
      "#StoreWatchVideo  button \"WATCH VIDEO +500\"  [press #StoreWatchVideo]  image \"button_green\"\n");
  // The other buttons of the panel have nothing that starts: they are live at once.
  expect_in(c.text, "#StoreBackButton  button \"BACK\"  [press #StoreBackButton]\n");
  EXPECT_EQ(c.code, 0);

  const Console traced = console("wait 15\npress #StoreButton\npress #StoreWatchVideo\n", kGameScenes, true);
  expect_in(traced.trace,
            "] > press #StoreWatchVideo\n[frame 900, 15.000 s] press #StoreWatchVideo: not live yet (its "
            "WatchVideo starts on the next frame); only the scene's own bindings ran\n");
}

// A watch-video button that shows no video says why, network by network, at the console without
// the trace (and in the trace, as a line of the press).
TEST(ConsoleTells, AWatchVideoPressWithNoVideoReadySaysWhy) {
  const struct {
    const char* what;
    const char* before;  // settings before the launch
    const char* wait;
    const char* says;
  } cases[] = {
      {"before anything loaded", "", "10.1",
       "primary network: not initialised; secondary network: not initialised"},
      {"loads that never answer", "bannerads load rewarded never\nvideoads load any never\n", "15",
       "primary network: loading; secondary network: loading"},
      {"offline", "device network 0\n", "15",
       "primary network: offline (device network 0); secondary network: not loaded"},
      {"offline, a video load unanswered", "device network 0\nvideoads load any never\n", "15",
       "primary network: offline (device network 0); secondary network: loading"},
      {"loads that fail", "bannerads load rewarded error \"no fill\"\nvideoads load any error NO_FILL none\n",
       "15", "primary network: not loaded; secondary network: not loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Console run = console(std::string(c.before) + "launch\nwait " + c.wait +
                                "\npress #StoreButton\nframes 1\npress #StoreWatchVideo\n");
    expect_in(run.text,
              "s> press #StoreWatchVideo\n! no rewarded video is ready, so #StoreWatchVideo showed none: " +
                  std::string(c.says) + "\n");
  }
  // With a video ready, the press says nothing.
  const Console ready = console(
      "wait 15\npress #StoreButton\nframes 1\npress #StoreWatchVideo\nwait 9\nexpect store int currency == "
      "600\n");
  EXPECT_EQ(ready.text.find("no rewarded video"), std::string::npos) << ready.text;
  expect_in(ready.text, "expect store int currency == 600\nok\n");
}

TEST(ConsoleTells, APressThatNothingListensToSaysSo) {
  const Console c = console("attach #Title Button\npress #Title\npress #PlayButton\n", kTestScenes);
  expect_in(c.text, "lab 0.000s> press #Title\n#Title: nothing listens to its clicks; nothing happened\n");
  expect_in(c.text, "lab 0.000s> press #PlayButton\nlab 0.000s> ");
}

// Input that is not a terminal ends as drive run would end the same lines.
TEST(ConsoleTells, PipedInputEndsWithTheExitStatusOfDriveRun) {
  const struct {
    const char* typed;
    int code;
  } cases[] = {
      {"expect scene == lab\n", 0},
      {"expect scene == lab\nexpect scene == other\nexpect scene == lab\n", 1},
      {"frobnicate 3\nexpect scene == lab\n", 2},
      {"expect scene == other\npress #Nowhere\n", 2},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(console(c.typed, kTestScenes).code, c.code);
  }
}

// What a terminal would act on or show as it pleases: every byte outside printable UTF-8 but the
// line break. Empty when there is none; else the first, with where it is.
std::string raw_byte_in(const std::string& text) {
  const std::string shown = session::escaped(text, true);
  if (shown == text) return {};
  size_t at = 0;
  while (at < text.size() && text[at] == shown[at]) ++at;
  return "a raw byte at " + std::to_string(at) + ": ..." +
         session::escaped(text.substr(at > 40 ? at - 40 : 0, 80));
}

// Piped input is echoed as the error line after it shows it: control bytes (an escape sequence
// that would clear the screen or set the title, NUL, BEL, DEL, a C1 control) and bytes that are not
// UTF-8 are written as \xNN, so the transcript moves no terminal.
TEST(ConsoleTells, PipedInputIsEchoedWithItsControlBytesEscaped) {
  const struct {
    const char* typed;
    const char* echoed;
  } cases[] = {
      {"loo\x1b[2Jk", "loo\\x1b[2Jk"},
      {"\x1b]0;owned\x07look", "\\x1b]0;owned\\x07look"},
      {"lo\x7fok\x08", "lo\\x7fok\\x08"},
      {"help \xc2\x9b"
       "2J",
       "help \\xc2\\x9b2J"},  // a C1 control, CSI, in UTF-8
      {"help \xff\xfe \xc3( \xc0\xaf \xed\xa0\x80", "help \\xff\\xfe \\xc3( \\xc0\\xaf \\xed\\xa0\\x80"},
      // UTF-8 stays as it is, of two, three and four bytes.
      {"help caf\xc3\xa9 \xe2\x82\xac \xe0\xa4\x85 \xf0\x9f\x9a\x97",
       "help caf\xc3\xa9 \xe2\x82\xac \xe0\xa4\x85 \xf0\x9f\x9a\x97"},
      {"look\r", "look\\r"},
      // What was typed into a field shows as the echo did.
      {"type #Name a\x1b[2Jb\nlook", "type #Name a\\x1b[2Jb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(session::escaped(c.typed));
    const Console run = console(std::string(c.typed) + "\n", kTestScenes);
    expect_in(run.text, std::string("lab 0.000s> ") + c.echoed + "\n");
    EXPECT_EQ(raw_byte_in(run.text), "");
  }
  // Random bytes, as a probe from outside sends them: nothing raw comes back, echo or answer.
  std::mt19937 random(20270102);
  std::string noise;
  for (int i = 0; i < 64 * 1024; ++i) noise += static_cast<char>(random() & 0xff);
  const Console run = console(noise, kTestScenes);
  EXPECT_EQ(raw_byte_in(run.text), "");
}

// One table of subjects serves expect's error and help expect: each lists every subject.
TEST(ConsoleTells, TheSubjectsOfExpectAreListedInFullWhereverTheyAreNamed) {
  script::ParseScope scope;
  const std::string error = script::parse_line("expect weather == 1", scope).error;
  const Console help = console("help expect\n", kTestScenes);
  ASSERT_GT(script::subjects().size(), 30u);
  for (const script::Subject* subject : script::subjects()) {
    SCOPED_TRACE(subject->name);
    expect_in(error, " " + subject->name + (subject == script::subjects().back() ? ";" : ","));
    expect_in(help.text, "\n  " + subject->usage + "\n      " + subject->summary + "\n");
  }
  expect_in(error, "; it also takes log, no log, events and opened");
}

TEST(ConsoleCompletes, StoreKeysAndPathsWithoutABlankBeforeTheirField) {
  session::Game game([] {
    session::Game::Options o;
    o.scenes = kGameScenes;
    return o;
  }());
  ASSERT_TRUE(game.launch());
  game.store().set_int("my_own_key", 3);
  const session::Variables kept;
  using List = std::vector<std::string>;
  const struct {
    const char* line;
    List words;
  } cases[] = {
      {"store int cur", {"currency"}},
      {"store fl", {"float"}},
      {"expect store s", {"string"}},
      {"let n store i", {"int"}},
      {"expect store string playe", {"playername"}},
      {"let n store int unlocked", {"unlockedlevels_Airplane", "unlockedlevels_career"}},
      {"expect store int my_", {"my_own_key"}},
      {"expect store int Pri", {"Privcy"}},
      {"expect store int currency", {"currency"}},
      {"expect text cur", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(app::completions(game, kept, c.line), c.words);
  }
  // A key that is not one word as it stands is offered as the word that reads back as it.
  const struct {
    const char* key;
    const char* line;
    const char* word;
  } quoted[] = {
      {"two words", "store int \"t", "\"two words\""},
      {"say \"hi\"", "expect store int \"say", "\"say \\\"hi\\\"\""},
      {"(x)", "let n store int \"(", "\"(x)\""},
      {"#no", "store int \"#", "\"#no\""},
  };
  for (const auto& q : quoted) {
    SCOPED_TRACE(q.key);
    game.store().set_int(q.key, 1);
    EXPECT_EQ(app::completions(game, kept, q.line), List{q.word});
    std::vector<session::Word> read;
    std::string error;
    ASSERT_TRUE(session::split_words(q.word, read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, q.key);
  }
  // The garage's ownership keys, once the menu is there to say how many variants each kind has.
  for (int i = 0; i < 610; ++i) game.runtime().frame();
  EXPECT_EQ(app::completions(game, kept, "expect store string truck"), (List{"truck0", "truck1", "truck2"}));

  // A service is followed by its field or operation, and the path of call or set by its operation or
  // field: no blank after them. Whole words get one.
  const struct {
    const char* line;
    const char* word;
    bool blank;
  } words[] = {
      {"call @bi", "@bike", false},
      {"expect field @mini", "@minimap", false},
      {"call @bike.f", "@bike.fall", true},
      {"call #Star", "#Startup", false},
      {"call #Startup/lo", "#Startup/loadin", false},
      {"set #Startup/loadin.sp", "#Startup/loadin.splashScreen", true},
      {"press #Pl", "#PlayButton", true},
      {"expect enabled #Startup/lo", "#Startup/loadin", true},
      {"pre", "press", true},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.line);
    EXPECT_EQ(app::completes_word(w.line, w.word), w.blank);
  }
}

}  // namespace
