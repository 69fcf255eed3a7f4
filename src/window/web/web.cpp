#include "window/web/web.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/layout.h"
#include "script/script.h"
#include "session/paths.h"
#include "session/words.h"
#include "window/view.h"

namespace window::web {

namespace {

session::Game* attached = nullptr;
Play* attached_play = nullptr;
std::uint64_t copied_commits = 0;
bool menu_told = false;
long long frames = 0;
double frame_ms = 0;
std::string answer;  // what the last query returned, kept until the next

// The page's handler, when the page has one (a test page may not).
void call_page(const std::string& handler, const std::string& argument = "") {
  emscripten_run_script(("if (Module." + handler + ") Module." + handler + "(" + argument + ");").c_str());
}

// Tells the page when the store has written since it last did.
void tell_written(session::Game& game) {
  const std::uint64_t written = game.store().commits_written();
  if (written == copied_commits) return;
  copied_commits = written;
  call_page("driveStoreWritten");
}

}  // namespace

void attach(session::Game& game, Play& play) {
  attached = &game;
  attached_play = &play;
  copied_commits = game.store().commits_written();
}

void after_frame(session::Game& game, double milliseconds) {
  ++frames;
  frame_ms += milliseconds;
  if (!menu_told && game.runtime().active_scene() == "mm") {
    menu_told = true;
    call_page("driveMenu");
  }
  tell_written(game);
}

void ended(int status) {
  attached = nullptr;
  attached_play = nullptr;
  call_page("driveEnded", std::to_string(status));
}

}  // namespace window::web

using window::web::answer;
using window::web::attached;
using window::web::attached_play;

extern "C" {

EMSCRIPTEN_KEEPALIVE void drive_web_background() {
  if (!attached) return;
  attached->trace_command("window: ", "background");
  attached->runtime().send_to_background();
  window::web::tell_written(*attached);
}

EMSCRIPTEN_KEEPALIVE const char* drive_web_frames(int reset) {
  using window::web::frame_ms;
  using window::web::frames;
  char text[96];
  std::snprintf(text, sizeof text, R"({"frames":%lld,"mean_ms":%.4f})", frames,
                frames > 0 ? frame_ms / static_cast<double>(frames) : 0.0);
  if (reset) {
    frames = 0;
    frame_ms = 0;
  }
  return (answer = text).c_str();
}

// The value of a subject of `expect` ("scene", "store int coins", "field #L1Car.position"), as the
// trace writes values; "error: ..." when it cannot be read.
EMSCRIPTEN_KEEPALIVE const char* drive_web_read(const char* subject) {
  if (!attached || !subject) return (answer = "error: the game is not running").c_str();
  std::vector<session::Word> words;
  std::string error;
  if (!session::split_words(subject, words, error) || words.empty())
    return (answer = "error: " + (error.empty() ? std::string("nothing to read") : error)).c_str();
  script::ParseScope scope;
  script::ArgReader in(words, 0, scope);
  script::Reader reader = script::parse_subject(in);
  if (!reader || !in.finish()) return (answer = "error: " + in.error()).c_str();
  std::ostringstream ignored;
  script::Session session(*attached, ignored, "page", false);
  const script::Reading reading = reader(session);
  if (!reading.error.empty()) return (answer = "error: " + reading.error).c_str();
  return (answer = session::describe_value(reading.value)).c_str();
}

// The object's rectangle on the page, in CSS pixels, and whether it is shown:
// {"x":..,"y":..,"w":..,"h":..,"shown":true}; empty when there is no such object.
EMSCRIPTEN_KEEPALIVE const char* drive_web_widget(const char* name) {
  answer.clear();
  if (!attached || !attached_play || !name) return answer.c_str();
  const platform::Object* o = attached->runtime().find(name).get();
  if (!o) return answer.c_str();
  const platform::Rect r =
      platform::screen_rect(*o, {0, 0, platform::kReferenceWidth, platform::kReferenceHeight});
  const platform::Vec2 a = attached_play->to_window({r.x, r.y});
  const platform::Vec2 b = attached_play->to_window({r.x + r.w, r.y + r.h});
  char text[256];
  std::snprintf(text, sizeof text, R"({"x":%.2f,"y":%.2f,"w":%.2f,"h":%.2f,"shown":%s})",
                static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(b.x - a.x),
                static_cast<double>(b.y - a.y), o->active_in_hierarchy() ? "true" : "false");
  answer = text;
  return answer.c_str();
}

}  // extern "C"
