/*
 * Drives the script language from text to exit code, in the test's own process. Text is split into
 * words, parsed into a script that gathers its errors, and run against a game whose output and
 * trace go to string streams, so the tests compare what is printed as well as the code. The
 * fixture runs script files written into a temporary directory, and other tests feed the console
 * typed lines or ask it for completions. Exit code 0 means that every expectation held, 1 that one
 * failed, and 2 that there was an error, which outranks failures. The tests of the progress store
 * hold a second SQLite connection open while a game ends, so the order in which they open, lock
 * and release matters.
 */
#include "script/script.h"
#include "app/runner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../temp_dir.h"
#include "app/console.h"
#include "app/line_input.h"
#include "app/probe.h"
#include "session/game.h"
#include "session/words.h"

namespace fs = std::filesystem;

namespace {

// The messages expected below spell out this folder's scenes ("the scenes are: lab other"), so
// adding or renaming a scene here changes what the unknown-scene case must expect.
const fs::path kScenes = fs::path(DRIVE_SOURCE_DIR) / "tests" / "scenes";

// No store file is set, so a test that wants progress to outlast a game has to set one itself. The
// trace is held as a plain pointer, so the stream must live as long as any game made from these
// options.
session::Game::Options options(std::ostream* trace = nullptr) {
  session::Game::Options o;
  o.scenes = kScenes;
  o.trace = trace;
  return o;
}

TEST(Words, QuotesEscapesTuplesAndComments) {
  std::vector<session::Word> w;
  std::string error;
  // Four words come out: the command, the path, the text and the tuple. Quotes inside a word join
  // with what touches them, a parenthesised tuple stays one word despite its blanks, and a #
  // followed by a blank drops the rest of the line.
  ASSERT_TRUE(
      session::split_words(R"(type #"Big Sign"/Text "say \"hi\" \\ now" (1, 2,3) # the rest)", w, error));
  ASSERT_EQ(w.size(), 4u);
  // The quotes are gone from the text, so the quoted flags, one for each character left, are what
  // tells a quoted character from syntax. Here # is at 0, Big Sign fills 1 to 8 and the slash is
  // at 9. Without the flags a slash inside a quoted name would look like a path separator.
  EXPECT_EQ(w[1].text, "#Big Sign/Text");
  EXPECT_FALSE(w[1].quoted[0]);
  EXPECT_TRUE(w[1].quoted[1]);
  EXPECT_FALSE(w[1].quoted[9]);  // the "/" after the quotes is a path's
  EXPECT_EQ(w[2].text, R"(say "hi" \ now)");
  EXPECT_EQ(w[3].text, "(1, 2,3)");
  // The same vector still holds four words from the call before, so this also checks that
  // splitting empties it first.
  ASSERT_TRUE(session::split_words("# a comment line", w, error));
  EXPECT_TRUE(w.empty());
  ASSERT_TRUE(session::split_words("press #Play", w, error));
  EXPECT_EQ(w.size(), 2u);  // a # that starts a word is a path, not a comment
}

// Every malformed line is rejected with its line number, and nothing of the script runs.
TEST(Script, EveryMalformedLineIsRejectedWithItsNumber) {
  // The error is a fragment looked for inside the message, so usage text after it may change
  // without touching the case. Most cases differ from a valid line in one word only, to pin which
  // check answers.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"pres #PlayButton",
       "unknown command pres; see the README for the commands (did you mean: press PATH?)"},
      {"look", "unknown command look"},
      {"frames", "expected the number of frames at the end of the line"},
      {"frames x", "expected the number of frames (a whole number from 0 to 100000000), got x"},
      {"frames 3 4", "unexpected 4 at the end of the line; usage: frames N"},
      {"wait -1", "expected the seconds to wait"},
      {"seed abc", "expected the seed"},
      {"step 0", "expected the frame step in seconds"},
      {"store long k 1", "expected int or float or string, got long"},
      {"store int k", "expected the value at the end of the line"},
      {"device network 3", "expected the reachability: 0 none, 1 carrier data, 2 local network"},
      {"device api", "expected the API level, or fail"},
      {"device colour red", "expected network or api or model or memory or screen, got colour"},
      {"set #Lab/Probe.count", "expected the value at the end of the line"},
      {"set Nope.x 1", "no class \"Nope\" is registered"},
      {"set Probe::nope 1", "Probe has no class-wide field \"nope\""},
      {"set @nope.x 1", "no platform service \"@nope\""},
      {"call #Lab/Probe", "name the operation after the path: PATH.OP"},
      {"press", "expected a button at the end of the line"},
      {"press #/Button", "a name must follow \"#\" in #/Button"},
      {"press #Lab[x]", "an index is written [N]"},
      {"press Probe!", "unexpected \"!\" in Probe!"},
      {"press Lab", "no class \"Lab\" is registered"},
      {"touch #Lab", "expected the trigger's object at the end of the line"},
      {"type #Name \"unclosed", "a text in double quotes is not closed"},
      {"expect", "expected a subject"},
      {"expect weather == 1", "unknown subject weather"},
      {"expect scene = lab", "expected a comparison (== != < <= > >=), got ="},
      {"expect scene ==", "expected the value to compare with at the end of the line"},
      {"expect field #Lab/Probe.count == 1 2", "expected + or - after 1, got 2"},
      {"expect position #Lab == (1, 2", "a \"(\" without its \")\""},
      {"expect log", "expected the line's text"},
      {"expect no text #Title", "expected log after no"},
      {"expect events radio", "expected engine or service, got radio"},
      {"expect field $never == 1", "nothing is kept as $never"},
      {"expect count #Lab == 1", "count takes tag:Tag or copies PATH"},
      {"let 1x field #Lab", "a kept name is letters, digits and _, got 1x"},
      {"clear everything", "expected events or log, got everything"},
      {"spawn Ball", "expected its tag at the end of the line"},
      {"spawn Ball ball near (1, 2, 3)", "unexpected near"},
      {"attach #Lab Nope", "no component class \"Nope\" is registered"},
      {"timescale", "expected the time scale at the end of the line"},
      {"tag #Lab", "expected the tag at the end of the line"},
      {"show", "expected an object at the end of the line"},
      {"expect rotation", "expected a path at the end of the line"},
      {"expect field Probe.count >= yes no", "expected + or - after yes, got no"},
      {"frames 0x10", "expected the number of frames, but 0x10 is not a decimal number"},
      {"wait 1e300", "expected the seconds to wait, but 1e300 is beyond the range of a number"},
      // A slip of the keyboard in any word of a line is answered with the nearest word it may be.
      {"expect txt #Title == 1", "unknown subject txt (did you mean text?); the subjects are "},
      {"device netwrk 0", "got netwrk (did you mean network?)"},
      {"clear evnts", "got evnts (did you mean events?)"},
      {"videoads show any complete SKIPED", "got SKIPED (did you mean SKIPPED?)"},
      {"consent status Requird", "got Requird (did you mean Required?)"},
      {"analytics check missin", "got missin (did you mean missing?)"},
      {"attach #Lab Prob", "no component class \"Prob\" is registered (did you mean Probe?)"},
      {"expect field Prob.count == 1", "no class \"Prob\" is registered (did you mean Probe?)"},
      {"expect field @bikee.fall == 1", "no platform service \"@bikee\" (did you mean @bike?)"},
      {"laun\x1b[2Jch", "unknown command laun\\x1b[2Jch;"},  // control bytes are shown escaped
      {"press #Lab[\x07]", "in #Lab[\\x07];"},
      {"laun\xff"
       "ch",
       "unknown command laun\\xffch;"},  // so are bytes that are not UTF-8
      {"laun\xc2\x9b"
       "ch",
       "unknown command laun\\xc2\\x9bch;"},  // and a C1 control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The bad line is always the third, after a valid line and a comment, so the number 3 shows
    // that comment lines are counted. The valid line after it must add no error of its own.
    const script::Script script =
        script::parse_script(std::string("launch\n# a comment\n") + c.line + "\nframes 1\n", "t.play");
    // The checks below index the first error, so a wrong count has to leave the test here. That
    // also skips the cases that remain.
    ASSERT_EQ(script.errors.size(), 1u);
    const std::string prefix = "t.play:3: error: ";
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(script.errors[0].rfind(prefix, 0), 0u) << script.errors[0];
    EXPECT_NE(script.errors[0].find(c.error), std::string::npos) << script.errors[0];
  }
}

TEST(Script, AScriptWithMalformedLinesReportsThemAllAndDoesNotRun) {
  const script::Script script = script::parse_script("store int ran 1\nfrobnicate\nframes\n", "t.play");
  ASSERT_EQ(script.errors.size(), 2u);
  EXPECT_EQ(script.errors[1].rfind("t.play:3: error: ", 0), 0u);
  session::Game game(options());
  std::ostringstream out;
  const script::RunResult result = script::run_script(script, game, out);
  EXPECT_EQ(result.exit_code(), 2);
  EXPECT_EQ(game.store().get_int("ran"), 0);
}

// Runs script files the way the command line does and keeps what they print. Each test gets its
// own temporary directory, and the output of one run is there until the next run clears it.
class Files : public ::testing::Test {
 protected:
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before any
  // game opens the path. Writing a name again replaces its content, which the loops over cases
  // rely on.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // Takes the options by value and hands over a factory instead of a game, so that each script can
  // be given a new game. Output of the previous run is cleared first, or lines() would return
  // both.
  int run(const std::vector<std::string>& files, session::Game::Options o = options()) {
    out_.str("");
    return app::run_files(
        files, [&] { return std::make_unique<session::Game>(o); }, out_);
  }
  // Splitting at line ends drops them, so these comparisons do not notice whether the last line
  // ended in a newline.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(out_.str());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  // Must stay declared before dir_, because members are initialised in the order of declaration
  // and dir_ refers to the path held in here.
  TempDir temp_{"drive-run"};
  const fs::path& dir_ = temp_.path();
  std::ostringstream out_;
};

TEST_F(Files, ExitCodesAndTheLinesPrinted) {
  struct Case {
    const char* what;
    const char* script;
    int code;
    std::vector<std::string> lines;  // what the run prints, with F for the script's path
  } cases[] = {
      {"all held", "launch\nexpect scene == lab\nexpect field Probe.count == 2\n", 0, {"2 passed, 0 failed"}},
      {"one failed",
       "launch\nexpect scene == other\nexpect text #Title == \"Probe lab\"\nexpect field Probe.speed == "
       "0.5\n",
       1,
       {"F:2: expected scene == other, got \"lab\"", "F:4: expected field Probe.speed == 0.5, got 0.7",
        "1 passed, 2 failed"}},
      {"nothing at a subject's path fails the expectation",
       "launch\nexpect active #Nowhere == true\nexpect field #Lab/Probe.numbers[7] == 1\n",
       1,
       {"F:2: expected active #Nowhere == true, got no object \"Nowhere\"",
        "F:3: expected field #Lab/Probe.numbers[7] == 1, got #Lab/Probe.numbers has 3 entries, no [7]",
        "0 passed, 2 failed"}},
      {"a reference field that holds nothing is nothing there: a failed expectation, an error for a command",
       "launch\nset Probe.target none\nexpect active #Lab/Probe.target == true\n"
       "expect text #Lab/Probe.objects[1] == x\nexpect field #Lab/Probe.objects[1] == none\n"
       "press #Lab/Probe.target\nexpect scene == lab\n",
       2,
       {"F:3: expected active #Lab/Probe.target == true, got #Lab/Probe.target is none",
        "F:4: expected text #Lab/Probe.objects[1] == x, got #Lab/Probe.objects[1] is none",
        "F:6: error: #Lab/Probe.target is none", "1 passed, 2 failed"}},
      {"an error stops the script",
       "launch\npress #Nowhere\nexpect scene == lab\n",
       2,
       {"F:2: error: no object \"Nowhere\"", "0 passed, 0 failed"}},
      {"a class path with no live component is an error",
       "launch\nexpect field MotorbikeRig.speed == 0\n",
       2,
       {"F:2: error: no live MotorbikeRig", "0 passed, 0 failed"}},
      {"a class path with more than one live component is an error",
       "launch\nload other\nexpect field Probe.label == one\n",
       2,
       {"F:3: error: 2 live Probe components; name one as #object/Probe", "0 passed, 0 failed"}},
      {"a script fault in an expectation",
       "launch\nexpect field #Lab/Probe.nope == 1\n",
       2,
       {"F:2: error: #Lab/Probe has no field \"nope\"", "0 passed, 0 failed"}},
      {"a malformed line",
       "launch\nexpect scene === lab\n",
       2,
       {"F:2: error: expected a comparison (== != < <= > >=), got ===; usage: expect SUBJECT OP VALUE | "
        "expect log [error] TEXT | expect no log [error] TEXT | expect events engine|service NAME... | "
        "expect opened TEXT",
        "0 passed, 0 failed"}},
      {"an unknown scene",
       "load nowhere\n",
       2,
       {"F:1: error: no scene \"nowhere\" in " + kScenes.string() + "; the scenes are: lab other",
        "0 passed, 0 failed"}},
      {"a number beyond the float range",
       "launch\nset #Lab/Probe.speed 1e300\n",
       2,
       {"F:2: error: 1e300 is beyond the range of a number (about -3.4e38 to 3.4e38)", "0 passed, 0 failed"}},
      {"a number that is not decimal",
       "launch\nexpect field #Lab/Probe.speed == 0x10\n",
       2,
       {"F:2: error: 0x10 is not a decimal number", "0 passed, 0 failed"}},
      {"a control byte from the script in a failure",
       "launch\nexpect scene == \"l\x1b\"\n",
       1,
       {"F:2: expected scene == \"l\\x1b\", got \"lab\"", "0 passed, 1 failed"}},
      {"days of frames",
       "step 0.000001\nwait 1000000\n",
       2,
       {"F:2: error: this would run 1000000000000 more frames, past the limit of 10000000 frames for one "
        "script (drive run --max-frames N raises it); no frame ran",
        "0 passed, 0 failed"}},
      {"a kept value in the message",
       "launch\nlet c field Probe.count\nexpect field Probe.count == $c + 1\n",
       1,
       {"F:3: expected field Probe.count == $c + 1 (3), got 2", "0 passed, 1 failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("s.play", c.script);
    EXPECT_EQ(run({file}), c.code);
    std::vector<std::string> expected;
    for (std::string l : c.lines) {
      // Only the F is cut off and the colon stays, so "F:2: error" becomes the script's path
      // followed by ":2: error". The loop takes each line by value because it is changed here.
      if (l.rfind("F:", 0) == 0) l = file + l.substr(1);
      expected.push_back(l);
    }
    // The whole output is compared, so an additional line fails the case just as a missing one
    // does.
    EXPECT_EQ(lines(), expected);
  }
}

TEST_F(Files, ASceneWithFaultsIsAnError) {
  const fs::path scenes = dir_ / "scenes";
  fs::create_directories(scenes);
  std::ofstream(scenes / "start.json") << R"({"build_index": 0, "objects": [{"name": "A"}]})";
  std::ofstream(scenes / "broken.json")
      << R"({"objects": [{"name": "B", "components": [{"class": "Nope"}]}]})";
  session::Game::Options o = options();
  o.scenes = scenes;
  const std::string file = write("s.play", "launch\nload broken\nexpect scene == start\n");
  EXPECT_EQ(run({file}, o), 2);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{file + ":2: error: scene data with faults; the current scene stays:",
                                      "  broken.json: object \"B\": field \"class\": unknown class \"Nope\"",
                                      "0 passed, 0 failed"}));
}

// A start-up scene with faults is not merely missing: its own faults are said.
TEST_F(Files, TheStartUpScenesOwnFaultsAreSaidAtLaunch) {
  const fs::path scenes = dir_ / "scenes";
  fs::create_directories(scenes);
  const std::string file = write("s.play", "launch\n");
  session::Game::Options o = options();
  o.scenes = scenes;
  // The first text has a NaN, which JSON has no number for, and the second a negative build index.
  // Both leave the folder without a usable start-up scene, where a bare message that none exists
  // would hide the cause.
  for (const char* text : {R"({"build_index": 0, "objects": [{"name": "A", "position": [NaN, 0, 0]}]})",
                           R"({"build_index": -1, "objects": []})"}) {
    SCOPED_TRACE(text);
    std::ofstream(scenes / "startup.json") << text;
    EXPECT_EQ(run({file}, o), 2);
    const std::vector<std::string> printed = lines();
    // Three lines are the heading, exactly one fault and the summary. The check has to end the
    // test when there are fewer, since the next lines index into them.
    ASSERT_EQ(printed.size(), 3u) << out_.str();
    EXPECT_EQ(printed[0], file + ":1: error: scene data with faults; the current scene stays:");
    EXPECT_EQ(printed[1].rfind("  startup.json: ", 0), 0u) << printed[1];
  }
}

TEST_F(Files, TheFrameLimitCountsEveryFrameOfAScript) {
  session::Game::Options o = options();
  o.max_frames = 100;
  const std::string file = write("s.play", "launch\nframes 60\nwait 0.5\nframes 11\nexpect scene == lab\n");
  EXPECT_EQ(run({file}, o), 2);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         file + ":4: error: this would run 11 more frames, past the limit of 100 "
                                "frames for one script (drive run --max-frames N raises it); no "
                                "frame ran",
                         "0 passed, 0 failed"}));
  // Exactly 101 frames are needed, so passing here shows that the limit itself may be reached and
  // that the launch uses up none of it.
  o.max_frames = 101;
  EXPECT_EQ(run({file}, o), 0);
}

