#pragma once
// drive-window: the game in a desktop window, on the runtime, scenes and store of `drive run`, at
// the display's rate with the runtime's fixed step; or driven by an events file (events.h), one
// fixed step per drawn frame, for tests.

#include <SDL.h>

#include <filesystem>
#include <iosfwd>
#include <string>

#include "session/game.h"

namespace window {

struct Options {
  session::Game::Options game;
  int width = 1280, height = 720;
  std::string events;            // an events file to play instead of a person
  std::string font;              // empty: DejaVu Sans as fontconfig finds it
  std::filesystem::path assets;  // our pictures (assets/); empty: placeholders
  bool touch = false;            // the level's touch steering shown from the start (a phone)
};

// Opens the window and plays until it is closed or the game quits. The exit status: 0; with an
// events file 1 when an expectation failed, 2 on an error (a malformed line, no window, no scenes).
int run(const Options& options, std::ostream& out, std::ostream& err);

// The DejaVu Sans file as fontconfig finds it, else Debian's path to it; empty when there is none.
std::string find_font();

// Writes what the renderer holds now as PNG, or BMP when the path ends in .bmp. False, with the
// reason, when it could not.
bool save_screenshot(SDL_Renderer* renderer, const std::string& path, std::string& why);

}  // namespace window
