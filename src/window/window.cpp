#include "window/window.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "window/web/web.h"
#else
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

#include "session/interrupt.h"
#include "window/events.h"
#include "window/play.h"

namespace window {

namespace {

#ifdef __EMSCRIPTEN__
constexpr const char* kDebianFont = "/fonts/DejaVuSans.ttf";  // in the page's data
#else
constexpr const char* kDebianFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
// At most this many fixed steps between two drawn frames: a slow frame makes the game slower
// rather than drawing ever fewer frames.
constexpr int kMaxStepsPerFrame = 5;

// The area a widget's rectangle is computed in for click_widget; the result is in reference units
// and still has to pass through Play::to_window.
constexpr platform::Rect kScreen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};

// Owns what it points to and closes it in reverse order of creation. Early returns in run rely on
// this, so either pointer may still be null.
struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ~SdlWindow() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
  }
};

// Empties the queue completely, including events that are added while others are being handled.
void pump(Play& play) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) play.handle(e);
}

void present(Play& play, SDL_Renderer* renderer) {
  play.draw();
  SDL_RenderPresent(renderer);
}

// Events made as the window system would make them, into SDL's queue, then handled as any other.
class Injector {
 public:
  Injector(Play& play, SDL_Window* window) : play_(play), id_(SDL_GetWindowID(window)) {}

  // Takes a point of the reference screen and rounds it to whole window pixels. Any type but
  // motion is treated as a left button event and updates down_, so that moves between a press and
  // its release carry the left button mask, as in a real drag. The event is handled before this
  // returns.
  void pointer(Uint32 type, platform::Vec2 reference) {
    const platform::Vec2 at = play_.to_window(reference);
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = id_;
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = down_ ? SDL_BUTTON_LMASK : 0;
    } else {
      e.button.windowID = id_;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      down_ = type == SDL_MOUSEBUTTONDOWN;
    }
    SDL_PushEvent(&e);
    pump(play_);
  }

  // The move comes first so that the pointer is already at the place when the button goes down.
  void click(platform::Vec2 at) {
    pointer(SDL_MOUSEMOTION, at);
    pointer(SDL_MOUSEBUTTONDOWN, at);
    pointer(SDL_MOUSEBUTTONUP, at);
  }

  void drag(platform::Vec2 from, platform::Vec2 to) {
    pointer(SDL_MOUSEMOTION, from);
    pointer(SDL_MOUSEBUTTONDOWN, from);
    // The pointer travels in eight equal moves and ends exactly on the target: from x 100 to 500
    // it passes 150, 200 and so on up to 500. No game step runs between them here.
    constexpr int kMoves = 8;
    for (int i = 1; i <= kMoves; ++i) {
      const float t = static_cast<float>(i) / kMoves;
      pointer(SDL_MOUSEMOTION, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    pointer(SDL_MOUSEBUTTONUP, to);
  }

  // The name is one SDL knows; for any other, SDL gives the unknown key and the event is still
  // sent. A key event brings no text with it, so filling a field needs type().
  void key(Uint32 type, const std::string& name) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = id_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDL_GetKeyFromName(name.c_str());
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
    pump(play_);
  }

  // One event per character, as a keyboard makes them.
  void type(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so they stay with the byte before
      // them: C3 A9 makes one event of two bytes, not two events.
      size_t next = at + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.windowID = id_;
      // The copy stays one byte short of the event's fixed array. A valid UTF-8 character has at
      // most four bytes, so it is never cut.
      const size_t n = std::min(next - at, sizeof e.text.text - 1);
      std::copy_n(text.data() + at, n, e.text.text);
      SDL_PushEvent(&e);
      at = next;
    }
    pump(play_);
  }

  void close() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    pump(play_);
  }

 private:
  Play& play_;
  Uint32 id_;
  // Whether the last button event was a press.
  bool down_ = false;
};

