#pragma once
// `drive run`: many scripts, one after another or side by side, with their JUnit file and report.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "script/script.h"

namespace app {

using script::RunResult;
using session::Game;

struct RunOptions {
  int jobs = 1;        // scripts run side by side, each in a process of its own
  std::string junit;   // a JUnit XML file of the results, when not empty
  std::string report;  // an HTML page with each run's timeline, when not empty (the games must keep one)
};

// `drive run`: each file in a fresh game made with `make_game`; prints every failed expectation and
// error, then "N passed, N failed" over all files, in file order whatever the jobs. Returns the exit
// code: 0 when every expectation held, 1 when one failed, 2 on a script or scene-data error (or when
// the JUnit file or the report could not be written).
int run_files(const std::vector<std::string>& files, const std::function<std::unique_ptr<Game>()>& make_game,
              std::ostream& out, const RunOptions& options = {});
// The JUnit XML of the results: a test case per script, a failure per failed expectation, an error
// per error.
std::string junit_xml(const std::vector<RunResult>& results);

}  // namespace app
