// The console target: a session of lines typed into `drive play`, with the Tab key.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/line_input.h"
#include "fuzz/markup_text.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "fuzz/writers.h"
#include "session/game.h"
#include "session/words.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// The frames one input may run in all, over every command (each one may also run this many).
constexpr uint64_t kFrames = 20'000;

std::string excerpt(std::string_view text) {
  return "\"" + session::escaped(text) + "\"";
}

// Where the word being completed begins: after the last blank before the cursor, as the terminal
// breaks words.
size_t word_start(std::string_view before_cursor) {
  const size_t blank = before_cursor.find_last_of(" \t\n");
  return blank == std::string_view::npos ? 0 : blank + 1;
}

size_t word_count(const std::string& line, bool& splits) {
  std::vector<session::Word> words;
  std::string error;
  splits = session::split_words(line, words, error);
  return words.size();
}

// Whether what completes can change at the cursor `n` bytes into the line. The completer takes the
// words before the last blank, and of the word being typed its first character and where its first
// "/", its last "." and its first "[" are; the rest of the word only narrows what it offers (the
// candidates that start with it). So between those marks it offers the same or fewer, and they are
// asked for where a word begins, after its first character, after each mark, just before each mark
// or blank and at the end of the line. A Tab typed anywhere else still asks there.
bool turns_at(std::string_view line, size_t n) {
  constexpr std::string_view kBlanks = " \t", kMarks = "/.[";
  if (n == 0 || n == line.size()) return true;
  const char before = line[n - 1], after = line[n];
  return kBlanks.find(before) != std::string_view::npos || kMarks.find(before) != std::string_view::npos ||
         kBlanks.find(after) != std::string_view::npos || kMarks.find(after) != std::string_view::npos ||
         n == 1 || kBlanks.find(line[n - 2]) != std::string_view::npos;
}

// What the game shows and holds, which asking for completions must leave as it was.
std::string state_of(session::Game& game) {
  std::string state = app::look(game);
  state += "frame " + std::to_string(game.runtime().time().frame_count()) + "\n";
  for (const auto& [key, value] : game.store().entries()) state += key + " = " + core::to_text(value) + "\n";
  return state;
}

// The lines of the input as a person types them at the terminal: a tab is the Tab key, which
// completes the word before the cursor as the line editor does (a lone match with the blank the
// completer asks for, or the longest start that several matches share). Every completion is held to
// the rules before it is used.
class Typist : public app::LineInput {
 public:
  Typist(std::string_view text, session::Game& game, std::ostream& out, fs::path page)
      : text_(text), game_(game), out_(out), page_(std::move(page)) {}

  void set_completer(app::Completer complete) override { complete_ = std::move(complete); }

  bool read(const std::string& prompt, std::string& line) override {
    const uint64_t now = game_.runtime().time().frame_count();
    // A launch makes a runtime whose frames count from 0.
    frames_ += now >= last_frame_ ? now - last_frame_ : now;
    if (frames_ > kFrames || done_) return false;
    const size_t end = std::min(text_.find('\n'), text_.size());
    const std::string_view typed = text_.substr(0, end);
    done_ = end == text_.size();
    if (!done_) text_.remove_prefix(end + 1);

    const std::string before = state_of(game_);
    line.clear();
    for (const char c : typed) {
      if (c == '\t') {
        tab(line);
      } else {
        line += c;
      }
    }
    for (size_t n = 0; n <= line.size(); ++n) {
      if (turns_at(line, n)) complete(std::string_view(line).substr(0, n));
    }
    if (state_of(game_) != before) fail("asking for completions changed the game:\n" + state_of(game_));

    // The report command writes where the target says, not where the input does.
    std::vector<session::Word> words;
    std::string error;
    if (session::split_words(line, words, error) && !words.empty() && words[0].is("report"))
      line = "report " + page_.string();
    out_ << prompt << line << '\n';
    last_frame_ = game_.runtime().time().frame_count();
    return true;
  }