void perform(const EventLine& line, script::Session& s, Play& play, Injector& inject,
             SDL_Renderer* renderer) {
  using Kind = EventLine::Kind;
  platform::Runtime& rt = play.game().runtime();
  switch (line.kind) {
    case Kind::wait: {
      const long long frames = std::llround(line.seconds / rt.time().step());
      for (long long i = 0; i < frames && !play.ended(); ++i) {
        pump(play);
        play.step();
        play.update_sound();
        present(play, renderer);
      }
      break;
    }
    case Kind::sleep: {
      const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(line.seconds * 1000);
      while (SDL_GetTicks64() < end && !play.ended()) {
        pump(play);
        play.update_sound();
        present(play, renderer);
        SDL_Delay(10);
      }
      break;
    }
    case Kind::click:
      inject.click(line.from);
      break;
    case Kind::click_widget: {
      const platform::Object* o = rt.find(line.word).get();
      if (!o) return s.error("no object \"" + line.word + "\" to click");
      if (!o->active_in_hierarchy()) return s.error("#" + line.word + " is not shown");
      const platform::Rect r = platform::screen_rect(*o, kScreen);
      inject.click({r.x + r.w / 2, r.y + r.h / 2});
      break;
    }
    case Kind::drag:
      inject.drag(line.from, line.to);
      break;
    case Kind::key_down:
      inject.key(SDL_KEYDOWN, line.word);
      break;
    case Kind::key_up:
      inject.key(SDL_KEYUP, line.word);
      break;
    case Kind::key_press:
      inject.key(SDL_KEYDOWN, line.word);
      inject.key(SDL_KEYUP, line.word);
      break;
    case Kind::type:
      inject.type(line.word);
      break;
    case Kind::screenshot: {
      play.draw();
      std::string why;
      if (!save_screenshot(renderer, line.word, why))
        s.error("cannot write the screenshot " + line.word + ": " + why);
      SDL_RenderPresent(renderer);
      break;
    }
    case Kind::expect:
      line.expect(s);
      break;
    case Kind::quit:
      inject.close();
      break;
  }
}

int play_events(const EventScript& script, Play& play, SDL_Window* window, SDL_Renderer* renderer,
                std::ostream& out) {
  script::Session session(play.game(), out, script.file, false);
  Injector inject(play, window);
  present(play, renderer);
  for (const EventLine& line : script.lines) {
    if (play.ended() || session.stopped() || session.errored()) break;
    session.run(line.number, line.text,
                [&](script::Session& s) { perform(line, s, play, inject, renderer); });
  }
  out << script.file << ": " << session.passed() << " passed, " << session.failed() << " failed\n";
  return session.errored() ? 2 : session.failed() > 0 ? 1 : 0;
}

// At the display's rate: real time is gathered and run in whole fixed steps, a few at most per
// frame, and every frame is drawn. The desktop loops over the frames; the browser calls one each
// time it draws (a loop of our own would never give the page back to the browser).
class LiveLoop {
 public:
  LiveLoop(Play& play, SDL_Window* window, SDL_Renderer* renderer, bool paced)
      : play_(play), renderer_(renderer), paced_(paced) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    rate_ = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0
                ? mode.refresh_rate
                : 60;
  }

  // One drawn frame; false once the game has ended.
  bool frame() {
    const double step = play_.game().runtime().time().step();
    pump(play_);
    const Uint64 now = SDL_GetPerformanceCounter();
    gathered_ += std::min(0.25, static_cast<double>(now - last_) / frequency_);
    last_ = now;
    int steps = 0;
    for (; gathered_ >= step && steps < kMaxStepsPerFrame && !play_.ended(); ++steps) {
      play_.step();
      gathered_ -= step;
    }
    if (steps == kMaxStepsPerFrame) gathered_ = std::min(gathered_, step);
    play_.update_sound();
    present(play_, renderer_);
    // Without a display that paces the frames, the loop keeps to its rate itself.
    if (!paced_) {
      const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency_;
      const double left = 1.0 / rate_ - spent;
      if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
    }
    return !play_.ended();
  }

 private:
  Play& play_;
  SDL_Renderer* renderer_;
  bool paced_;
  double rate_ = 60;
  const double frequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last_ = SDL_GetPerformanceCounter();
  double gathered_ = 0;
};

// Closing the window quits the app, which saves the progress as it goes; what is still unsaved is
// saved now. The exit status: 2 when values are lost; after Ctrl-C or SIGTERM, 128 + the signal.
int close_game(session::Game& game, std::ostream& err) {
  const int signal = session::interrupting_signal();
  if (signal != 0) session::stop_catching_interrupts();  // a second one while it saves ends it at once
  if (!game.runtime().device().quit_requested()) game.runtime().quit();
  const std::string lost = game.save_at_exit();
  if (!lost.empty()) err << "drive-window: " << lost << '\n';
  if (signal != 0) {
    err << "drive-window: " << session::interrupted_line(signal, lost.empty()) << '\n';
    return session::interrupted_status(signal);
  }
  return lost.empty() ? 0 : 2;
}

}  // namespace

std::string find_font() {
  std::string found;
#ifndef __EMSCRIPTEN__
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    if (pattern) {
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
          found = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
  }
#endif
  std::error_code ec;
  // Fontconfig names the nearest font it has; DejaVu Sans is what the window is drawn in.
  if (found.find("DejaVuSans") == std::string::npos || !std::filesystem::is_regular_file(found, ec)) {
    found = std::filesystem::is_regular_file(kDebianFont, ec) ? kDebianFont : found;
  }
  return std::filesystem::is_regular_file(found, ec) ? found : std::string();
}