TEST_F(Files, ADirectoryIsNoScript) {
  // The directory bears a script's name, so the name alone cannot give it away. On Linux a file
  // stream may open a directory and fail only when read, which could pass for an empty script that
  // succeeds.
  fs::create_directories(dir_ / "d.play");
  EXPECT_EQ(run({(dir_ / "d.play").string()}), 2);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{(dir_ / "d.play").string() + ": error: is a directory, not a script",
                                      "0 passed, 0 failed"}));
}

// A store that cannot be used is said before the script runs, left as it is, and fails the run
// when it ends: the script's progress was asked to be saved and was not.
TEST_F(Files, AStoreThatCannotBeUsedIsSaidAndFailsTheRun) {
  struct Case {
    const char* what;
    fs::path path;
    // Brings about the unusable path just before the run that meets it. An assertion inside one of
    // these functions leaves only that function, not the test.
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", dir_ / "store", [](const fs::path& p) { fs::create_directories(p); },
       "is a directory, not a database file"},
      {"a pipe", dir_ / "pipe.db", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "is a device, a pipe or another special file, not a database file"},
      {"a directory that does not exist", dir_ / "missing" / "progress.db", [](const fs::path&) {},
       "cannot be opened (unable to open database file: No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out_.str("");
    session::Game::Options o = options();
    o.store_file = c.path;
    c.make(c.path);
    // The expectation passes because values are still kept in memory, so the code 2 comes from the
    // unsaved progress alone. The reason is printed twice, before the script runs and again when
    // it ends, the second time as an error.
    const std::string file = write("s.play", "store int k 1\nexpect store int k == 1\n");
    EXPECT_EQ(run({file}, o), 2);
    const std::string where = c.path.string() + " " + c.reason;
    EXPECT_EQ(lines(),
              (std::vector<std::string>{file + ": progress store: " + where +
                                            "; progress is kept in memory for this run and will not be saved",
                                        file + ": error: the progress of this run was not saved: " + where,
                                        "1 passed, 0 failed"}));
    EXPECT_EQ(session::Game(o).progress_line(), "progress: in memory only, not saved");
  }
  // The run must neither replace the directory that stood at the store's path nor create the
  // folder that was missing.
  EXPECT_TRUE(fs::is_directory(dir_ / "store"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  // The counterpart with a usable path: the progress line then names the file, so the wording
  // checked in the loop is tied to the failure.
  session::Game::Options o = options();
  o.store_file = dir_ / "progress.db";
  EXPECT_EQ(session::Game(o).progress_line(), "progress: " + o.store_file->string());
}

// Values that another process's write lock keeps out of the database at quit are said, counted and
// make the run fail.
TEST_F(Files, ValuesLostAtQuitAreSaid) {
  session::Game::Options o = options();
  o.store_file = dir_ / "progress.db";
  o.store_access.exit_lock_wait_ms = 1;  // the lock is held throughout: the wait's bound is tested elsewhere
  // The game is a temporary and is gone at the end of this statement, so the second connection
  // below finds a finished database that no game holds open.
  session::Game(o).store().flush();      // makes the database
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(o.store_file->c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would take none until a
  // statement needed it. The game can then still open and read the database but cannot write to
  // it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string file = write("s.play", "store int k 1\nstore int j 2\nquit\n");
  EXPECT_EQ(run({file}, o), 2);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  const std::string what =
      "2 progress values could not be saved to " + o.store_file->string() + " (database is locked)";
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         file + ":3: error: " + what + "; lost when the game ends, unless a later save works",
                         file + ": error: " + what + " and are lost", "0 passed, 0 failed"}));
}

