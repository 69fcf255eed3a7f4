// The drive program's tools around a run: a console session recorded as a script and replayed, the
// JUnit results, scripts side by side, and the report page of a run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives a test its own scratch directory and runs the drive program inside it. A test
// writes scripts with write(), starts the program with drive(), and reads back what the program
// left there with read(). Relative names in a command and names passed to file() therefore mean
// the same file.
class RunTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps apart test processes running at once, and the test's name keeps apart
    // the tests within one process.
    dir_ = fs::temp_directory_path() / ("drive-tools-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run can leave a directory behind, and process ids are reused, so old files are
    // cleared before the empty directory is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }

  // The name may hold a subdirectory, as in "changed/mm.json", but that directory must exist
  // already.
  fs::path write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that is flushed and closed at the end of this statement, so a
    // program started next sees the whole text. Binary mode keeps the bytes as given.
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

  // A file that cannot be opened reads as an empty string, not as an error, so a result the
  // program never wrote shows up as failed searches in the test.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs drive with the arguments (already quoted for the shell) in the test's directory, with its data
  // directory there too; `input` is piped to it.
  Ran drive(const std::string& arguments, const std::string& input = "") const {
    // The input file is written even when the input is empty: the program then meets the end of
    // its input at once instead of waiting on the terminal of whoever runs the tests.
    const fs::path in = write("input.txt", input);
    // The cd makes relative script and result names land in the scratch directory. Standard error
    // joins standard output, so the tests find messages of both in Ran::output. The paths stand in
    // single quotes and so must not contain one.
    const std::string command = "cd '" + dir_.string() + "' && XDG_DATA_HOME='" + (dir_ / "data").string() +
                                "' " + DRIVE_PROGRAM + " " + arguments + " <'" + in.string() + "' 2>&1";
    return run_shell(command);
  }

  static std::string scenes() { return std::string(DRIVE_SOURCE_DIR) + "/scenes"; }

  fs::path dir_;
};

// A final newline adds no empty line: "a\nb\n" gives two lines and an empty text gives none.
// counts() relies on this to find the totals in the last element.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The trace without its command lines, and the commands apart, with the "FILE:LINE: " of drive run
// taken off.
struct Trace {
  std::vector<std::string> changes, commands;
};
// Sorts the stamped lines of a --trace output into changes and commands. Changes keep their frame
// stamp, so comparing two traces also compares when things happened; commands lose theirs. Lines
// without a stamp, such as failures and totals, are dropped.
Trace trace_of(const std::string& output) {
  Trace t;
  for (const std::string& line : lines_of(output)) {
    if (line.rfind("[frame ", 0) != 0) continue;
    const size_t stamp_end = line.find("] ");
    // A command is told by the "> " right after its stamp. A line that opens with "[frame " must
    // also hold "] ", or this compare throws for a position past the end.
    if (line.compare(stamp_end, 4, "] > ") != 0) {
      t.changes.push_back(line);
      continue;
    }
    std::string command = line.substr(stamp_end + 4);
    // "session.play:4: wait 10.1" becomes "wait 10.1". The script name counts as a prefix only
    // when it comes before the first space, so a command that mentions such a name in an argument
    // stays whole.
    if (const size_t at = command.find(".play:"); at != std::string::npos && command.find(' ') > at)
      command = command.substr(command.find(": ", at) + 2);
    t.commands.push_back(command);
  }
  return t;
}

// The counts of drive run's last line, "N passed, N failed".
std::pair<int, int> counts(const std::string& output) {
  const std::vector<std::string> lines = lines_of(output);
  // The -1 values stay when there is no output or the last line has another form, so a broken run
  // cannot be mistaken for one with zero passed and zero failed.
  int passed = -1, failed = -1;
  if (!lines.empty()) std::sscanf(lines.back().c_str(), "%d passed, %d failed", &passed, &failed);
  return {passed, failed};
}

