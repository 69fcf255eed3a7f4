#pragma once
// Runs a command line through the shell, as the tests that play the built programs do.

#include <stdio.h>
#include <sys/wait.h>

#include <string>

struct Ran {
  int code = -1;       // the exit status; -1 when it could not run or did not exit
  std::string output;  // what it wrote where the command line sends it
};

inline Ran run_shell(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}
