/*
 * Turns lines of text into actions and runs them against a game. Commands and subjects sit in
 * tables by name; parse_line looks up a line's first word and lets that command read the rest
 * through an ArgReader. The resulting Action is kept apart from its running, so a script with any
 * unreadable line runs nothing. A Session then runs the actions one by one, reports results and
 * errors, counts frames against a limit, and after each command checks what the game has logged.
 * An error ends a script, while a console goes on.
 */
#include "script/script.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include "session/game.h"
#include "session/interrupt.h"

namespace script {

using namespace session;

// ---- Reading the words of a line

const Word* ArgReader::next(const char* what) {
  // A missing word is an error here, worded with what was expected; peek() and take() are the ways
  // to look for an optional one.
  if (at_end()) {
    fail(std::string("expected ") + what + " at the end of the line");
    return nullptr;
  }
  return &words_[at_++];
}

// For optional words: without a match nothing is consumed and no error is set.
bool ArgReader::take(std::string_view keyword) {
  if (at_end() || !words_[at_].is(keyword)) return false;
  ++at_;
  return true;
}

// The choices are joined first because the list serves both errors, the one for a missing word and
// the one for a wrong word, as in "expected complete or dismiss, got ...".
std::optional<std::string> ArgReader::keyword(std::span<const std::string_view> choices) {
  std::string list;
  for (std::string_view c : choices) list += (list.empty() ? "" : " or ") + std::string(c);
  const Word* w = next(list.c_str());
  if (!w) return std::nullopt;
  for (std::string_view c : choices) {
    if (w->is(c)) return std::string(c);
  }
  fail("expected " + list + ", got " + w->written() +
       did_you_mean(w->text, std::vector<std::string>(choices.begin(), choices.end())));
  return std::nullopt;
}

// Checks at parse time that a $NAME is already kept. Quoted words, a lone "$" and words without
// "$" pass. The name ends at the first character that is no letter, digit or underscore, so
// "$pos.x" looks up "pos".
bool ArgReader::check_kept(const Word& w) {
  if (w.any_quoted || w.text.size() < 2 || w.text[0] != '$') return true;
  size_t end = 1;
  while (end < w.text.size() &&
         (std::isalnum(static_cast<unsigned char>(w.text[end])) || w.text[end] == '_')) {
    ++end;
  }
  const std::string_view name = std::string_view(w.text).substr(1, end - 1);
  if (scope_.kept.count(name)) return true;
  return fail("nothing is kept as $" + std::string(name) + " (keep it first with let " + std::string(name) +
              " ...)");
}

std::optional<Path> ArgReader::path(const char* what) {
  const Word* w = next(what);
  if (!w) return std::nullopt;
  std::string error;
  std::optional<Path> p = parse_path(*w, error);
  if (!p) {
    // A bare name that is no class but names an object: the "#" was left out.
    const bool bare =
        !w->any_quoted && !w->text.empty() && std::all_of(w->text.begin(), w->text.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
    // object_named may be unset, so it is tested before it is called; without it the error from
    // parse_path stands.
    if (bare && scope_.object_named && scope_.object_named(w->text))
      error = "no class \"" + w->text + "\" is registered (did you mean #" + w->text + "?)";
    fail(error);
    return std::nullopt;
  }
  if (p->root == Path::Root::variable && !check_kept(*w)) return std::nullopt;
  return p;
}

std::optional<long long> ArgReader::integer(const char* what, long long min, long long max) {
  const Word* w = next(what);
  if (!w) return std::nullopt;
  long long n;
  // Asked first because it can say why the word is unusable, where the range message below only
  // repeats the word.
  if (const std::string why = number_fault(*w); !why.empty()) {
    fail(std::string("expected ") + what + ", but " + why);
    return std::nullopt;
  }
  // The order of the tests matters: n has no value until parse_integer succeeds.
  if (!parse_integer(*w, n) || n < min || n > max) {
    fail(std::string("expected ") + what + " (a whole number from " + std::to_string(min) + " to " +
         std::to_string(max) + "), got " + w->written());
    return std::nullopt;
  }
  return n;
}

std::optional<double> ArgReader::number(const char* what, double min, double max) {
  const Word* w = next(what);
  if (!w) return std::nullopt;
  double d;
  if (const std::string why = number_fault(*w); !why.empty()) {
    fail(std::string("expected ") + what + ", but " + why);
    return std::nullopt;
  }
  // As in integer(), d may be compared only once parse_number has set it.
  if (!parse_number(*w, d) || d < min || d > max) {
    std::ostringstream range;
    range << " (a number from " << min << " to " << max << ")";
    fail(std::string("expected ") + what + range.str() + ", got " + w->written());
    return std::nullopt;
  }
  return d;
}

// Accepts any word, quoted or not, and returns its bare text.
std::optional<std::string> ArgReader::text(const char* what) {
  const Word* w = next(what);
  if (!w) return std::nullopt;
  return w->text;
}

// The first term gets a '+' of its own, so an expression is a plain list of signed terms.
std::optional<ValueExpr> ArgReader::one_value(const char* what) {
  const Word* w = next(what);
  if (!w || !check_kept(*w)) return std::nullopt;
  ValueExpr e;
  e.terms.emplace_back('+', *w);
  e.text = w->written();
  return e;
}

// Reads to the end of the line, so it has to be the last argument. "$a + 2 - $b" becomes the terms
// +$a, +2, -$b. Signs must be words of their own.
std::optional<ValueExpr> ArgReader::value(const char* what) {
  std::optional<ValueExpr> e = one_value(what);
  if (!e) return std::nullopt;
  while (!at_end()) {
    const Word& sign = words_[at_];
    if (!sign.is("+") && !sign.is("-")) {
      fail("expected + or - after " + e->text + ", got " + sign.written() +
           " (a text with blanks is written in double quotes)");
      return std::nullopt;
    }
    ++at_;
    const Word* term = next("a number or $NAME after the sign");
    if (!term || !check_kept(*term)) return std::nullopt;
    e->terms.emplace_back(sign.text[0], *term);
    e->text += " " + sign.text + " " + term->written();
  }
  return e;
}

// Consumes nothing, so calling it twice does no harm: command parsers call it, and parse_line
// calls it again. An earlier failure makes it false even at the end of the line.
bool ArgReader::finish() {
  if (failed()) return false;
  if (at_end()) return true;
  return fail("unexpected " + words_[at_].written() + " at the end of the line");
}

// Uses the written form of the words and leaves the position where it is.
std::string ArgReader::rest_text() const {
  std::string out;
  for (size_t i = at_; i < words_.size(); ++i) out += (out.empty() ? "" : " ") + words_[i].written();
  return out;
}

// The first error wins, since later ones tend to follow from it. The result is false so that a
// caller can write "return fail(...)".
bool ArgReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

// ---- The tables

namespace {
// Kept to the end and never torn down: freeing every entry at exit is work no run needs.
template <class Entry>
std::map<std::string, Entry, std::less<>>& table() {
  // Created on first use, because registrations run during static initialisation of several source
  // files, whose order is not fixed. std::less<> lets a string_view be looked up without building
  // a string.
  static auto& entries = *new std::map<std::string, Entry, std::less<>>;
  return entries;
}

// Returns entries in name order. The pointers stay good when more entries are added, as a std::map
// does not move its elements.
template <class Entry>
std::vector<const Entry*> listed() {
  std::vector<const Entry*> out;
  for (const auto& [name, entry] : table<Entry>()) out.push_back(&entry);
  return out;
}

template <class Entry>
bool add(Entry plan) {
  // The key is a copy because the entry must keep its own name, which listings and hints read.
  // Registering a name again replaces the earlier entry.
  std::string name = plan.name;
  table<Entry>().insert_or_assign(std::move(name), std::move(plan));
  return true;
}

// Null if nothing has that name; callers test for it.
template <class Entry>
const Entry* find(std::string_view name) {
  auto it = table<Entry>().find(name);
  return it == table<Entry>().end() ? nullptr : &it->second;
}
}  // namespace

bool register_command(Command plan) {
  return add(std::move(plan));
}
const Command* find_command(std::string_view name) {
  return find<Command>(name);
}
std::vector<const Command*> commands() {
  return listed<Command>();
}

bool register_subject(Subject plan) {
  return add(std::move(plan));
}
const Subject* find_subject(std::string_view name) {
  return find<Subject>(name);
}
std::vector<const Subject*> subjects() {
  return listed<Subject>();
}

std::vector<std::string> subject_names() {
  std::vector<std::string> names;
  for (const Subject* s : subjects()) names.push_back(s->name);
  return names;
}

// The words in "also" are ones the calling command handles itself; here they only complete the
// error and its suggestions. Three of them read "; it also takes a, b and c".
Reader parse_subject(ArgReader& in, std::span<const std::string_view> also) {
  std::vector<std::string> names = subject_names();
  std::string listed;
  for (size_t i = 0; i < names.size(); ++i) listed += (i == 0 ? "" : ", ") + names[i];
  for (size_t i = 0; i < also.size(); ++i) {
    listed += (i == 0 ? "; it also takes " : i + 1 == also.size() ? " and " : ", ") + std::string(also[i]);
  }
  // Only looked at, so on failure the word is not consumed.
  const Word* w = in.peek();
  if (!w) {
    in.fail("expected a subject at the end of the line; the subjects are " + listed);
    return {};
  }
  const Subject* plan = w->any_quoted ? nullptr : find_subject(w->text);
  if (!plan) {
    names.insert(names.end(), also.begin(), also.end());
    in.fail("unknown subject " + w->written() + did_you_mean(w->text, names) + "; the subjects are " +
            listed);
    return {};
  }
  // Steps past the subject's name, so that its parser starts at its own arguments.
  in.next("a subject");
  return plan->parse(in);
}

// ---- A session

Session::Session(Game& game, std::ostream& out, std::string file, bool console)
    : game_(game), out_(out), file_(std::move(file)), console_(console) {
  faults_seen_ = game_.scene_faults();
  log_seen_ = game_.log_lines().size();
}

platform::Runtime& Session::runtime() {
  return game_.runtime();
}

// Gives "file:12: " in a script and nothing in a console, where the line was just typed.
std::string Session::location() const {
  return console_ ? std::string() : file_ + ":" + std::to_string(line_) + ": ";
}

// A failed expectation is counted and recorded but does not stop a script, so one run can show
// several. The false in the finding sets it apart from an error.
void Session::expectation(bool held, const std::string& expected, const std::string& got) {
  if (held) {
    ++passed_;
    if (console_) out_ << "ok\n";
    return;
  }
  ++failed_;
  const std::string message = location() + "expected " + escaped(expected) + ", got " + escaped(got);
  out_ << message << '\n';
  findings_.push_back({line_, message, false});
  game_.mark_finding(message, false);
}

// Unlike a failed expectation, this stops a script: run_script tests stopped() before each line.
// In a console the next command can still be typed.
void Session::error(const std::string& message) {
  ++errors_;
  // A message of several lines is made so here; a script's own line never holds a line break.
  const std::string printed = location() + "error: " + escaped(message, true);
  out_ << printed << '\n';
  findings_.push_back({line_, printed, true});
  game_.mark_finding(printed, true);
  if (!console_) stopped_ = true;
}

// Silent in a script, whose output is then only its failures and errors.
void Session::note(const std::string& text) {
  if (console_) out_ << text << '\n';
}

void Session::run(int line, const std::string& text, const Action& action) {
  // Set before anything else, since location() puts it into every message the action causes.
  line_ = line;
  if (game_.observing()) {
    // The command as its words, without its comment (the line was parsed, so it splits again).
    std::vector<Word> words;
    std::string error;
    split_words(text, words, error);
    std::string command;
    for (const Word& w : words) command += (command.empty() ? "" : " ") + w.written();
    game_.trace_command(location(), command);
  }
  // The action has reported its own errors to the session by the time it returns; after_command
  // then adds what the game logged meanwhile.
  action(*this);
  after_command();
}

bool Session::within_frame_limit(long long frames) {
  const long long limit = game_.options().max_frames;
  // Written as a subtraction because frames can be the largest long long, and adding to that would
  // overflow. With a limit of 1000 and 900 frames run, 100 more are allowed and 101 are refused.
  if (frames <= limit - frames_run_) return true;
  error("this would run " + std::to_string(frames) + " more frames, past the limit of " +
        std::to_string(limit) + (console_ ? " frames for one command" : " frames for one script") +
        (console_ ? " (drive play --max-frames N raises it)" : " (drive run --max-frames N raises it)") +
        "; no frame ran");
  return false;
}

// All or nothing: a count past the limit is an error and runs no frame. The whole count is charged
// before the first frame.
void Session::run_frames(long long count) {
  if (!within_frame_limit(count)) return;
  frames_run_ += count;
  // Ctrl-C or SIGTERM cuts a long run of frames short: the program ends after the frame that runs.
  for (long long i = 0; i < count && interrupting_signal() == 0; ++i) runtime().frame();
}

void Session::run_for(double seconds) {
  const platform::Time& time = runtime().time();
  const double until = time.realtime() + seconds;
  // Far past the limit, the estimate says so at once. The clock adds one step a frame, and its sum
  // strays from the estimate by less than a step: well within the limit, the frames run until the
  // clock has passed; near it, they are counted first as the clock will add them, so that a wait
  // past the limit runs none.
  const double estimate = std::ceil(seconds / time.step());
  const double left = static_cast<double>(game_.options().max_frames - frames_run_);
  // The 1 allows for the clock straying by up to a step. If 4 frames are estimated and 10 are
  // left, the frames run directly; with 5 left they are counted first.
  if (estimate + 1 < left) {
    // The clock is read anew after each frame. The 1e-9 keeps rounding in its sum from costing one
    // more frame.
    while (time.realtime() < until - 1e-9 && interrupting_signal() == 0) {
      ++frames_run_;
      runtime().frame();
    }
    return;
  }
  long long frames = 0;
  if (estimate > left) {
    // Casting a double too large for long long is undefined, so a huge wait becomes the largest
    // value, which within_frame_limit can then refuse.
    frames = estimate >= 9e18 ? std::numeric_limits<long long>::max() : static_cast<long long>(estimate);
  } else {
    // Repeats the clock's own additions without running a frame, so that rounding falls out as it
    // would in the real run.
    for (double t = time.realtime(); t < until - 1e-9; t += time.step()) ++frames;
  }
  run_frames(frames);
}

// Brings the session up to date with the game after a command. The frame count starts again for
// each console command, while in a script it adds up over all lines.
void Session::after_command() {
  if (console_) frames_run_ = 0;
  game_.watch();
  const int faults = game_.scene_faults();
  const auto& log = game_.log_lines();
  // A clear of the log leaves nothing to read back.
  if (log_seen_ > log.size()) log_seen_ = log.size();
  if (faults > faults_seen_) {
    std::string lines;
    // Only the lines logged since the last look, and of those only errors, go into the message.
    for (size_t i = log_seen_; i < log.size(); ++i) {
      if (log[i].level == platform::LogLevel::error) lines += "\n  " + log[i].text;
    }
    error("scene data with faults; the current scene stays:" + lines);
  } else if (console_ && !game_.tracing()) {
    // Without the trace, the person at the console still hears of the game's errors and warnings.
    for (size_t i = log_seen_; i < log.size(); ++i) {
      if (log[i].level == platform::LogLevel::error) out_ << "! " << log[i].text << '\n';
    }
  }
  // Both marks move forward at the end, so the next command does not report the same faults and
  // lines again.
  faults_seen_ = faults;
  log_seen_ = log.size();
  // The app is gone once it quits: the console ends with it.
  if (console_ && !stopped_ && game_.runtime().device().quit_requested()) {
    // Printed once, as stopped_ is set right after and is part of the test above.
    out_ << "! the game quit (the store keeps what was written); the console ends\n";
    stopped_ = true;
  }
}

// An empty result means the error has already been reported to the session, so callers only have
// to return. The same holds for object_for and value_for.
std::optional<Place> place_for(Session& session, const Path& path, Access access) {
  Resolved r = resolve(path, session.runtime(), session.variables(), access);
  if (!r.ok()) {
    session.error(r.error);
    return std::nullopt;
  }
  return r.place;
}

platform::Object* object_for(Session& session, const Path& path) {
  std::optional<Place> place = place_for(session, path);
  // Tested before as_object(), so that a path leading to nothing is reported as none and not as a
  // value of the wrong sort.
  if (!place || !names_something(session, *place, path)) return nullptr;
  platform::Object* o = place->as_object();
  if (!o) session.error(path.text + " is not an object");
  return o;
}

bool names_something(Session& session, const Place& place, const Path& path) {
  if (place.kind != Place::Kind::none) return true;
  session.error(path.text + " is none");
  return false;
}

std::optional<platform::Value> value_for(Session& session, const ValueExpr& value, platform::Kind kind) {
  Converted c = convert(value, kind, session.runtime(), session.variables());
  if (!c.ok()) {
    session.error(c.error);
    return std::nullopt;
  }
  return c.value;
}

// ---- Parsing

std::string command_hint(std::string_view word, bool console) {
  std::vector<std::string> names;
  for (const Command* c : commands()) {
    // A script is not offered a command that only the console accepts.
    if (!c->console_only || console) names.push_back(c->name);
  }
  // If nothing is near enough to be found in the table, the pointer is null and the hint is empty.
  const Command* near = find_command(nearest(word, names));
  return near ? " (did you mean: " + near->usage + "?)" : std::string();
}

// There are three outcomes: an error, an action, or neither for a line without words, which
// callers pass over.
ParsedLine parse_line(std::string_view text, ParseScope& scope) {
  ParsedLine out;
  std::vector<Word> words;
  if (!split_words(text, words, out.error)) return out;
  if (words.empty()) return out;
  const Word& first = words[0];
  const Command* plan = first.any_quoted ? nullptr : find_command(first.text);
  // In a script a console-only command is treated just like an unknown one.
  if (plan && plan->console_only && !scope.console) plan = nullptr;
  if (!plan) {
    out.error = "unknown command " + shortened(first.written()) + "; " +
                (scope.console ? "type help for the list of commands" : "see the README for the commands");
    out.error += command_hint(first.text, scope.console);
    return out;
  }
  ArgReader in(words, 1, scope);
  Action action = plan->parse(in);
  // Checked here too, so that words a command's parser left unread are refused.
  if (action && in.finish()) {
    out.action = std::move(action);
    out.text = std::string(text);
    out.console_only = plan->console_only;
    return out;
  }
  // The general text covers a parser that returned no action without saying why.
  out.error = (in.failed() ? in.error() : std::string("cannot read the line")) + "; usage: " + plan->usage;
  return out;
}

// Goes on after a bad line, so all errors of a script are reported together. errors and
// error_lines grow in step and are read by the same index.
Script parse_script(std::string_view text, std::string file) {
  Script script;
  script.file = std::move(file);
  // One scope for the whole script, passed to each line in order, so names kept by earlier lines
  // can be checked in later ones.
  ParseScope scope;
  int number = 0;
  size_t start = 0;
  // With <= an empty text still counts as one line, and "a" followed by a line break as two, the
  // second empty. The break below ends the loop at the end of the text.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    ParsedLine line = parse_line(text.substr(start, end - start), scope);
    if (!line.error.empty()) {
      script.errors.push_back(script.file + ":" + std::to_string(number) + ": error: " + escaped(line.error));
      script.error_lines.push_back(number);
    } else if (line.action) {
      script.lines.push_back({number, std::move(line.text), std::move(line.action)});
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return script;
}

RunResult run_script(const Script& script, Game& game, std::ostream& out) {
  RunResult result;
  result.file = script.file;
  // Refused before a session exists: no command has run, and each parse error becomes a finding.
  if (!script.errors.empty()) {
    for (size_t i = 0; i < script.errors.size(); ++i) {
      out << script.errors[i] << '\n';
      result.findings.push_back({script.error_lines[i], script.errors[i], true});
    }
    result.error = true;
    result.refused = true;
    return result;
  }
  Session session(game, out, script.file, false);
  session.after_command();  // faults met while the game was made
  for (const ScriptLine& line : script.lines) {
    // Checked before each line, so an error or an interrupt lets the current command end and
    // starts no other.
    if (session.stopped() || interrupting_signal() != 0) break;
    session.run(line.number, line.text, line.action);
  }
  result.passed = session.passed();
  result.failed = session.failed();
  result.error = session.errored();
  result.findings = session.findings();
  // Copied into the result only if asked for, and titled with the script's file.
  if (game.options().timeline) {
    result.timeline = game.timeline();
    result.timeline.title = script.file;
  }
  return result;
}

}  // namespace script
