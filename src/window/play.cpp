/*
 * Turns SDL events into the commands a session script would give, and runs the level around each
 * game frame. Mouse and finger events become points on the reference screen, then presses, drags
 * or text edits, while held keys and fingers are folded into one DriveInput. step() gives that
 * input to the physics before the game's frame and updates effects and camera after it;
 * update_sound() and draw() use what the steps left. What belongs to one runtime sits in Level and
 * is rebuilt when the game's runtime is at another address.
 */
#include "window/play.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "gameplay/gp_gameplay.h"
#include "platform/sdk/car_physics.h"
#include "platform/sdk/consent.h"
#include "session/controls.h"
#include "session/interrupt.h"
#include "session/paths.h"
#include "window/level_sound.h"
#include "window/sound/mixer.h"

namespace window {

using platform::Object;
using platform::Vec2;

// Each belongs to one runtime and is made afresh for another (a new launch).
struct Play::Level {
  // Compared by address and never dereferenced. On a mismatch step() rebuilds the physics and
  // draw_game() leaves the level out.
  platform::Runtime* physics_runtime = nullptr;
  std::unique_ptr<LevelPhysics> physics;
  LevelSound heard;  // what the physics sounds like
  LevelCamera camera;
  Effects effects;
  // Kept apart from physics_runtime because update_sound() builds the mixer by itself, whether or
  // not a step has run.
  platform::Runtime* sound_runtime = nullptr;
  std::unique_ptr<Mixer> mixer;
  std::unique_ptr<AudioDevice> device;  // feeds from the mixer, so it goes first
};

Play::Play(session::Game& game, SDL_Renderer* renderer, SDL_Window* window, const std::string& font,
           const std::filesystem::path& assets)
    : game_(game),
      renderer_(renderer),
      window_(window),
      view_(renderer, font, assets),
      level_(std::make_unique<Level>()) {}

Play::~Play() {
  // The audio thread mixes from level_->mixer, and closing the device waits for that thread, so no
  // callback runs while the rest of Level is torn down.
  level_->device.reset();
}

bool Play::ended() const {
  // Ctrl-C or SIGTERM, where the host catches them, ends the window as closing it does.
  return closed_ || game_.runtime().device().quit_requested() || session::interrupting_signal() != 0;
}

void Play::trace(const std::string& command) {
  game_.trace_command("window: ", command);
}

// Compares widths only, so one factor serves both axes: a window 1280 wide with 2560 pixels of
// output gives 2. A failed query or an empty size gives 1. The result is never zero, which
// to_window() needs, as it divides by it.
float Play::pixels_per_point() const {
  // The pointer moves in the window's coordinates; the renderer may have more pixels than those.
  if (!window_) return 1;
  int w = 0, h = 0, pixels = 0, ignored = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_Renderer* r = SDL_GetRenderer(window_);
  if (!r || w <= 0 || SDL_GetRendererOutputSize(r, &pixels, &ignored) != 0 || pixels <= 0) return 1;
  return static_cast<float>(pixels) / static_cast<float>(w);
}

Vec2 Play::to_reference(int window_x, int window_y) const {
  const float k = pixels_per_point();
  return view_.letterbox().to_reference(static_cast<float>(window_x) * k, static_cast<float>(window_y) * k);
}

// The inverse of to_reference(), its steps in reverse: the letterbox works in renderer pixels, so
// the scale is taken off last.
Vec2 Play::to_window(Vec2 reference) const {
  const float k = pixels_per_point();
  const Vec2 p = view_.letterbox().to_window(reference);
  return {p.x / k, p.y / k};
}

void Play::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    // The mouse events SDL makes of a finger are left out: the finger's own events say more.
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        pointer_down(to_reference(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) pointer_moved(to_reference(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        pointer_up(to_reference(e.button.x, e.button.y));
      break;
    case SDL_FINGERDOWN:
      finger_down(e.tfinger.fingerId, finger_point(e.tfinger));
      break;
    case SDL_FINGERMOTION:
      finger_moved(e.tfinger.fingerId, finger_point(e.tfinger));
      break;
    case SDL_FINGERUP:
      finger_up(e.tfinger.fingerId, finger_point(e.tfinger));
      break;
    case SDL_TEXTINPUT:
      if (editing_.field) {
        // While the old text counts as selected, the first text typed replaces it; later text is
        // appended.
        if (editing_.selected) editing_.text.clear();
        editing_.selected = false;
        editing_.text += e.text.text;
      }
      break;
    case SDL_KEYDOWN:
      key_down(e.key.keysym.sym, e.key.repeat != 0);
      break;
    case SDL_KEYUP:
      key_up(e.key.keysym.sym);
      break;
    default:
      break;
  }
}

// Gives window coordinates to to_reference(), which applies the pixel scale itself: 0.25 across a
// window 1280 wide is 320. Without a window the renderer's size serves, and the scale is then 1.
Vec2 Play::finger_point(const SDL_TouchFingerEvent& e) const {
  // A finger's place is a fraction of the window.
  int w = 0, h = 0;
  if (window_) {
    SDL_GetWindowSize(window_, &w, &h);
  } else if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  }
  return to_reference(static_cast<int>(std::lround(e.x * static_cast<float>(w))),
                      static_cast<int>(std::lround(e.y * static_cast<float>(h))));
}

bool Play::driving_shown() const {
  for (const Item& item : View::collect(game_.runtime())) {
    const Object* o = item.object.get();
    if (o && item.control == Control::button && o->name().find("Accelerate") != std::string::npos)
      return true;
  }
  return false;
}

bool Play::wheel_scheme() const {
  return game_.runtime().service<platform::CarPhysicsSettings>().wheel();
}

// Several fingers may hold the same thing, so a pedal stays down until the last finger on it
// lifts.
bool Play::holding(Holds what) const {
  return std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == what; });
}

