#pragma once
// The script language of `drive` (.play files and the console): one command per line.
//
// Commands and the subjects of `expect` live in two tables that any file of src/script can add to with
// a static registration, so a simulator's own commands sit next to it:
//
//   const bool registered = script::register_command({"analytics", "analytics check STATUS", "...",
//       [](script::ArgReader& in) -> script::Action {
//         auto status = in.keyword({"available", "missing"});
//         if (!status || !in.finish()) return {};
//         return [s = *status](script::Session& session) { ... };
//       }});

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/values.h"
#include "session/paths.h"
#include "session/timeline.h"
#include "session/words.h"

namespace script {

class Session;

// What a parsed line does when it runs.
using Action = std::function<void(Session&)>;

// What parsing knows while it reads a script: the names that `let` kept on earlier lines.
struct ParseScope {
  std::set<std::string, std::less<>> kept;
  bool console = false;  // the interactive console (which has a few commands of its own)
  // At the console: whether an object of that name exists now, to hint at "#name" for a bare name.
  std::function<bool(const std::string&)> object_named;
};

// The words of one line after the command, read in order. Each reader records what was wrong and
// returns nothing when the words do not fit; `finish` rejects words left over.
class ArgReader {
 public:
  ArgReader(const std::vector<Word>& words, size_t first, ParseScope& scope)
      : words_(words), at_(first), scope_(scope) {}

  ParseScope& scope() { return scope_; }
  bool at_end() const { return at_ >= words_.size(); }
  size_t remaining() const { return at_end() ? 0 : words_.size() - at_; }
  const Word* peek(size_t ahead = 0) const {
    return at_ + ahead < words_.size() ? &words_[at_ + ahead] : nullptr;
  }

  const Word* next(const char* what);
  bool take(std::string_view keyword);  // consumes the keyword when it comes next
  std::optional<std::string> keyword(std::initializer_list<std::string_view> choices) {
    return keyword(std::span<const std::string_view>(choices.begin(), choices.size()));
  }
  std::optional<std::string> keyword(std::span<const std::string_view> choices);
  std::optional<Path> path(const char* what);
  std::optional<long long> integer(const char* what, long long min, long long max);
  std::optional<double> number(const char* what, double min, double max);
  std::optional<std::string> text(const char* what);  // one word, as a text
  std::optional<ValueExpr> value(const char* what);   // every word left: a VALUE
  std::optional<ValueExpr> one_value(const char* what);
  bool finish();
  // The words not read yet, as written.
  std::string rest_text() const;

  // Records the fault; returns false.
  bool fail(std::string message);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool check_kept(const Word& word);

  const std::vector<Word>& words_;
  size_t at_;
  ParseScope& scope_;
  std::string error_;
};

struct Command {
  std::string name;     // the first word of the line
  std::string usage;    // how it is written, e.g. "press PATH"
  std::string summary;  // one line for `help`
  // Reads the rest of the line; an empty Action after `ArgReader::fail` when it does not fit.
  std::function<Action(ArgReader&)> parse;
  bool console_only = false;
};

// Adds a command (a later one of the same name replaces it). Returns true, for static registration.
bool register_command(Command plan);
const Command* find_command(std::string_view name);
std::vector<const Command*> commands();
// " (did you mean: USAGE?)" for the command nearest in spelling to an unknown word, else nothing.
std::string command_hint(std::string_view word, bool console);

// A subject of `expect` and `let`, read when the line runs.
struct Reading {
  platform::Value value;
  std::string error;     // nothing could be read
  bool missing = false;  // ... because nothing is there now (a failed expectation, not a script fault)
  Tolerance tolerance;
};
using Reader = std::function<Reading(Session&)>;

struct Subject {
  std::string name;  // the first word of the subject
  std::string usage;
  std::string summary;
  std::function<Reader(ArgReader&)> parse;
};

bool register_subject(Subject plan);
const Subject* find_subject(std::string_view name);
std::vector<const Subject*> subjects();
// The first words of the subjects, in the order `subjects` lists them.
std::vector<std::string> subject_names();
// Reads a subject (its first word included) from the line; empty after a fault. An unknown subject's
// message lists every subject, and `also` (the forms of its own a command takes in place of one).
Reader parse_subject(ArgReader& in, std::span<const std::string_view> also = {});

// A failed expectation or an error, as printed ("FILE:LINE: expected ..., got ...").
struct Finding {
  int line = 0;  // 0: not at a line (the script could not be read, the game could not be made)
  std::string message;
  bool error = false;
};

// The state of one run of a script or of the console.
class Session {
 public:
  Session(Game& game, std::ostream& out, std::string file, bool console);

