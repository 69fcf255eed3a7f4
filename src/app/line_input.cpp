#include "app/line_input.h"

#include <editline/readline.h>

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>

#include "core/progress_store.h"
#include "session/words.h"

namespace app {

bool StreamInput::read(const std::string& prompt, std::string& line) {
  out_ << prompt << std::flush;
  if (!std::getline(in_, line)) {
    out_ << '\n';
    return false;
  }
  // As an error line shows it: a control byte in the input must not act on the terminal.
  out_ << session::escaped(line) << '\n';
  return true;
}

std::filesystem::path history_path() {
  // Without a default store path the result is empty, and the terminal reader then keeps no
  // history file.
  const std::filesystem::path store = core::default_store_path();
  return store.empty() ? std::filesystem::path() : store.parent_path() / "history";
}

namespace {

// The library calls back through plain functions: the completer of the terminal being read.
Completer* active_completer = nullptr;
std::vector<std::string> candidates;
size_t next_candidate = 0;

char* next_match(const char*, int state) {
  // State 0 marks the start of a new round of calls, which runs until null is returned.
  if (state == 0) next_candidate = 0;
  if (next_candidate >= candidates.size()) return nullptr;
  // The library frees each match with free().
  return ::strdup(candidates[next_candidate++].c_str());
}

char** complete_word(const char* text, int start, int end) {
  ::rl_attempted_completion_over = 1;  // never fall back to file names
  if (!active_completer || !*active_completer) return nullptr;
  (void)start;
  Completion found = (*active_completer)(std::string_view(::rl_line_buffer, static_cast<size_t>(end)));
  candidates = std::move(found.words);
  // The library appends this after a lone match.
  ::rl_completion_append_character = found.blank_after ? ' ' : '\0';
  if (candidates.empty()) return nullptr;
  return ::rl_completion_matches(text, next_match);
}

// The editline library's own history file starts with this line; each entry after it is encoded
// (strvis), so it is printable ASCII.
constexpr std::string_view kEditlineCookie = "_HiStOrY_V2_";

bool printable_utf8(std::string_view line) {
  return session::escaped(line) == line;
}

bool printable_ascii(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

HistoryFile read_history_file(const std::filesystem::path& file, size_t kept, size_t longest) {
  HistoryFile history;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    history.writable = true;  // there is nothing to lose
    return history;
  }
  if (ec || !std::filesystem::is_regular_file(status)) {
    history.why = ec ? ec.message() : "it is not a file";
    return history;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    history.why = std::strerror(errno);
    return history;
  }
  std::deque<std::string> lines;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line == kEditlineCookie) history.editline = true;
    const bool is_cookie = first && history.editline;
    first = false;
    // An entry of the library's own is encoded: at most four bytes for each of the line's.
    const bool reads =
        history.editline ? printable_ascii(line) && line.size() <= 4 * longest : printable_utf8(line);
    if (is_cookie || !reads || line.empty() || (!history.editline && line.size() > longest)) continue;
    lines.push_back(std::move(line));
    if (lines.size() > kept) lines.pop_front();
  }
  // A file that could not be read to its end is left as it is, whatever it holds.
  if (in.bad() || !in.eof()) {
    history.why = "it could not be read to its end";
    return history;
  }
  history.lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  history.writable = true;
  return history;
}

namespace {

// The file a symbolic link names, so that the history is written where it lives.
std::filesystem::path where_written(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(file, ec)) return file;
  const std::filesystem::path target = std::filesystem::canonical(file, ec);
  return ec ? file : target;
}

