// `drive run` over many files: one by one or side by side in processes of their own, with the
// results in file order either way, and the JUnit XML and the report of the runs.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/report.h"
#include "app/runner.h"
#include "platform/files.h"
#include "script/script.h"
#include "session/game.h"
#include "session/interrupt.h"
#include "session/words.h"

// What a script's process sends back to the runner.
namespace script {

// The JSON library finds these conversions by argument-dependent lookup, so they have to stand in
// the namespace of the types they convert.
void to_json(nlohmann::json& j, const Finding& f) {
  j = {{"line", f.line}, {"message", f.message}, {"error", f.error}};
}
void from_json(const nlohmann::json& j, Finding& f) {
  // at() throws when a key is missing, and get_to when the type is wrong; finish_child catches
  // both and turns them into an error of the script. The keys must stay the same as in to_json
  // above.
  j.at("line").get_to(f.line);
  j.at("message").get_to(f.message);
  j.at("error").get_to(f.error);
}
// A field of RunResult that is left out here arrives with its default value when scripts run side
// by side, yet is right when they run one by one. The findings go through the overload for
// Finding.
void to_json(nlohmann::json& j, const RunResult& r) {
  j = {{"file", r.file},       {"passed", r.passed},     {"failed", r.failed},   {"error", r.error},
       {"refused", r.refused}, {"findings", r.findings}, {"seconds", r.seconds}, {"timeline", r.timeline}};
}
void from_json(const nlohmann::json& j, RunResult& r) {
  j.at("file").get_to(r.file);
  j.at("passed").get_to(r.passed);
  j.at("failed").get_to(r.failed);
  j.at("error").get_to(r.error);
  j.at("refused").get_to(r.refused);
  j.at("findings").get_to(r.findings);
  j.at("seconds").get_to(r.seconds);
  j.at("timeline").get_to(r.timeline);
}

}  // namespace script