void Play::finger_down(SDL_FingerID finger, Vec2 at) {
  touch_shown_ = true;
  // A finger keeps what it took when it went down; a second down event for it changes nothing.
  if (fingers_.count(finger)) return;
  Holds holds = Holds::nothing;
  if (driving_shown()) {
    switch (TouchSteering::at(at, wheel_scheme())) {
      case TouchSteering::Part::wheel:
        // One finger turns the wheel. A second one on it still holds nothing here and goes on to
        // be tried as a pedal or the pointer.
        if (!steering_.held()) {
          holds = Holds::wheel;
          steering_.grab(at);
        }
        break;
      case TouchSteering::Part::left:
        holds = Holds::left;
        break;
      case TouchSteering::Part::right:
        holds = Holds::right;
        break;
      case TouchSteering::Part::none:
        break;
    }
  }
  if (holds == Holds::nothing) {
    // A pedal is pressed as it is touched, and held while the finger stays, as the pedal keys do.
    const std::optional<Item> hit = View::control_at(game_.runtime(), at);
    Object* o = hit && hit->control == Control::button ? hit->object.get() : nullptr;
    const auto* button = o ? o->get_component<platform::Button>() : nullptr;
    const bool pedal =
        button && button->interactable &&
        (o->name().find("Accelerate") != std::string::npos || o->name().find("Brake") != std::string::npos);
    if (pedal) {
      holds = o->name().find("Accelerate") != std::string::npos ? Holds::accelerator : Holds::brake;
      // The press reaches the game once, now; the holding goes through fingers_ and
      // refresh_input().
      press(*o);
    } else if (!holding(Holds::pointer)) {
      // One finger at a time is the pointer, because pressed_ and dragging_ have room for one.
      holds = Holds::pointer;
      pointer_down(at);
    }
  }
  // Stored even when it holds nothing, so the finger's later events find it, and before
  // refresh_input(), which reads fingers_.
  fingers_[finger] = holds;
  refresh_input();
}

void Play::finger_moved(SDL_FingerID finger, Vec2 at) {
  const auto it = fingers_.find(finger);
  if (it == fingers_.end()) return;
  if (it->second == Holds::pointer) pointer_moved(at);
  if (it->second == Holds::wheel) steering_.drag(at);
  refresh_input();
}

void Play::finger_up(SDL_FingerID finger, Vec2 at) {
  const auto it = fingers_.find(finger);
  if (it == fingers_.end()) return;
  const Holds holds = it->second;
  // Erased before refresh_input(), or a lifted finger would still count as holding its pedal.
  fingers_.erase(it);
  if (holds == Holds::pointer) pointer_up(at);
  if (holds == Holds::wheel) steering_.release();
  refresh_input();
}

