#include "session/interrupt.h"

#include <csignal>

namespace session {

namespace {

volatile std::sig_atomic_t caught = 0;

void set_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting for input returns, so the loop that waits sees the flag.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Only what is safe in a signal handler: the flag, and sigaction.
extern "C" void on_interrupt(int signal) {
  if (caught == 0) caught = signal;
  set_action(SIG_DFL);
}

extern "C" void on_every_interrupt(int signal) {
  if (caught == 0) caught = signal;
}

}  // namespace

void keep_catching_interrupts() {
  set_action(on_every_interrupt);
}

void catch_interrupts() {
  set_action(on_interrupt);
}

void stop_catching_interrupts() {
  set_action(SIG_DFL);
}

int interrupting_signal() {
  return caught;
}

int interrupted_status(int signal) {
  return 128 + signal;
}

const char* interrupt_name(int signal) {
  return signal == SIGINT ? "SIGINT (Ctrl-C)" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

std::string interrupted_line(int signal, bool saved) {
  return std::string("interrupted by ") + interrupt_name(signal) +
         (saved ? ": the progress is saved" : ": not all of the progress could be saved");
}

}  // namespace session
