#pragma once
// Small steps the game's components take on scene objects whose references may be empty, and on
// the indexed lists of scene data.

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/object.h"

namespace core {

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