namespace app {

using namespace session;
using namespace script;

namespace {

// Runs one script in the calling process, whether that is the runner itself or a child made by
// start_child. Whatever goes wrong on the way is returned as a finding marked as an error, and
// also printed to `out`.
RunResult run_file(const std::string& file, const std::function<std::unique_ptr<Game>()>& make_game,
                   std::ostream& out) {
  const auto start = std::chrono::steady_clock::now();
  RunResult result;
  // Sets the file name too, because the early returns below come before run_script has filled in a
  // result.
  auto fail = [&](const std::string& why) {
    result.file = file;
    result.error = true;
    result.findings.push_back({0, file + ": error: " + why, true});
    out << result.findings.back().message << '\n';
  };
  std::error_code ec;
  // Asked first because opening a directory as a stream can succeed and fail only on reading,
  // which would give a less exact reason. The comma runs fail and then returns the result it
  // changed.
  if (std::filesystem::is_directory(file, ec)) return fail("is a directory, not a script"), result;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // An empty file passes: copying nothing marks `text` as failed, not `in`, and the script is then
  // parsed from an empty text.
  if (!in || in.bad()) return fail("cannot read the script"), result;
  const Script script = parse_script(text.str(), file);
  {
    // The game lives in this block so that it is gone before the time is taken: the seconds
    // include its making and its tear-down.
    std::unique_ptr<Game> game = make_game();
    if (!game->store().notice().empty())
      out << file << ": progress store: " << game->store().notice() << '\n';
    // This replaces the whole result, so the calls of fail that add to the script's own findings
    // have to come after it.
    result = run_script(script, *game, out);
    if (const std::string lost = game->save_at_exit(); !lost.empty()) fail(lost);
    // A script cut short is an error even if every expectation it reached held, since the rest was
    // not tried.
    if (const int signal = interrupting_signal(); signal != 0)
      fail(std::string("interrupted by ") + interrupt_name(signal) + "; the script did not run to its end");
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// A script whose process gave no results: an error of that script.
RunResult lost(const std::string& file, const std::string& why) {
  RunResult result;
  result.file = file;
  result.error = true;
  result.timeline.title = file;
  result.findings.push_back({0, file + ": error: " + why, true});
  return result;
}

// One script in a process of its own: its output (and trace) comes through one pipe, its results as
// JSON through another.
struct Child {
  // Stays -1 when no process could be started; `result` then already holds the error.
  pid_t pid = -1;
  // The runner's reading ends; -1 before the start and again once drain has met the end of the
  // pipe.
  int output_fd = -1, results_fd = -1;
  std::string output, results;
  // Set when `result` is final and `output` complete, which lets the runner print them in turn.
  bool finished = false;
  RunResult result;
};

// Forks a process for one script. On success the child gets its pid and both reading ends; on
// failure the pid stays -1 and the result says why, so the caller has to look at the pid.
void start_child(Child& child, const std::string& file,
                 const std::function<std::unique_ptr<Game>()>& make_game, std::ostream& out) {
  int output[2], results[2];
  if (::pipe(output) != 0)
    return void(child.result = lost(file, std::string("no pipe: ") + std::strerror(errno)));
  if (::pipe(results) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return void(child.result = lost(file, std::string("no pipe: ") + std::strerror(errno)));
  }
  // What is buffered now must not be written twice.
  out.flush();
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Its script ends after the frame that runs on Ctrl-C (from the terminal) or a signal the
    // runner passes on, whichever comes first or both; its results go back as always.
    keep_catching_interrupts();
    ::close(output[0]);
    ::close(results[0]);
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[1]);
    // Standard output is the pipe by now, so the script's output reaches the runner as it is
    // written, and the results follow once the script has ended.
    const RunResult result = run_file(file, make_game, std::cout);
    // _exit runs no destructors and flushes no stream, so what is still buffered must go out here.
    std::cout.flush();
    platform::write_all(results[1], nlohmann::json(result).dump());
    ::close(results[1]);
    ::_exit(0);
  }
  ::close(output[1]);
  ::close(results[1]);
  // The runner must hold no writing end at this point: its own copy, or one inherited by a later
  // child, would keep the pipe from ever reporting its end.
  if (pid < 0) {
    ::close(output[0]);
    ::close(results[0]);
    child.result = lost(file, std::string("cannot start a process: ") + std::strerror(errno));
    return;
  }
  child.pid = pid;
  child.output_fd = output[0];
  child.results_fd = results[0];
}

// Reads what is there; closes the pipe at its end.
void drain(int& fd, std::string& into) {
  // One read for each call, made after poll has reported the pipe, so it does not wait; longer
  // output is taken over several rounds. A read error other than an interrupted call counts as the
  // end.
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n > 0) return void(into.append(buffer, static_cast<size_t>(n)));
  ::close(fd);
  fd = -1;
}

// Called once both pipes have ended. The results count only if the process exited with 0 and sent
// complete JSON; anything else becomes an error of this script and leaves the others alone.
void finish_child(Child& child, const std::string& file) {
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.finished = true;
  // With exceptions turned off, JSON that was cut short gives a discarded value, which the next
  // line tests.
  const nlohmann::json j = nlohmann::json::parse(child.results, nullptr, false);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !j.is_discarded()) {
    try {
      child.result = j.get<RunResult>();
      return;
    } catch (const nlohmann::json::exception&) {
    }
  }
  const std::string why = WIFSIGNALED(status)
                              ? "the script's process ended by signal " + std::to_string(WTERMSIG(status)) +
                                    " (" + ::strsignal(WTERMSIG(status)) + ")"
                              : "the script's process ended (exit status " +
                                    std::to_string(WEXITSTATUS(status)) + ") without its results";
  child.result = lost(file, why);
  // The process could not print this message itself, so it is added behind whatever output it
  // left.
  child.output += child.result.findings.back().message + "\n";
}

