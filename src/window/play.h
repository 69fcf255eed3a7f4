#pragma once
// The game in a window: what the pointer and the keys do, one fixed step of the level's physics and
// the runtime, and the drawing of a frame. A click on a button, a drag of a slider or scroll lever
// and typing into an input field reach the game exactly as the script's press, slide and type do.

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "session/game.h"
#include "window/physics/level_physics.h"
#include "window/touch.h"
#include "window/view.h"

namespace window {

class Play {
 public:
  // `window` converts the pointer's coordinates to the renderer's pixels; null when they are the same.
  Play(session::Game& game, SDL_Renderer* renderer, SDL_Window* window, const std::string& font,
       const std::filesystem::path& assets);
  ~Play();
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;

  // One event of the window: the pointer, fingers on a touch screen, the keyboard, text typed, the
  // window closed.
  void handle(const SDL_Event& event);
  // The level's touch steering is drawn from now on (it also shows once a finger touches the screen).
  void show_touch_controls() { touch_shown_ = true; }
  // One fixed step: the level's physics with the keys held, then the runtime's frame.
  void step();
  // Once per drawn frame, after the steps: the sound picks up what the frame asked of it.
  void update_sound();
  void draw();

  // The window was closed, the game asked to quit, or the host was interrupted (Ctrl-C, SIGTERM).
  bool ended() const;
  const DriveInput& drive_input() const { return input_; }
  // Where a point of the reference screen lies in the window's own coordinates (the pointer's).
  platform::Vec2 to_window(platform::Vec2 reference) const;
  View& view() { return view_; }
  session::Game& game() { return game_; }
  // The input field being typed into (empty when none).
  platform::ObjectRef editing() const { return editing_.field; }

 private:
  float pixels_per_point() const;
  platform::Vec2 to_reference(int window_x, int window_y) const;
  void pointer_down(platform::Vec2 at);
  void pointer_moved(platform::Vec2 at);
  void pointer_up(platform::Vec2 at);
  // A finger: on a pedal it presses and holds it, on the steering it steers, elsewhere (while no
  // other finger does) it is the pointer: a tap presses, a drag slides.
  void finger_down(SDL_FingerID finger, platform::Vec2 at);
  void finger_moved(SDL_FingerID finger, platform::Vec2 at);
  void finger_up(SDL_FingerID finger, platform::Vec2 at);
  platform::Vec2 finger_point(const SDL_TouchFingerEvent& e) const;
  // The level's driving controls are on screen (a shown accelerator), and whether they steer by wheel.
  bool driving_shown() const;
  bool wheel_scheme() const;
  void key_down(SDL_Keycode key, bool repeat);
  void key_up(SDL_Keycode key);
  void drag_to(platform::Vec2 at);
  void begin_edit(platform::Object& field);
  void end_edit(bool keep);
  // Escape: the visible back, close, resume or pause button, or on the home screen quit.
  void back();
  // Presses the topmost shown, interactable button whose name holds `kind`; false when there is none.
  bool press_shown(std::string_view kind);
  void press(platform::Object& object);
  void trace(const std::string& command);
  void refresh_input();
  void draw_game();

  session::Game& game_;
  SDL_Renderer* renderer_;
  SDL_Window* window_;
  View view_;
  DriveInput input_;
  std::set<SDL_Keycode> held_;
  bool closed_ = false;
  // The button the pointer went down on: a click is a press and a release on the same button.
  platform::ObjectRef pressed_;
  // The slider or scroll lever being dragged, and its rectangle.
  std::optional<Item> dragging_;
  View::Editing editing_;
  // What each finger on the screen holds.
  enum class Holds { pointer, accelerator, brake, wheel, left, right, nothing };
  std::map<SDL_FingerID, Holds> fingers_;
  bool holding(Holds what) const;
  TouchSteering steering_;
  bool touch_shown_ = false;
  struct Level;  // the level's physics and the sound
  std::unique_ptr<Level> level_;
};

}  // namespace window
