// drive_soak: the long monkey soak of the shipped scenes (the test suite runs a short one).
//   drive_soak [--scenes DIR] [--seed N] [--sessions N] [--moves N]
// Prints each broken session with its replay script; exits 1 when one broke.

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>

#include "soak/monkey.h"

int main(int argc, char** argv) {
  CLI::App cli("plays random seeded sessions of the game and checks its invariants after every move");
  std::string scenes = DRIVE_DEFAULT_SCENES;
  uint64_t seed = 1;
  int sessions = 1000, moves = 300;
  cli.add_option("--scenes", scenes, "the scene files")->check(CLI::ExistingDirectory);
  cli.add_option("--seed", seed, "the seed of the first session; the next ones count up from it");
  cli.add_option("--sessions", sessions, "how many sessions")->check(CLI::Range(1, 100000000));
  cli.add_option("--moves", moves, "moves per session")->check(CLI::Range(1, 100000000));
  CLI11_PARSE(cli, argc, argv);
  const auto began = std::chrono::steady_clock::now();
  const int broken = soak::soak(scenes, seed, sessions, moves, std::cout);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << sessions << " sessions of " << moves << " moves (seeds " << seed << " to "
            << seed + static_cast<uint64_t>(sessions) - 1 << "), " << broken << " broken, " << seconds
            << " s\n";
  return broken == 0 ? 0 : 1;
}