void Play::pointer_down(Vec2 at) {
  platform::Runtime& rt = game_.runtime();
  // The consent form lies above everything and answers first.
  if (const ConsentChoice choice = View::consent_at(rt, at); choice != ConsentChoice::none) {
    auto& sdk = rt.service<platform::ConsentSdk>();
    // Traced only when the SDK accepts the choice. Either way the click goes no further, so
    // nothing under the form reacts.
    if (choice == ConsentChoice::complete ? sdk.complete_form() : sdk.dismiss_form())
      trace(choice == ConsentChoice::complete ? "consent form complete" : "consent form dismiss");
    return;
  }
  const std::optional<Item> hit = View::control_at(rt, at);
  // A click anywhere else ends the edit with what was typed, as leaving the field does.
  if (editing_.field && (!hit || hit->object != editing_.field)) end_edit(true);
  if (!hit) return;
  Object* o = hit->object.get();
  if (!o) return;
  switch (hit->control) {
    case Control::button:
      // Only remembered here; pointer_up() makes the press if the pointer is still on the same
      // button.
      pressed_ = hit->object;
      break;
    case Control::slider:
    case Control::lever:
      // Keeps a copy of the item, so the whole drag is measured against the rectangle as it was
      // when grabbed. The value moves to the pointer at once, before any motion.
      dragging_ = hit;
      drag_to(at);
      break;
    case Control::input:
      // A click outside the edited field has already ended the edit above, so a field still set is
      // this one and its edit goes on.
      if (!editing_.field) begin_edit(*o);
      break;
    case Control::none:
      break;
  }
}

void Play::pointer_moved(Vec2 at) {
  if (dragging_) drag_to(at);
}

void Play::pointer_up(Vec2 at) {
  if (dragging_) {
    drag_to(at);
    dragging_.reset();
    return;
  }
  const platform::ObjectRef pressed = pressed_;
  pressed_ = {};
  const std::optional<Item> hit = View::control_at(game_.runtime(), at);
  // A pointer that slid off the button, or went down somewhere else, presses nothing.
  if (!hit || hit->object != pressed) return;
  if (Object* o = pressed.get()) press(*o);
}

// Mouse, finger, pedal key and Escape presses all come through here. The command is traced before
// it is carried out, so it precedes whatever the press causes; a refused press adds a second line.
void Play::press(Object& o) {
  auto* button = o.get_component<platform::Button>();
  if (!button) return;
  const std::string command = "press " + session::path_of(o);
  trace(command);
  if (!session::press(*button)) trace(command + ": it is not interactable or not shown; nothing happens");
}

void Play::drag_to(Vec2 at) {
  Object* o = dragging_ ? dragging_->object.get() : nullptr;
  // The control may be destroyed or hidden in the middle of a drag, which then ends without a
  // command.
  if (!o || !o->active_in_hierarchy()) return dragging_.reset();
  const platform::Rect& r = dragging_->rect;
  // Across a horizontal control from left to right, up a vertical one from the bottom.
  const bool vertical = r.h > r.w;
  const float length = vertical ? r.h : r.w;
  // The reference screen's y grows downwards, so a vertical control is measured back from its
  // bottom edge.
  const float along = vertical ? r.y + r.h - at.y : at.x - r.x;
  char value[32];
  if (auto* slider = o->get_component<platform::Slider>()) {
    const float part = length > 0 ? std::clamp(along / length, 0.0f, 1.0f) : 0;
    // On a slider 200 wide that runs from 0 to 10, a pointer 50 from the left gives part 0.25 and
    // value 2.5. Beyond either end the value stays at that end.
    const float v = slider->min_value + part * (slider->max_value - slider->min_value);
    // A pointer that moves without changing the value sends no command and leaves no trace.
    if (v == slider->value) return;
    std::snprintf(value, sizeof value, "%g", static_cast<double>(v));
    trace("slide " + session::path_of(*o) + " " + value);
    session::slide(*slider, v);
  } else if (auto* lever = o->get_component<platform::ScrollLever>()) {
    // The pointer holds the handle by its middle.
    const float handle = length * std::clamp(lever->size, 0.05f, 1.0f);
    // The handle's middle can travel only the length less one handle. With length 200 and size
    // 0.25 the handle is 50 and the travel 150, so a pointer at 100 gives (100 - 25) / 150 = 0.5.
    // A handle that fills the control leaves no travel, and the value is 0.
    const float travel = length - handle;
    const float v = travel > 0 ? std::clamp((along - handle / 2) / travel, 0.0f, 1.0f) : 0;
    if (v == lever->value) return;
    std::snprintf(value, sizeof value, "%g", static_cast<double>(v));
    trace("slide " + session::path_of(*o) + " " + value);
    session::slide(*lever, v);
  }
}

