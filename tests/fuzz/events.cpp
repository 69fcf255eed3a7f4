// The events target: the window's events file, read as drive-window reads it.

#include <SDL.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "session/words.h"
#include "window/events.h"

namespace fuzz {

namespace {

using window::EventLine;
using window::EventScript;

// The parser is given this name and line_of_error looks for it at the head of each error, so both
// must use the same constant.
constexpr std::string_view kFile = "fuzz.events";

// Splits at '\n' alone, so a '\r' before it stays in the line. A final newline adds no empty line:
// "a\n" gives one line, "a\n\nb" three. The views point into `text`.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    // A last line without a newline has `end` equal to the size, and removing one character more
    // than there are would be undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The line number of an error, "FILE:LINE: error: ...", or 0 when it does not have that form.
size_t line_of_error(const std::string& error) {
  const std::string head = std::string(kFile) + ":";
  if (!error.starts_with(head)) return 0;
  size_t at = head.size(), number = 0;
  // Digits are taken only while the number is below 100,000,000, so it stays within nine digits. A
  // tenth digit is left in `rest`, which then does not start with ": error: ", and the result is
  // 0.
  while (at < error.size() && error[at] >= '0' && error[at] <= '9' && number < 100'000'000)
    number = number * 10 + static_cast<size_t>(error[at++] - '0');
  const std::string_view rest = std::string_view(error).substr(at);
  if (!rest.starts_with(": error: ") || rest.size() == std::string_view(": error: ").size()) return 0;
  return number;
}

// A point that the window can click: one that a float holds.
bool on_some_screen(platform::Vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

void check_line(const EventLine& line) {
  using Kind = EventLine::Kind;
  const std::string at = "line " + std::to_string(line.number) + " (" + session::escaped(line.text) + ")";
  switch (line.kind) {
    case Kind::wait:
      if (!std::isfinite(line.seconds) || line.seconds < 0) fail(at + ": a wait that is not a time");
      break;
    case Kind::sleep:
      // Written as a negated range so that a NaN, for which both comparisons are false, fails too;
      // exactly 0 and 60 pass.
      if (!(line.seconds >= 0 && line.seconds <= 60)) fail(at + ": a sleep beyond a minute");
      break;
    case Kind::click:
      if (!on_some_screen(line.from)) fail(at + ": a click at no point");
      break;
    case Kind::drag:
      if (!on_some_screen(line.from) || !on_some_screen(line.to)) fail(at + ": a drag between no points");
      break;
    case Kind::key_down:
    case Kind::key_up:
    case Kind::key_press:
      if (SDL_GetKeyFromName(line.word.c_str()) == SDLK_UNKNOWN) fail(at + ": a key without a name");
      break;
    case Kind::expect:
      if (!line.expect) fail(at + ": an expectation with nothing to check");
      break;
    case Kind::click_widget:
    case Kind::type:
    case Kind::screenshot:
    case Kind::quit:
      break;
  }
}

// The same reading, but for each line's text as written.
bool same_reading(const EventScript& a, const EventScript& b) {
  if (a.errors != b.errors || a.lines.size() != b.lines.size()) return false;
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const EventLine &x = a.lines[i], &y = b.lines[i];
    // NaN is unequal to itself, so two waits read alike as NaN need the extra test to count as the
    // same.
    if (x.number != y.number || x.kind != y.kind || x.word != y.word || x.from.x != y.from.x ||
        x.from.y != y.from.y || x.to.x != y.to.x || x.to.y != y.to.y ||
        !(x.seconds == y.seconds || (std::isnan(x.seconds) && std::isnan(y.seconds))))
      return false;
  }
  return true;
}

}  // namespace

int events(const uint8_t* data, size_t size) {
  const std::string_view text = text_of(data, size);
  const EventScript script = window::parse_events(text, std::string(kFile));
  const std::vector<std::string_view> lines = lines_of(text);
  // What each line of the text gave: 0 nothing, 1 an event, 2 an error.
  std::vector<int> gave(lines.size() + 1, 0);
  for (const std::string& error : script.errors) {
    const size_t n = line_of_error(error);
    // Line numbers count from 1, and 0 means the error had no readable one; both bounds are
    // checked before `n` indexes `gave`.
    if (n == 0 || n > lines.size())
      fail("the error " + session::escaped(error) + " names no line of the " + std::to_string(lines.size()));
    if (error.find_first_of("\r\n") != std::string::npos)
      fail("an error of more than one line: " + session::escaped(error));
    // The old value is tested and the count then raised, so a line's first error leaves 1 here and
    // a second one is caught.
    if (gave[n]++ != 0) fail("line " + std::to_string(n) + " has two errors");
  }
  int last = 0;
  for (const EventLine& line : script.lines) {
    // Numbers must rise strictly from 0, so no two events share a line. A count already in `gave`
    // below can therefore only come from an error.
    if (line.number <= last || static_cast<size_t>(line.number) > lines.size())
      fail("an event at line " + std::to_string(line.number) + " after line " + std::to_string(last) +
           " of " + std::to_string(lines.size()));
    last = line.number;
    std::string_view written = lines[static_cast<size_t>(line.number) - 1];
    // lines_of keeps the '\r' of a CR LF end, while the event's text is expected without it; just
    // one is dropped.
    if (written.ends_with('\r')) written.remove_suffix(1);
    if (line.text != written)
      fail("line " + std::to_string(line.number) + " is read as " + session::escaped(line.text));
    if (gave[static_cast<size_t>(line.number)]++ != 0)
      fail("line " + std::to_string(line.number) + " gives an event and an error");
    check_line(line);
  }
  // A blank line or a comment gives nothing; every other line an event or an error.
  for (size_t n = 1; n <= lines.size(); ++n) {
    const std::string_view l = lines[n - 1];
    // '\r' counts as blank here, so an empty line ended by CR LF is still one that gives nothing.
    // For "  # note" `first` is 2, the '#', and the count must be 0.
    const size_t first = l.find_first_not_of(" \t\r");
    const bool nothing = first == std::string_view::npos || l[first] == '#';
    if (nothing != (gave[n] == 0))
      fail("line " + std::to_string(n) + " (" + session::escaped(l) + ") gives " +
           (gave[n] == 0 ? "nothing" : "an event or an error"));
  }
  // Written with CR LF line ends, the file reads the same.
  if (text.find('\r') == std::string_view::npos) {
    // Only a text without any '\r' is converted, so every line end becomes exactly "\r\n": "a\nb"
    // turns into "a\r\nb".
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The same file name is passed again because the errors, which begin with it, are compared as
    // whole strings.
    if (!same_reading(window::parse_events(crlf, std::string(kFile)), script))
      fail("the file reads otherwise with CR LF line ends");
  }
  return 0;
}

}  // namespace fuzz