  Game& game() { return game_; }
  platform::Runtime& runtime();
  Variables& variables() { return variables_; }
  bool console() const { return console_; }
  std::ostream& out() { return out_; }

  // Where the line that runs now is: "FILE:LINE: ", nothing at the console.
  std::string location() const;
  // The script's file as given; empty at the console.
  const std::string& file() const { return file_; }

  // One expectation's outcome: counted; a failure is printed as FILE:LINE: expected ..., got ...
  void expectation(bool held, const std::string& expected, const std::string& got);
  // A fault found while running (nothing at a path, a scene with faults...): printed, and a script
  // run stops. The console goes on.
  void error(const std::string& message);
  // A remark for the person at the console; scripts print nothing.
  void note(const std::string& text);

  // Runs one command (`text`: its line as written): the trace shows it, then what it changed.
  void run(int line, const std::string& text, const Action& action);

  // Runs `count` frames, or `seconds` of the unscaled clock at the current step. When that would take
  // the script (in the console: the command) past the game's frame limit, it is an error and no
  // frame runs.
  void run_frames(long long count);
  void run_for(double seconds);

  // After each command: scene data faults the game met count as errors, and the trace catches up.
  // At the console, the game's error lines are shown as notices (unless the trace shows them),
  // and a quit of the game ends the session.
  void after_command();

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  int errors() const { return errors_; }
  bool errored() const { return errors_ > 0; }
  const std::vector<Finding>& findings() const { return findings_; }
  bool stopped() const { return stopped_; }
  void stop() { stopped_ = true; }

 private:
  Game& game_;
  std::ostream& out_;
  std::string file_;
  bool console_;
  int line_ = 0;
  Variables variables_;
  int passed_ = 0, failed_ = 0, errors_ = 0;
  std::vector<Finding> findings_;
  bool stopped_ = false;
  int faults_seen_ = 0;
  size_t log_seen_ = 0;
  long long frames_run_ = 0;
  bool within_frame_limit(long long frames);
};

// Helpers for commands: each reports a fault to the session and returns nothing when the path does
// not name what the command needs. `place_for` gives a place of kind none for an empty reference;
// the others report it as nothing there.
std::optional<Place> place_for(Session& session, const Path& path, Access access = Access::read);
platform::Object* object_for(Session& session, const Path& path);
// False, after reporting it, when the place is an empty or destroyed reference.
bool names_something(Session& session, const Place& place, const Path& path);
template <class T>
T* component_for(Session& session, const Path& path, const char* what) {
  std::optional<Place> place = place_for(session, path);
  if (!place || !names_something(session, *place, path)) return nullptr;
  T* found = component_at<T>(*place);
  if (!found) session.error(path.text + " is not " + what);
  return found;
}
// A written value as a value of `kind`, or nothing after reporting why not.
std::optional<platform::Value> value_for(Session& session, const ValueExpr& value, platform::Kind kind);

// One line of a script, parsed.
struct ParsedLine {
  Action action;  // empty for a blank or comment line, or after a fault
  std::string error;
  std::string text;           // the line as written
  bool console_only = false;  // a command of the console itself
};
ParsedLine parse_line(std::string_view line, ParseScope& scope);

struct ScriptLine {
  int number = 0;
  std::string text;
  Action action;
};

struct Script {
  std::string file;
  std::vector<ScriptLine> lines;
  std::vector<std::string> errors;  // FILE:LINE: error: ... for every malformed line
  std::vector<int> error_lines;     // ... and the number of each of those lines
};
Script parse_script(std::string_view text, std::string file);

// Runs a parsed script in `game`. A script with malformed lines does not run at all.
struct RunResult {
  std::string file;
  int passed = 0, failed = 0;
  bool error = false;
  bool refused = false;           // malformed lines: nothing of the script ran
  std::vector<Finding> findings;  // in the order they were printed
  double seconds = 0;             // the wall-clock time the script took
  session::Timeline timeline;     // when the game keeps one
  int exit_code() const { return error ? 2 : failed > 0 ? 1 : 0; }
};
RunResult run_script(const Script& script, Game& game, std::ostream& out);

}  // namespace script
