#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace platform {

struct Value;
using ValueList = std::vector<Value>;
using ValueRecord = std::vector<std::pair<std::string, Value>>;

// A reflected value: what scene data, bindings and scripts read and write. Assets (sprites,
// textures, clips, materials) are held as their names.
struct Value {
  using Data = std::variant<std::monostate, bool, int, float, std::string, Color, Vec2, Vec3, ObjectRef,
                            ComponentRef, ValueList, ValueRecord>;
  Data data;

  Value() = default;
  template <class T>
  requires std::is_constructible_v<Data, T&&> &&(!std::is_same_v<std::decay_t<T>, Value>)Value(T&& v)
      : data(std::forward<T>(v)) {}               // NOLINT: implicit by design
  Value(const char* s) : data(std::string(s)) {}  // NOLINT

  bool empty() const { return std::holds_alternative<std::monostate>(data); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&data);
  }
};

}  // namespace platform
