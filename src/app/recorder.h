#pragma once
// `drive play --record FILE`: the console session written as a script that `drive run` replays:
// the seed, step and progress it started with, every command that ran (wait and frames as typed),
// and for each look the expectations that pin what it showed.

#include <fstream>
#include <string>

namespace session {
class Game;
}

namespace app {

using session::Game;

class Recorder {
 public:
  // False, with the reason, when the file cannot be written.
  bool open(const std::string& file, std::string& why);

  // What the session starts from: the seed and step in force and the progress in the store, then
  // the launch the console makes.
  void begin(Game& game);
  // A line that ran. A command of the console itself is left out, except look, which becomes the
  // expectations of what is on screen; a command that stopped with an error, or an expectation that
  // did not hold, is kept as a comment.
  void ran(Game& game, const std::string& text, bool console_only, bool error, bool failed);

 private:
  void write(const std::string& line);

  std::ofstream out_;
};

}  // namespace app