// A quit whose checkpoint cannot finish (here another connection reads the log throughout) leaves the
// values safe from a killed game but not from a power cut: said in one line, and the run fails.
TEST_F(Files, AQuitWhoseCheckpointFailsSaysWhatIsAtRisk) {
  session::Game::Options o = options();
  o.store_file = dir_ / "progress.db";
  session::Game(o).store().flush();  // makes the database
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(o.store_file->c_str(), &other), SQLITE_OK);
  // The SELECT is what matters here, since a plain BEGIN alone would not yet hold a read snapshot.
  // The open transaction keeps that snapshot until the COMMIT below; it does not hinder the game's
  // writes to the log but keeps the checkpoint from finishing.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM progress", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string file = write("s.play", "store int k 1\nframes 1\n");
  EXPECT_EQ(run({file}, o), 2);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         file + ": error: the progress saved to " + o.store_file->string() +
                             " is safe if the game is killed, but a power cut may roll it back to an earlier "
                             "save (the checkpoint was blocked by another connection)",
                         "0 passed, 0 failed"}));
  // A new game finds the value once the reader is gone, which shows that the failed run did commit
  // it and that only the checkpoint was missing.
  EXPECT_EQ(session::Game(o).store().get_int("k"), 1);
}

// The console ends the same way, at a terminal too: a store that could not be saved to fails it,
// where a mistyped line (said when it was typed) does not fail a person's session.
TEST_F(Files, TheConsoleFailsWhenProgressWasNotSavedAsAsked) {
  // Stands in for a person at a terminal: it hands out prepared lines in order, ignores the
  // prompt, and returns false for end of input when none are left.
  struct Typed : app::LineInput {
    std::vector<std::string> lines;
    bool read(const std::string&, std::string& line) override {
      if (lines.empty()) return false;
      line = lines.front();
      lines.erase(lines.begin());
      return true;
    }
    // This answer is what separates the two kinds of session: piped input with a mistyped line
    // ends with code 2, input that calls itself interactive with 0.
    bool interactive() const override { return true; }
  };
  session::Game::Options o = options();
  o.store_file = dir_ / "store";
  // A directory at the store's path makes saving impossible from the start, without any lock or
  // second process.
  fs::create_directories(*o.store_file);
  // Both kinds of input must give the same code and message here, because progress that was not
  // saved counts against the session whoever is typing.
  for (const bool at_a_terminal : {false, true}) {
    SCOPED_TRACE(at_a_terminal ? "at a terminal" : "piped");
    session::Game game(o);
    std::ostringstream out;
    int code = -1;
    if (at_a_terminal) {
      Typed typed;
      typed.lines = {"store int k 1", "exit"};
      code = app::run_console(game, typed, out);
    } else {
      std::istringstream in("store int k 1\nexit\n");
      code = app::run_console(game, in, out);
    }
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.str().find("error: the progress of this run was not saved: " + o.store_file->string() +
                             " is a directory, not a database file\n"),
              std::string::npos)
        << out.str();
  }
  // The same kind of session with only a misspelt command and no store file, so nothing but the
  // typing error could change the exit code.
  Typed typo;
  typo.lines = {"stroe int k 1", "exit"};
  session::Game game(options());
  std::ostringstream out;
  EXPECT_EQ(app::run_console(game, typo, out), 0);
}