// Each round passes on an interrupt, fills the free places, waits for output, reads it, collects
// ended processes and prints what is next in order. children[i] belongs to files[i], those below
// next_start have been started, and results.size() is the number already printed.
std::vector<RunResult> run_side_by_side(const std::vector<std::string>& files, int jobs,
                                        const std::function<std::unique_ptr<Game>()>& make_game,
                                        std::ostream& out) {
  std::vector<Child> children(files.size());
  std::vector<RunResult> results;
  size_t next_start = 0;
  int running = 0;
  bool passed_on = false;
  // Once interrupted, no script starts; those that run are passed the signal, end and are counted.
  while (results.size() < (interrupting_signal() != 0 ? next_start : files.size())) {
    if (const int signal = interrupting_signal(); signal != 0 && !passed_on) {
      passed_on = true;
      for (size_t i = 0; i < next_start; ++i) {
        // A finished child has been waited for, and its pid may by now belong to another process.
        if (!children[i].finished && children[i].pid > 0) ::kill(children[i].pid, signal);
      }
    }
    while (running < jobs && next_start < files.size() && interrupting_signal() == 0) {
      Child& child = children[next_start];
      start_child(child, files[next_start], make_game, out);
      // A failed start takes no place among the running, so the loop goes straight on to the next
      // file; its message waits to be printed in file order.
      if (child.pid < 0) {
        child.finished = true;
        child.output = child.result.findings.back().message + "\n";
      } else {
        ++running;
      }
      ++next_start;
    }
    // Built anew each round, because pipes close and scripts start in between.
    std::vector<pollfd> watched;
    for (size_t i = 0; i < next_start; ++i) {
      for (int fd : {children[i].output_fd, children[i].results_fd}) {
        if (fd >= 0) watched.push_back({fd, POLLIN, 0});
      }
    }
    // An interrupt that came after the loop looked, but before the wait began, would wait for the
    // next output of a script: the interrupts are held back until the wait takes them in one step.
    sigset_t interrupts, unblocked;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &unblocked);
    // A signal that is already noted will not wake the wait, so the wait is skipped and the top of
    // the loop passes it on. With nothing to watch it is skipped too, since it has no time limit.
    const bool not_passed_on = interrupting_signal() != 0 && !passed_on;
    const int polled =
        watched.empty() || not_passed_on ? 0 : ::ppoll(watched.data(), watched.size(), nullptr, &unblocked);
    const int poll_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
    if (polled < 0 && poll_error != EINTR) break;
    // After an interrupted or skipped wait every revents is still 0, and nothing is read.
    for (size_t i = 0; i < next_start; ++i) {
      Child& child = children[i];
      for (const pollfd& p : watched) {
        if (p.revents == 0) continue;
        if (p.fd == child.output_fd) drain(child.output_fd, child.output);
        if (p.fd == child.results_fd) drain(child.results_fd, child.results);
      }
      if (!child.finished && child.pid > 0 && child.output_fd < 0 && child.results_fd < 0) {
        finish_child(child, files[i]);
        --running;
      }
    }
    // Each script's output as soon as those before it have been printed.
    while (results.size() < files.size() && children[results.size()].finished) {
      Child& child = children[results.size()];
      out << child.output;
      out.flush();
      results.push_back(std::move(child.result));
    }
  }
  return results;
}

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

}  // namespace

