/*
 * Turns the text of an event file into typed lines and a list of errors, without running anything.
 * parse_events cuts the text into lines and splits each into words; read_line picks the kind by
 * the first word, checks the arguments and fills an EventLine. Inside, a fault travels as a
 * returned string, and an empty one means the line fits. A faulty line adds one error and is left
 * out while reading goes on, so lines can hold entries even when errors is not empty.
 */
#include "window/events.h"

#include <SDL.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "session/words.h"

namespace window {

namespace {

// A quoted word is text here, never a number. from_chars stops at the first character it can't
// use, so the test of stop refuses "12px"; it also reads "inf" and "nan", which isfinite refuses.
// On failure out may already have been changed.
bool number(const session::Word& w, double& out) {
  if (w.any_quoted) return false;
  const char* end = w.text.data() + w.text.size();
  const auto [stop, error] = std::from_chars(w.text.data(), end, out);
  return error == std::errc() && stop == end && std::isfinite(out);
}

// Reads the line into `line`; the fault in words when it does not fit.
std::string read_line(const std::vector<session::Word>& words, std::string_view text, EventLine& line) {
  using Kind = EventLine::Kind;
  // Needs at least one word; parse_events leaves out lines that have none.
  const std::string& command = words[0].text;
  const size_t args = words.size() - 1;
  // Reads two words from at on, so each caller tests args first in the same condition and the
  // short circuit keeps it inside the list.
  auto point = [&](size_t at, platform::Vec2& p) {
    double x = 0, y = 0;
    if (!number(words[at], x) || !number(words[at + 1], y)) return false;
    // The screen's coordinates are floats: a number past their range would be no point at all.
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::fabs(x) > kLargest || std::fabs(y) > kLargest) return false;
    p = {static_cast<float>(x), static_cast<float>(y)};
    return true;
  };
  if (command == "wait") {
    if (args != 1 || !number(words[1], line.seconds) || line.seconds < 0)
      return "wait takes the seconds to run, a number of 0 or more";
    line.kind = Kind::wait;
  } else if (command == "sleep") {
    if (args != 1 || !number(words[1], line.seconds) || line.seconds < 0 || line.seconds > 60)
      return "sleep takes the seconds of real time to let pass, from 0 to 60";
    line.kind = Kind::sleep;
  } else if (command == "click") {
    if (args != 2 || !point(1, line.from)) return "click takes X Y on the 1920x1080 screen";
    line.kind = Kind::click;
  } else if (command == "click-widget") {
    if (args != 1) return "click-widget takes the name of an object";
    line.kind = Kind::click_widget;
    line.word = words[1].text;
    // One leading # is dropped: #Play and Play name the same object.
    if (!line.word.empty() && line.word[0] == '#') line.word.erase(0, 1);
  } else if (command == "drag") {
    if (args != 4 || !point(1, line.from) || !point(3, line.to)) return "drag takes X1 Y1 X2 Y2";
    line.kind = Kind::drag;
  } else if (command == "key") {
    if (args != 2) return "key takes down, up or press and the key's name";
    const std::string& how = words[1].text;
    if (how != "down" && how != "up" && how != "press") return "key takes down, up or press, got " + how;
    line.kind = how == "down" ? Kind::key_down : how == "up" ? Kind::key_up : Kind::key_press;
    line.word = words[2].text;
    // Asking SDL while parsing reports a misspelt key before any event runs.
    if (SDL_GetKeyFromName(line.word.c_str()) == SDLK_UNKNOWN)
      return "no key is named " + session::in_quotes(line.word);
  } else if (command == "type") {
    if (args == 0) return "type takes the text to type";
    line.kind = Kind::type;
    // The words are joined by single spaces, whatever stood between them in the file.
    for (size_t i = 1; i < words.size(); ++i) line.word += (i > 1 ? " " : "") + words[i].text;
  } else if (command == "screenshot") {
    if (args != 1) return "screenshot takes the file to write";
    line.kind = Kind::screenshot;
    line.word = words[1].text;
  } else if (command == "expect" || command == "call") {
    // The script language's own line: an expectation, or an operation of the game called as the
    // script's `call` does (a screenshot of a panel that driving there would take long to reach).
    script::ParseScope scope;
    // The script parser gets the whole line, not the split words. Its scope is new for each line,
    // so nothing carries over, and call lines share Kind::expect because the action itself tells
    // the two apart.
    script::ParsedLine parsed = script::parse_line(text, scope);
    if (!parsed.action) return parsed.error;
    line.kind = Kind::expect;
    line.expect = std::move(parsed.action);
  } else if (command == "quit") {
    if (args != 0) return "quit takes nothing";
    line.kind = Kind::quit;
  } else {
    const std::string near =
        session::nearest(command, {"wait", "sleep", "click", "click-widget", "drag", "key", "type",
                                   "screenshot", "expect", "call", "quit"});
    return "no event " + session::in_quotes(command) + (near.empty() ? "" : " (did you mean " + near + "?)");
  }
  return {};
}

}  // namespace

EventScript parse_events(std::string_view text, std::string file) {
  EventScript script;
  script.file = std::move(file);
  // Goes up for blank and faulty lines too, so errors name the file's real line. In this function
  // it hides the helper of the same name.
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // After the last line break nothing is left, so a file ending in one gets no extra empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::vector<session::Word> words;
    std::string error;
    if (!session::split_words(raw, words, error)) {
      script.errors.push_back(script.file + ":" + std::to_string(number) + ": error: " + error);
      continue;
    }
    if (words.empty()) continue;
    EventLine line;
    line.number = number;
    line.text = std::string(raw);
    error = read_line(words, raw, line);
    if (!error.empty()) {
      script.errors.push_back(script.file + ":" + std::to_string(number) +
                              ": error: " + session::escaped(error));
      continue;
    }
    script.lines.push_back(std::move(line));
  }
  return script;
}

}  // namespace window
