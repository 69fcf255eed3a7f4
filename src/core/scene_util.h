#pragma once
// Small steps the game's components take on scene objects whose references may be empty, and on
// the indexed lists of scene data.

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/widgets.h"

namespace core {

// Sets a label's or image's colour, a sprite, a label's text or a slider's value (its listeners run);
// an empty reference is skipped.
template <class T>
void set_color(const platform::Ref<T>& target, platform::Color color) {
  if (T* t = target.get()) t->color = color;
}
inline void set_sprite(const platform::Ref<platform::Image>& image, const platform::Sprite& sprite) {
  if (platform::Image* i = image.get()) i->sprite = sprite;
}
inline void set_text(const platform::Ref<platform::Text>& label, std::string text) {
  if (platform::Text* t = label.get()) t->text = std::move(text);
}
inline void set_slider(const platform::Ref<platform::Slider>& slider, float value) {
  if (platform::Slider* s = slider.get()) s->set_value(value);
}

// Switches an object's own active flag; an empty reference is skipped.
inline void set_shown(const platform::ObjectRef& object, bool shown) {
  if (platform::Object* o = object.get()) o->set_active(shown);
}

// The same for every object of a list, in order. Indexed: a hook may change the list.
inline void set_all_shown(const std::vector<platform::ObjectRef>& objects, bool shown) {
  for (size_t i = 0; i < objects.size(); ++i) set_shown(objects[i], shown);
}

// Moves `object` to the world position and rotation of `place`.
inline void move_to(platform::Object& object, const platform::Object& place) {
  object.set_position(place.position());
  object.set_rotation(place.rotation());
}

// The entry of an indexed list of scene data, or null when the list has no entry for `index`:
// then one error line names the list and the index, and the caller stops the step that needed it.
template <class T>
const T* entry_of(platform::Log& log, const std::vector<T>& list, int index, std::string_view list_name) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    log.error(std::string(list_name) + " has no entry for index " + std::to_string(index));
    return nullptr;
  }
  return &list[static_cast<size_t>(index)];
}

// Stored 1-based numbers become indexes and back without overflowing on any stored value.
inline int index_of_number(int number) {
  return number == INT_MIN ? INT_MIN : number - 1;
}
inline int next_number(int number) {
  return number == INT_MAX ? INT_MAX : number + 1;
}

}  // namespace core
