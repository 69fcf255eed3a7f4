#pragma once
// The controls a player operates, as the script's `press`, `slide` and `type` and the desktop window
// operate them: one path from either to the game's listeners.

#include <string>

#include "platform/widgets.h"

namespace session {

// A click on the button: false (nothing happens) unless it is interactable and shown.
bool press(platform::Button& button);
// Moves a slider (clamped to its range) or a scroll lever; the listeners hear of a change.
void slide(platform::Slider& slider, float value);
void slide(platform::ScrollLever& lever, float value);
// Ends an edit of the field with the typed text.
void type(platform::InputField& field, std::string text);

// Why a click of the button cannot do yet all it will: a component on its object has not started.
// Components start at the beginning of the frame after the one they were switched on in, so on the
// frame a panel opens, whatever its buttons' components add to a click in their start is not there
// (a watch-video button's listener). Names them, "its WatchVideo starts on the next frame"; empty
// when the button is live.
std::string not_live_yet(const platform::Button& button);

// A press, and what a player would not see of it.
struct PressOutcome {
  bool clicked = false;  // interactable and shown: the listeners it has ran
  std::string not_live;  // not_live_yet before the click
  bool unheard = false;  // nothing at all listened to the click
  // A watch-video button that showed no video: why, network by network ("primary network: loading;
  // secondary network: not initialised").
  std::string no_video;
};
PressOutcome press_and_tell(platform::Button& button);

// Why no rewarded video can be shown now, network by network.
std::string rewarded_video_state(platform::Runtime& runtime);

}  // namespace session
