// The report page as a reader meets it: a summary of the scripts first, each failure linked, every
// script that did not pass (a failed expectation, an error, a script refused for a malformed line)
// in red, and the objects only shown in blinks folded into one lane.
#include "app/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "shell.h"

namespace {

using script::Finding;
using script::RunResult;
using session::Lane;
using session::Mark;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

Mark object_mark(const std::string& name, double time, bool shown) {
  Mark m;
  m.lane = Lane::object;
  m.time = time;
  m.frame = static_cast<uint64_t>(time * 60 + 0.5);
  m.name = name;
  m.shown = shown;
  m.line = "#" + name + (shown ? " shown" : " hidden") + " at " + std::to_string(time);
  return m;
}

RunResult run(const std::string& file, int passed, int failed, std::vector<Finding> findings) {
  RunResult r;
  r.file = file;
  r.passed = passed;
  r.failed = failed;
  r.findings = std::move(findings);
  for (const Finding& f : r.findings) r.error = r.error || f.error;
  r.timeline.title = file;
  r.timeline.end = 3;
  return r;
}

std::vector<std::string> lanes_of(const std::string& page) {
  std::vector<std::string> lanes;
  const std::string key = "data-lane=\"";
  for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const size_t from = at + key.size();
    lanes.push_back(page.substr(from, page.find('"', from) - from));
  }
  return lanes;
}

TEST(Report, OpensWithTheSummaryAndShowsEveryScriptThatDidNotPassInRed) {
  RunResult passing = run("good.play", 4, 0, {});
  RunResult refused =
      run("refused.play", 0, 0, {{2, "refused.play:2: error: unknown command frobnicate", true}});
  refused.refused = true;
  RunResult failing = run("failing.play", 1, 1,
                          {{3, "failing.play:3: expected scene == mm, got \"startup\"", false},
                           {4, "failing.play:4: error: no object \"Nowhere\"", true}});
  Mark at;
  at.lane = Lane::failure;
  at.time = 1.5;
  at.frame = 90;
  at.line = failing.findings[0].message;
  failing.timeline.marks.push_back(at);
  const std::string page = app::report_html({passing, refused, failing});

  // The summary comes before the first script, and links each failure to its line in the page.
  const size_t summary = page.find("<p class=\"summary bad\">3 scripts: 1 passed, 2 failed</p>");
  ASSERT_NE(summary, std::string::npos) << page;
  EXPECT_LT(summary, page.find("<section"));
  for (const char* link : {"#run1-finding0", "#run2-finding0", "#run2-finding1"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(count(page, "<a href=\"" + std::string(link) + "\">"), 1u);
    EXPECT_EQ(count(page, "<li id=\"" + std::string(link).substr(1) + "\""), 1u);
  }
  EXPECT_EQ(count(page, "<a href=\"#run0-"), 0u);  // the script that passed is not listed

  // Each script's status; only the one that passed says every expectation held.
  EXPECT_NE(page.find("<section class=\"script passed\">"), std::string::npos);
  EXPECT_NE(page.find("<section class=\"script refused\">"), std::string::npos);
  EXPECT_NE(page.find("<section class=\"script error\">"), std::string::npos);
  EXPECT_EQ(count(page, "every expectation held"), 1u);
  EXPECT_NE(page.find("the script was refused for its malformed lines: nothing of it ran"),
            std::string::npos);
  EXPECT_NE(page.find("0 expectations held, 0 failed, 1 errors"), std::string::npos);
  EXPECT_NE(page.find("1 expectations held, 1 failed, 1 errors"), std::string::npos);
  // A refused script has no timeline to draw; the others have one each.
  EXPECT_EQ(count(page, "<svg class=\"run\""), 0u);
  EXPECT_EQ(count(page, "<svg id=\"run"), 2u);
  // A finding marked on the timeline says when.
  EXPECT_NE(page.find("<li id=\"run2-finding0\" data-t=\"1.500000\">1.500 s, frame 90: failing.play:3:"),
            std::string::npos);
  EXPECT_NE(page.find("<li id=\"run2-finding1\">failing.play:4: error:"), std::string::npos);

  EXPECT_NE(app::report_html({passing}).find("<p class=\"summary good\">1 script: 1 passed, 0 failed</p>"),
            std::string::npos);
}

TEST(Report, ObjectsOnlyShownInBlinksShareOneLane) {
  RunResult r = run("blinks.play", 1, 0, {});
  r.timeline.step = 1.0 / 60;
  auto& marks = r.timeline.marks;
  // Two panels on for one frame at the same moment, one for five frames, one on for a second, and
  // one on for a blink and later for long.
  for (const char* name : {"PanelA", "PanelB"}) {
    marks.push_back(object_mark(name, 1.0, true));
    marks.push_back(object_mark(name, 1.0 + 1.0 / 60, false));
  }
  marks.push_back(object_mark("Flicker", 1.2, true));
  marks.push_back(object_mark("Flicker", 1.2 + 5.0 / 60, false));
  marks.push_back(object_mark("Popup", 1.0, true));
  marks.push_back(object_mark("Popup", 2.0, false));
  marks.push_back(object_mark("Both", 0.5, true));
  marks.push_back(object_mark("Both", 0.5 + 1.0 / 60, false));
  marks.push_back(object_mark("Both", 2.0, true));
  marks.push_back(object_mark("Both", 2.5, false));
  const std::string page = app::report_html({r});
  const std::vector<std::string> lanes = lanes_of(page);
  // In the place of the first of them, in the order the objects first changed.
  const std::vector<std::string> objects(lanes.begin() + 2, lanes.end() - 7);
  EXPECT_EQ(objects, (std::vector<std::string>{"3 objects shown under 0.1 s", "#Popup", "#Both"}));
  // The two blinks of one moment are one bar with both lines; every line is still there.
  EXPECT_NE(
      page.find("<title>#PanelA shown at 1.000000\n#PanelA hidden at 1.016667\n#PanelB shown at 1.000000\n"
                "#PanelB hidden at 1.016667</title>"),
      std::string::npos)
      << page;
  EXPECT_NE(page.find("<title>#Flicker shown at 1.200000\n#Flicker hidden at 1.283333</title>"),
            std::string::npos);

  // A tenth of a second is no blink; two objects of blinks are enough to fold.
  RunResult pair = run("pair.play", 1, 0, {});
  pair.timeline.marks = {object_mark("PanelA", 1.0, true), object_mark("PanelA", 1.0 + 5.0 / 60, false),
                         object_mark("Tenth", 1.0, true),  object_mark("Tenth", 1.1, false),
                         object_mark("PanelB", 1.5, true), object_mark("PanelB", 1.5 + 1.0 / 60, false)};
  const std::vector<std::string> two = lanes_of(app::report_html({pair}));
  EXPECT_EQ(std::vector<std::string>(two.begin() + 2, two.end() - 7),
            (std::vector<std::string>{"2 objects shown under 0.1 s", "#Tenth"}));
  // At a frame step of a quarter second, even one frame is no blink.
  RunResult slow = run("slow.play", 1, 0, {});
  slow.timeline.step = 0.25;
  slow.timeline.marks = {object_mark("PanelA", 1.0, true), object_mark("PanelA", 1.25, false),
                         object_mark("PanelB", 2.0, true), object_mark("PanelB", 2.25, false)};
  const std::vector<std::string> frames = lanes_of(app::report_html({slow}));
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 2, frames.end() - 7),
            (std::vector<std::string>{"#PanelA", "#PanelB"}));

  // One object of blinks alone keeps its own lane: there is nothing to fold it with.
  RunResult single = run("one.play", 1, 0, {});
  single.timeline.marks = {object_mark("PanelA", 1.0, true), object_mark("PanelA", 1.0 + 1.0 / 60, false),
                           object_mark("Popup", 1.0, true), object_mark("Popup", 2.0, false)};
  const std::vector<std::string> alone = lanes_of(app::report_html({single}));
  EXPECT_EQ(std::vector<std::string>(alone.begin() + 2, alone.end() - 7),
            (std::vector<std::string>{"#PanelA", "#Popup"}));
}

