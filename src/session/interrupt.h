#pragma once
// Ctrl-C (SIGINT) and SIGTERM asked of a host that holds unsaved progress: the first only sets a
// flag, which the host's loop sees and ends on as it ends on quit, saving what the store holds; a
// second one while it saves ends the program at once, as the signal does by default.

#include <string>

namespace session {

// Catches the first SIGINT or SIGTERM from now on.
void catch_interrupts();
// Catches every SIGINT and SIGTERM from now on, the first and those after it alike: for a process
// that another ends on them (a script's process under drive run --jobs), which may be sent one by
// the terminal and one by the runner.
void keep_catching_interrupts();
// The default action of both again, so that the next one ends the program at once. The handler
// does this itself; a host calls it too once it ends on the flag, since a line editor that
// handles signals while it reads puts back the handlers it found.
void stop_catching_interrupts();
// The signal that asked the program to end, or 0.
int interrupting_signal();
// What a shell expects of a program that ended on that signal: 128 + its number (130, 143).
int interrupted_status(int signal);
// "SIGINT (Ctrl-C)" or "SIGTERM": how the line that says the program was interrupted names it.
const char* interrupt_name(int signal);
// The last line of a host that ended on `signal` and saved what its store holds, all of it or not.
std::string interrupted_line(int signal, bool saved);

}  // namespace session
