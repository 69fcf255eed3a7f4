#pragma once
// A monkey that plays the game as a careless player and a hostile world would: it presses what can
// be pressed, drives into the zones, waits, changes the time scale, makes the ad networks, the
// consent SDK and the network fail, loads scenes, sends the app to the background and quits, and
// after every move checks what must always hold. Its moves are script lines, so a session that
// breaks something replays with `drive run`.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "script/script.h"
#include "session/game.h"

namespace soak {

// Where the monkey's choices come from.
class Choices {
 public:
  virtual ~Choices() = default;
  // A number from 0 to n - 1 (n > 0).
  virtual size_t below(size_t n) = 0;
  // True when there is nothing left to choose from (a fuzzer's input ran out).
  virtual bool exhausted() const { return false; }
};

// A seeded generator: the same seed plays the same session on every standard library.
class SeededChoices : public Choices {
 public:
  explicit SeededChoices(uint64_t seed) : engine_(seed) {}
  size_t below(size_t n) override { return static_cast<size_t>(engine_() % n); }

 private:
  std::mt19937_64 engine_;
};

// The bytes of a fuzzer's input, one byte per choice.
class ByteChoices : public Choices {
 public:
  explicit ByteChoices(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t below(size_t n) override { return at_ < bytes_.size() ? bytes_[at_++] % n : 0; }
  bool exhausted() const override { return at_ >= bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

class Monkey {
 public:
  // `game` is launched by the first move.
  Monkey(session::Game& game, Choices& choices);

  // Plays one move and checks every invariant; false once one is broken (see `broken`).
  bool step();
  // Plays a move given as a script line (the monkey's first move is "launch").
  bool play(const std::string& line);
  const std::string& broken() const { return broken_; }
  // Every move so far as a script that `drive run` replays (with the session's seed first).
  std::string script(uint64_t seed) const;
  size_t moves() const { return played_.size(); }
  // The moves that name nothing of the scene (faults, waits, time scales...).
  static std::vector<std::string> fixed_moves();

 private:
  std::string choose();
  std::string check();
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[choices_.below(from.size())];
  }

  session::Game& game_;
  Choices& choices_;
  std::ostringstream out_;
  script::Session session_;
  script::ParseScope scope_;
  std::vector<std::string> played_;
  std::string broken_;
  // The scenes of the game's directory, read once: a session does not change them.
  std::vector<std::string> scene_names_;
  // The runtime of the last check, to tell a launch, and the frame of the last launch or load.
  platform::Runtime* runtime_ = nullptr;
  uint64_t loaded_at_ = 0;
  double overlay_on_ = 0;  // seconds of game time the overlay has been on
  double last_time_ = 0;
};

// Plays `sessions` sessions of `moves` moves each, seeds from `first_seed` on, on the scenes of
// `scenes`. Returns the number of broken sessions; each is written to `report` with the invariant,
// the seed and its script.
int soak(const std::string& scenes, uint64_t first_seed, int sessions, int moves, std::ostream& report);

}  // namespace soak