// Reads the renderer's whole output in pixels, which on a high-density display can exceed the
// window's size. Call it after drawing and before presenting. The ending is compared with case, so
// a path in .BMP is written as PNG.
bool save_screenshot(SDL_Renderer* renderer, const std::string& path, std::string& why) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return why = SDL_GetError(), false;
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
  if (!surface) return why = SDL_GetError(), false;
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels, surface->pitch) != 0)
    return why = SDL_GetError(), false;
  const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  const int saved = bmp ? SDL_SaveBMP(surface.get(), path.c_str()) : IMG_SavePNG(surface.get(), path.c_str());
  if (saved != 0) return why = SDL_GetError(), false;
  return true;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
  EventScript script;
  if (!options.events.empty()) {
    std::ifstream in(options.events, std::ios::binary);
    if (!in) {
      err << "drive-window: cannot read the events file " << options.events << '\n';
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    script = parse_events(text.str(), options.events);
    for (const std::string& e : script.errors) err << e << '\n';
    if (!script.errors.empty()) return 2;
  }
  // On the heap: the browser keeps playing them after this returns.
  auto owned_game = std::make_unique<session::Game>(options.game);
  session::Game& game = *owned_game;
  if (options.game.store_file) {
    if (!game.store().notice().empty()) out << "progress store: " << game.store().notice() << '\n';
    out << game.progress_line() << '\n';
  }
  std::string why;
  if (!game.launch(&why)) {
    err << "drive-window: " << why << '\n';
    return 2;
  }
  auto owned_sdl = std::make_unique<SdlWindow>();
  SdlWindow& sdl = *owned_sdl;
  // Ctrl-C and SIGTERM are the host's to catch (drive-window ends on them as on a close, and says so).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 || TTF_Init() != 0) {
    err << "drive-window: cannot open a window: " << SDL_GetError() << '\n';
    return 2;
  }
  // SDL falls back to a driver that shows nothing when there is no display; a person would wait for a
  // window that never comes. Only asked for by name (tests, benchmarks) is it used.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
      !(asked && std::string_view(asked) == driver)) {
    err << "drive-window: there is no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)\n";
    return 2;
  }
  sdl.window = SDL_CreateWindow("drive", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl.window) {
    err << "drive-window: cannot open a window: " << SDL_GetError() << '\n';
    return 2;
  }
  // A person plays at the display's pace; an events file as fast as the frames are drawn.
  const bool vsync = options.events.empty();
  sdl.renderer =
      SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl.renderer) {
    err << "drive-window: cannot draw in the window: " << SDL_GetError() << '\n';
    return 2;
  }
  SDL_RendererInfo info{};
  const bool paced =
      vsync && SDL_GetRendererInfo(sdl.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  const std::string font = options.font.empty() ? find_font() : options.font;
  if (font.empty()) err << "drive-window: no DejaVu Sans font (fonts-dejavu-core); texts are not drawn\n";
  int status = 0;
  {
    auto owned_play = std::make_unique<Play>(game, sdl.renderer, sdl.window, font, options.assets);
    Play& play = *owned_play;
    if (options.touch) play.show_touch_controls();
    if (options.events.empty()) {
#ifdef __EMSCRIPTEN__
      // The browser paces the frames and calls one each time it draws, until the game quits; all of
      // it is kept for the page's life, after this returns.
      (void)paced;
      struct Kept {
        std::unique_ptr<session::Game> game;
        std::unique_ptr<SdlWindow> sdl;
        std::unique_ptr<Play> play;
        LiveLoop live;
        std::ostream& err;
      };
      auto* kept = new Kept{std::move(owned_game), std::move(owned_sdl), std::move(owned_play),
                            LiveLoop(play, sdl.window, sdl.renderer, true), err};
      web::attach(game, play);
      emscripten_set_main_loop_arg(
          [](void* arg) {
            Kept& k = *static_cast<Kept*>(arg);
            const double begin = emscripten_get_now();
            const bool going = k.live.frame();
            web::after_frame(*k.game, emscripten_get_now() - begin);
            if (going) return;
            emscripten_cancel_main_loop();
            web::ended(close_game(*k.game, k.err));
          },
          kept, 0, false);
      return 0;
#else
      LiveLoop live(play, sdl.window, sdl.renderer, paced);
      while (live.frame()) {
      }
#endif
    } else {
      status = play_events(script, play, sdl.window, sdl.renderer, out);
    }
    status = std::max(status, close_game(game, err));
  }
#ifndef __EMSCRIPTEN__
  FcFini();
#endif
  return status;
}

}  // namespace window
