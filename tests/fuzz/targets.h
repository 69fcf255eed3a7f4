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

struct Target {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};
std::span<const Target> targets();

}  // namespace fuzz