// The text with every attribute NAME="..." taken out.
std::string without_attribute(std::string text, const std::string& name) {
  // The leading space makes the name match whole: "time" does not match the end of a longer
  // attribute name.
  const std::string start = " " + name + "=\"";
  // Removes from the leading space through the closing quote, so ` time="0.12"` goes as 12
  // characters and the rest of the tag stays well-formed. The search ends when no match is left.
  for (size_t at; (at = text.find(start)) != std::string::npos;)
    text.erase(at, text.find('"', at + start.size()) + 1 - at);
  return text;
}

// The values of every attribute NAME="..." in order.
std::vector<std::string> attribute_values(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  const std::string start = name + "=\"";
  // Each step moves past the opening quote, takes the text up to the closing one and searches on
  // from the value. Values come back as written, with their character references not replaced.
  for (size_t at = 0; (at = text.find(start, at)) != std::string::npos;) {
    at += start.size();
    out.push_back(text.substr(at, text.find('"', at) - at));
  }
  return out;
}

// A small XML reader, enough to tell a well-formed document and walk it: elements with attributes and
// text, the five predefined entities and numeric references; anything else is an error.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  // The character data directly inside this element: the pieces before, between and after its
  // children are joined, blanks included.
  std::string text;
  std::vector<Element> children;

  // Finds descendants at any depth in document order, a parent before what lies below it, and
  // leaves out the element itself. The pointers lead into the children vectors, so the tree must
  // stay alive and unchanged while they are used.
  std::vector<const Element*> all(const std::string& wanted) const {
    std::vector<const Element*> out;
    for (const Element& c : children) {
      if (c.name == wanted) out.push_back(&c);
      for (const Element* below : c.all(wanted)) out.push_back(below);
    }
    return out;
  }
};

// A recursive descent reader around one cursor, at_. Each method starts at the cursor and leaves
// it after what it took; on an error the cursor stays where reading stopped, which gives the byte
// in the message. The cursor is not put back, so a reader is good for one read().
class XmlReader {
 public:
  explicit XmlReader(const std::string& text) : s_(text) {}

  // The root element, or an error saying where the document is not well-formed.
  bool read(Element& root, std::string& error) {
    skip_blanks();
    // The declaration is skipped up to its "?>" without looking at its version or encoding.
    if (s_.compare(at_, 5, "<?xml") == 0) {
      const size_t end = s_.find("?>", at_);
      if (end == std::string::npos) return fail("unterminated declaration", error);
      at_ = end + 2;
    }
    skip_blanks();
    if (!element(root, error)) return false;
    skip_blanks();
    // The root must be followed by nothing but blanks, so a second root or stray text is an error.
    return at_ == s_.size() || fail("content after the root element", error);
  }

