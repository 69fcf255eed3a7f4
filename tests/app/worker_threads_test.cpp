// The stand-ins' threadless form (the browser page's build has no threads): every shipped script
// leaves the same trace and the same results as with the SDKs' worker threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../case_names.h"
#include "app/runner.h"
#include "platform/threads.h"
#include "session/game.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShipped = fs::path(DRIVE_SOURCE_DIR) / "tests" / "scripts";

struct Folder {
  std::string name;
  friend void PrintTo(const Folder& f, std::ostream* os) { *os << f.name; }
};

std::vector<Folder> folders() {
  std::vector<Folder> all;
  for (const auto& entry : fs::directory_iterator(kShipped)) {
    // The language's own scripts run on the test scenes and touch no SDK.
    if (entry.is_directory() && entry.path().filename() != "lang") all.push_back({entry.path().filename()});
  }
  std::sort(all.begin(), all.end(), [](const Folder& a, const Folder& b) { return a.name < b.name; });
  return all;
}

std::string traced_run(const std::vector<std::string>& files, bool threads) {
  platform::set_worker_threads(threads);
  std::ostringstream out;
  session::Game::Options o;
  o.scenes = fs::path(DRIVE_SOURCE_DIR) / "scenes";
  o.trace = &out;
  const int status = app::run_files(
      files, [&] { return std::make_unique<session::Game>(o); }, out);
  platform::set_worker_threads(true);
  out << "exit " << status << '\n';
  return out.str();
}

class Threadless : public ::testing::TestWithParam<Folder> {};

TEST_P(Threadless, ScriptsTraceTheSameAsWithWorkerThreads) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kShipped / GetParam().name)) {
    if (entry.path().extension() == ".play") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const std::string threaded = traced_run(files, true);
  ASSERT_NE(threaded.find("exit 0"), std::string::npos)
      << threaded.substr(threaded.size() > 2000 ? threaded.size() - 2000 : 0);
  EXPECT_EQ(traced_run(files, false), threaded);
}

INSTANTIATE_TEST_SUITE_P(Shipped, Threadless, ::testing::ValuesIn(folders()), test_names::printed);

}  // namespace
