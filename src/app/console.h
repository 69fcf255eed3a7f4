#pragma once
// `drive play`: the script language typed line by line, plus look, help and exit.

#include <iosfwd>
#include <string>

namespace app {

class Game;

// Runs the console on `in` until exit or the end of the input; returns the exit code.
int run_console(Game& game, std::istream& in, std::ostream& out);

// What is on screen: the active scene, the visible panels with their texts, and what can be pressed,
// moved or typed into, with the command for each.
std::string look(Game& game);

}  // namespace app
