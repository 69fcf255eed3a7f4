#pragma once
// Where the console reads its lines: a stream (a pipe or a file, echoed so a transcript reads on its
// own), or a terminal with line editing, history kept across sessions and tab completion.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The words that can complete the last word of a line, given the line up to the cursor, and whether
// a lone match is a word of its own (a blank follows it) or the start of one that goes on (a service
// before its ".field").
struct Completion {
  std::vector<std::string> words;
  bool blank_after = true;
};
using Completer = std::function<Completion(std::string_view before_cursor)>;

class LineInput {
 public:
  virtual ~LineInput() = default;
  // Shows the prompt and reads one line; false at the end of the input.
  virtual bool read(const std::string& prompt, std::string& line) = 0;
  // What tab completes with, where the input offers completion.
  virtual void set_completer(Completer) {}
  // A person types the lines (a terminal), rather than a pipe or a file.
  virtual bool interactive() const { return false; }
};

// Lines from a stream: the prompt, then the line as read, on `out`.
class StreamInput : public LineInput {
 public:
  StreamInput(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  bool read(const std::string& prompt, std::string& line) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

// Lines typed at the terminal, through the editline library. History is read from `history` (when
// not empty) at the start and written back at the end, in place of the file at once (a missing
// directory is made); a file that cannot be read whole is left as it is, and not written.
std::unique_ptr<LineInput> terminal_input(std::filesystem::path history);

// What a history file holds that reads as lines: at most the last `kept` lines of at most `longest`
// bytes that are printable UTF-8 (in the editline library's own form, its encoded entries), the
// rest left out. `writable` when the file was read whole or is not there; else `why` it was not.
struct HistoryFile {
  std::vector<std::string> lines;
  bool editline = false;  // the library's form: its first line, then encoded entries
  bool writable = false;
  std::string why;
};
HistoryFile read_history_file(const std::filesystem::path& file, size_t kept, size_t longest);

// The console's history file: "history" in the data directory of the default progress store
// ($XDG_DATA_HOME/drive, else ~/.local/share/drive); empty when there is none.
std::filesystem::path history_path();

}  // namespace app
