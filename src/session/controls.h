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

}  // namespace session
