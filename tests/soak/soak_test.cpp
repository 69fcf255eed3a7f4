// A short seeded soak of the shipped scenes, and the soak's own checks against a store that breaks
// each invariant.

#include <gtest/gtest.h>

#include <sstream>

#include "case_names.h"
#include "core/store_keys.h"
#include "soak/monkey.h"

namespace {

const std::string kScenes = std::string(DRIVE_SOURCE_DIR) + "/scenes";

// Plays seeds 1 to 8 with 120 moves each. The report, with its replay scripts, is printed only on
// failure.
TEST(Soak, SeededSessionsKeepEveryInvariant) {
  std::ostringstream report;
  EXPECT_EQ(soak::soak(kScenes, 1, 8, 120, report), 0) << report.str();
}

TEST(Soak, EveryFixedMoveIsAScriptLine) {
  for (const std::string& line : soak::Monkey::fixed_moves()) {
    // A new scope for each line shows that it parses without help from an earlier one.
    script::ParseScope scope;
    EXPECT_EQ(script::parse_line(line, scope).error, "") << line;
  }
}

struct Corruption {
  std::string name;
  std::function<void(core::ProgressStore&)> apply;
  std::string broken;  // part of the monkey's complaint
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const Corruption& c, std::ostream* os) {
  *os << c.name;
}

class SoakNotices : public testing::TestWithParam<Corruption> {};

// Launches a game, damages its store through the parameter and expects the next check to name the
// damage.
TEST_P(SoakNotices, ABrokenStore) {
  session::Game::Options options;
  options.scenes = kScenes;
  session::Game game(options);
  soak::SeededChoices choices(7);
  soak::Monkey monkey(game, choices);
  // The launch must pass its own check first, so that the later failure can be put down to the
  // damage.
  ASSERT_TRUE(monkey.step()) << monkey.broken();
  GetParam().apply(game.store());
  // One frame is enough of a move, since play() ends by running the checks.
  EXPECT_FALSE(monkey.play("frames 1"));
  EXPECT_NE(monkey.broken().find(GetParam().broken), std::string::npos) << monkey.broken();
}

namespace keys = core::keys;
INSTANTIATE_TEST_SUITE_P(
    Invariants, SoakNotices,
    testing::Values(
        Corruption{"coins_negative", [](core::ProgressStore& s) { s.set_int(keys::kCurrency, -1); }, "coins"},
        Corruption{"unlocked_0", [](core::ProgressStore& s) { s.set_int(keys::kUnlockedLevelsCareer, 0); },
                   "outside 1 to 10"},
        Corruption{"unlocked_11",
                   [](core::ProgressStore& s) { s.set_int(keys::kUnlockedLevelsAirplane, 11); },
                   "outside 1 to 10"},
        Corruption{"unlocked_below_played",
                   [](core::ProgressStore& s) {
                     // Both numbers lie within 1 to 10, so the range rule passes and only the
                     // comparison of 3 with 4 can fail.
                     s.set_int(keys::kUnlockedLevelsCareer, 3);
                     s.set_int(keys::kLevelPlayed, 4);
                   },
                   "below"},
        Corruption{"owned_as_True", [](core::ProgressStore& s) { s.set_string("car1", "True"); }, "car1"},
        Corruption{"owned_as_int", [](core::ProgressStore& s) { s.set_int("truck0", 1); }, "truck0"}),
    test_names::printed);

}  // namespace
