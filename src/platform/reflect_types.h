/*
 * Builds the TypeInfo through which reflection reads and writes a C++ type as a Value. A Traits
 * specialization, picked at compile time, supplies the kind, name, reader and writer;
 * make_type_info wraps them in functions over void pointers, and type_of keeps one result per
 * type. Lists and records go back through type_of for their entries and members, so nested data
 * converts by the same route. Their writers convert into a separate object and assign it at the
 * end, which leaves the target as it was when any part fails.
 */
#pragma once
// How each supported C++ type appears to reflection. Included by reflect.h, at its end; included on
// its own, it brings reflect.h first.

#include <string>
#include <typeindex>
#include <vector>

#include "platform/object.h"
#include "platform/reflect.h"

namespace platform {

namespace detail {

// Left without a general definition, so using type_of on a type that has no specialization fails
// to compile.
template <class T>
struct Traits;

// Returns false in every case so that a writer can return the call directly; `why` may be null
// when the caller wants no reason.
inline bool mismatch(std::string* why, const char* expected, const Value& got) {
  if (why) *why = std::string("expected ") + expected + ", got " + describe(got);
  return false;
}

// The half shared by types that a Value can be built from directly; the derived Traits adds the
// name and the writer.
template <Kind K, class T>
struct Plain {
  static constexpr Kind kind = K;
  static Value read(const T& v) { return Value(v); }
};

template <>
struct Traits<bool> : Plain<Kind::boolean, bool> {
  static const char* name() { return "bool"; }
  static bool write(bool& t, const Value& v, std::string* why) {
    // The comma runs the assignment first and then yields true, so the result does not depend on
    // the value stored.
    if (auto* b = v.as<bool>()) return t = *b, true;
    return mismatch(why, "a bool", v);
  }
};

template <>
struct Traits<int> : Plain<Kind::integer, int> {
  static const char* name() { return "int"; }
  static bool write(int& t, const Value& v, std::string* why) {
    // A float is refused here, even a whole one, while the float writer below does take an int.
    if (auto* i = v.as<int>()) return t = *i, true;
    return mismatch(why, "an int", v);
  }
};

template <>
struct Traits<float> : Plain<Kind::number, float> {
  static const char* name() { return "float"; }
  static bool write(float& t, const Value& v, std::string* why) {
    if (auto* f = v.as<float>()) return t = *f, true;
    // Lets whole numbers in the data fill a float field: 3 becomes 3.0f. Beyond 16777216 not every
    // int has an exact float, so 16777217 is stored rounded.
    if (auto* i = v.as<int>()) return t = static_cast<float>(*i), true;
    return mismatch(why, "a float", v);
  }
};

template <>
struct Traits<std::string> : Plain<Kind::text, std::string> {
  static const char* name() { return "string"; }
  static bool write(std::string& t, const Value& v, std::string* why) {
    if (auto* s = v.as<std::string>()) return t = *s, true;
    return mismatch(why, "a string", v);
  }
};

// An enumeration is its integer code; a scene may hold any code, as the engine keeps any.
template <class E>
requires std::is_enum_v<E>
struct Traits<E> {
  static constexpr Kind kind = Kind::integer;
  static const char* name() { return "int"; }
  static Value read(const E& v) { return Value(static_cast<int>(v)); }
  static bool write(E& t, const Value& v, std::string* why) {
    // The code is cast without a check against the enumerators, and reading casts it back to an
    // int.
    if (auto* i = v.as<int>()) return t = static_cast<E>(*i), true;
    return mismatch(why, "an int", v);
  }
};

template <>
struct Traits<Flag> {
  static constexpr Kind kind = Kind::boolean;
  static const char* name() { return "bool"; }
  static Value read(const Flag& f) { return Value(f.value); }
  static bool write(Flag& t, const Value& v, std::string* why) {
    // Goes through the bool writer, so a Flag accepts the same values and gives the same reason as
    // a bool.
    return Traits<bool>::write(t.value, v, why);
  }
};

// For types that accept only their own kind of value. It may call Traits<T>::name() although it is
// a base of Traits<T>, because the body is instantiated only when used, by which time the derived
// type is complete.
template <Kind K, class T>
struct Exact : Plain<K, T> {
  static bool write(T& t, const Value& v, std::string* why) {
    if (auto* x = v.as<T>()) return t = *x, true;
    return mismatch(why, Traits<T>::name(), v);
  }
};

template <>
struct Traits<Color> : Exact<Kind::color, Color> {
  static const char* name() { return "color"; }
};
template <>
struct Traits<Vec2> : Exact<Kind::vec2, Vec2> {
  static const char* name() { return "vector2"; }
};
template <>
struct Traits<Vec3> : Exact<Kind::vec3, Vec3> {
  static const char* name() { return "vector3"; }
};

// Only the name is stored, and a write does not check that such an asset exists.
template <class A, const char* N>
struct Asset {
  static constexpr Kind kind = Kind::asset;
  static const char* name() { return N; }
  static Value read(const A& a) { return Value(a.name); }
  static bool write(A& t, const Value& v, std::string* why) {
    if (auto* s = v.as<std::string>()) return t.name = *s, true;
    return mismatch(why, "an asset name", v);
  }
};
// Named arrays because a string literal cannot be a template argument, while the address of a
// static array can.
inline constexpr char kSpriteName[] = "sprite";
inline constexpr char kTextureName[] = "texture";
inline constexpr char kClipName[] = "clip";
inline constexpr char kMaterialName[] = "material";
template <>
struct Traits<Sprite> : Asset<Sprite, kSpriteName> {};
template <>
struct Traits<Texture> : Asset<Texture, kTextureName> {};
template <>
struct Traits<AudioClip> : Asset<AudioClip, kClipName> {};
template <>
struct Traits<MaterialRef> : Asset<MaterialRef, kMaterialName> {};

template <>
struct Traits<ObjectRef> {
  static constexpr Kind kind = Kind::object;
  static const char* name() { return "object"; }
  // A null reference reads as an empty Value, and the writer turns an empty Value back into a null
  // reference, so the two round-trip.
  static Value read(const ObjectRef& r) { return r ? Value(r) : Value(); }
  static bool write(ObjectRef& t, const Value& v, std::string* why) {
    if (v.empty()) return t = ObjectRef(), true;
    if (auto* o = v.as<ObjectRef>()) return t = *o, true;
    // A component stands for the object that holds it. If it no longer resolves, the field becomes
    // null and the write still succeeds.
    if (auto* c = v.as<ComponentRef>()) {
      Component* comp = c->get();
      t = comp ? object_ref_of(*comp) : ObjectRef();
      return true;
    }
    return mismatch(why, "an object", v);
  }
  static ObjectRef object_ref_of(const Component& c);
};

template <class T>
requires std::is_base_of_v<Component, T>
struct Traits<Ref<T>> {
  static constexpr Kind kind = Kind::component;
  static const char* name() { return "component"; }
  static Value read(const Ref<T>& r) { return r ? Value(r.untyped()) : Value(); }
  // An empty value, or a handle that no longer resolves, clears the field and succeeds. A live
  // target of the wrong class fails and leaves the field alone.
  static bool write(Ref<T>& t, const Value& v, std::string* why) {
    if (v.empty()) return t = Ref<T>(), true;
    if (auto* c = v.as<ComponentRef>()) {
      Component* comp = c->get();
      if (!comp) return t = Ref<T>(), true;
      // The test is on the dynamic type, so a component of a class derived from T also fits.
      if (T* typed = dynamic_cast<T*>(comp)) return t = Ref<T>(typed), true;
      return mismatch(why, "a component of the field's class", v);
    }
    if (auto* o = v.as<ObjectRef>()) {
      Object* obj = o->get();
      if (!obj) return t = Ref<T>(), true;
      // An object may be given in place of its component: the field then takes the T found on that
      // object.
      if (T* comp = obj->get_component<T>()) return t = Ref<T>(comp), true;
      return mismatch(why, "an object with a component of the field's class", v);
    }
    return mismatch(why, "a component", v);
  }
};

template <class E>
struct Traits<std::vector<E>> {
  static_assert(!std::is_same_v<E, Event>,
                "a listener list is a field of a component, not an entry of a list");
  static constexpr Kind kind = Kind::list;
  static const char* name() { return "list"; }
  static Value read(const std::vector<E>& list) {
    ValueList out;
    out.reserve(list.size());
    for (const E& e : list) out.push_back(type_of<E>().read(&e));
    return Value(std::move(out));
  }
  static bool write(std::vector<E>& t, const Value& v, std::string* why) {
    auto* list = v.as<ValueList>();
    if (!list) return mismatch(why, "a list", v);
    // Entries are default-constructed first and then written, so E needs a default constructor.
    std::vector<E> converted(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
      if (!type_of<E>().write(&converted[i], (*list)[i], why)) {
        // Each level of nesting puts its index in front, giving for example "entry 2: entry 0:
        // expected an int, got ...".
        if (why) *why = "entry " + std::to_string(i) + ": " + *why;
        return false;
      }
    }
    t = std::move(converted);
    return true;
  }
};

template <>
struct Traits<Event> {
  static constexpr Kind kind = Kind::event;
  static const char* name() { return "event"; }
  static Value read(const Event& e);
  static bool write(Event& t, const Value& v, std::string* why);
};

template <ReflectedRecord T>
struct Traits<T> {
  static constexpr Kind kind = Kind::record;
  static const char* name() { return T::kTypeName; }
  static Value read(const T& r) {
    ValueRecord out;
    for (const MemberInfo& m : type_of<T>().members) {
      // The accessor takes a mutable pointer, hence the cast; the member is only read through it.
      // Members come out in the order in which reflect() declared them.
      out.emplace_back(m.name, m.type->read(m.access(const_cast<T*>(&r))));
    }
    return Value(std::move(out));
  }
  static bool write(T& t, const Value& v, std::string* why) {
    auto* rec = v.as<ValueRecord>();
    if (!rec) return mismatch(why, "a record", v);
    // Starting from the present value makes this a partial update: members the data does not name
    // keep what they hold. If a key occurs twice, the later one wins.
    T copy = t;
    for (const auto& [key, value] : *rec) {
      const MemberInfo* m = type_of<T>().member(key);
      if (!m) {
        if (why) *why = "no member \"" + key + "\" in " + T::kTypeName;
        return false;
      }
      if (!m->type->write(m->access(&copy), value, why)) return false;
    }
    t = std::move(copy);
    return true;
  }
};

// The lambdas capture nothing, so they convert to plain function pointers with T fixed inside;
// callers must pass a pointer to exactly that type.
template <class T>
TypeInfo make_type_info() {
  using Tr = Traits<T>;
  TypeInfo info;
  info.kind = Tr::kind;
  info.name = Tr::name();
  info.read = [](const void* p) { return Tr::read(*static_cast<const T*>(p)); };
  info.write = [](void* p, const Value& v, std::string* why) {
    return Tr::write(*static_cast<T*>(p), v, why);
  };
  // Resolved at compile time, since value_type and the list operations do not exist for the other
  // kinds.
  if constexpr (Tr::kind == Kind::list) {
    using E = typename T::value_type;
    info.element = &type_of<E>();
    // Names nest, so a list of int lists is called "list of list of int".
    info.name = std::string("list of ") + type_of<E>().name;
    info.size = [](const void* p) { return static_cast<const T*>(p)->size(); };
    // The index is not checked, and the pointer holds only until the list is resized or
    // reassigned.
    info.at = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    info.resize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
  }
  if constexpr (Tr::kind == Kind::object) {
    // Exposes the id inside the reference itself, so that Runtime::instantiate can repoint a
    // copied reference without knowing its C++ type.
    info.ref_id = [](void* p) { return &static_cast<ObjectRef*>(p)->id_storage(); };
  }
  if constexpr (Tr::kind == Kind::component) {
    info.ref_id = [](void* p) { return &static_cast<T*>(p)->id_storage(); };
    // Dereferencing get() gives the class the reference holds: for Ref<Collider> this records
    // typeid(Collider).
    info.component_type = typeid(typename std::remove_cvref_t<decltype(*std::declval<T>().get())>);
  }
  if constexpr (Tr::kind == Kind::record) {
    RecordBuilder<T> builder(info);
    T::reflect(builder);
  }
  return info;
}

}  // namespace detail

template <class T>
const TypeInfo& type_of() {
  // Built on the first call and kept until the program ends, so pointers to it in members and
  // operations stay valid. A record must not contain itself, even through a list, because its
  // reflect() would re-enter this initialization before it finished.
  static const TypeInfo info = detail::make_type_info<T>();
  return info;
}

template <class T>
bool register_service(const char* name, void (*describe_fields)(ClassBuilder<T>&),
                      void* (*instance)(Runtime&)) {
  ClassInfo info;
  info.name = name;
  info.type = typeid(T);
  info.service = instance;
  // The builder works on the entry the registry returns, because `info` has been moved from; the
  // fields described next are added there in place.
  ClassBuilder<T> builder(Registry::instance().add_service(std::move(info)));
  describe_fields(builder);
  return true;
}

}  // namespace platform
