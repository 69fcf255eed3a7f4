#pragma once
// Paths name what a script reads, writes, presses or calls:
//   #name            an object by name (the active scene first, then objects that survive loads)
//   #name/Class      that component on that object
//   Class            the single live component of that class
//   Class::field     a class-wide (static) field
//   tag:Tag          the first active object with that tag
//   @service         a platform service
//   $NAME            a kept reference
// followed by steps: .field and [index] through reflected fields (continuing through a field that
// holds an object or component), /Class from an object to its component, .object from a component to
// its object, .child[N] to an object's direct child, and .size for a list's length.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "session/words.h"

namespace session {

struct PathStep {
  enum class Kind { field, index, component };
  Kind kind = Kind::field;
  std::string name;  // field or class
  long long index = 0;
};

struct Path {
  enum class Root { object, single, static_field, tag, service, variable };
  Root root = Root::object;
  std::string name;    // object name, class, tag, service or variable
  std::string member;  // the static field of Class::field
  std::vector<PathStep> steps;
  std::string text;  // as written

  // Whether a word is written as a path (rather than a plain text or number).
  static bool looks_like(const Word& word);
};

// Parses a path; on a fault, nothing and the reason. A class that is not registered is a fault.
std::optional<Path> parse_path(const Word& word, std::string& error);

using Variables = std::map<std::string, platform::Value, std::less<>>;

// What a path names at the moment it is resolved.
struct Place {
  enum class Kind { none, object, component, service, field, value };
  Kind kind = Kind::none;
  platform::ObjectRef object;
  platform::ComponentRef component;
  const platform::ClassInfo* service_class = nullptr;
  void* service = nullptr;
  // A reflected field, list entry or record member (kind field), in place.
  const platform::TypeInfo* type = nullptr;
  void* address = nullptr;
  // The list whose length an index of the path equals, for `set` to append to (address is then
  // null and the steps after that index are not resolved yet).
  const platform::TypeInfo* list_type = nullptr;
  void* list = nullptr;
  platform::Value value;  // kind value: a list's size, or a kept value

  // The value there: a field's value, the object or component itself, or none.
  platform::Value read() const;
  // The object named, or the object of the component named.
  platform::Object* as_object() const;
  platform::Component* as_component() const { return kind == Kind::component ? component.get() : nullptr; }
};

struct Resolved {
  Place place;
  std::string error;     // empty when resolved
  bool missing = false;  // the fault is the game's state (nothing there now), not the script's
  bool ok() const { return error.empty(); }
};

// What a path is resolved for. Read: a path that ends on a field holding an object or component (or
// on such a list entry) names what the field holds, exactly as a path to it would. Write: the field
// itself, and an index equal to its list's length names the entry `set` would append.
enum class Access { read, write };

// Resolves a path. `steps` limits how many steps are followed (all by default).
Resolved resolve(const Path& path, platform::Runtime& runtime, const Variables& variables,
                 Access access = Access::read, size_t steps = SIZE_MAX);

// The component of class T that a place names: the component itself, or the first one on the object.
template <class T>
T* component_at(const Place& place) {
  if (platform::Component* c = place.as_component()) return dynamic_cast<T*>(c);
  if (place.kind == Place::Kind::object) {
    if (platform::Object* o = place.object.get()) return o->get_component<T>();
  }
  return nullptr;
}

// How a script names the object: #name, with the name in quotes when it holds blanks or punctuation.
std::string path_of(const platform::Object& object);

// How a value reads in messages, as a script would write it: texts in quotes, floats in the fewest
// digits that read back as the same 32-bit float, references as #name or #name/Class, named colours
// by name.
std::string describe_value(const platform::Value& value);

}  // namespace session