TEST_F(Files, EachFileRunsInAFreshGameAndTheSummaryCoversAll) {
  // The second script sees 0 for the key that the first set to 5, and an empty scene name because
  // it never launches. The sum is one pass from the first script and a pass and a failure from the
  // second, while the unreadable third adds no count but raises the code to 2.
  const std::string writes = write("a.play", "store int k 5\nexpect store int k == 5\n");
  const std::string reads = write("b.play", "expect store int k == 0\nexpect scene == lab\n");
  const std::string missing = (dir_ / "none.play").string();
  EXPECT_EQ(run({writes, reads, missing}), 2);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{reads + ":2: expected scene == lab, got \"\"",
                                      missing + ": error: cannot read the script", "2 passed, 1 failed"}));
}

TEST_F(Files, AStoreFileCarriesFromOneScriptToTheNext) {
  session::Game::Options o = options();
  o.store_file = dir_ / "progress.db";
  const std::string writes = write("a.play", "launch\ncall Probe.save coins 7\nframes 1\n");
  // This script does not launch, so the 7 can only come from the database that the first game left
  // behind.
  const std::string reads = write("b.play", "expect store int coins == 7\n");
  EXPECT_EQ(run({writes, reads}, o), 0);
  EXPECT_EQ(lines().back(), "1 passed, 0 failed");
  EXPECT_TRUE(fs::exists(dir_ / "progress.db"));
}

