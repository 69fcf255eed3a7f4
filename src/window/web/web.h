#pragma once
// What the browser page (web/page.js) and the game say to each other: the page keeps a copy of the
// progress database in the browser's storage and copies it again after every commit that wrote to it;
// when the page is hidden the game goes to the background (the store saves at once) before the copy.

#include "session/game.h"
#include "window/play.h"

namespace window::web {

// The game the page's calls reach from now on.
void attach(session::Game& game, Play& play);
// After each drawn frame, which took `milliseconds` of work: tells the page when the store has
// written since the last frame, and counts the frame's time for the page's benchmark.
void after_frame(session::Game& game, double milliseconds);
// The game has quit (the page says so; a page cannot close itself); the exit status as the desktop's.
void ended(int status);

}  // namespace window::web

extern "C" {
// Called by the page when it is hidden (another tab, the phone locked, the page closing).
void drive_web_background();
// What the page's tests read (web/page.js, window.drive).
const char* drive_web_read(const char* subject);
const char* drive_web_widget(const char* name);
// The frames drawn since the last reset and the mean milliseconds of work in them, as JSON
// {"frames":N,"mean_ms":M}; a true `reset` starts the count afresh.
const char* drive_web_frames(int reset);
}
