#include "app/line_input.h"

#include <editline/readline.h>

#include <cstdlib>
#include <cstring>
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
  const std::filesystem::path store = core::default_store_path();
  return store.empty() ? std::filesystem::path() : store.parent_path() / "history";
}

namespace {

// The library calls back through plain functions: the completer of the terminal being read.
Completer* active_completer = nullptr;
std::vector<std::string> candidates;
size_t next_candidate = 0;

char* next_match(const char*, int state) {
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

class TerminalInput : public LineInput {
 public:
  explicit TerminalInput(std::filesystem::path history) : history_(std::move(history)) {
    ::rl_readline_name = "drive";
    // Words break at blanks only: #name/Class.field, @service and $NAME complete as one word.
    static char breaks[] = " \t\n";
    ::rl_basic_word_break_characters = breaks;
    ::rl_completer_word_break_characters = breaks;
    ::rl_attempted_completion_function = complete_word;
    active_completer = &complete_;
    ::using_history();
    ::stifle_history(kKept);
    if (!history_.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(history_.parent_path(), ec);
      ::read_history(history_.c_str());
    }
  }
  ~TerminalInput() override {
    active_completer = nullptr;
    if (!history_.empty()) ::write_history(history_.c_str());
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
      const HIST_ENTRY* last =
          ::history_length > 0 ? ::history_get(::history_base + ::history_length - 1) : nullptr;
      if (!last || line != last->line) ::add_history(line.c_str());
    }
    return true;
  }

 private:
  static constexpr int kKept = 1000;
  std::filesystem::path history_;
  Completer complete_;
};

}  // namespace

std::unique_ptr<LineInput> terminal_input(std::filesystem::path history) {
  return std::make_unique<TerminalInput>(std::move(history));
}

}  // namespace app