// The same script with the same seed gives the same trace.
TEST_F(Files, RunsAreDeterministic) {
  // The seed is set ahead of everything else, and the script then touches many kinds of traced
  // change: log lines, interface input, events, the store, time scale and a platform service.
  const std::string file =
      write("s.play",
            "seed 9\nlaunch\ncall Probe.roll 0 1000\ncall Probe.countdown 2\nwait 3\n"
            "press #PlayButton\nslide #Volume 0.3\ncall Probe.report Done\nstore int k 1\n"
            "hide #Panel\ntimescale 0.5\nset @carphysics.scheme wheel\nframes 3\n");
  std::ostringstream first, second;
  for (std::ostringstream* trace : {&first, &second}) {
    session::Game game(options(trace));
    std::ostringstream out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(script::run_script(script::parse_script(text.str(), file), game, out).exit_code(), 0);
  }
  // The traces are compared byte for byte, so anything taken from the real clock or from memory
  // addresses would make this fail as soon as it got into a trace.
  EXPECT_EQ(first.str(), second.str());
  // Two empty traces would be equal as well, so known lines must be present. The countdown of 2 s
  // ends at frame 120, which is 2 × 60 and lies within the 3 s waited.
  for (const char* line :
       {"[frame 0, 0.000 s] scene \"lab\" loaded", "[frame 0, 0.000 s] log: countdown 2",
        "[frame 120, 2.000 s] log: countdown done", "event engine \"Done\"", "store \"k\" = 1",
        "#Panel hidden", "time scale 0.5", "@carphysics.scheme = \"wheel\""}) {
    EXPECT_NE(first.str().find(line), std::string::npos) << line << "\n" << first.str();
  }
}