 private:
  // Returns false so that callers can set the error and leave in one return statement.
  bool fail(const std::string& what, std::string& error) {
    error = what + " at byte " + std::to_string(at_);
    return false;
  }
  void skip_blanks() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // Returns an empty string, with the cursor unmoved, when no name character stands here; the
  // callers turn that into their own errors.
  std::string name() {
    const size_t start = at_;
    while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_' ||
                               s_[at_] == '-' || s_[at_] == '.' || s_[at_] == ':')) {
      ++at_;
    }
    return s_.substr(start, at_ - start);
  }
  // Text up to `stop`, with its references replaced.
  bool characters(char stop, std::string& out, std::string& error) {
    // The stop character is left for the caller. Running out of text also returns true, so callers
    // check at_ against the size before they go on.
    while (at_ < s_.size() && s_[at_] != stop) {
      const char c = s_[at_];
      // A raw '<' can get here only inside an attribute value, since element text stops at it. The
      // cast keeps bytes of UTF-8 text, which may be negative as plain char, from counting as
      // control characters.
      if (c == '<' || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'))
        return fail("a character not allowed here", error);
      if (c != '&') {
        out += c;
        ++at_;
        continue;
      }
      const size_t end = s_.find(';', at_);
      if (end == std::string::npos) return fail("an unterminated reference", error);
      const std::string ref = s_.substr(at_ + 1, end - at_ - 1);
      static const std::map<std::string, char> named{
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      if (auto it = named.find(ref); it != named.end()) {
        out += it->second;
      } else if (ref.size() > 1 && ref[0] == '#') {
        // A numeric reference is accepted but not decoded: "&#10;" reads as "?", so a comparison
        // with the original character would fail.
        out += '?';
      } else {
        return fail("an unknown entity &" + ref + ";", error);
      }
      at_ = end + 1;
    }
    return true;
  }
  // Reads one element from its '<' to the end of its closing tag, calling itself for children. On
  // failure the element may be partly filled and must not be used.
  bool element(Element& e, std::string& error) {
    if (at_ >= s_.size() || s_[at_] != '<') return fail("expected an element", error);
    ++at_;
    e.name = name();
    if (e.name.empty()) return fail("an element without a name", error);
    for (;;) {
      skip_blanks();
      if (at_ >= s_.size()) return fail("an unterminated start tag", error);
      if (s_.compare(at_, 2, "/>") == 0) {
        at_ += 2;
        return true;
      }
      if (s_[at_] == '>') {
        ++at_;
        break;
      }
      const std::string attribute = name();
      if (attribute.empty() || at_ >= s_.size() || s_[at_] != '=')
        return fail("a malformed attribute", error);
      ++at_;
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\''))
        return fail("an unquoted attribute", error);
      // The opening quote is remembered as the stop character, so a value in double quotes may
      // hold an apostrophe and the other way round.
      const char quote = s_[at_++];
      std::string value;
      if (!characters(quote, value, error)) return false;
      if (at_ >= s_.size()) return fail("an unterminated attribute", error);
      ++at_;
      // emplace does not replace an existing key and says so in `second`, which is how a repeated
      // attribute is noticed.
      if (!e.attributes.emplace(attribute, value).second) return fail("a repeated attribute", error);
    }
    for (;;) {
      // Text is gathered up to the next '<', which starts either the closing tag or a child, and
      // the loop then goes on with the text after that child.
      if (!characters('<', e.text, error)) return false;
      if (at_ >= s_.size()) return fail("an unclosed element <" + e.name + ">", error);
      if (s_.compare(at_, 2, "</") == 0) {
        at_ += 2;
        if (name() != e.name) return fail("a closing tag that does not match <" + e.name + ">", error);
        skip_blanks();
        if (at_ >= s_.size() || s_[at_] != '>') return fail("a malformed closing tag", error);
        ++at_;
        return true;
      }
      // The child is filled in place. The reference stays valid because the recursive call adds
      // only to the child's own list, never to this one.
      e.children.emplace_back();
      if (!element(e.children.back(), error)) return false;
    }
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& s_;
  size_t at_ = 0;
};

// A person's session: the garage, a purchase refused, level 1 won by touches, a look at each screen,
// an expectation that did not hold and a command that went wrong.
const char* const kSession =
    "wait 10.1\n"
    "press #PlayButton\n"
    "press #NextButton\n"
    "look\n"
    "press #BuyButton\n"
    "press #PreviousButton\n"
    "press #SelectButton\n"
    "press #CareerModeButton\n"
    "press #CareerLevel1\n"
    "wait 10\n"
    "press #ObjectiveOk\n"
    "help press\n"
    "expect scene == mm\n"
    "press #Nowhere\n"
    "touch tag:Player #L1Parking\n"
    "frames 300\n"
    "look\n"
    "exit\n";