std::string junit_xml(const std::vector<RunResult>& results) {
  int failed_cases = 0, error_cases = 0, assertions = 0, failed = 0;
  double seconds = 0;
  for (const RunResult& r : results) {
    // Each script counts once, as an error before a failure. One with 3 passed and 1 failed, and
    // one with 2 passed and an error, give tests 2, failures 1, errors 1 and assertions 6.
    if (r.error) {
      ++error_cases;
    } else if (r.failed > 0) {
      ++failed_cases;
    }
    assertions += r.passed + r.failed;
    failed += r.failed;
    seconds += r.seconds;
  }
  const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                             std::to_string(failed_cases) + "\" errors=\"" + std::to_string(error_cases) +
                             "\" time=\"" + seconds_text(seconds) + "\"";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites name=\"drive run\" " + counts + ">\n";
  xml += "  <testsuite name=\"drive run\" " + counts + " skipped=\"0\" assertions=\"" +
         std::to_string(assertions) + "\">\n";
  // What the text output counts: the expectations over all scripts.
  xml += "    <properties>\n      <property name=\"expectations passed\" value=\"" +
         std::to_string(assertions - failed) + "\"/>\n      <property name=\"expectations failed\" value=\"" +
         std::to_string(failed) + "\"/>\n    </properties>\n";
  for (const RunResult& r : results) {
    std::string name = r.file;
    // The extension is cut only if its dot comes after the last slash: "scripts/jump.txt" becomes
    // "scripts.jump", while "scripts/v1.2/drive" keeps its whole name as "scripts.v1.2.drive".
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    std::string classname = name.substr(
        0, dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size());
    for (char& c : classname) {
      if (c == '/') c = '.';
    }
    xml += "    <testcase name=\"" + markup_escaped(r.file, true) + "\" classname=\"" +
           markup_escaped(classname, true) + "\" file=\"" + markup_escaped(r.file, true) + "\" time=\"" +
           seconds_text(r.seconds) + "\" assertions=\"" + std::to_string(r.passed + r.failed) + "\"";
    if (r.findings.empty()) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n";
    for (const Finding& f : r.findings) {
      const char* element = f.error ? "error" : "failure";
      xml += std::string("      <") + element + " message=\"" + markup_escaped(f.message, true) +
             "\" type=\"" + (f.error ? "error" : "expectation") + "\">" + markup_escaped(f.message) + "</" +
             element + ">\n";
    }
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

int run_files(const std::vector<std::string>& files, const std::function<std::unique_ptr<Game>()>& make_game,
              std::ostream& out, const RunOptions& options) {
  std::vector<RunResult> results;
  // A single file runs in this process, whatever the number of jobs.
  if (options.jobs > 1 && files.size() > 1) {
    results = run_side_by_side(files, options.jobs, make_game, out);
  } else {
    for (const std::string& file : files) {
      if (interrupting_signal() != 0) break;
      results.push_back(run_file(file, make_game, out));
    }
  }
  int passed = 0, failed = 0, code = 0;
  for (const RunResult& r : results) {
    passed += r.passed;
    failed += r.failed;
    // The highest code wins, so one script with an error outweighs others that only failed.
    code = std::max(code, r.exit_code());
  }
  out << passed << " passed, " << failed << " failed" << std::endl;
  if (!options.junit.empty()) {
    std::string why;
    if (!write_file(options.junit, junit_xml(results), why)) {
      out << options.junit << ": error: cannot write the JUnit results: " << why << '\n';
      // The report is still tried after this, so one file that cannot be written does not cost the
      // other.
      code = 2;
    }
  }
  if (!options.report.empty()) {
    for (RunResult& r : results) {
      // A script that could not be read never reached run_script, which leaves its timeline
      // without a title.
      if (r.timeline.title.empty()) r.timeline.title = r.file;
    }
    std::string why;
    if (!write_report(options.report, results, why)) {
      out << options.report << ": error: " << why << '\n';
      code = 2;
    }
  }
  // Comes last so that an interrupted run still leaves its JUnit file and report for the scripts
  // that ran; its status replaces the code worked out above.
  if (const int signal = interrupting_signal(); signal != 0) {
    out << "interrupted by " << interrupt_name(signal) << ": " << results.size() << " of " << files.size()
        << (files.size() == 1 ? " script" : " scripts") << " ran" << std::endl;
    return interrupted_status(signal);
  }
  return code;
}

}  // namespace app