void Play::begin_edit(Object& field) {
  auto* input = field.get_component<platform::InputField>();
  if (!input) return;
  editing_.field = field.ref();
  editing_.text = input->text;
  // The whole old text starts out selected: typing replaces it and a first backspace clears it.
  editing_.selected = true;
  SDL_StartTextInput();
}

void Play::end_edit(bool keep) {
  const platform::ObjectRef field = editing_.field;
  const std::string typed = editing_.text;
  // The field and text were copied out first because this clears both. The edit is over from here,
  // even if the text is then dropped because it was cancelled or the field is gone or hidden.
  editing_ = {};
  SDL_StopTextInput();
  Object* o = field.get();
  auto* input = o ? o->get_component<platform::InputField>() : nullptr;
  if (!keep || !input || !o->active_in_hierarchy()) return;
  trace("type " + session::path_of(*o) + " " + session::in_quotes(typed));
  session::type(*input, typed);
}

// During an edit every key stops here, so typing a "w" neither accelerates nor enters held_; the
// letters themselves come as SDL_TEXTINPUT.
void Play::key_down(SDL_Keycode key, bool repeat) {
  if (editing_.field) {
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return end_edit(true);
    if (key == SDLK_ESCAPE) return end_edit(false);
    if (key == SDLK_BACKSPACE && editing_.selected) {
      editing_.text.clear();
      editing_.selected = false;
    } else if (key == SDLK_BACKSPACE && !editing_.text.empty()) {
      // One character, not one byte, of UTF-8.
      size_t end = editing_.text.size() - 1;
      while (end > 0 && (static_cast<unsigned char>(editing_.text[end]) & 0xC0) == 0x80) --end;
      // With "aé", the bytes 61 C3 A9, end starts on A9, steps back over that continuation byte to
      // C3, and the erase leaves "a".
      editing_.text.erase(end);
    }
    return;
  }
  if (key == SDLK_ESCAPE) {
    // Without the repeat check, holding Escape would press one button after another, such as pause
    // and then resume.
    if (!repeat) back();
    return;
  }
  // The pedals are also the level's on-screen buttons, whose presses the game counts (the
  // accelerator's fuel use): a key pressed is that button pressed, as a thumb on the screen would.
  if (!repeat && (key == SDLK_UP || key == SDLK_w)) press_shown("Accelerate");
  if (!repeat && (key == SDLK_DOWN || key == SDLK_s)) press_shown("Brake");
  // A set, so the repeats of a held key change nothing.
  held_.insert(key);
  refresh_input();
}

void Play::key_up(SDL_Keycode key) {
  // Runs during an edit too, so a key held since before the edit is still let go. Erasing a key
  // that was never stored does nothing.
  held_.erase(key);
  refresh_input();
}

// Works everything out afresh from held_, fingers_ and steering_, so it must follow each change to
// them; step() reads only the result.
void Play::refresh_input() {
  auto held = [&](SDL_Keycode a, SDL_Keycode b) { return held_.count(a) || held_.count(b); };
  // The keys and the fingers together.
  input_.throttle = held(SDLK_UP, SDLK_w) || holding(Holds::accelerator) ? 1.0f : 0.0f;
  input_.brake = held(SDLK_DOWN, SDLK_s) || holding(Holds::brake) ? 1.0f : 0.0f;
  const float keys_steer = (held(SDLK_RIGHT, SDLK_d) ? 1.0f : 0.0f) - (held(SDLK_LEFT, SDLK_a) ? 1.0f : 0.0f);
  const float pads = (holding(Holds::right) ? 1.0f : 0.0f) - (holding(Holds::left) ? 1.0f : 0.0f);
  // Opposite directions cancel, and sources that agree are capped: the right key with the right
  // pad makes 2, clamped to 1.
  input_.steer = std::clamp(keys_steer + pads + steering_.steer(), -1.0f, 1.0f);
  input_.handbrake = held_.count(SDLK_SPACE) > 0;
  const float keys_climb = (held_.count(SDLK_e) ? 1.0f : 0.0f) - (held_.count(SDLK_q) ? 1.0f : 0.0f);
  input_.climb = std::clamp(keys_climb + steering_.climb(), -1.0f, 1.0f);
}

