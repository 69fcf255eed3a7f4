#pragma once

#include <string>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/reflect.h"

namespace platform {

// A text label.
class Text : public Component {
 public:
  std::string text;
  Color color = Color::white();
};

// A picture; its enabled flag shows or hides it.
class Image : public Component {
 public:
  Sprite sprite;
  Color color = Color::white();
};

// A button: while interactable, a click raises its listeners.
class Button : public Component {
 public:
  bool interactable = true;
  Event on_click;
  // A click as the player makes one: nothing happens unless the button is interactable and
  // active in the scene.
  bool click();
};

// A slider between min and max; moving it raises on_value_changed with the new value.
class Slider : public Component {
 public:
  float value = 0;
  float min_value = 0;
  float max_value = 1;
  Event on_value_changed;
  void set_value(float v);  // clamped; raises the listeners when the value changes
};

// A scroll lever (scrollbar handle) with a value from 0 to 1.
class ScrollLever : public Component {
 public:
  float value = 0;
  float size = 0.2f;
  Event on_value_changed;
  void set_value(float v);
};

// A text input field; ending an edit raises on_end_edit with the text.
class InputField : public Component {
 public:
  std::string text;
  Event on_end_edit;
  void end_edit(std::string typed);
};

// A sound source. Playing is recorded, not heard: scripts read what was asked of it (the desktop
// window's mixer plays it).
class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1;
  bool ignore_listener_volume = false;
  bool play_on_awake = false;
  bool loop = false;

  // A play while playing starts the clip again from its beginning.
  void play() {
    playing_ = true;
    ++plays_;
  }
  void stop() { playing_ = false; }
  void play_one_shot(const AudioClip& c) {
    ++one_shots_;
    last_one_shot_ = c;
  }
  bool is_playing() const { return playing_; }
  int plays() const { return plays_; }  // calls of play(), so a restart shows
  int one_shots() const { return one_shots_; }
  const AudioClip& last_one_shot() const { return last_one_shot_; }

  void on_enable() override {
    if (play_on_awake) play();
  }
  void on_disable() override { playing_ = false; }

 private:
  bool playing_ = false;
  int plays_ = 0;
  int one_shots_ = 0;
  AudioClip last_one_shot_;
};

// The engine's show and hide of an object, for listener lists: a binding to `set_active` switches
// this component's own object on or off (a button that closes its panel).
class ActiveSwitch : public Component {
 public:
  void set_active(bool on);
};

// Draws its object with a shared material.
class Renderer : public Component {
 public:
  MaterialRef material;
};

}  // namespace platform