// The issue this page once had: a script refused for a malformed line, with exit status 2 and an
// error in the JUnit file, read "every expectation held". Side by side, as one by one.
TEST(Report, ARefusedScriptIsRedWhenRunByDriveOneByOneAndSideBySide) {
  TempDir dir("drive-report");
  std::ofstream(dir.path() / "refused.play") << "launch\nfrobnicate 3\n";
  std::ofstream(dir.path() / "fine.play") << "expect scene == \"\"\n";
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const Ran ran = run_shell("cd '" + dir.path().string() + "' && " + DRIVE_PROGRAM + " run --jobs " + jobs +
                              " --report r.html refused.play fine.play 2>&1");
    EXPECT_EQ(ran.code, 2) << ran.output;
    std::ifstream in(dir.path() / "r.html");
    std::ostringstream page;
    page << in.rdbuf();
    EXPECT_NE(page.str().find("2 scripts: 1 passed, 1 failed"), std::string::npos);
    EXPECT_NE(page.str().find("<section class=\"script refused\"><h2 id=\"run0-head\">refused.play <span "
                              "class=\"status\">refused</span></h2>"),
              std::string::npos);
    EXPECT_NE(page.str().find("<a href=\"#run0-finding0\">refused.play:2: error: unknown command frobnicate"),
              std::string::npos);
    EXPECT_EQ(count(page.str(), "every expectation held"), 1u);
  }
}

}  // namespace