void Play::back() {
  // The game has no back key of its own: Escape is the button a player would reach for, the topmost
  // of the first kind on screen.
  static constexpr std::array<const char*, 5> kinds = {"Back", "Close", "Resume", "Pause", "Quit"};
  // Each kind is sought over the whole screen before the next, so a "Back" button lower down wins
  // over a "Close" above it.
  for (const char* kind : kinds) {
    if (press_shown(kind)) return;
  }
}

// Walks the items from the last, which is the topmost. A button that is not interactable is passed
// over, so one beneath it can be pressed. The name match is a case-sensitive substring.
bool Play::press_shown(std::string_view kind) {
  const std::vector<Item> items = View::collect(game_.runtime());
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    Object* o = it->object.get();
    if (!o || it->control != Control::button || o->name().find(kind) == std::string::npos) continue;
    const auto* button = o->get_component<platform::Button>();
    if (!button || !button->interactable) continue;
    press(*o);
    return true;
  }
  return false;
}

void Play::step() {
  platform::Runtime& rt = game_.runtime();
  // Compared at every step because the game may have a new runtime after a relaunch. The sound
  // state, camera and effects start afresh with the physics, so nothing carries over from the old
  // level.
  if (!level_->physics || level_->physics_runtime != &rt) {
    level_->physics = std::make_unique<LevelPhysics>(rt);
    level_->physics_runtime = &rt;
    level_->heard = {};
    level_->camera.reset();
    level_->effects.reset();
  }
  // Before rt.frame(), so the trigger entries this step queues are waiting when the game's frame
  // runs.
  level_->physics->step(static_cast<float>(rt.time().step()), input_);
  level_->heard.after_step(*level_->physics);
  rt.frame();
  // The window's own view of the step, once the game has taken it.
  level_->effects.update(rt, *level_->physics, rt.time().delta_time());
  level_->camera.update(rt, level_->physics.get());
}

namespace {

// The game's panels cover the level: its minimap goes with the rest of the driving view.
bool panel_over_level(platform::Runtime& rt) {
  // The instance is shared by the whole program, so one that belongs to another runtime is
  // ignored.
  const gp_gameplay* g = gp_gameplay::instance.get();
  if (!g || &g->runtime() != &rt) return false;
  for (const platform::ObjectRef& panel : {g->paused, g->failed, g->completed}) {
    if (const Object* o = panel.get(); o && o->active_in_hierarchy()) return true;
  }
  return false;
}

}  // namespace

void Play::update_sound() {
  platform::Runtime& rt = game_.runtime();
  if (!level_->mixer || level_->sound_runtime != &rt) {
    // The old device goes before the mixer its audio thread reads is replaced; the new device is
    // made last, as it takes the new mixer.
    level_->device.reset();
    level_->mixer = std::make_unique<Mixer>(rt);
    level_->device = std::make_unique<AudioDevice>(*level_->mixer);
    level_->sound_runtime = &rt;
  }
  // The physics' sounds are handed over before update(), so the mixer has them in the same drawn
  // frame.
  level_->heard.tell(*level_->mixer);
  level_->mixer->update();
}

void Play::draw() {
  draw_game();
  if (touch_shown_ && driving_shown())
    steering_.draw(renderer_, view_.letterbox(), wheel_scheme(), holding(Holds::left), holding(Holds::right));
}

// Draws the level only when physics for this very runtime has stepped, the camera has a view and
// there are shapes; otherwise the view draws without a level, as after a relaunch until the next
// step.
void Play::draw_game() {
  platform::Runtime& rt = game_.runtime();
  if (level_->physics && level_->physics_runtime == &rt) {
    const std::vector<Shape> shapes = level_->physics->shapes();
    const std::optional<CameraView> camera = level_->camera.view();
    if (camera && !shapes.empty()) {
      LevelScene scene;
      // The scene holds pointers to this local and to the effects, so it serves only for the draw
      // call below.
      scene.shapes = &shapes;
      scene.camera = *camera;
      scene.minimap = !camera->cut_scene && !panel_over_level(rt);
      scene.minimap_centre = level_->physics->minimap_centre().value_or(camera->centre);
      scene.effects = &level_->effects;
      view_.draw(rt, &scene, editing_);
      return;
    }
  }
  view_.draw(rt, nullptr, editing_);
}

}  // namespace window