TEST_F(RunTools, ARecordedConsoleSessionReplaysToTheSameTraceAndPinsWhatLookShowed) {
  const Ran console =
      drive("play --trace --seed 7 --scenes '" + scenes() + "' --record session.play", kSession);
  ASSERT_EQ(console.code, 2) << console.output;  // the command that went wrong
  const std::string script = read(file("session.play"));
  // The seed and step in force, the launch, the commands as typed; what went wrong kept as comments.
  EXPECT_NE(script.find("seed 7\nstep 0.016666666666666666\nlaunch\nwait 10.1\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find("\nframes 300\n"), std::string::npos);
  EXPECT_NE(script.find("# expect scene == mm    (did not hold when recorded)"), std::string::npos);
  EXPECT_NE(script.find("# press #Nowhere    (stopped with an error when recorded)"), std::string::npos);
  EXPECT_EQ(script.find("help"), std::string::npos);
  EXPECT_EQ(script.find("exit"), std::string::npos);
  // Each look became the expectations of what it showed.
  EXPECT_NE(script.find("expect scene == \"mm\"\nexpect active #Canvas == true"), std::string::npos);
  EXPECT_NE(script.find("expect text #BuyButton == \"BUY\""), std::string::npos);
  EXPECT_NE(script.find("expect text #PriceText == \"300\""), std::string::npos);
  EXPECT_NE(script.find("expect active #CompletedPanel == true"), std::string::npos);

  const Ran replay = drive("run --trace --scenes '" + scenes() + "' session.play");
  EXPECT_EQ(replay.code, 0) << replay.output;
  int expectations = 0;
  for (const std::string& line : lines_of(script)) expectations += line.rfind("expect ", 0) == 0;
  EXPECT_EQ(counts(replay.output), std::pair(expectations, 0)) << replay.output;
  const Trace played = trace_of(console.output), replayed = trace_of(replay.output);
  ASSERT_FALSE(played.changes.empty());
  EXPECT_EQ(replayed.changes, played.changes);
  // The replay's commands are the session's, with the header and the expectations of each look.
  std::vector<std::string> typed;
  for (const std::string& c : played.commands) {
    if (c.rfind("look", 0) && c.rfind("help", 0) && c.rfind("exit", 0) && c.rfind("expect", 0) &&
        c != "press #Nowhere")
      typed.push_back(c);
  }
  std::vector<std::string> replayed_typed;
  for (const std::string& c : replayed.commands) {
    if (c.rfind("expect", 0) && c.rfind("seed", 0) && c.rfind("step", 0) && c != "launch")
      replayed_typed.push_back(c);
  }
  EXPECT_EQ(replayed_typed, typed);

  // A behaviour change (the garage's BUY caption) fails at the first look that showed it, and only the
  // differences fail.
  fs::copy(scenes(), file("changed"), fs::copy_options::recursive);
  std::string menu = read(file("changed") / "mm.json");
  const size_t buy = menu.find("{\"text\": \"BUY\"}");
  ASSERT_NE(buy, std::string::npos);
  menu.replace(buy, 15, "{\"text\": \"PURCHASE\"}");
  write("changed/mm.json", menu);
  const Ran changed = drive("run --scenes changed session.play");
  EXPECT_EQ(changed.code, 1) << changed.output;
  const std::vector<std::string> scripted = lines_of(script);
  const size_t buy_line =
      std::find(scripted.begin(), scripted.end(), "expect text #BuyButton == \"BUY\"") - scripted.begin() + 1;
  const std::vector<std::string> report = lines_of(changed.output);
  ASSERT_EQ(report.size(), 2u) << changed.output;
  EXPECT_EQ(report[0], "session.play:" + std::to_string(buy_line) +
                           ": expected text #BuyButton == \"BUY\", got \"PURCHASE\"");
  EXPECT_NE(report[1].find(" passed, 1 failed"), std::string::npos);
}

TEST_F(RunTools, JUnitResultsAreWellFormedAndCountWhatTheTextOutputCounts) {
  write("held.play", "launch\nwait 10.1\nexpect scene == mm\nexpect store int currency == 100\n");
  // Two failures (one with the characters XML must escape), then an error that stops the script.
  write("failing.play",
        "launch\nwait 10.1\nexpect text #CoinsText == \"<&'\\\">\"\nexpect scene == game1\n"
        "expect scene == mm\npress #Nowhere\nexpect scene == mm\n");
  write("malformed.play", "launch\nfrobnicate\n");
  // One failed expectation and nothing else: a failure of its own.
  write("expectation.play", "launch\nexpect scene == mm\n");
  const Ran ran =
      drive("run --scenes '" + scenes() +
            "' --junit results.xml held.play failing.play malformed.play missing.play expectation.play");
  EXPECT_EQ(ran.code, 2) << ran.output;
  const auto [passed, failed] = counts(ran.output);
  EXPECT_EQ(passed, 3);
  EXPECT_EQ(failed, 3);

  Element root;
  std::string error;
  const std::string xml = read(file("results.xml"));
  ASSERT_TRUE(XmlReader(xml).read(root, error)) << error << "\n" << xml;
  EXPECT_EQ(root.name, "testsuites");
  const auto suites = root.all("testsuite");
  ASSERT_EQ(suites.size(), 1u);
  const Element& suite = *suites[0];
  const auto cases = suite.all("testcase");
  ASSERT_EQ(cases.size(), 5u);
  EXPECT_EQ(suite.attributes.at("tests"), "5");
  EXPECT_EQ(suite.attributes.at("assertions"), std::to_string(passed + failed));
  EXPECT_EQ(suite.attributes.at("errors"), "3");    // failing.play's error, malformed.play, missing.play
  EXPECT_EQ(suite.attributes.at("failures"), "1");  // expectation.play
  EXPECT_EQ(root.attributes.at("failures"), "1");
  // The text output's counts, as properties.
  std::map<std::string, std::string> properties;
  for (const Element* p : suite.all("property"))
    properties[p->attributes.at("name")] = p->attributes.at("value");
  EXPECT_EQ(properties,
            (std::map<std::string, std::string>{{"expectations passed", std::to_string(passed)},
                                                {"expectations failed", std::to_string(failed)}}));
  const char* names[] = {"held.play", "failing.play", "malformed.play", "missing.play", "expectation.play"};
  int failures = 0, errors = 0, assertions = 0;
  double seconds = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Element& c = *cases[i];
    EXPECT_EQ(c.attributes.at("name"), names[i]);
    seconds += std::stod(c.attributes.at("time"));
    assertions += std::stoi(c.attributes.at("assertions"));
    for (const Element& f : c.children) {
      // Each is a line of the text output, with the script's line in it.
      EXPECT_NE(ran.output.find(f.attributes.at("message") + "\n"), std::string::npos)
          << f.attributes.at("message");
      EXPECT_EQ(f.text, f.attributes.at("message"));
      (f.name == "failure" ? failures : errors) += 1;
    }
  }
  EXPECT_EQ(failures, failed);
  EXPECT_EQ(errors, 3);
  EXPECT_EQ(assertions, passed + failed);
  // The suite's time is its cases' (each written to the millisecond).
  EXPECT_NEAR(std::stod(suite.attributes.at("time")), seconds, 0.001 * cases.size());
  EXPECT_TRUE(cases[0]->children.empty());
  EXPECT_EQ(cases[1]->children[0].attributes.at("message"),
            "failing.play:3: expected text #CoinsText == \"<&'\\\">\", got \"100\"");
  EXPECT_EQ(cases[1]->children[2].name, "error");
  EXPECT_EQ(cases[1]->children[2].attributes.at("message"), "failing.play:6: error: no object \"Nowhere\"");
  ASSERT_EQ(cases[4]->children.size(), 1u);
  EXPECT_EQ(cases[4]->children[0].name, "failure");
  EXPECT_EQ(cases[4]->children[0].attributes.at("message"),
            "expectation.play:2: expected scene == mm, got \"startup\"");
}

TEST_F(RunTools, ScriptsSideBySidePrintWhatTheyPrintOneByOne) {
  std::string files;
  for (const char* folder : {"gameplay", "menu"}) {
    // The order of a directory listing is not specified, but the list is built once and used for
    // all the runs, so they see the same order.
    for (const auto& entry :
         fs::directory_iterator(std::string(DRIVE_SOURCE_DIR) + "/tests/scripts/" + folder))
      files += " '" + entry.path().string() + "'";
  }
  write("failing.play", "launch\nexpect scene == mm\nwait 0.5\nexpect scene == game1\n");
  write("erring.play", "launch\npress #Nowhere\n");
  // The failing script comes first and the erring ones last, around the longer list, so output
  // printed in order of finishing rather than of the command line would show as a difference.
  files = " failing.play" + files + " missing.play erring.play";
  for (const char* options : {"", "--trace "}) {
    SCOPED_TRACE(options);
    const Ran one_by_one = drive(std::string("run ") + options + "--scenes '" + scenes() + "'" + files);
    const Ran side_by_side =
        drive(std::string("run ") + options + "--jobs 4 --scenes '" + scenes() + "'" + files);
    EXPECT_EQ(one_by_one.code, 2);
    EXPECT_EQ(side_by_side.code, one_by_one.code);
    EXPECT_EQ(side_by_side.output, one_by_one.output);
    EXPECT_NE(one_by_one.output.find(" passed, 2 failed"), std::string::npos) << one_by_one.output;
  }
  // The JUnit results are the same too, but for the times.
  drive("run --scenes '" + scenes() + "' --junit one.xml" + files);
  drive("run --jobs 3 --scenes '" + scenes() + "' --junit many.xml" + files);
  // Durations differ from run to run, so they are taken out before the comparison.
  EXPECT_EQ(without_attribute(read(file("many.xml")), "time"),
            without_attribute(read(file("one.xml")), "time"));
  // One store file cannot serve scripts side by side.
  const Ran shared = drive("run --jobs 2 --store p.db failing.play erring.play");
  EXPECT_EQ(shared.code, 2);
  EXPECT_NE(shared.output.find("cannot share one --store file"), std::string::npos) << shared.output;
}

TEST_F(RunTools, TheReportShowsEveryChangeInItsLaneAndEachFailureAtItsTime) {
  write("failing.play",
        "launch\nwait 10.1\nexpect text #CoinsText == 99\npress #SettingsButton\ntimescale 0.5\n"
        "wait 1.5\nexpect scene == game1\n");
  const Ran ran = drive("run --trace --scenes '" + scenes() + "' --report report.html failing.play");
  EXPECT_EQ(ran.code, 1) << ran.output;
  const std::string page = read(file("report.html"));
  // Self-contained: nothing fetched.
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  EXPECT_EQ(page.find("url(http"), std::string::npos);
  EXPECT_EQ(without_attribute(page, "xmlns").find("http"), std::string::npos);

  auto escaped = [](std::string text) {
    for (auto [from, to] : {std::pair{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}}) {
      for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += std::string(to).size())
        text.replace(at, 1, to);
    }
    return text;
  };
  // Every line of the trace is a mark whose hover shows it: events, store writes, log lines, objects,
  // commands (objects shown and hidden show both lines on one bar).
  int events = 0, stores = 0;
  for (const std::string& line : lines_of(ran.output)) {
    if (line.rfind("[frame ", 0) != 0) continue;
    events += line.find("] event ") != std::string::npos;
    stores += line.find("] store ") != std::string::npos;
    EXPECT_NE(page.find(escaped(line)), std::string::npos) << line;
  }
  EXPECT_GT(events, 0);
  EXPECT_GT(stores, 0);
  // The time scale's lane writes its value from the change on.
  EXPECT_NE(page.find("<text class=\"m label\" data-t=\"10.100000\" data-e="), std::string::npos);
  EXPECT_NE(page.find("<rect class=\"m timescale changed\" data-t=\"10.100000\""), std::string::npos);

  // The lanes in order: failures, the scene, an object's own, cut scenes, log, events, store, time
  // scale, commands, the platform's.
  const std::vector<std::string> lanes = attribute_values(page, "data-lane");
  ASSERT_GE(lanes.size(), 11u);
  const std::vector<std::string> head(lanes.begin(), lanes.begin() + 2);
  EXPECT_EQ(head, (std::vector<std::string>{"failed expectations", "scene"}));
  const std::vector<std::string> tail(lanes.end() - 7, lanes.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"cut scenes", "log", "analytics events", "store writes",
                                            "time scale", "commands", "platform"}));
  // Each object has its lane, but those only shown in blinks of under 0.1 s (the menu's panels
  // switched as it starts, the home popup left after four frames) share one.
  const std::string blinks = "6 objects shown under 0.1 s";
  for (auto it = lanes.begin() + 2; it != lanes.end() - 7; ++it) {
    if (*it != blinks) {
      EXPECT_EQ(it->front(), '#') << *it;
    }
  }
  EXPECT_NE(std::find(lanes.begin(), lanes.end(), blinks), lanes.end());
  EXPECT_EQ(std::find(lanes.begin(), lanes.end(), "#HomePopup"), lanes.end());
  EXPECT_NE(page.find("] #HomePopup hidden</title>"), std::string::npos);
  EXPECT_NE(std::find(lanes.begin(), lanes.end(), "#SettingsPopup"), lanes.end());

  // Each failure marked at its time (10.1 s and 11.6 s) with its message, and listed.
  for (const auto& [time, message] :
       {std::pair{"10.100000",
                  std::string("failing.play:3: expected text #CoinsText == 99, got &quot;100&quot;")},
        std::pair{"11.600000", std::string("failing.play:7: expected scene == game1, got &quot;mm&quot;")}}) {
    EXPECT_NE(page.find("<rect class=\"m failure\" data-t=\"" + std::string(time) + "\" data-e=\"" + time),
              std::string::npos);
    EXPECT_NE(page.find("<title>" + message + "</title>"), std::string::npos) << message;
    EXPECT_NE(page.find("\" data-t=\"" + std::string(time) + "\">" + std::string(time).substr(0, 6)),
              std::string::npos);
  }
}

