#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/component.h"
#include "platform/names.h"
#include "platform/value.h"

namespace platform {

class Runtime;

// Named assets. Their content belongs to the renderer and mixer; the game only passes them on.
struct Sprite {
  std::string name;
  friend bool operator==(const Sprite&, const Sprite&) = default;
};
struct Texture {
  std::string name;
  friend bool operator==(const Texture&, const Texture&) = default;
};
struct AudioClip {
  std::string name;
  friend bool operator==(const AudioClip&, const AudioClip&) = default;
};
// A shared material, by name (see Materials).
struct MaterialRef {
  std::string name;
  friend bool operator==(const MaterialRef&, const MaterialRef&) = default;
};

// A bool that can be an entry of a list of scene data (the entries of std::vector<bool> cannot be
// reached in place).
struct Flag {
  bool value = false;
  explicit operator bool() const { return value; }
  friend bool operator==(const Flag&, const Flag&) = default;
};

// An operation of a component bound in scene data, with its fixed arguments.
struct Binding {
  ComponentRef target;
  std::string op;
  ValueList args;
};

// A listener list: bindings from scene data, then listeners added by code, raised in order.
// A control passes its new value (a slider's number, a field's text) to bindings that have no
// fixed arguments and take one.
class Event {
 public:
  void add_listener(std::function<void()> listener) {
    listeners_.push_back([l = std::move(listener)](const Value&) { l(); });
  }
  void add_value_listener(std::function<void(const Value&)> listener) {
    listeners_.push_back(std::move(listener));
  }
  void remove_all_listeners() { listeners_.clear(); }
  // The listeners added in code (the scene's `bindings` apart).
  size_t listener_count() const { return listeners_.size(); }
  void raise(const Value& value = {}) const {
    // A list with no listeners does nothing, unless it ends a chain raised too deep.
    if (bindings.empty() && listeners_.empty() && depth_ < kMaxDepth) return;
    raise_listeners(value);
  }

  std::vector<Binding> bindings;

 private:
  void raise_listeners(const Value& value) const;

  // Listener lists raised inside one another: a listener that raises its own list would recurse
  // without end. Past the bound, nothing more of the chain is called until its outermost raise ends.
  static constexpr int kMaxDepth = 32;
  static inline thread_local int depth_ = 0;
  static inline thread_local bool cut_ = false;

  std::vector<std::function<void(const Value&)>> listeners_;
};

enum class Kind {
  boolean,
  integer,
  number,
  text,
  color,
  vec2,
  vec3,
  object,
  component,
  asset,
  list,
  record,
  event
};

struct TypeInfo;

// The numbers a field may hold when its numbers have a meaning (a price, a count, a duration, an
// index); for a list, each entry's. Scene data outside it is a fault.
struct NumberRange {
  double min = 0;
  double max = std::numeric_limits<int32_t>::max();
};
inline constexpr NumberRange kNotNegative{};  // prices, counts, durations, indices

struct MemberInfo {
  std::string name;
  const TypeInfo* type;
  std::function<void*(void*)> access;  // from the record or component to the member
  std::optional<NumberRange> range;
};

// Describes a C++ type to the reflection users: how to read and write it as a Value, and how to
// walk into lists and records in place.
struct TypeInfo {
  Kind kind = Kind::integer;
  std::string name;
  Value (*read)(const void*) = nullptr;
  // False, with a reason, when the value does not fit; the target is left unchanged.
  bool (*write)(void*, const Value&, std::string* why) = nullptr;
  // Lists.
  const TypeInfo* element = nullptr;
  size_t (*size)(const void*) = nullptr;
  void* (*at)(void*, size_t) = nullptr;
  void (*resize)(void*, size_t) = nullptr;
  // Records.
  std::vector<MemberInfo> members;
  // Component references: the class they hold.
  std::type_index component_type = typeid(void);
  // References in place, so a copy can point them into itself.
  Id* (*ref_id)(void*) = nullptr;

  const MemberInfo* member(std::string_view n) const;
};

template <class T>
const TypeInfo& type_of();

struct OpInfo {
  std::string name;
  std::vector<const TypeInfo*> params;
  // Calls the operation on `self`; false with a reason when the arguments do not fit.
  std::function<bool(void* self, const ValueList& args, std::string* why)> call;
};

// A reflected class: a component class of the game or the platform, or a platform service.
struct ClassInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;  // components
  bool has_update = false, has_gui = false;
  bool has_start = false;                  // it does something of its own before its first frame
  std::function<void*(Runtime&)> service;  // services: the runtime's instance
  std::vector<MemberInfo> fields;
  std::vector<OpInfo> ops;
  struct Static {
    std::string name;
    const TypeInfo* type;
    void* address;
  };
  std::vector<Static> statics;

  const MemberInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
  const Static* static_field(std::string_view n) const;
};

// A reflected class as declared before main: its name and type, and the function that registers it
// in full. The registry registers a class the first time it is looked up, so that a start of the
// program pays only for the classes it uses (a declaration itself allocates nothing).
class Declaration {
 public:
  Declaration(const char* name, const std::type_info& type, bool service, void (*define)());

 private:
  friend class Registry;
  const char* name_;
  const std::type_info* type_;
  bool service_;
  void (*define_)();
  bool defined_ = false;
  Declaration* next_;
};

class Registry {
 public:
  static Registry& instance();
  ClassInfo& add(ClassInfo info);
  ClassInfo& add_service(ClassInfo info);
  const ClassInfo* find(std::string_view name) const;
  const ClassInfo* find(std::type_index type) const;
  const ClassInfo* of(const Component& c) const { return find(std::type_index(typeid(c))); }
  const ClassInfo* service(std::string_view name) const;
  std::vector<const ClassInfo*> classes() const;
  std::vector<const ClassInfo*> services() const;

