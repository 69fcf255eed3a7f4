#include "session/controls.h"

namespace session {

bool press(platform::Button& button) {
  return button.click();
}

void slide(platform::Slider& slider, float value) {
  slider.set_value(value);
}

void slide(platform::ScrollLever& lever, float value) {
  lever.set_value(value);
}

void type(platform::InputField& field, std::string text) {
  field.end_edit(std::move(text));
}

}  // namespace session
