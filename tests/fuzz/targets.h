#pragma once
// The fuzz targets: each plays one input through a part of the game that reads outside data and
// returns 0. A fault shows as a crash, a sanitizer report or an abort with the broken rule on
// standard error. libFuzzer calls them (the `fuzz` preset), and the test suite replays the inputs
// kept under tests/fuzz/regressions/<target>/ through the same functions.

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

// Scene data: compiled from the text, then planned and built into a runtime that runs a few frames.
// A text that simdjson takes must read the same with nlohmann alone.
int scene_data(const uint8_t* data, size_t size);
// A script: parsed, then run in a fresh game on the script language's test scenes.
int script(const uint8_t* data, size_t size);
// A progress database made of the bytes: opened, read, written and committed; what was saved must
// read back when it is opened again.
int store(const uint8_t* data, size_t size);
// The ad networks', consent SDK's and device's answers, the player's presses and waits and the
// game's calls of the ad controller, one byte a choice, played through two small scenes of the
// game's ad and consent components (tests/fuzz/services) with the soak's invariants checked after
// every move.
int services(const uint8_t* data, size_t size);
// A console session: the lines of the input typed into `drive play` on a fresh game of the script
// language's test scenes, a tab in a line being the Tab key, which completes there as the terminal
// does. Completions are asked for at every prefix of every line where what completes can change
// (console.cpp says which; between them it offers the same or fewer): each must extend the word
// typed and stand as one word where it goes, and asking must change nothing in the game.
int console(const uint8_t* data, size_t size);
// The window's events file: every error names a line of the text, every line read is a line of the
// text, each line gives one line or one error (none when blank or a comment), and the text reads the
// same with CR LF line ends.
int events(const uint8_t* data, size_t size);
// The report page and the JUnit file of runs made of the input (writers.h says how): the page must
// parse as HTML without one parse error and the JUnit file as XML, and every script name, trace
// line, object name and message must read back as written.
int report(const uint8_t* data, size_t size);
int junit(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  // Null where this build lacks what the target plays (the events file without the window).
  int (*run)(const uint8_t* data, size_t size);
};
std::span<const Target> targets();

}  // namespace fuzz