 private:
  Registry() = default;
  // Registers the declared classes (or services) that `wanted` picks and that are not registered yet;
  // true when it registered one.
  template <class Wanted>
  bool define(bool services, Wanted wanted) const;

  // Guards the tables, which a lookup may add to.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> services_;
  std::map<std::type_index, ClassInfo*> by_type_;
};

// Calls a reflected operation by name on a component; false with a reason if it cannot.
bool call_op(Component& target, std::string_view op, const ValueList& args, std::string* why);

// Copies every reflected field of `from` into `to` (same class).
void copy_fields(const Component& from, Component& to);
// Visits every object or component reference held in the component's reflected fields.
void for_each_ref(Component& c, const std::function<void(Id&, Kind)>& visit);

std::string describe(const Value& v);

// Registers a class. Use it through REFLECT_COMPONENT / REFLECT_SERVICE below.
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class M>
  ClassBuilder& field(std::string name, M T::*member, std::optional<NumberRange> range = std::nullopt) {
    info_.fields.push_back({std::move(name), &type_of<M>(),
                            [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); },
                            range});
    return *this;
  }

  template <class M>
  ClassBuilder& static_field(std::string name, M* address) {
    info_.statics.push_back({std::move(name), &type_of<M>(), address});
    return *this;
  }

  template <class R, class... A>
  ClassBuilder& op(std::string name, R (T::*fn)(A...)) {
    static_assert((!std::is_same_v<std::decay_t<A>, Event> && ...), "a listener list is no argument");
    OpInfo op{std::move(name), {&type_of<std::decay_t<A>>()...}, {}};
    op.call = [fn](void* self, const ValueList& args, std::string* why) -> bool {
      return invoke<R, A...>(static_cast<T*>(self), fn, args, why, std::index_sequence_for<A...>{});
    };
    info_.ops.push_back(std::move(op));
    return *this;
  }

 private:
  template <class R, class... A, size_t... I>
  static bool invoke(T* self, R (T::*fn)(A...), const ValueList& args, std::string* why,
                     std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) {
      if (why)
        *why = "takes " + std::to_string(sizeof...(A)) + " argument(s), got " + std::to_string(args.size());
      return false;
    }
    std::tuple<std::decay_t<A>...> converted;
    bool ok = true;
    ((ok = ok && type_of<std::decay_t<A>>().write(&std::get<I>(converted), args[I], why)), ...);
    if (!ok) return false;
    if constexpr (std::is_same_v<R, Sequence>) {
      if constexpr (std::is_base_of_v<Component, T>) {
        self->start_sequence((self->*fn)(std::get<I>(converted)...));
      }
    } else {
      (self->*fn)(std::get<I>(converted)...);
    }
    return true;
  }

  ClassInfo& info_;
};

template <class T>
bool register_component(const char* name, void (*describe_fields)(ClassBuilder<T>&)) {
  ClassInfo info;
  info.name = name;
  info.type = typeid(T);
  info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  info.has_update = detail::overrides_update<T>;
  info.has_gui = detail::overrides_gui<T>;
  info.has_start = detail::overrides_start<T>;
  ClassBuilder<T> builder(Registry::instance().add(std::move(info)));
  describe_fields(builder);
  return true;
}

template <class T>
bool register_service(const char* name, void (*describe_fields)(ClassBuilder<T>&),
                      void* (*instance)(Runtime&));

// Registers a record type (a plain struct used in lists of entries) and its members.
template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(TypeInfo& info) : info_(info) {}
  template <class M>
  RecordBuilder& member(std::string name, M T::*m, std::optional<NumberRange> range = std::nullopt) {
    // Scene data binds listener lists of components only (session::SceneLibrary checks them so).
    static_assert(!std::is_same_v<M, Event>, "a listener list is a field of a component, not of a record");
    info_.members.push_back({std::move(name), &type_of<M>(),
                             [m](void* self) -> void* { return &(static_cast<T*>(self)->*m); }, range});
    return *this;
  }

 private:
  TypeInfo& info_;
};

// A record type declares `static void reflect(RecordBuilder<T>&)` and its name as `kTypeName`.
template <class T>
concept ReflectedRecord = requires(RecordBuilder<T>& b) {
  T::reflect(b);
  { T::kTypeName } -> std::convertible_to<const char*>;
};

}  // namespace platform

#include "platform/reflect_types.h"

// In a .cpp file, next to the class:
//   REFLECT_COMPONENT(gp_gameplay) { r.field("LevelToPlay", &gp_gameplay::LevelToPlay).op(...); }
// The class is declared before main and registered when it is first looked up.
#define REFLECT_COMPONENT(T)                                                              \
  static void reflect_##T(::platform::ClassBuilder<T>& r);                                \
  [[maybe_unused]] static ::platform::Declaration reflect_declared_##T(                   \
      #T, typeid(T), false, [] { ::platform::register_component<T>(#T, &reflect_##T); }); \
  static void reflect_##T(::platform::ClassBuilder<T>& r)

// A platform service reached by scripts as @NAME; the including file must see Runtime.
#define REFLECT_SERVICE(T, NAME)                                                                        \
  static void reflect_##T(::platform::ClassBuilder<T>& r);                                              \
  [[maybe_unused]] static ::platform::Declaration reflect_declared_##T(NAME, typeid(T), true, [] {      \
    ::platform::register_service<T>(NAME, &reflect_##T,                                                 \
                                    [](::platform::Runtime& rt) -> void* { return &rt.service<T>(); }); \
  });                                                                                                   \
  static void reflect_##T(::platform::ClassBuilder<T>& r)
