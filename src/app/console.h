#pragma once
// `drive play`: the script language typed line by line, plus look, help and exit.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "session/paths.h"

namespace session {
class Game;
}

namespace app {

using session::Game;
class LineInput;
class Recorder;

// Runs the console on the lines of `input` until exit, a quit of the game or the end of the input;
// returns the exit code: at a terminal 0, otherwise that of drive run over the session (1 after a
// failed expectation, 2 after an error or a malformed line). With a recorder, the session is
// written as a script as it goes.
int run_console(Game& game, LineInput& input, std::ostream& out, Recorder* recorder = nullptr);
// The same on a stream, each line echoed after its prompt.
int run_console(Game& game, std::istream& in, std::ostream& out, Recorder* recorder = nullptr);

// The words that complete the last word of a console line (the line up to the cursor): commands,
// the subjects of expect and let, the paths of the objects and components on screen, services,
// kept names, the fields and operations after a component's or service's ".", and store keys.
std::vector<std::string> completions(Game& game, const session::Variables& kept,
                                     std::string_view before_cursor);
// Whether a lone completion `word` of that line is whole, so a blank may follow it: not a service,
// which a field or operation follows, nor the start of the path of `call` or `set` before its
// operation or field.
bool completes_word(std::string_view before_cursor, const std::string& word);

// What is on screen: the active scene, the visible panels with their texts, and what can be pressed,
// moved or typed into, with the command for each.
std::string look(Game& game);
// The expectations that pin what `look` shows now: the scene, each visible panel (an object shown
// with something visible inside) and each visible text, by paths that name one object.
std::vector<std::string> look_expectations(Game& game);

}  // namespace app
