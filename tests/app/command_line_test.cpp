// The drive program as a user starts it: what its command line refuses, and how.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell.h"

namespace fs = std::filesystem;

namespace {

// Runs drive with the arguments (already quoted for the shell) on empty input, with its data
// directory under a fresh temporary directory so nothing is written to the real home.
Ran drive(const std::string& arguments) {
  // The process id keeps test processes that run at the same time apart. Calls within one process
  // reuse the same path, so each call has to clear it before the next one starts.
  const fs::path data = fs::temp_directory_path() / ("drive-cli-" + std::to_string(::getpid()));
  // The arguments go in unquoted, so the shell splits them: "run --seed 0x10 x.play" reaches the
  // program as four words. Standard error is joined to standard output, so a refusal is found in
  // the same text as ordinary results.
  const std::string command =
      "XDG_DATA_HOME='" + data.string() + "' " + DRIVE_PROGRAM + " " + arguments + " </dev/null 2>&1";
  const Ran ran = run_shell(command);
  // A run that wrote nothing leaves no directory, and remove_all accepts a missing path without an
  // error.
  fs::remove_all(data);
  return ran;
}

// Each row is one command line that must end with status 2 and print the given text. The seed rows
// sit around the top of a signed 64-bit integer: 9223372036854775808 is one past it, and
// 99999999999999999999 does not fit in 64 bits at all.
TEST(CommandLine, RefusesWhatItDoesNotUnderstandAndSaysWhy) {
  // The expected text may be any part of the output, so a row can leave out a prefix or stop
  // before a long range.
  struct Case {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"plya",
       "drive: no command \"plya\" (did you mean: drive play?); the commands are run, play and window"},
      {"rnu x.play", "(did you mean: drive run?)"},
      {"frobnicate", "drive: no command \"frobnicate\"; the commands are run, play and window"},
      {"--bogus", "drive: --bogus is not understood before the command"},
      {"", "drive: give a command: drive run [OPTIONS] FILE..., drive play [OPTIONS] or drive window"},
      {"windwo", "(did you mean: drive window?)"},
      {"window --seed -1", "--seed: -1 is not a whole number from 0 to 9223372036854775807"},
      {"run --step abc x.play", "--step: abc is not a number (the step is in seconds, from 0.000001 to 10)"},
      {"run --step nan x.play", "--step: nan is not a number"},
      {"run --step inf x.play", "--step: inf is not a number"},
      {"run --step 0 x.play", "--step: 0 is not in range: the step is from 0.000001 to 10 seconds"},
      {"play --step 10.5", "--step: 10.5 is not in range"},
      {"play --seed -1", "--seed: -1 is not a whole number from 0 to 9223372036854775807"},
      {"run --seed 99999999999999999999 x.play", "--seed: 99999999999999999999 is not a whole number"},
      {"run --seed 9223372036854775808 x.play", "--seed: 9223372036854775808 is not a whole number"},
      {"run --seed 0x10 x.play", "--seed: 0x10 is not a whole number"},
      // An option another command takes names that command; a slip gets the nearest option.
      {"play --jobs 2", "drive play: --jobs is an option of drive run, not of drive play"},
      {"run --record s.play x.play", "drive run: --record is an option of drive play, not of drive run"},
      {"play --report=r.html", "drive play: --report is an option of drive run"},
      {"play --sede 3",
       "drive play: no option --sede (did you mean --seed?); drive play --help lists the options"},
      {"run --trase x.play", "drive run: no option --trase (did you mean --trace?)"},
      {"run --frobnicate x.play", "drive run: no option --frobnicate; drive run --help lists the options"},
      {"run x.play --seed", "drive run: --seed needs a value: the seed of the device's random numbers"},
      {"run", "drive run: give the scripts to run: drive run [OPTIONS] FILE..."},
      {"play x.play", "drive play: takes no file or other word (x.play); drive run FILE... runs scripts"},
      {"play --trace x.play", "drive play: takes no file or other word (x.play)"},
      {"run -j 3 x.play", "drive run: no option -j; drive run --help lists the options"},
      {"run --jobs 0 x.play", "drive run: --jobs: 0 is not a whole number from 1 to 256"},
      {"run --jobs 1.5 x.play", "drive run: --jobs: 1.5 is not a whole number from 1 to 256"},
      // A word that is no number says so, with the numbers it takes.
      {"run --jobs abc x.play", "drive run: --jobs: abc is not a number; give a whole number from 1 to 256"},
      {"play --max-frames abc",
       "drive play: --max-frames: abc is not a number; give a whole number from 1 to"},
      {"play --seed abc", "drive play: --seed: abc is not a number; give a whole number from 0 to"},
  };
  // The checks are EXPECTs, so one failing row does not hide the rows after it; the trace names
  // the row by its arguments.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran ran = drive(c.arguments);
    EXPECT_EQ(ran.code, 2);
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
    // The program's own words, not the parser library's.
    EXPECT_EQ(ran.output.find("not expected"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("Run with --help"), std::string::npos) << ran.output;
  }
}

// Both ends of each range are accepted, the counterpart of the refusals above: seed
// 9223372036854775807 runs where one more is refused, and step 10 runs where 10.5 is not.
TEST(CommandLine, TakesTheWholeRangeOfSeedsAndSteps) {
  // The script lies beside the data directory, not inside it, because drive() deletes that
  // directory after each run and the script must last for all four.
  const fs::path script = fs::temp_directory_path() / ("drive-cli-" + std::to_string(::getpid()) + ".play");
  {
    FILE* f = std::fopen(script.c_str(), "w");
    // Stops the test here, since writing through a null stream would be undefined.
    ASSERT_NE(f, nullptr);
    std::fputs("expect scene == \"\"\n", f);
    // Closing flushes the line to disk before another process reads it.
    std::fclose(f);
  }
  for (const char* options : {"--seed 0", "--seed 9223372036854775807", "--step 0.000001", "--step 10"}) {
    SCOPED_TRACE(options);
    const Ran ran = drive(std::string("run ") + options + " --scenes " + DRIVE_SOURCE_DIR + "/tests/scenes " +
                          script.string());
    EXPECT_EQ(ran.code, 0) << ran.output;
    // The whole output is compared, so an extra warning on either stream fails the test too.
    EXPECT_EQ(ran.output, "1 passed, 0 failed\n");
  }
  fs::remove(script);
}

}  // namespace
