/*
 * Writes a console session out as script lines, one at a time, so that it can be run again. A
 * successful open has to come first, because lines are dropped while no file is open. After that
 * begin sets down the starting state and a launch, and ran takes one command per call, which ends
 * up as live lines, as a comment or as nothing.
 */
#include "app/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/console.h"
#include "session/game.h"
#include "session/words.h"

namespace app {

using namespace session;

bool Recorder::open(const std::string& file, std::string& why) {
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (out_) return true;
  why = "cannot write " + file + ": " + std::strerror(errno);
  return false;
}

void Recorder::write(const std::string& line) {
  if (!out_.is_open()) return;
  out_ << line << '\n';
  // Each line at once: a session that ends abruptly still leaves its script.
  out_.flush();
}

void Recorder::begin(Game& game) {
  write("# A console session, recorded by drive play --record; drive run replays it.");
  write("# The lines after each look pin what it showed: delete those you do not want checked.");
  char line[64];
  std::snprintf(line, sizeof line, "seed %llu", static_cast<unsigned long long>(game.options().seed));
  write(line);
  // Seventeen significant digits bring a double back exactly; a step of 1/60 cut to six would
  // replay as 0.0166667 and drift from the recorded session.
  std::snprintf(line, sizeof line, "step %.17g", game.options().step);
  write(line);
  const auto entries = game.store().entries();
  if (!entries.empty()) write("# The progress the session started with.");
  for (const auto& [key, value] : entries) {
    // The type is written out because the text alone cannot tell it: the int 5 and the float 5 may
    // read alike.
    const char* type = std::holds_alternative<std::int32_t>(value) ? "int"
                       : std::holds_alternative<float>(value)      ? "float"
                                                                   : "string";
    const std::string text = core::to_text(value);
    write(std::string("store ") + type + " " + word_for(key) + " " +
          (std::holds_alternative<std::string>(value) ? in_quotes(text) : text));
  }
  write("launch");
}

void Recorder::ran(Game& game, const std::string& text, bool console_only, bool error, bool failed) {
  std::vector<Word> words;
  std::string why;
  if (!split_words(text, words, why) || words.empty()) return;
  // Tested before the error and failure flags, so a look is written whatever they say.
  if (console_only) {
    if (words[0].text != "look") return;
    platform::Runtime& rt = game.runtime();
    char head[96];
    std::snprintf(head, sizeof head, "# look at %.3f s (frame %llu):", rt.time().realtime(),
                  static_cast<unsigned long long>(rt.time().frame_count()));
    write(head);
    for (const std::string& line : look_expectations(game)) write(line);
    return;
  }
  if (error) return write("# " + text + "    (stopped with an error when recorded)");
  if (failed) return write("# " + text + "    (did not hold when recorded)");
  // The console takes the folder from the working directory, a script from its own folder: the
  // replay names it whole.
  if (words[0].is("scenes")) {
    // The folder comes from the game's options, not the typed text, and is written as it stands
    // there if it cannot be made absolute.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(game.options().scenes, ec);
    return write("scenes " + word_for((ec ? game.options().scenes : whole).string()));
  }
  write(text);
}

}  // namespace app