// A launch replaces every object, survivors included, and empties every static instance; the store
// keeps its contents.
TEST(Game, LaunchStartsAfresh) {
  session::Game game(options());
  ASSERT_TRUE(game.launch());
  platform::Object* lab = game.runtime().find("Lab").get();
  ASSERT_NE(lab, nullptr);
  // Marks the object to survive ordinary scene loads, the hardest case for a launch, which has to
  // remove it all the same.
  game.runtime().keep_across_loads(*lab);
  // References turn false when their object is gone, so they can be asked after the second launch.
  // The plain pointer lab must not be used from then on.
  const platform::ObjectRef kept = lab->ref();
  game.store().set_int("coins", 3);
  ASSERT_TRUE(Probe::instance);
  // A copy is needed because the launch may point the static at a new component. Only the old
  // reference can show that the earlier one is gone.
  const platform::Ref<Probe> old_instance = Probe::instance;

  ASSERT_TRUE(game.launch());
  EXPECT_FALSE(kept);
  EXPECT_FALSE(old_instance);
  EXPECT_EQ(game.runtime().active_scene(), "lab");
  EXPECT_EQ(game.store().get_int("coins"), 3);
  EXPECT_EQ(game.runtime().time().frame_count(), 0u);
}

TEST(Console, LooksHelpsAndSaysWhatToType) {
  session::Game game(options());
  // No launch is typed, yet the first look already shows the scene: the console starts the game
  // itself, which a script has to ask for. Errors do not end the session either, as the commands
  // after "press #Nowhere" still run. The press brings the count to 7, so the first expectation
  // answers ok and the second fails.
  std::istringstream in(
      "look\npres #PlayButton\npress #PlayButton\nexpect field Probe.count == 7\n"
      "expect field Probe.count == 1\npress #Nowhere\nhelp expect\nframes 2\nexit\nframes 5\n");
  std::ostringstream out;
  // Input that is not a terminal ends as drive run would: an error or a malformed line, exit 2.
  EXPECT_EQ(app::run_console(game, in, out), 2);
  const std::string text = out.str();
  for (const char* expected :
       {"scene \"lab\" (frame 0, 0.000 s)", "#PlayButton  button \"Play\"  [press #PlayButton]",
        "#LockedButton  button \"LockedButton\"  (cannot be pressed now)",
        "#Volume  slider 0.5 (0 to 1)  [slide #Volume VALUE]", "#Name  input \"Ada\"  [type #Name TEXT]",
        "#\"Big Sign\"  \"Hello there\"",
        "error: unknown command pres; type help for the list of commands (did you mean: press PATH?)", "ok\n",
        "expected field Probe.count == 1, got 7", "error: no object \"Nowhere\"", "activeself PATH",
        "lab 0.000s> frames 2\nlab 0.033s> exit\n", "lab 0.000s> pres #PlayButton\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("#Hidden"), std::string::npos);  // not on screen
  EXPECT_EQ(game.runtime().time().frame_count(), 2u);  // nothing ran after exit
}

const fs::path kGameScenes = fs::path(DRIVE_SOURCE_DIR) / "scenes";

// Plays typed lines to a new game on the game's own scenes and returns everything the console
// printed. The exit code is handed back only to callers that pass a place for it, and the trace
// goes to its own stream, apart from the transcript.
std::string console_transcript(const std::string& typed, std::ostream* trace = nullptr, int* code = nullptr) {
  session::Game::Options o = options(trace);
  o.scenes = kGameScenes;
  session::Game game(o);
  std::istringstream in(typed);
  std::ostringstream out;
  const int exit_code = app::run_console(game, in, out);
  if (code) *code = exit_code;
  return out.str();
}

// Piped input reads as a transcript: each command after its prompt, the game's error lines as
// notices, a hint for a name written without "#", and the end of the console when the game quits.
TEST(Console, TranscriptShowsNoticesHintsAndEndsWhenTheGameQuits) {
  // The start-up takes 8 s of splash and 2 s of loading, so 10.1 s gets just past it to the menu.
  // The final look comes after the quit and must leave no mark.
  const std::string typed =
      "wait 10.1\npress #GarageButton\npress #NextButton\npress #BuyButton\npress PlayButton\n"
      "press #GarageBackButon\nhelp lok\npress #PreviousButton\npress #GarageBackButton\npress #QuitButton\n"
      "look\n";
  int code = -1;
  const std::string text = console_transcript(typed, nullptr, &code);
  EXPECT_EQ(code, 2);  // the errors in it
  for (const char* expected : {
           "startup 0.000s> wait 10.1\nmm 10.100s> press #GarageButton\n",
           "mm 10.100s> press #BuyButton\n! not enough Coins\nmm 10.100s> press PlayButton\n",
           "error: no class \"PlayButton\" is registered (did you mean #PlayButton?)",
           "error: no object \"GarageBackButon\" (did you mean #GarageBackButton?)\n",
           "no command \"lok\"; type help for the list (did you mean: look?)\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  const std::string end =
      "mm 10.100s> press #QuitButton\n! the game quit (the store keeps what was written); the console ends\n";
  // The smaller of the two sizes keeps the subtraction from wrapping round when the transcript is
  // shorter than the expected end. substr would then throw instead of letting the comparison fail
  // with the text shown.
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end) << text;

  // With the trace on, the trace has the line and no notice repeats it.
  std::ostringstream trace;
  // The notice is looked for in the transcript and the log line in the trace, so the two streams
  // have to be kept apart. Frame 606 is 10.1 s at 60 frames a second.
  const std::string traced =
      console_transcript("wait 10.1\npress #GarageButton\npress #NextButton\npress #BuyButton\n", &trace);
  EXPECT_EQ(traced.find("! not enough Coins"), std::string::npos) << traced;
  EXPECT_NE(trace.str().find("> press #BuyButton\n[frame 606, 10.100 s] log error: not enough Coins\n"),
            std::string::npos)
      << trace.str();
}

TEST(Console, LookNamesTheStartUpWaitTheGarageAndHowABikeCrashes) {
  // One session passes through the start-up, the garage and a level, with a look at each stop. The
  // three store values are written before game1 is loaded, and the last look comes after a wait,
  // when the bike is being driven.
  const std::string menu = console_transcript(
      "look\nwait 10.1\npress #GarageButton\nlook\npress #NextButton\nlook\n"
      "store int selectedmode 1\nstore int careermodeSelectedLevel 2\nstore string LevelForVehicle bike\n"
      "load game1\nwait 10\nlook\n");
  for (const char* expected : {
           "the menu comes after the start-up wait (8 s of splash, then 2 s of loading):  [wait 10.1]\n",
           "  garage shows: car 1 of 6, owned\n",
           "  garage shows: car 2 of 6, not owned: 300 coins\n",
           "  driving #L2Bike (tag:Player)\n",
           "[call @bike.fall #L2Bike]\n",
       }) {
    EXPECT_NE(menu.find(expected), std::string::npos) << expected << "\n" << menu;
  }
}

TEST(Console, CompletesCommandsSubjectsAndWhatIsOnScreen) {
  session::Game game(options());
  // Paths are completed from the objects of the running scene, and the line below reads the live
  // Probe, so both need a launch first.
  ASSERT_TRUE(game.launch());
  // One kept value refers to a component and the other is a plain number, so that names after $
  // can be completed as well as the fields behind a kept reference.
  session::Variables kept{{"probe", platform::Value(Probe::instance.get()->ref())},
                          {"count", platform::Value(2)}};
  using List = std::vector<std::string>;
  // Completions are whole words that replace the last one typed, not the missing rest. They are
  // offered by prefix more than by fitness: press also gets the label #PlayLabel, and call gets
  // the field count beside the operation countdown.
  struct Case {
    const char* line;
    List words;
  } cases[] = {
      {"pre", {"press"}},
      {"help lo", {"load", "look"}},
      {"expect act", {"active", "activeself"}},
      {"expect e", {"enabled", "events"}},
      {"let n te", {"text", "texture"}},
      {"press #Pl", {"#PlayButton", "#PlayLabel"}},
      {"expect text #Hid", {}},  // not on screen
      {"expect text #Lab/Pr", {"#Lab/Probe"}},
      {"call #Lab/Probe.cou", {"#Lab/Probe.count", "#Lab/Probe.countdown"}},
      {"call @bi", {"@bike"}},
      {"call @bike.f", {"@bike.fall"}},
      {"expect field $c", {"$count"}},
      {"expect field $probe.lab", {"$probe.label", "$probe.label_text"}},
      {"frames 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(app::completions(game, kept, c.line), c.words);
  }
}

// The trace shows each command before what it caused, with its file and line under drive run, and
// leaves out an object hidden and shown again before anything else happened.
TEST_F(Files, TheTraceShowsEachCommandBeforeItsChangesAndNoChangeWithoutNetEffect) {
  const std::string file = write(
      "s.play", "launch\nhide #Panel   # a comment is not traced\nframes 1\ncall Probe.show_label false\n");
  std::ostringstream trace;
  EXPECT_EQ(run({file}, options(&trace)), 0);
  EXPECT_NE(trace.str().find("[frame 0, 0.000 s] > " + file +
                             ":2: hide #Panel\n[frame 0, 0.000 s] #Panel hidden\n" + "[frame 0, 0.000 s] > " +
                             file + ":3: frames 1\n"),
            std::string::npos)
      << trace.str();

  // Hidden and shown again within one frame: no net change, nothing traced.
  session::Game game(options(&trace));
  ASSERT_TRUE(game.launch());
  // Drops what the script run and this launch have traced, so that the last check can compare the
  // whole text instead of searching in it.
  trace.str("");
  platform::Object* panel = game.runtime().find("Panel").get();
  ASSERT_NE(panel, nullptr);
  panel->set_active(false);
  panel->set_active(true);
  // Changes made straight on the object, without a command, are compared when a frame runs. By
  // this frame the panel is back as it was, so nothing is written; the second hide stands when the
  // next frame runs and gives the single line at frame 2, or 2/60 = 0.033 s.
  game.runtime().frame();
  panel->set_active(false);
  game.runtime().frame();
  EXPECT_EQ(trace.str(), "[frame 2, 0.033 s] #Panel hidden\n");
}

}  // namespace
