/*
 * Carries out the widgets' input actions and registers the widget, sound, rendering and physics
 * components for reflection. Slider and lever moves and finished edits store the new state first
 * and then raise the component's event, so a listener reading the component already sees the new
 * value. The reflection blocks tie string names to members and operations.
 */
#include "platform/widgets.h"

#include <algorithm>

#include "platform/object.h"
#include "platform/physics.h"

namespace platform {

bool Button::click() {
  // A refused click returns false and raises nothing; true means the event was raised, whether or
  // not anything listens.
  if (!interactable || !active_and_enabled()) return false;
  on_click.raise();
  return true;
}

void Slider::set_value(float v) {
  // std::clamp needs its low bound first, so the limits are ordered here: with min_value 10 and
  // max_value 0, setting 12 gives 10.
  float clamped = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
  // Also ends recursion when a listener sets the same value again.
  if (clamped == value) return;
  value = clamped;
  on_value_changed.raise(Value(value));
}

void ScrollLever::set_value(float v) {
  float clamped = std::clamp(v, 0.0f, 1.0f);
  if (clamped == value) return;
  value = clamped;
  on_value_changed.raise(Value(value));
}

void ActiveSwitch::set_active(bool on) {
  object().set_active(on);
}

// Raises even when the text is unchanged, unlike the slider and lever. The event takes its value
// from text because typed has been moved from.
void InputField::end_edit(std::string typed) {
  text = std::move(typed);
  on_end_edit.raise(Value(text));
}

}  // namespace platform

using namespace platform;

REFLECT_COMPONENT(Text) {
  r.field("text", &Text::text).field("color", &Text::color);
}

REFLECT_COMPONENT(Image) {
  r.field("sprite", &Image::sprite).field("color", &Image::color);
}

REFLECT_COMPONENT(Button) {
  r.field("interactable", &Button::interactable).field("on_click", &Button::on_click);
}

REFLECT_COMPONENT(Slider) {
  r.field("value", &Slider::value)
      .field("min", &Slider::min_value)
      .field("max", &Slider::max_value)
      .field("on_value_changed", &Slider::on_value_changed);
}

REFLECT_COMPONENT(ScrollLever) {
  r.field("value", &ScrollLever::value)
      .field("size", &ScrollLever::size)
      .field("on_value_changed", &ScrollLever::on_value_changed);
}

REFLECT_COMPONENT(InputField) {
  r.field("text", &InputField::text).field("on_end_edit", &InputField::on_end_edit);
}

REFLECT_COMPONENT(AudioSource) {
  r.field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("ignore_listener_volume", &AudioSource::ignore_listener_volume)
      .field("play_on_awake", &AudioSource::play_on_awake)
      .field("loop", &AudioSource::loop)
      .op("play", &AudioSource::play)
      .op("stop", &AudioSource::stop);
}

REFLECT_COMPONENT(ActiveSwitch) {
  r.op("set_active", &ActiveSwitch::set_active);
}

REFLECT_COMPONENT(Renderer) {
  r.field("material", &Renderer::material);
}

REFLECT_COMPONENT(Collider) {
  r.field("is_trigger", &Collider::is_trigger)
      .field("size", &Collider::size)
      .field("radius", &Collider::radius, kNotNegative);
}

REFLECT_COMPONENT(RigidBody) {
  r.field("is_kinematic", &RigidBody::is_kinematic);
}
