#pragma once
// A scripted player for the window: a file of lines that click, drag, press keys, type, wait, take
// screenshots and check the game, so that tests drive the real window.
//
//   wait SECONDS            runs the game for that long (fixed steps, each one drawn)
//   sleep SECONDS           lets that much real time pass with the game standing (the sound plays on)
//   click X Y               a click at a point of the 1920x1080 reference screen
//   click-widget NAME       a click at the middle of the object's rectangle
//   drag X1 Y1 X2 Y2        the pointer goes down at one point, moves to the other and lets go
//   key down|up|press KEY   a key by its name (Up, W, Space, Escape, Return...)
//   type TEXT               characters typed (into the input field being edited)
//   screenshot FILE         the window as it is now, as PNG (or BMP when FILE ends in .bmp)
//   expect ...              an expectation of the script language (expect scene == game1)
//   call ...                an operation called as the script language's call does
//   quit                    closes the window as its close button does
// Blank lines and lines starting with # are left out. The window closes after the last line.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "script/script.h"

namespace window {

struct EventLine {
  enum class Kind {
    wait,
    sleep,
    click,
    click_widget,
    drag,
    key_down,
    key_up,
    key_press,
    type,
    screenshot,
    expect,
    quit
  };
  int number = 0;
  std::string text;  // as written
  Kind kind = Kind::wait;
  double seconds = 0;
  platform::Vec2 from, to;
  std::string word;       // the widget, key, text or file
  script::Action expect;  // of an expect or call line
};

struct EventScript {
  std::string file;
  std::vector<EventLine> lines;
  std::vector<std::string> errors;  // FILE:LINE: error: ... for every malformed line
};

EventScript parse_events(std::string_view text, std::string file);

}  // namespace window