TEST_F(RunTools, TheConsoleWritesTheReportOfItsSession) {
  const Ran console = drive("play --scenes '" + scenes() + "'",
                            "wait 10.1\npress #PlayButton\nexpect scene == game1\nreport s.html\n");
  EXPECT_NE(console.output.find("the report is in s.html"), std::string::npos) << console.output;
  const std::string page = read(file("s.html"));
  EXPECT_NE(page.find(">console session <span class=\"status\">failed</span></h2>"), std::string::npos);
  EXPECT_NE(page.find("] &gt; press #PlayButton</title>"), std::string::npos);
  EXPECT_NE(page.find("] #GaragePopup shown"), std::string::npos);
  EXPECT_NE(page.find("<title>expected scene == game1, got &quot;mm&quot;</title>"), std::string::npos);
  const Ran nowhere = drive("play --scenes '" + scenes() + "'", "report /nonexistent/dir/s.html\n");
  EXPECT_NE(nowhere.output.find("error: /nonexistent/dir/s.html: cannot write the report"), std::string::npos)
      << nowhere.output;
}

// Each file a run or a session writes says why it could not be written, in the system's words, and
// the command line ends with 2; so does a scene folder that is not there or holds no scene files.
TEST_F(RunTools, WhatCannotBeWrittenOrReadSaysWhy) {
  const std::string script = write("s.play", "launch\n").string();
  fs::create_directories(file("folder"));
  write("plain", "");
  const std::string on = " --scenes '" + scenes() + "' ";
  const struct {
    std::string arguments, input, says;
  } cases[] = {
      {"run --junit folder" + on + script, "",
       "folder: error: cannot write the JUnit results: Is a directory"},
      {"run --junit missing/j.xml" + on + script, "",
       "missing/j.xml: error: cannot write the JUnit results: No such file or directory"},
      {"run --report plain/r.html" + on + script, "",
       "plain/r.html: error: cannot write the report: Not a directory"},
      {"run --report folder" + on + script, "", "folder: error: cannot write the report: Is a directory"},
      {"play --store s.db --record folder" + on, "", "drive play: cannot write folder: Is a directory"},
      {"play --store s.db --record missing/s.play" + on, "",
       "drive play: cannot write missing/s.play: No such file or directory"},
      {"play --store s.db" + on, "report folder\n", "error: folder: cannot write the report: Is a directory"},
      {"run --scenes /nonexistent " + script, "", "s.play:1: error: there is no directory /nonexistent"},
      {"run --scenes folder " + script, "",
       "s.play:1: error: there are no scene files (NAME.json) in folder"},
      {"play --scenes /nonexistent", "", "drive play: there is no directory /nonexistent; give a directory"},
      {"play --scenes folder", "", "drive play: there are no scenes in folder yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran ran = drive(c.arguments, c.input);
    EXPECT_EQ(ran.code, 2) << ran.output;
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
  }
}

}  // namespace