class TerminalInput : public LineInput {
 public:
  explicit TerminalInput(std::filesystem::path history) : history_(where_written(history)) {
    // The line editor reads a character by the locale's encoding and drops the bytes it cannot
    // read as one, which in the C locale is every byte past ASCII. The game's texts are UTF-8: the
    // terminal's own locale where it is UTF-8, else C.UTF-8. Only character classes change, never
    // how numbers are written.
    const char* terminal = std::setlocale(LC_CTYPE, "");
    if (!terminal || std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    ::rl_readline_name = "drive";
    // Words break at blanks only: #name/Class.field, @service and $NAME complete as one word.
    static char breaks[] = " \t\n";
    ::rl_basic_word_break_characters = breaks;
    ::rl_completer_word_break_characters = breaks;
    ::rl_attempted_completion_function = complete_word;
    active_completer = &complete_;
    ::using_history();
    ::stifle_history(kKept);
    if (!history_.empty()) load();
  }
  ~TerminalInput() override {
    active_completer = nullptr;
    if (writable_) save();
  }
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  void set_completer(Completer complete) override { complete_ = std::move(complete); }
  bool interactive() const override { return true; }

  bool read(const std::string& prompt, std::string& line) override {
    char* typed = ::readline(prompt.c_str());
    if (!typed) return false;
    line = typed;
    std::free(typed);
    if (line.find_first_not_of(" \t") != std::string::npos) {
      // history_get counts from history_base: with base 1 and 3 entries, the newest is 3. Blank
      // lines and immediate repeats are not kept.
      const HIST_ENTRY* last =
          ::history_length > 0 ? ::history_get(::history_base + ::history_length - 1) : nullptr;
      if (!last || line != last->line) ::add_history(line.c_str());
    }
    return true;
  }

 private:
  static constexpr int kKept = 1000;
  static constexpr size_t kLongest = 4096;  // bytes of one line kept in the history

  // What reads as lines of the file; nothing, and the file is never written, when it cannot be read.
  void load() {
    std::error_code ec;
    std::filesystem::create_directories(history_.parent_path(), ec);
    HistoryFile file = read_history_file(history_, kKept, kLongest);
    writable_ = file.writable;
    if (!writable_) {
      std::cerr << "drive play: the history " << history_.string() << " is left as it is and this session's "
                << "lines are not kept: " << file.why << '\n';
      return;
    }
    if (!file.editline) {
      for (const std::string& line : file.lines) ::add_history(line.c_str());
      return;
    }
    // The library decodes its own entries: it reads what was kept of them from a file of its form.
    std::ofstream kept;
    const std::filesystem::path temporary = temporary_file(kept);
    if (temporary.empty()) return;
    kept << kEditlineCookie << '\n';
    for (const std::string& line : file.lines) kept << line << '\n';
    kept.close();
    if (kept) ::read_history(temporary.c_str());
    std::filesystem::remove(temporary, ec);
  }

  // Written whole beside the history, then put in its place: the file is never left half written.
  void save() {
    std::ofstream unused;
    const std::filesystem::path temporary = temporary_file(unused);
    if (temporary.empty()) return;
    unused.close();
    std::error_code ec;
    if (::write_history(temporary.c_str()) == 0) {
      std::filesystem::rename(temporary, history_, ec);
      if (!ec) return;
    }
    std::filesystem::remove(temporary, ec);
    std::cerr << "drive play: cannot write the history " << history_.string() << ": "
              << (ec ? ec.message() : std::string("the editline library could not write it")) << '\n';
  }

  // A new file beside the history, only the user's to read (a history may hold what was typed).
  std::filesystem::path temporary_file(std::ofstream& out) const {
    std::string name = history_.string() + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      std::cerr << "drive play: cannot write beside the history " << history_.string() << ": "
                << std::strerror(errno) << '\n';
      return {};
    }
    ::close(fd);
    out.open(name, std::ios::binary | std::ios::trunc);
    return name;
  }

  std::filesystem::path history_;
  bool writable_ = false;
  Completer complete_;
};

}  // namespace

std::unique_ptr<LineInput> terminal_input(std::filesystem::path history) {
  return std::make_unique<TerminalInput>(std::move(history));
}

}  // namespace app