 private:
  // The completions of the line up to the cursor, each checked: it extends the word typed, and it
  // stands as one more word where it goes. Where a word typed would not stand as a word (inside a
  // quoted text, a tuple or a comment), nothing is offered.
  app::Completion complete(std::string_view before_cursor) {
    if (!complete_) return {};
    app::Completion c = complete_(before_cursor);
    const size_t start = word_start(before_cursor);
    const std::string_view word = before_cursor.substr(start);
    const std::string earlier(before_cursor.substr(0, start));
    if (earlier != earlier_) {
      earlier_ = earlier;
      bool splits = false;
      words_ = word_count(earlier, splits);
      at_word_ = false;
      at_word_ = splits && word_count(earlier + "x", at_word_) == words_ + 1 && at_word_;
    }
    for (const std::string& w : c.words) {
      if (!w.starts_with(word))
        fail("at " + excerpt(before_cursor) + ", " + excerpt(w) + " is offered for " + excerpt(word));
      if (!at_word_)
        fail("at " + excerpt(before_cursor) + ", where no word is typed, " + excerpt(w) + " is offered");
      // The words before it split as they stand, so it is one word if it is after any other word
      // (or as the first, where a "#" would begin a comment). That depends on the word alone: each is
      // split once an input.
      const bool first = words_ == 0;
      if (!(first ? whole_first_ : whole_later_).insert(w).second) continue;
      bool whole = false;
      if (word_count(first ? w : "x " + w, whole) != (first ? 1u : 2u) || !whole)
        fail("at " + excerpt(before_cursor) + ", " + excerpt(w) + " is not one word where it goes");
    }
    return c;
  }

  void tab(std::string& line) {
    const app::Completion c = complete(line);
    if (c.words.empty()) return;
    const size_t start = word_start(line);
    std::string shared = c.words[0];
    for (const std::string& w : c.words) {
      size_t n = 0;
      while (n < shared.size() && n < w.size() && shared[n] == w[n]) ++n;
      shared.resize(n);
    }
    if (c.words.size() == 1 && c.blank_after) shared += ' ';
    line = line.substr(0, start) + shared;
  }

  std::string_view text_;
  bool done_ = false;
  session::Game& game_;
  std::ostream& out_;
  fs::path page_;
  app::Completer complete_;
  uint64_t frames_ = 0, last_frame_ = 0;
  // The words before the cursor at the last completion, as they split, and the completions found to
  // stand as one word first and after another.
  std::string earlier_ = "\n";  // no line holds it: split at the first completion
  size_t words_ = 0;
  bool at_word_ = false;
  std::set<std::string> whole_first_, whole_later_;
};

}  // namespace

int console(const uint8_t* data, size_t size) {
  const std::string_view text = text_of(data, size);
  static const fs::path scratch =
      (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
      ("drive-fuzz-console-" + std::to_string(getpid()));
  const fs::path page = scratch / "session.html";
  std::error_code ec;
  fs::create_directories(scratch, ec);

  // The script language's test scenes, read once; a fresh game for every input, as `drive play`
  // makes it (with the timeline its report needs).
  static const auto cache = std::make_shared<session::SceneCache>();
  session::Game::Options o;
  o.scenes = fs::path(DRIVE_SOURCE_DIR) / "tests" / "scenes";
  o.scene_cache = cache;
  o.max_frames = kFrames;
  o.timeline = true;
  session::Game game(o);
  std::ostringstream out;
  Typist typist(text, game, out, page);
  const int code = app::run_console(game, typist, out);
  if (code < 0 || code > 2) fail("the console ended with " + std::to_string(code));
  if (well_formed_utf8(text) && !well_formed_utf8(out.str()))
    fail("the console's output is not well-formed UTF-8, but what was typed is:\n" + out.str());
  if (fs::exists(page, ec)) {
    std::ifstream in(page, std::ios::binary);
    check_page_parses(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  fs::remove_all(scratch, ec);
  return 0;
}

}  // namespace fuzz
