#include "session/scene_library.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <sstream>
#include <system_error>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "platform/layout.h"
#include "platform/reflect.h"

namespace session {

std::filesystem::path default_data_directory(std::string_view folder,
                                             const std::filesystem::path& built_from) {
  // The kernel gives the program's path whole (absolute, no "." or ".."): two folders up from it,
  // read as plain text, since every start of a program looks here.
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n > 0 && static_cast<size_t>(n) < sizeof exe) {
    std::string_view prefix(exe, static_cast<size_t>(n));  // "/usr/bin/drive": "/usr"; "/drive": the root
    for (int up = 0; up < 2 && prefix.rfind('/') != std::string_view::npos; ++up)
      prefix = prefix.substr(0, prefix.rfind('/'));
    std::string installed = std::string(prefix) + "/share/drive/";
    installed += folder;
    struct stat status {};
    if (::stat(installed.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return installed;
  }
  return built_from;
}

using nlohmann::json;
using platform::ClassInfo;
using platform::Kind;
using platform::TypeInfo;
using platform::Value;
using platform::ValueList;
using platform::ValueRecord;

namespace fs = std::filesystem;

// A field's value as checked: references in it name objects of the file by position (see Placeholder)
// until a build puts the built objects in their place. A listener list is `binding_count` entries of
// the scene's binding table from `first_binding` instead.
struct FieldPlan {
  const platform::MemberInfo* field = nullptr;
  Value value;
  uint32_t first_binding = 0, binding_count = 0;
  bool has_refs = false;
};

// One binding of a listener list as checked: the operation of component `component` of object
// `object` of the file, with `arg_count` fixed arguments of the scene's argument table from
// `first_arg`. Built into a platform::Binding with nothing made in between.
struct BindingPlan {
  uint32_t object = 0, component = 0;
  const platform::OpInfo* op = nullptr;
  uint32_t first_arg = 0, arg_count = 0;
};

// A component's fields are `field_count` entries of the scene's field table from `first_field`.
struct ComponentPlan {
  const ClassInfo* cls = nullptr;
  bool enabled = true;
  uint32_t first_field = 0, field_count = 0;
};

// SceneLibrary::same compares every member. The name and the tag are held by the scene (see TextPool).
struct ObjectPlan {
  std::string_view name;
  std::string_view tag = "Untagged";
  bool turned = false;  // a rotation was given (without one, an object keeps its identity rotation)
  bool active = true;
  int parent = -1;
  platform::Vec3 position, rotation, scale{1, 1, 1};
  std::optional<platform::RectLayout> rect;
  // Its components are `component_count` entries of the scene's component table from this one.
  uint32_t first_component = 0, component_count = 0;
};

// The objects of a file by name: an open-addressed table of object indices, each beside bits of
// its name's hash, so that checking a file makes no allocation per name and compares a name only
// where the bits agree.
class NameIndex {
 public:
  // Room for `count` names; forgets those added before.
  void reset(size_t count) {
    size_t size = 16;
    shift_ = 60;
    while (size < count * 2) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, Slot{});
  }
  // Adds object `index` under its name; false when the name is there already.
  bool add(const std::vector<ObjectPlan>& objects, int index) {
    const std::string_view name = objects[static_cast<size_t>(index)].name;
    const uint64_t hash = platform::name_hash(name);
    Slot& slot = slots_[find_slot(objects, name, hash)];
    if (slot.index != kEmpty) return false;
    slot = {index, static_cast<uint32_t>(hash)};
    return true;
  }
  // The object of that name, or -1.
  int find(const std::vector<ObjectPlan>& objects, std::string_view name) const {
    if (slots_.empty()) return kEmpty;
    return slots_[find_slot(objects, name, platform::name_hash(name))].index;
  }

 private:
  static constexpr int kEmpty = -1;
  struct Slot {
    int index = kEmpty;
    uint32_t tag = 0;  // the low half of the name's hash
  };
  // The slot of that name, or the empty one where it would go. The slot is picked by the hash's top
  // bits: a multiplicative hash mixes its top bits best, and names that differ only in their last
  // digits ("Object17", "Object18") would crowd together on the low ones.
  size_t find_slot(const std::vector<ObjectPlan>& objects, std::string_view name, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    for (auto at = static_cast<size_t>(hash >> shift_);; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.index == kEmpty ||
          (slot.tag == tag && platform::same_name(objects[static_cast<size_t>(slot.index)].name, name))) {
        return at;
      }
    }
  }
  std::vector<Slot> slots_;
  int shift_ = 60;  // 64 less the bits of a slot's position
};

// Texts kept for views into them: in blocks that never move, so that a view stays good as long as
// the pool, wherever the pool itself is moved.
class TextPool {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (room_ < text.size()) {
      const size_t size = std::max(kBlock, text.size());
      blocks_.emplace_back(new char[size]);
      next_ = blocks_.back().get();
      room_ = size;
    }
    std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    room_ -= text.size();
    return kept;
  }

 private:
  static constexpr size_t kBlock = 16384;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t room_ = 0;
};

// A scene file as checked: the objects in creation order with their components and field values,
// each kind in one table, and the faults. The objects' names and tags are views into `texts`, or,
// for a scene read back from its compiled form, into the form itself.
struct CompiledScene {
  std::string label;
  bool is_template = false;
  std::optional<int> build_index;
  std::vector<ObjectPlan> objects;
  std::vector<ComponentPlan> components;
  std::vector<FieldPlan> fields;
  std::vector<BindingPlan> bindings;
  std::vector<Value> arguments;  // the bindings' fixed arguments
  TextPool texts;
  NameIndex by_name;  // while checking
  std::vector<std::string> faults;
  bool read_fast = false;  // by simdjson

  std::span<const ComponentPlan> components_of(const ObjectPlan& o) const {
    return {components.data() + o.first_component, o.component_count};
  }
  std::span<const FieldPlan> fields_of(const ComponentPlan& c) const {
    return {fields.data() + c.first_field, c.field_count};
  }
  std::span<const BindingPlan> bindings_of(const FieldPlan& f) const {
    return {bindings.data() + f.first_binding, f.binding_count};
  }
  std::span<const Value> arguments_of(const BindingPlan& b) const {
    return {arguments.data() + b.first_arg, b.arg_count};
  }
};

namespace {

int building_depth = 0;

// In a checked value, a reference to object i of the file is ObjectRef(Id{i, 0}) and one to its
// component c is ComponentRef(Id{i, c}); a build replaces each by the reference to what it made.
struct Placeholder {
  static Value object(int i) { return Value(platform::ObjectRef(platform::Id{static_cast<uint32_t>(i), 0})); }
  static Value component(int i, size_t c) {
    return Value(platform::ComponentRef(platform::Id{static_cast<uint32_t>(i), static_cast<uint32_t>(c)}));
  }
};

bool has_refs(const Value& v) {
  if (v.as<platform::ObjectRef>() || v.as<platform::ComponentRef>()) return true;
  if (const auto* list = v.as<ValueList>()) return std::any_of(list->begin(), list->end(), has_refs);
  if (const auto* record = v.as<ValueRecord>()) {
    return std::any_of(record->begin(), record->end(), [](const auto& m) { return has_refs(m.second); });
  }
  return false;
}

// The value's JSON text as a fault shows it: 40 characters at most. It is written only as far as
// shown, without recursion, so that neither a huge nor a deeply nested value costs more.
std::string shown(const json& j) {
  constexpr size_t kShown = 40;
  auto scalar = [](const json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().size() > kShown) {
      return json(v.get_ref<const std::string&>().substr(0, kShown))
          .dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  struct Open {
    json::const_iterator at, end;
    bool object, first;
  };
  std::vector<Open> open;
  std::string text;
  const json* next = &j;
  while (text.size() <= kShown) {
    if (next) {
      if (next->is_structured()) {
        text += next->is_object() ? '{' : '[';
        open.push_back({next->cbegin(), next->cend(), next->is_object(), true});
      } else {
        text += scalar(*next);
      }
      next = nullptr;
      continue;
    }
    if (open.empty()) break;
    Open& top = open.back();
    if (top.at == top.end) {
      text += top.object ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (!top.first) text += ',';
    top.first = false;
    if (top.object) text += scalar(json(top.at.key())) + ':';
    next = &*top.at;
    ++top.at;
  }
  if (text.size() > kShown) text = text.substr(0, kShown - 3) + "...";
  return text;
}

// A JSON number, read as a double (an integer too), as a float, or nothing when it lies beyond the
// float range (it would read as infinity).
std::optional<float> as_float(double d) {
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(d);
}

// The two readers of JSON text behind one interface: nlohmann's, whose messages the faults quote,
// and simdjson's, which reads a sound file many times faster. Members come sorted by key, as
// nlohmann keeps them.
class NlohmannValue {
 public:
  static constexpr bool kReports = true;
  explicit NlohmannValue(const json& j) : j_(&j) {}
  bool is_null() const { return j_->is_null(); }
  bool is_boolean() const { return j_->is_boolean(); }
  bool is_number() const { return j_->is_number(); }
  bool is_integer() const { return j_->is_number_integer(); }
  bool is_unsigned() const { return j_->is_number_unsigned(); }
  bool is_string() const { return j_->is_string(); }
  bool is_array() const { return j_->is_array(); }
  bool is_object() const { return j_->is_object(); }
  bool boolean() const { return j_->get<bool>(); }
  int64_t int64() const { return j_->get<int64_t>(); }
  uint64_t uint64() const { return j_->get<uint64_t>(); }
  std::string_view text() const { return j_->get_ref<const std::string&>(); }
  std::vector<NlohmannValue> elements() const {
    std::vector<NlohmannValue> out;
    out.reserve(j_->size());
    for (const json& e : *j_) out.emplace_back(e);
    return out;
  }
  size_t size() const { return j_->size(); }
  template <class F>
  void each(F f) const {
    for (const json& e : *j_) f(NlohmannValue(e));
  }
  template <class F>
  void each_member(F f) const {
    for (const auto& [key, value] : j_->items()) f(std::string_view(key), NlohmannValue(value));
  }
  std::optional<NlohmannValue> find(std::string_view key) const {
    auto it = j_->find(key);
    return it == j_->end() ? std::nullopt : std::optional(NlohmannValue(*it));
  }
  std::optional<float> as_float() const { return session::as_float(j_->get<double>()); }
  std::string shown() const { return session::shown(*j_); }

 private:
  const json* j_;
};

// simdjson's document read from its tape, simdjson 3's layout of a parsed document: a 64-bit word per
// value with its type in the top byte; arrays and objects hold the index past their end and their
// count, strings an offset into the string buffer (a 32-bit length, then the bytes), and numbers
// their value in the next word. Walking it inline costs a fraction of simdjson's element interface,
// whose calls are not inlined. A misreading cannot pass unseen: the fuzz target compares every
// scene this reader takes with nlohmann's reading.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3, "the tape layout read here is simdjson 3's");
class TapeValue {
 public:
  static constexpr bool kReports = false;  // see shown()
  static constexpr uint64_t kPayload = (uint64_t{1} << 56) - 1;
  static constexpr size_t kCountSaturated = 0xFFFFFF;  // bits 32 to 55 of an array's word
  // What every value of one document shares. `doubtful` is set where this reader could differ from
  // nlohmann's (a key given twice).
  struct Document {
    const uint64_t* tape;
    const uint8_t* strings;
    bool doubtful = false;
  };
  // The document's root value.
  explicit TapeValue(Document& doc) : doc_(&doc), at_(1) {}
  bool is_null() const { return type() == 'n'; }
  bool is_boolean() const { return type() == 't' || type() == 'f'; }
  bool is_number() const { return is_integer() || type() == 'd'; }
  bool is_integer() const { return type() == 'l' || type() == 'u'; }
  // Only integers beyond int64's range; below it, the signed reading gives the same checks.
  bool is_unsigned() const { return type() == 'u'; }
  bool is_string() const { return type() == '"'; }
  bool is_array() const { return type() == '['; }
  bool is_object() const { return type() == '{'; }
  bool boolean() const { return type() == 't'; }
  int64_t int64() const { return static_cast<int64_t>(doc_->tape[at_ + 1]); }
  uint64_t uint64() const { return doc_->tape[at_ + 1]; }
  std::optional<float> as_float() const {
    const uint64_t bits = doc_->tape[at_ + 1];
    return session::as_float(type() == 'd'   ? std::bit_cast<double>(bits)
                             : type() == 'l' ? static_cast<double>(static_cast<int64_t>(bits))
                                             : static_cast<double>(bits));
  }
  std::string_view text() const {
    const uint8_t* at = doc_->strings + payload();
    uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return {reinterpret_cast<const char*>(at + sizeof length), length};
  }
  std::vector<TapeValue> elements() const {
    std::vector<TapeValue> out;
    out.reserve(size());
    each([&](const TapeValue& e) { out.push_back(e); });
    return out;
  }
  // Of an array; 0 for any other value.
  size_t size() const {
    if (!is_array()) return 0;
    const size_t count = (doc_->tape[at_] >> 32) & kCountSaturated;
    if (count < kCountSaturated) return count;
    size_t counted = 0;  // the count saturates: count them
    each([&](const TapeValue&) { ++counted; });
    return counted;
  }
  // Of an array; nothing for any other value, as below.
  template <class F>
  void each(F f) const {
    if (!is_array()) return;
    for (size_t e = at_ + 1; e != closing(); e = after(e)) f(TapeValue(doc_, e));
  }
  // Of an object, in the file's order; the callers sort what they keep by key, as nlohmann has it.
  template <class F>
  void each_member(F f) const {
    // A key given twice: each key sets a bit picked by its length and letters, and only a key whose
    // bit is set already is compared with the keys before it.
    if (!is_object()) return;
    uint64_t seen = 0;
    for (size_t k = at_ + 1; k != closing(); k = after(k + 1)) {
      const std::string_view key = TapeValue(doc_, k).text();
      const size_t letters =
          key.empty() ? 0
                      : static_cast<unsigned char>(key.front()) + 3u * static_cast<unsigned char>(key.back());
      const uint64_t bit = uint64_t{1} << ((key.size() * 7 + letters) & 63);
      if (seen & bit) {
        for (size_t b = at_ + 1; b != k; b = after(b + 1)) {
          doc_->doubtful = doc_->doubtful || platform::same_name(TapeValue(doc_, b).text(), key);
        }
      }
      seen |= bit;
      f(key, TapeValue(doc_, k + 1));
    }
  }
  // Of an object: the first member of that name.
  std::optional<TapeValue> find(std::string_view key) const {
    if (!is_object()) return std::nullopt;
    for (size_t k = at_ + 1; k != closing(); k = after(k + 1)) {
      if (platform::same_name(TapeValue(doc_, k).text(), key)) return TapeValue(doc_, k + 1);
    }
    return std::nullopt;
  }
  // Faults found by this reader are discarded: the file is checked again by nlohmann's.
  std::string shown() const { return {}; }

 private:
  TapeValue(Document* doc, size_t at) : doc_(doc), at_(at) {}
  char type() const { return static_cast<char>(doc_->tape[at_] >> 56); }
  uint64_t payload() const { return doc_->tape[at_] & kPayload; }
  // The index of the word that closes this array or object.
  size_t closing() const { return static_cast<uint32_t>(doc_->tape[at_]) - 1; }
  // The index of the value after the one at `at`: past the end of an array or object, two words on
  // for a number, one for any other value.
  size_t after(size_t at) const {
    static constexpr auto kWords = [] {
      std::array<uint8_t, 256> words{};
      words.fill(1);
      words['l'] = words['u'] = words['d'] = 2;
      words['['] = words['{'] = 0;
      return words;
    }();
    const uint64_t word = doc_->tape[at];
    const uint8_t words = kWords[word >> 56];
    return words != 0 ? at + words : static_cast<uint32_t>(word);
  }

  Document* doc_;
  size_t at_;
};

const char* expectation(const TypeInfo& t) {
  switch (t.kind) {
    case Kind::boolean:
      return "true or false";
    case Kind::integer:
      return "an integer";
    case Kind::number:
      return "a number";
    case Kind::text:
      return "a string";
    case Kind::color:
      return "a colour: [r, g, b, a], [r, g, b] or \"white\", \"black\", \"grey\", \"yellow\"";
    case Kind::vec2:
      return "a vector [x, y]";
    case Kind::vec3:
      return "a vector [x, y, z]";
    case Kind::object:
      return "an object's name or null";
    case Kind::component:
      return "the name of an object with the component, or null";
    case Kind::asset:
      return "an asset's name";
    case Kind::list:
      return "a list";
    case Kind::record:
      return "an object with the record's members";
    case Kind::event:
      return "a list of bindings";
  }
  return "a value";
}

std::optional<platform::Color> named_color(std::string_view name) {
  if (name == "white") return platform::Color::white();
  if (name == "black") return platform::Color::black();
  if (name == "grey") return platform::Color::grey();
  if (name == "yellow") return platform::Color::yellow();
  return std::nullopt;
}

// Whether an array holds a number that a float cannot hold.
template <class J>
bool beyond_float(const J& j) {
  if (!j.is_array()) return false;
  bool beyond = false;
  j.each([&](const J& e) { beyond = beyond || (e.is_number() && !e.as_float()); });
  return beyond;
}

// The fault of a value that should be `expected`.
template <class J>
std::string not_a(const std::string& expected, const J& j) {
  if (beyond_float(j)) return "a number of " + j.shown() + " is beyond the range of a float";
  return "expected " + expected + ", got " + j.shown();
}

// Up to four numbers, held in place.
struct Numbers {
  std::array<float, 4> values{};
  size_t count = 0;
  float operator[](size_t i) const { return values[i]; }
  size_t size() const { return count; }
  const float* begin() const { return values.data(); }
  const float* end() const { return values.data() + count; }
};

// Numbers of a JSON array of exactly `count` numbers (or `count_alt`, when given), four at most.
template <class J>
std::optional<Numbers> numbers(const J& j, size_t count, size_t count_alt = 0) {
  if (!j.is_array()) return std::nullopt;
  const size_t size = j.size();
  if (size != count && (count_alt == 0 || size != count_alt)) return std::nullopt;
  Numbers out;
  bool all_numbers = true;
  j.each([&](const J& e) {
    const std::optional<float> f = all_numbers && e.is_number() ? e.as_float() : std::nullopt;
    all_numbers = f.has_value();
    if (all_numbers) out.values[out.count++] = *f;
  });
  if (!all_numbers) return std::nullopt;
  return out;
}

// A JSON array of two numbers, both within the float range (a rect has five).
template <class J>
std::optional<platform::Vec2> vector2(const J& j) {
  const std::optional<Numbers> n = numbers(j, 2);
  if (!n) return std::nullopt;
  return platform::Vec2{(*n)[0], (*n)[1]};
}

// A member of an object that may be missing. Unlike std::optional, which clears all of its storage,
// making one sets only its flag: arrays of them are made for every object and component of a file.
template <class J>
class Maybe {
  static_assert(std::is_trivially_copyable_v<J> && std::is_trivially_destructible_v<J>);

 public:
  Maybe() {}  // NOLINT(modernize-use-equals-default): the storage stays unset while absent
  Maybe& operator=(const J& j) {
    new (storage_) J(j);
    present_ = true;
    return *this;
  }
  explicit operator bool() const { return present_; }
  const J& operator*() const { return *std::launder(reinterpret_cast<const J*>(storage_)); }
  const J* operator->() const { return &**this; }

 private:
  alignas(J) unsigned char storage_[sizeof(J)];
  bool present_ = false;
};

// The members of object `j` named in `names`, by position (the last one, for a key given twice);
// `other` is called with the key of every other member.
template <class J, size_t N, class Other>
std::array<Maybe<J>, N> pick(const J& j, const std::array<std::string_view, N>& names, Other other) {
  std::array<Maybe<J>, N> found;
  j.each_member([&](std::string_view key, const J& value) {
    size_t at = 0;
    while (at < N && !platform::same_name(names[at], key)) ++at;
    if (at == N) {
      other(key);
    } else {
      found[at] = value;
    }
  });
  return found;
}

// A 2-vector as a fault shows it, in the manner of JSON: [0.5,1].
std::string vector_text(platform::Vec2 v) {
  std::string text = "[";
  for (float f : {v.x, v.y}) {
    char digits[32];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, f).ptr);
    text += ',';
  }
  text.back() = ']';
  return text;
}

// Sorts by insertion, keeping the order of equals: the lists sorted here are short and mostly sorted.
template <class T, class Less>
void sort_short(std::span<T> items, Less less) {
  for (size_t i = 1; i < items.size(); ++i) {
    for (size_t k = i; k > 0 && less(items[k], items[k - 1]); --k) std::swap(items[k], items[k - 1]);
  }
}

bool holds(const ClassInfo& cls, const TypeInfo& ref_type) {
  return ref_type.component_type == std::type_index(typeid(platform::Component)) ||
         cls.type == ref_type.component_type;
}

// Whether a value of type `t` may name a component, which is checked against the classes of the
// object it names.
bool may_name_components(const TypeInfo& t) {
  switch (t.kind) {
    case Kind::component:
    case Kind::event:
      return true;
    case Kind::list:
      return t.element && may_name_components(*t.element);
    case Kind::record:
      return std::any_of(t.members.begin(), t.members.end(),
                         [](const platform::MemberInfo& m) { return may_name_components(*m.type); });
    default:
      return false;
  }
}

// Converts JSON to reflected values, recording every fault; references become placeholders. The
// bindings of listener lists go to the scene's binding table.
template <class J>
class Converter {
 public:
  explicit Converter(CompiledScene& scene) : scene_(scene) {}

  void fault(std::string_view object, const std::string& field, const std::string& what) const {
    std::string line = scene_.label + ": ";
    if (!object.empty()) line.append("object \"").append(object).append("\": ");
    scene_.faults.push_back(line + "field \"" + field + "\": " + what);
  }

  // The path of a part of `field`, for fault messages; the fast reader's are never shown, so it
  // makes neither the path nor the `step` (a function that returns it).
  template <class Step>
  static std::string sub(const std::string& field, Step step) {
    if constexpr (J::kReports) {
      return field + step();
    } else {
      return {};
    }
  }

  // The object named `name` in this file, or -1 after a fault.
  int object_index(const J& j, std::string_view object, const std::string& field) const {
    if (!j.is_string()) {
      fault(object, field, "expected an object's name, got " + j.shown());
      return -1;
    }
    const int found = scene_.by_name.find(scene_.objects, j.text());
    if (found < 0) fault(object, field, "no object \"" + std::string(j.text()) + "\" in this file");
    return found;
  }

  // An object's "rect": its members, each [x, y], over RectLayout's defaults; nothing after a fault.
  std::optional<platform::RectLayout> rect_layout(const J& j, std::string_view object) const {
    static constexpr std::array<std::string_view, 5> kMembers{"anchor_min", "anchor_max", "pivot", "position",
                                                              "size"};
    if (!j.is_object()) {
      fault(object, "rect",
            "expected an object of anchor_min, anchor_max, pivot, position and size, got " + j.shown());
      return std::nullopt;
    }
    bool sound = true;
    const auto given = pick(j, kMembers, [&](std::string_view key) {
      fault(object, "rect",
            "a rect has no member \"" + std::string(key) +
                "\" (it has anchor_min, anchor_max, pivot, position and size)");
      sound = false;
    });
    platform::RectLayout layout;
    platform::Vec2* const targets[] = {&layout.anchor_min, &layout.anchor_max, &layout.pivot,
                                       &layout.position, &layout.size};
    for (size_t m = 0; m < kMembers.size(); ++m) {
      if (!given[m]) continue;
      const std::optional<platform::Vec2> v = vector2(*given[m]);
      if (!v) {
        fault(object, "rect." + std::string(kMembers[m]), not_a("a vector [x, y]", *given[m]));
        sound = false;
        continue;
      }
      *targets[m] = *v;
      const bool fraction =
          targets[m] == &layout.anchor_min || targets[m] == &layout.anchor_max || targets[m] == &layout.pivot;
      if (fraction && !(v->x >= 0 && v->x <= 1 && v->y >= 0 && v->y <= 1)) {
        fault(object, "rect." + std::string(kMembers[m]),
              "anchors and the pivot go from 0 to 1, got " + given[m]->shown());
        sound = false;
      }
    }
    if (!sound) return std::nullopt;
    if (layout.anchor_min.x > layout.anchor_max.x || layout.anchor_min.y > layout.anchor_max.y) {
      fault(object, "rect",
            "anchor_min " + vector_text(layout.anchor_min) + " goes beyond anchor_max " +
                vector_text(layout.anchor_max) + " (each of its numbers must be at most anchor_max's)");
      return std::nullopt;
    }
    return layout;
  }

  // Whether the number `j` lies in the field's range, if it has one; a fault when it does not.
  bool in_range(double n, const J& j, const platform::NumberRange* range, std::string_view object,
                const std::string& field) const {
    if (!range || (n >= range->min && n <= range->max)) return true;
    auto bound = [](double b) {
      char text[32];
      return std::string(text, std::to_chars(text, text + sizeof text, b).ptr);
    };
    fault(object, field,
          j.shown() + " is out of range (" +
              (range->max >= std::numeric_limits<int32_t>::max()
                   ? bound(range->min) + " or more"
                   : "from " + bound(range->min) + " to " + bound(range->max)) +
              ")");
    return false;
  }

  // `range`: the numbers a field of meaningful numbers may hold, for it or for each of its entries.
  // A listener list (a component's field only) reads as no value: its bindings go to the table.
  Value convert(const J& j, const TypeInfo& t, std::string_view object, const std::string& field,
                const platform::NumberRange* range = nullptr) const {
    auto wrong = [&] {
      fault(object, field, not_a(expectation(t), j));
      return Value();
    };
    switch (t.kind) {
      case Kind::boolean:
        return j.is_boolean() ? Value(j.boolean()) : wrong();
      case Kind::integer: {
        if (!j.is_integer()) return wrong();
        if (j.is_unsigned() ? j.uint64() > uint64_t{std::numeric_limits<int32_t>::max()}
                            : (j.int64() < std::numeric_limits<int32_t>::min() ||
                               j.int64() > std::numeric_limits<int32_t>::max())) {
          fault(object, field, "the integer " + j.shown() + " does not fit in 32 bits");
          return Value();
        }
        const int n = static_cast<int>(j.int64());
        return in_range(n, j, range, object, field) ? Value(n) : Value();
      }
      case Kind::number: {
        if (!j.is_number()) return wrong();
        const std::optional<float> f = j.as_float();
        if (!f) {
          fault(object, field, "the number " + j.shown() + " is beyond the range of a float");
          return Value();
        }
        return in_range(*f, j, range, object, field) ? Value(*f) : Value();
      }
      case Kind::text:
      case Kind::asset:
        return j.is_string() ? Value(std::string(j.text())) : wrong();
      case Kind::color: {
        if (j.is_string()) {
          auto c = named_color(j.text());
          return c ? Value(*c) : wrong();
        }
        auto n = numbers(j, 4, 3);
        if (!n) return wrong();
        if (std::any_of(n->begin(), n->end(), [](float f) { return !(f >= 0 && f <= 1); })) {
          fault(object, field, "colour channels go from 0 to 1, got " + j.shown());
          return Value();
        }
        return Value(platform::Color{(*n)[0], (*n)[1], (*n)[2], n->size() == 4 ? (*n)[3] : 1.0f});
      }
      case Kind::vec2: {
        auto n = numbers(j, 2);
        return n ? Value(platform::Vec2{(*n)[0], (*n)[1]}) : wrong();
      }
      case Kind::vec3: {
        auto n = numbers(j, 3);
        return n ? Value(platform::Vec3{(*n)[0], (*n)[1], (*n)[2]}) : wrong();
      }
      case Kind::object: {
        if (j.is_null()) return Value();
        int i = object_index(j, object, field);
        return i >= 0 ? Placeholder::object(i) : Value();
      }
      case Kind::component: {
        if (j.is_null()) return Value();
        int i = object_index(j, object, field);
        if (i < 0) return Value();
        const auto plans = scene_.components_of(scene_.objects[i]);
        for (size_t c = 0; c < plans.size(); ++c) {
          if (plans[c].cls && holds(*plans[c].cls, t)) return Placeholder::component(i, c);
        }
        const ClassInfo* wanted = platform::Registry::instance().find(t.component_type);
        fault(
            object, field,
            "object \"" + std::string(j.text()) + "\" has no " + (wanted ? wanted->name : "such component"));
        return Value();
      }
      case Kind::list: {
        if (!j.is_array()) return wrong();
        ValueList out;
        out.reserve(j.size());
        j.each([&](const J& e) {
          out.push_back(convert(e, *t.element, object,
                                sub(field, [&] { return "[" + std::to_string(out.size()) + "]"; }), range));
        });
        return Value(std::move(out));
      }
      case Kind::record: {
        if (!j.is_object()) return wrong();
        ValueRecord out;
        j.each_member([&](std::string_view key, const J& value) {
          const platform::MemberInfo* m = t.member(key);
          if (!m) {
            fault(object, field, t.name + " has no member \"" + std::string(key) + "\"");
            return;
          }
          out.emplace_back(std::string(key), convert(value, *m->type, object,
                                                     sub(field, [&] { return "." + std::string(key); }),
                                                     m->range ? &*m->range : nullptr));
        });
        std::stable_sort(out.begin(), out.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return Value(std::move(out));
      }
      case Kind::event: {
        if (!j.is_array()) return wrong();
        size_t at = 0;
        j.each([&](const J& e) {
          binding(e, object, sub(field, [&] { return "[" + std::to_string(at) + "]"; }));
          ++at;
        });
        return Value();
      }
    }
    return wrong();
  }

 private:
  // One binding of a listener list: { "target": OBJECT, "class": CLASS, "op": OP, "args": [...] }, added
  // to the binding table unless it has a fault.
  void binding(const J& j, std::string_view object, const std::string& field) const {
    if (!j.is_object()) {
      fault(object, field, "expected a binding {\"target\", \"op\", \"args\"}, got " + j.shown());
      return;
    }
    const auto [target_name, cls, op_given, given] =
        pick(j, std::array<std::string_view, 4>{"target", "class", "op", "args"}, [&](std::string_view key) {
          fault(object, field + "." + std::string(key), "a binding has target, class, op and args only");
        });
    if (!target_name || !op_given || !op_given->is_string()) {
      fault(object, field, "a binding needs a target object and an op name");
      return;
    }
    const int target = object_index(*target_name, object, sub(field, [] { return std::string(".target"); }));
    if (target < 0) return;
    const std::string_view op_name = op_given->text();
    const ObjectPlan& plan = scene_.objects[target];
    const auto components = scene_.components_of(plan);
    int chosen = -1;
    const platform::OpInfo* op = nullptr;  // of the chosen component
    if (cls) {
      for (size_t c = 0; c < components.size() && cls->is_string(); ++c) {
        if (components[c].cls && platform::same_name(components[c].cls->name, cls->text())) {
          chosen = static_cast<int>(c);
          break;
        }
      }
      if (chosen < 0) {
        fault(object, field + ".class",
              "object \"" + std::string(plan.name) + "\" has no component " + cls->shown());
        return;
      }
      op = components[chosen].cls->op(op_name);
      if (!op) {
        fault(object, field + ".op",
              components[chosen].cls->name + " has no operation \"" + std::string(op_name) + "\"");
        return;
      }
    } else {
      int found = 0;
      for (size_t c = 0; c < components.size(); ++c) {
        const platform::OpInfo* has = components[c].cls ? components[c].cls->op(op_name) : nullptr;
        if (has && found++ == 0) {
          chosen = static_cast<int>(c);
          op = has;
        }
      }
      if (found != 1) {
        const std::string op_text(op_name);
        fault(object, field + ".op",
              found == 0 ? "no component of object \"" + std::string(plan.name) + "\" has an operation \"" +
                               op_text + "\""
                         : "several components of object \"" + std::string(plan.name) +
                               "\" have an operation \"" + op_text + "\"; say which with \"class\"");
        return;
      }
    }
    BindingPlan made{static_cast<uint32_t>(target), static_cast<uint32_t>(chosen), op,
                     static_cast<uint32_t>(scene_.arguments.size()), 0};
    if (given) {
      if (!given->is_array()) {
        fault(object, field + ".args", "expected a list of arguments, got " + given->shown());
        return;
      }
      const size_t count = given->size();
      // No arguments: an operation of one parameter receives the control's value instead.
      if (count != 0 && count != op->params.size()) {
        fault(object, field + ".args",
              std::string(op_name) + " takes " + std::to_string(op->params.size()) + " argument(s), got " +
                  std::to_string(count));
        return;
      }
      given->each([&](const J& e) {
        const size_t a = made.arg_count++;
        Value arg = convert(e, *op->params[a], object,
                            sub(field, [&] { return ".args[" + std::to_string(a) + "]"; }));
        scene_.arguments.push_back(std::move(arg));
      });
    } else if (op->params.size() > 1) {
      fault(object, field + ".args",
            std::string(op_name) + " takes " + std::to_string(op->params.size()) + " arguments");
      return;
    }
    scene_.bindings.push_back(made);
  }

  CompiledScene& scene_;
};

// Checks a parsed document into `s`.
template <class J>
void check_into(CompiledScene& s, const J& doc) {
  Converter<J> check(s);
  if (!doc.is_object()) {
    s.faults.push_back(s.label + ": expected a JSON object with \"objects\"");
    return;
  }
  doc.each_member([&](std::string_view key, const J&) {
    if (key != "build_index" && key != "objects") check.fault("", std::string(key), "unknown property");
  });
  if (const std::optional<J> b = doc.find("build_index")) {
    if (b->is_integer() && b->int64() >= 0 && b->int64() < 1000000) {
      s.build_index = static_cast<int>(b->int64());
    } else {
      check.fault("", "build_index", "expected a build position (0, 1, 2...), got " + b->shown());
    }
  }
  const std::optional<J> listed = doc.find("objects");
  if (!listed || !listed->is_array()) {
    check.fault("", "objects", "expected a list of objects");
    return;
  }
  const std::vector<J> objects = listed->elements();

  // Names first: references may point forward.
  s.objects.resize(objects.size());
  s.by_name.reset(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const J& o = objects[i];
    const std::optional<J> name = o.is_object() ? o.find("name") : std::nullopt;
    if (!name || !name->is_string() || name->text().empty()) {
      s.faults.push_back(s.label + ": objects[" + std::to_string(i) +
                         "]: field \"name\": an object needs a name");
      continue;
    }
    s.objects[i].name = s.texts.keep(name->text());
    if (!s.by_name.add(s.objects, static_cast<int>(i))) {
      check.fault(s.objects[i].name, "name", "another object of this file has the same name");
    }
  }

  // The fields of every component. A value that may name a component waits until the classes of
  // all objects are known. With nlohmann's reader every value waits, so that the faults of values
  // follow those of the objects, in the order of the file; the fast reader's faults are not shown.
  struct Pending {
    size_t object, field;
    J value;
  };
  std::vector<Pending> pending;
  pending.reserve(J::kReports ? objects.size() * 4 : objects.size());
  auto convert_field = [&](FieldPlan& field, const J& value, std::string_view object) {
    const platform::MemberInfo& f = *field.field;
    field.first_binding = static_cast<uint32_t>(s.bindings.size());
    field.value = check.convert(value, *f.type, object, f.name, f.range ? &*f.range : nullptr);
    field.binding_count = static_cast<uint32_t>(s.bindings.size() - field.first_binding);
    field.has_refs = f.type->kind == Kind::event || has_refs(field.value);
  };
  s.components.reserve(objects.size() * 3);
  s.fields.reserve(objects.size() * 4);
  // The registry's answers by class name, as the file spells them: a file has few classes.
  std::vector<std::pair<std::string_view, const ClassInfo*>> classes;
  auto class_named = [&](std::string_view name) {
    for (const auto& [known, info] : classes) {
      if (platform::same_name(known, name)) return info;
    }
    const ClassInfo* info = platform::Registry::instance().find(name);
    classes.emplace_back(name, info);
    return info;
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    const J& o = objects[i];
    ObjectPlan& plan = s.objects[i];
    if (plan.name.empty()) continue;
    const std::string_view name = plan.name;
    const auto [unused_name, tag, active, parent, position, rotation, scale, rect, components] =
        pick(o,
             std::array<std::string_view, 9>{"name", "tag", "active", "parent", "position", "rotation",
                                             "scale", "rect", "components"},
             [&](std::string_view key) { check.fault(name, std::string(key), "unknown property"); });
    if (tag) {
      if (tag->is_string()) {
        plan.tag = s.texts.keep(tag->text());
      } else {
        check.fault(name, "tag", "expected a string, got " + tag->shown());
      }
    }
    if (active) {
      if (active->is_boolean()) {
        plan.active = active->boolean();
      } else {
        check.fault(name, "active", "expected true or false, got " + active->shown());
      }
    }
    if (parent && !parent->is_null()) {
      plan.parent = check.object_index(*parent, name, "parent");
      if (plan.parent == static_cast<int>(i)) {
        check.fault(name, "parent", "an object cannot be its own parent");
        plan.parent = -1;
      }
    }
    plan.turned = static_cast<bool>(rotation);
    for (auto [key, given, target] :
         {std::tuple{"position", &position, &plan.position},
          std::tuple{"rotation", &rotation, &plan.rotation}, std::tuple{"scale", &scale, &plan.scale}}) {
      if (!*given) continue;
      auto n = numbers(**given, 3);
      if (n) {
        *target = {(*n)[0], (*n)[1], (*n)[2]};
      } else {
        check.fault(name, key, not_a("a vector [x, y, z]", **given));
      }
    }
    if (rect) plan.rect = check.rect_layout(*rect, name);
    if (!components) continue;
    if (!components->is_array()) {
      check.fault(name, "components", "expected a list of components, got " + components->shown());
      continue;
    }
    plan.first_component = static_cast<uint32_t>(s.components.size());
    components->each([&](const J& c) {
      const size_t index = s.components.size();
      ++plan.component_count;
      ComponentPlan& cs = s.components.emplace_back();
      std::array<Maybe<J>, 3> parts;
      bool unknown_keys = false;  // reported below, once the class is known
      if (c.is_object()) {
        parts = pick(c, std::array<std::string_view, 3>{"class", "enabled", "fields"},
                     [&](auto) { unknown_keys = true; });
      }
      const auto& [class_name, enabled, fields] = parts;
      if (!class_name || !class_name->is_string()) {
        check.fault(name, "class", "a component needs a class name");
        return;
      }
      const std::string_view cls = class_name->text();
      cs.cls = class_named(cls);
      if (!cs.cls || !cs.cls->create) {
        check.fault(name, "class", "unknown class \"" + std::string(cls) + "\"");
        cs.cls = nullptr;
        return;
      }
      if (unknown_keys) {
        c.each_member([&](std::string_view key, const J&) {
          if (key != "class" && key != "enabled" && key != "fields") {
            check.fault(name, std::string(cls) + "." + std::string(key), "unknown property of a component");
          }
        });
      }
      if (enabled) {
        if (enabled->is_boolean()) {
          cs.enabled = enabled->boolean();
        } else {
          check.fault(name, "enabled", "expected true or false, got " + enabled->shown());
        }
      }
      if (!fields) return;
      if (!fields->is_object()) {
        check.fault(name, "fields", "expected an object of field values, got " + fields->shown());
        return;
      }
      cs.first_field = static_cast<uint32_t>(s.fields.size());
      fields->each_member([&](std::string_view key, const J& value) {
        const platform::MemberInfo* f = cs.cls->field(key);
        if (!f) {
          check.fault(name, std::string(key),
                      std::string(cls) + " has no field \"" + std::string(key) + "\"");
          return;
        }
        ++s.components[index].field_count;
        s.fields.emplace_back().field = f;
        if (J::kReports || may_name_components(*f->type)) {
          pending.push_back({i, s.fields.size() - 1, value});
        } else {
          convert_field(s.fields.back(), value, name);
        }
      });
    });
  }

  // The values that waited: component references need every object's classes.
  for (const Pending& p : pending) convert_field(s.fields[p.field], p.value, s.objects[p.object].name);
  // Written in the order of their names, as nlohmann lists them.
  for (const ComponentPlan& cs : s.components) {
    sort_short(std::span<FieldPlan>(s.fields.data() + cs.first_field, cs.field_count),
               [](const FieldPlan& a, const FieldPlan& b) { return a.field->name < b.field->name; });
  }

  // Parents must not form a cycle, and objects nest at most kMaxDepth deep. Each object's depth is
  // found once, so that this takes time in proportion to the number of objects.
  constexpr int kUnknown = 0, kOnPath = -1, kInCycle = -2;
  std::vector<int> depth(s.objects.size(), kUnknown);
  std::vector<int> path;
  for (size_t i = 0; i < s.objects.size(); ++i) {
    // Climb to a root, to an object of known depth, or back onto this climb (a cycle).
    path.clear();
    int at = static_cast<int>(i);
    while (at >= 0 && depth[at] == kUnknown) {
      depth[at] = kOnPath;
      path.push_back(at);
      at = s.objects[at].parent;
    }
    const bool cycle = at >= 0 && (depth[at] == kOnPath || depth[at] == kInCycle);
    int below = at < 0 || cycle ? 0 : depth[at];
    for (auto it = path.rbegin(); it != path.rend(); ++it) depth[*it] = cycle ? kInCycle : ++below;
  }
  for (size_t i = 0; i < s.objects.size(); ++i) {
    if (depth[i] == kInCycle) check.fault(s.objects[i].name, "parent", "the parents form a cycle");
    // Once for each branch that goes too deep: at its first object past the limit.
    if (depth[i] == SceneLibrary::kMaxDepth + 1) {
      check.fault(s.objects[i].name, "parent",
                  "objects nest at most " + std::to_string(SceneLibrary::kMaxDepth) +
                      " deep, and this one is deeper");
    }
  }

  // A negative size may shrink a rect, but not below nothing: checked on the screen the scenes are
  // laid out for, in the parents' rects as this file places them. Each rect is placed once.
  std::vector<std::optional<platform::Rect>> placed;
  auto parent_rect = [&](int object) {
    path.clear();
    int at = s.objects[object].parent;
    while (at >= 0 && !placed[at]) {
      path.push_back(at);
      at = s.objects[at].parent;
    }
    platform::Rect r =
        at >= 0 ? *placed[at] : platform::Rect{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const ObjectPlan& o = s.objects[*it];
      if (o.rect) r = platform::place(*o.rect, r);
      placed[*it] = r;
    }
    return r;
  };
  for (size_t i = 0; i < s.objects.size(); ++i) {
    const std::optional<platform::RectLayout>& rect = s.objects[i].rect;
    if (!rect || (rect->size.x >= 0 && rect->size.y >= 0) || depth[i] <= 0) continue;
    if (placed.empty()) placed.resize(s.objects.size());
    const platform::Rect in = parent_rect(static_cast<int>(i));
    const float w = in.w * (rect->anchor_max.x - rect->anchor_min.x) + rect->size.x;
    const float h = in.h * (rect->anchor_max.y - rect->anchor_min.y) + rect->size.y;
    if (w >= 0 && h >= 0) continue;
    auto number = [](float f) {
      char digits[32];
      return std::string(digits, std::to_chars(digits, digits + sizeof digits, f).ptr);
    };
    const std::string wide = w < 0 ? number(w) + " wide" : "", high = h < 0 ? number(h) + " high" : "";
    check.fault(s.objects[i].name, "rect",
                "the size " + vector_text(rect->size) + " makes the rect " + wide +
                    (w < 0 && h < 0 ? " and " : "") + high + " on the " + number(platform::kReferenceWidth) +
                    " x " + number(platform::kReferenceHeight) + " screen");
  }
}

// Where simdjson could read a text differently from nlohmann (an escaped surrogate, which nlohmann
// checks in its own way), the file goes to nlohmann alone.
bool plain_for_simdjson(std::string_view text) {
  for (size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
    if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) return false;
  }
  return true;
}

// Parses and checks a document into `scene`. A sound file is read by simdjson; a file with faults,
// or one that simdjson does not take, is read by nlohmann, whose findings and messages are the ones
// reported.
void compile_into(CompiledScene& s, std::string_view text, SceneLibrary::Reader reader) {
  // An empty text may have no buffer at all, which simdjson must not be given.
  if (reader == SceneLibrary::Reader::either && !text.empty() && plain_for_simdjson(text)) {
    // Kept for the next file: their buffers grow to the largest file read. simdjson reads past the
    // end of its input, so the text goes into a buffer with room for that.
    thread_local simdjson::dom::parser parser;
    thread_local std::vector<char> padded;
    if (padded.size() < text.size() + simdjson::SIMDJSON_PADDING)
      padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(padded.data(), text.data(), text.size());
    // The checker reads the parsed document from the parser itself.
    if (parser.parse(padded.data(), text.size(), false).error() == simdjson::SUCCESS) {
      TapeValue::Document doc{parser.doc.tape.get(), parser.doc.string_buf.get()};
      CompiledScene fast;
      fast.label = s.label;
      fast.is_template = s.is_template;
      check_into(fast, TapeValue(doc));
      if (!doc.doubtful && fast.faults.empty()) {
        s = std::move(fast);
        s.read_fast = true;
        return;
      }
    }
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error, or a number too large for a double (nlohmann's out_of_range).
    std::string what = e.what();
    const size_t prefix = what.find("] ");
    s.faults.push_back(s.label +
                       ": malformed JSON: " + (prefix == std::string::npos ? what : what.substr(prefix + 2)));
    return;
  }
  check_into(s, NlohmannValue(doc));
}

// What a build has made so far: the objects of the file and their components, by position.
struct Built {
  std::vector<platform::ObjectRef> objects;
  std::vector<platform::Component*> components;  // of every object, in order
  std::vector<size_t> first;                     // where each object's components start
  platform::Component* component(size_t object, size_t c) const { return components[first[object] + c]; }
};

// Puts the built objects in the place of a checked value's placeholders.
void resolve(Value& v, const Built& built) {
  if (auto* o = std::get_if<platform::ObjectRef>(&v.data)) {
    *o = built.objects[o->id().index];
  } else if (auto* c = std::get_if<platform::ComponentRef>(&v.data)) {
    *c = built.component(c->id().index, c->id().generation)->ref();
  } else if (auto* list = std::get_if<ValueList>(&v.data)) {
    for (Value& e : *list) resolve(e, built);
  } else if (auto* record = std::get_if<ValueRecord>(&v.data)) {
    for (auto& member : *record) resolve(member.second, built);
  }
}

// A listener list from its checked bindings, each made in place with its arguments.
void write_bindings(platform::Event& event, const CompiledScene& s, const FieldPlan& f, const Built& built) {
  std::vector<platform::Binding> bindings;
  bindings.reserve(f.binding_count);
  for (const BindingPlan& b : s.bindings_of(f)) {
    platform::Binding& made = bindings.emplace_back();
    made.target = built.component(b.object, b.component)->ref();
    made.op = b.op->name;
    const std::span<const Value> args = s.arguments_of(b);
    made.args.assign(args.begin(), args.end());
    for (Value& a : made.args) resolve(a, built);
  }
  event.bindings = std::move(bindings);
}

// Whether the rotation of no angles is exactly the rotation a new object has, so that an object
// given none need not be turned.
const bool kNoTurnIsIdentity = [] {
  const platform::Quat none = platform::Quat::euler({0, 0, 0});
  const platform::Quat identity;
  return std::memcmp(&none, &identity, sizeof none) == 0;
}();

class FilePlan : public platform::ScenePlan {
 public:
  explicit FilePlan(std::shared_ptr<const CompiledScene> scene) : scene_(std::move(scene)) {}

  platform::ObjectRef construct(platform::Runtime& runtime) override {
    ++building_depth;
    const CompiledScene& s = *scene_;
    Built built;
    built.objects.reserve(s.objects.size());
    built.first.reserve(s.objects.size());
    built.components.reserve(s.components.size());
    for (size_t i = 0; i < s.objects.size(); ++i) {
      const ObjectPlan& plan = s.objects[i];
      platform::ObjectRef ref = runtime.create_object(std::string(plan.name));
      platform::Object& o = *ref.get();
      if (o.tag() != plan.tag) o.set_tag(std::string(plan.tag));
      o.set_active(plan.active);
      o.set_local_position(plan.position);
      if (plan.turned || !kNoTurnIsIdentity) o.set_local_euler_angles(plan.rotation);
      o.set_local_scale(plan.scale);
      o.rect = plan.rect;
      built.first.push_back(built.components.size());
      for (const ComponentPlan& cs : s.components_of(plan)) {
        std::unique_ptr<platform::Component> made = cs.cls->create();
        made->set_enabled(cs.enabled);
        built.components.push_back(o.add_component(std::move(made), cs.cls->has_update, cs.cls->has_gui));
      }
      built.objects.push_back(ref);
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
      if (s.objects[i].parent >= 0) {
        built.objects[i]->set_parent(built.objects[s.objects[i].parent].get(), false);
      }
    }
    std::string why;
    for (size_t i = 0; i < s.objects.size(); ++i) {
      const ObjectPlan& plan = s.objects[i];
      const auto components = s.components_of(plan);
      for (size_t c = 0; c < components.size(); ++c) {
        platform::Component* target = built.component(i, c);
        for (const FieldPlan& f : s.fields_of(components[c])) {
          why.clear();
          bool written = true;
          if (f.field->type->kind == Kind::event) {
            write_bindings(*static_cast<platform::Event*>(f.field->access(target)), s, f, built);
          } else if (f.has_refs) {
            Value resolved = f.value;
            resolve(resolved, built);
            written = f.field->type->write(f.field->access(target), resolved, &why);
          } else {
            written = f.field->type->write(f.field->access(target), f.value, &why);
          }
          if (!written) {
            runtime.log().error(s.label + ": object \"" + std::string(plan.name) + "\": field \"" +
                                f.field->name + "\": " + why);
          }
        }
      }
    }
    --building_depth;
    for (size_t i = 0; i < s.objects.size(); ++i) {
      if (s.objects[i].parent < 0) return built.objects[i];
    }
    return {};
  }

 private:
  std::shared_ptr<const CompiledScene> scene_;
};

bool safe_template_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

}  // namespace

std::shared_ptr<const CompiledScene> SceneCache::find(const fs::path& file,
                                                      fs::file_time_type modified) const {
  auto it = entries_.find(file);
  return it != entries_.end() && it->second.modified == modified ? it->second.scene : nullptr;
}

void SceneCache::keep(const fs::path& file, fs::file_time_type modified,
                      std::shared_ptr<const CompiledScene> scene) {
  Entry& entry = entries_[file];
  if (entry.modified != modified) entry.shipped = nullptr;
  entry.modified = modified;
  entry.scene = std::move(scene);
}

const ShippedScene* SceneCache::shipped(const fs::path& file, fs::file_time_type modified) const {
  auto it = entries_.find(file);
  return it != entries_.end() && it->second.modified == modified ? it->second.shipped : nullptr;
}

void SceneCache::keep_shipped(const fs::path& file, fs::file_time_type modified,
                              const ShippedScene* shipped) {
  Entry& entry = entries_[file];
  if (entry.modified != modified) entry.scene = nullptr;
  entry.modified = modified;
  entry.shipped = shipped;
}

SceneLibrary::SceneLibrary(fs::path directory, std::shared_ptr<SceneCache> cache)
    : directory_(std::move(directory)), cache_(cache ? std::move(cache) : std::make_shared<SceneCache>()) {}
SceneLibrary::~SceneLibrary() = default;

bool SceneLibrary::building() {
  return building_depth > 0;
}

std::vector<std::string> SceneLibrary::scene_names() const {
  // Listed as plain names (every fresh game lists the directory): NAME.json that is, or links to, a
  // regular file.
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return names;
  constexpr std::string_view kJson = ".json";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kJson.size() || !name.ends_with(kJson)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      regular = ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }
    if (regular) names.emplace_back(name.substr(0, name.size() - kJson.size()));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<const CompiledScene> SceneLibrary::compile(std::string_view text, std::string label,
                                                           bool is_template, Reader reader) {
  auto scene = std::make_shared<CompiledScene>();
  scene->label = std::move(label);
  scene->is_template = is_template;
  compile_into(*scene, text, reader);
  return scene;
}

namespace {

// Values as checked are equal: the same alternative, references to the same positions of the file,
// numbers with the same bits.
bool same_value(const Value& a, const Value& b) {
  if (a.data.index() != b.data.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.data);
        if constexpr (std::is_same_v<T, float>) {
          return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
        } else if constexpr (std::is_same_v<T, platform::ObjectRef> ||
                             std::is_same_v<T, platform::ComponentRef>) {
          return x.id() == y.id();
        } else if constexpr (std::is_same_v<T, ValueList>) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(), same_value);
        } else if constexpr (std::is_same_v<T, ValueRecord>) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& m, const auto& n) {
            return m.first == n.first && same_value(m.second, n.second);
          });
        } else if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else {
          return x == y;
        }
      },
      a.data);
}

bool same_vec(const platform::Vec3& a, const platform::Vec3& b) {
  return std::bit_cast<std::array<uint32_t, 3>>(std::array{a.x, a.y, a.z}) ==
         std::bit_cast<std::array<uint32_t, 3>>(std::array{b.x, b.y, b.z});
}

bool same_values(std::span<const Value> a, std::span<const Value> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_value);
}

bool same_fields(const CompiledScene& sa, std::span<const FieldPlan> a, const CompiledScene& sb,
                 std::span<const FieldPlan> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const FieldPlan& f, const FieldPlan& g) {
    const auto fb = sa.bindings_of(f), gb = sb.bindings_of(g);
    return f.field == g.field && f.has_refs == g.has_refs && same_value(f.value, g.value) &&
           std::equal(fb.begin(), fb.end(), gb.begin(), gb.end(),
                      [&](const BindingPlan& x, const BindingPlan& y) {
                        return x.object == y.object && x.component == y.component && x.op == y.op &&
                               same_values(sa.arguments_of(x), sb.arguments_of(y));
                      });
  });
}

bool same_components(const CompiledScene& sa, const ObjectPlan& a, const CompiledScene& sb,
                     const ObjectPlan& b) {
  const auto ca = sa.components_of(a), cb = sb.components_of(b);
  return std::equal(ca.begin(), ca.end(), cb.begin(), cb.end(),
                    [&](const ComponentPlan& c, const ComponentPlan& d) {
                      return c.cls == d.cls && c.enabled == d.enabled &&
                             same_fields(sa, sa.fields_of(c), sb, sb.fields_of(d));
                    });
}

bool same_object(const ObjectPlan& a, const ObjectPlan& b) {
  return a.name == b.name && a.tag == b.tag && a.turned == b.turned && a.active == b.active &&
         a.parent == b.parent && same_vec(a.position, b.position) && same_vec(a.rotation, b.rotation) &&
         same_vec(a.scale, b.scale) && a.rect == b.rect;
}

}  // namespace

bool SceneLibrary::same(const CompiledScene& a, const CompiledScene& b) {
  if (a.label != b.label || a.is_template != b.is_template || a.build_index != b.build_index ||
      a.faults != b.faults || a.objects.size() != b.objects.size())
    return false;
  for (size_t i = 0; i < a.objects.size(); ++i) {
    if (!same_object(a.objects[i], b.objects[i]) || !same_components(a, a.objects[i], b, b.objects[i]))
      return false;
  }
  return true;
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::plan(std::shared_ptr<const CompiledScene> scene,
                                                        platform::Log& log) {
  if (!scene->faults.empty()) {
    for (const std::string& f : scene->faults) log.error(f);
    return nullptr;
  }
  return std::make_unique<FilePlan>(std::move(scene));
}

const std::vector<std::string>& SceneLibrary::faults(const CompiledScene& scene) {
  return scene.faults;
}

bool SceneLibrary::read_fast(const CompiledScene& scene) {
  return scene.read_fast;
}

namespace {

// ---- The compiled form as bytes

// Numbers in the machine's own order: the bytes are read back by the program that wrote them.
class FormWriter {
 public:
  template <class T>
  void raw(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
  }
  void text(std::string_view t) {
    raw(static_cast<uint32_t>(t.size()));
    out.append(t);
  }
  void value(const Value& v) {
    raw(static_cast<uint8_t>(v.data.index()));
    std::visit(
        [this](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) {
            text(x);
          } else if constexpr (std::is_same_v<T, platform::ObjectRef> ||
                               std::is_same_v<T, platform::ComponentRef>) {
            raw(x.id());
          } else if constexpr (std::is_same_v<T, ValueList>) {
            raw(static_cast<uint32_t>(x.size()));
            for (const Value& e : x) value(e);
          } else if constexpr (std::is_same_v<T, ValueRecord>) {
            raw(static_cast<uint32_t>(x.size()));
            for (const auto& [name, e] : x) {
              text(name);
              value(e);
            }
          } else if constexpr (!std::is_same_v<T, std::monostate>) {
            raw(x);
          }
        },
        v.data);
  }
  std::string out;
};

// Reads what FormWriter wrote; once a read runs past the end, every later one fails.
class FormReader {
 public:
  explicit FormReader(std::string_view in) : in_(in) {}
  template <class T>
  bool raw(T& v) {
    if (!ok_ || in_.size() - at_ < sizeof(T)) return ok_ = false;
    std::memcpy(&v, in_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  // A text as a view into the bytes read.
  bool text(std::string_view& t) {
    uint32_t n = 0;
    if (!raw(n) || in_.size() - at_ < n) return ok_ = false;
    t = in_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool count(uint32_t& n) { return raw(n) && n <= in_.size() - at_; }  // each item takes a byte at least
  bool value(Value& v, int depth = 0) {
    uint8_t kind = 0;
    if (!raw(kind) || depth > SceneLibrary::kMaxDepth) return ok_ = false;
    auto as = [&]<class T>(T x) {
      if (!raw(x)) return false;
      v.data.emplace<T>(x);
      return true;
    };
    switch (kind) {
      case 0:
        v.data.emplace<std::monostate>();
        return true;
      case 1:
        return as(bool{});
      case 2:
        return as(int{});
      case 3:
        return as(float{});
      case 4: {
        std::string_view t;
        if (!text(t)) return false;
        v.data.emplace<std::string>(t);
        return true;
      }
      case 5:
        return as(platform::Color{});
      case 6:
        return as(platform::Vec2{});
      case 7:
        return as(platform::Vec3{});
      case 8:
      case 9: {
        platform::Id id;
        if (!raw(id)) return false;
        if (kind == 8) {
          v.data.emplace<platform::ObjectRef>(id);
        } else {
          v.data.emplace<platform::ComponentRef>(id);
        }
        return true;
      }
      case 10: {
        uint32_t n = 0;
        if (!count(n)) return false;
        ValueList& list = v.data.emplace<ValueList>(n);
        for (Value& e : list) {
          if (!value(e, depth + 1)) return false;
        }
        return true;
      }
      case 11: {
        uint32_t n = 0;
        if (!count(n)) return false;
        ValueRecord& record = v.data.emplace<ValueRecord>(n);
        for (auto& [name, e] : record) {
          std::string_view t;
          if (!text(t) || !value(e, depth + 1)) return false;
          name = t;
        }
        return true;
      }
    }
    return ok_ = false;
  }
  bool done() const { return ok_ && at_ == in_.size(); }

 private:
  std::string_view in_;
  size_t at_ = 0;
  bool ok_ = true;
};

static_assert(std::variant_size_v<Value::Data> == 12,
              "the form's writer and reader know every kind of value");

constexpr uint32_t kFormMark = 0x53434e32;  // "SCN2"

// The shipped scenes, by file, and the stamps of the files found to hold one (made on first use when
// they are kept where they are by default).
std::span<const ShippedScene> shipped;
const ShippedMaterials* shipped_materials = nullptr;
std::unique_ptr<FileStamps> given_stamps;
bool default_stamps = false;

FileStamps* shipped_stamps() {
  if (default_stamps) {
    default_stamps = false;
    if (fs::path file = FileStamps::default_file(); !file.empty())
      given_stamps = std::make_unique<FileStamps>(std::move(file));
  }
  return given_stamps.get();
}

const ShippedScene* shipped_as(std::string_view file) {
  for (const ShippedScene& s : shipped) {
    if (s.file == file) return &s;
  }
  return nullptr;
}

// Whether the open file `fd` holds exactly `text`. It is read in blocks and compared as it comes: a
// buffer of its size would cost a page fault for every 4 KB of it.
bool file_holds(int fd, std::string_view text) {
  char block[16384];
  size_t at = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 && at == text.size();
    const auto n = static_cast<size_t>(got);
    if (n > text.size() - at || std::memcmp(block, text.data() + at, n) != 0) return false;
    at += n;
  }
}

// Whether `file` holds the shipped `text` (of `hash`): by its stamp where an earlier run compared it,
// else by its contents, and then its stamp is kept for the runs after (saved by save_stamps). A file
// that changed while it was read is not stamped.
bool holds_shipped(const fs::path& file, std::string_view text, uint64_t hash) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || static_cast<uint64_t>(status.st_size) != text.size())
    return false;
  FileStamps* stamps = shipped_stamps();
  if (stamps && stamps->vouches(FileStamp::of(status), hash)) return true;
  const int64_t compared_at = realtime_ns();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {
  }, after{};
  const bool same = ::fstat(fd, &opened) == 0 && static_cast<uint64_t>(opened.st_size) == text.size() &&
                    file_holds(fd, text);
  if (same && stamps && ::fstat(fd, &after) == 0 && FileStamp::of(after) == FileStamp::of(opened))
    stamps->record(FileStamp::of(opened), hash, compared_at);
  ::close(fd);
  return same;
}

void save_stamps() {
  if (given_stamps) given_stamps->save();
}

// A file's whole text, or nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && info.st_size >= 0) {
    text.emplace(static_cast<size_t>(info.st_size), '\0');
    size_t at = 0;
    while (at < text->size()) {
      const ssize_t got = ::read(fd, text->data() + at, text->size() - at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += static_cast<size_t>(got);
    }
    // A file that shrank as it was read holds what was read; one that grew is read to its end.
    text->resize(at);
    char more[4096];
    for (ssize_t got; (got = ::read(fd, more, sizeof more)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        text.reset();
        break;
      }
      text->append(more, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

void ship_materials(const ShippedMaterials* materials) {
  shipped_materials = materials;
}

void ship_scenes(std::span<const ShippedScene> scenes) {
  shipped = scenes;
  given_stamps.reset();
  default_stamps = true;
}

void ship_scenes(std::span<const ShippedScene> scenes, fs::path stamps) {
  shipped = scenes;
  given_stamps = stamps.empty() ? nullptr : std::make_unique<FileStamps>(std::move(stamps));
  default_stamps = false;
}

std::string SceneLibrary::serialize(const CompiledScene& s) {
  FormWriter w;
  w.raw(kFormMark);
  w.raw(static_cast<int32_t>(s.build_index.value_or(-1)));
  w.raw(s.read_fast);
  w.raw(static_cast<uint32_t>(s.objects.size()));
  for (const ObjectPlan& o : s.objects) {
    w.text(o.name);
    w.text(o.tag);
    w.raw(o.turned);
    w.raw(o.active);
    w.raw(static_cast<int32_t>(o.parent));
    w.raw(o.position);
    w.raw(o.rotation);
    w.raw(o.scale);
    w.raw(o.rect.has_value());
    if (o.rect) w.raw(*o.rect);
    w.raw(o.first_component);
    w.raw(o.component_count);
  }
  w.raw(static_cast<uint32_t>(s.components.size()));
  for (const ComponentPlan& c : s.components) {
    w.text(c.cls->name);
    w.raw(c.enabled);
    w.raw(c.first_field);
    w.raw(c.field_count);
  }
  w.raw(static_cast<uint32_t>(s.arguments.size()));
  for (const Value& a : s.arguments) w.value(a);
  w.raw(static_cast<uint32_t>(s.bindings.size()));
  for (const BindingPlan& b : s.bindings) {
    w.raw(b.object);
    w.raw(b.component);
    w.text(b.op->name);
    w.raw(b.first_arg);
    w.raw(b.arg_count);
  }
  w.raw(static_cast<uint32_t>(s.fields.size()));
  // Each field with its place in its class, which reading it back tries first.
  auto owner = s.components.begin();
  for (uint32_t i = 0; i < s.fields.size(); ++i) {
    while (std::next(owner) != s.components.end() && i >= owner->first_field + owner->field_count) ++owner;
    const FieldPlan& f = s.fields[i];
    w.raw(static_cast<uint32_t>(f.field - owner->cls->fields.data()));
    w.text(f.field->name);
    w.raw(f.has_refs);
    w.value(f.value);
    w.raw(f.first_binding);
    w.raw(f.binding_count);
  }
  return std::move(w.out);
}

std::shared_ptr<const CompiledScene> SceneLibrary::deserialize(std::string_view bytes, std::string label,
                                                               bool is_template) {
  auto s = std::make_shared<CompiledScene>();
  s->label = std::move(label);
  s->is_template = is_template;
  FormReader r(bytes);
  uint32_t mark = 0, n = 0;
  int32_t build_index = -1;
  if (!r.raw(mark) || mark != kFormMark || !r.raw(build_index) || !r.raw(s->read_fast) || !r.count(n))
    return nullptr;
  if (build_index >= 0) s->build_index = build_index;
  s->objects.resize(n);
  for (ObjectPlan& o : s->objects) {
    bool has_rect = false;
    int32_t parent = -1;
    if (!r.text(o.name) || !r.text(o.tag) || !r.raw(o.turned) || !r.raw(o.active) || !r.raw(parent) ||
        !r.raw(o.position) || !r.raw(o.rotation) || !r.raw(o.scale) || !r.raw(has_rect))
      return nullptr;
    o.parent = parent;
    if (has_rect && !r.raw(o.rect.emplace())) return nullptr;
    if (!r.raw(o.first_component) || !r.raw(o.component_count)) return nullptr;
  }
  if (!r.count(n)) return nullptr;
  s->components.resize(n);
  std::string_view name;
  // A scene has few classes: the registry is asked once for each.
  std::vector<const ClassInfo*> classes;
  for (ComponentPlan& c : s->components) {
    if (!r.text(name) || !r.raw(c.enabled) || !r.raw(c.first_field) || !r.raw(c.field_count)) return nullptr;
    auto known = std::find_if(classes.begin(), classes.end(),
                              [&](const ClassInfo* info) { return platform::same_name(info->name, name); });
    c.cls = known != classes.end() ? *known : classes.emplace_back(platform::Registry::instance().find(name));
    if (!c.cls || !c.cls->create) return nullptr;
  }
  // Every range of the tables lies inside them.
  for (const ObjectPlan& o : s->objects) {
    if (o.parent >= static_cast<int>(s->objects.size()) ||
        uint64_t{o.first_component} + o.component_count > s->components.size())
      return nullptr;
  }
  if (!r.count(n)) return nullptr;
  s->arguments.resize(n);
  for (Value& a : s->arguments) {
    if (!r.value(a)) return nullptr;
  }
  if (!r.count(n)) return nullptr;
  s->bindings.resize(n);
  for (BindingPlan& b : s->bindings) {
    if (!r.raw(b.object) || !r.raw(b.component) || !r.text(name) || !r.raw(b.first_arg) ||
        !r.raw(b.arg_count) || b.object >= s->objects.size() ||
        b.component >= s->objects[b.object].component_count ||
        uint64_t{b.first_arg} + b.arg_count > s->arguments.size())
      return nullptr;
    b.op = s->components[s->objects[b.object].first_component + b.component].cls->op(name);
    if (!b.op) return nullptr;
  }
  if (!r.count(n)) return nullptr;
  s->fields.resize(n);
  // A component's fields, in its class.
  auto owner = s->components.begin();
  for (uint32_t i = 0; i < n; ++i) {
    while (owner != s->components.end() && i >= owner->first_field + owner->field_count) ++owner;
    if (owner == s->components.end() || i < owner->first_field) return nullptr;
    FieldPlan& f = s->fields[i];
    uint32_t position = 0;
    if (!r.raw(position) || !r.text(name) || !r.raw(f.has_refs) || !r.value(f.value) ||
        !r.raw(f.first_binding) || !r.raw(f.binding_count) ||
        uint64_t{f.first_binding} + f.binding_count > s->bindings.size())
      return nullptr;
    // The field at its place in the class, as written, if it is still the one of that name.
    const std::vector<platform::MemberInfo>& fields = owner->cls->fields;
    f.field = position < fields.size() && platform::same_name(fields[position].name, name)
                  ? &fields[position]
                  : owner->cls->field(name);
    if (!f.field) return nullptr;
  }
  if (!r.done()) return nullptr;
  return s;
}

std::shared_ptr<const CompiledScene> SceneLibrary::load(const fs::path& file, const std::string& label,
                                                        bool is_template) {
  std::error_code ec;
  const auto modified = fs::last_write_time(file, ec);
  if (!ec) {
    if (auto kept = cache_->find(file, modified)) return kept;
  }
  // A shipped file as it was shipped is taken as it was compiled then.
  std::shared_ptr<const CompiledScene> scene;
  if (!ec) {
    const ShippedScene* s = cache_->shipped(file, modified);
    if (!s && (s = shipped_as(label)) && !holds_shipped(file, s->text, s->hash)) s = nullptr;
    save_stamps();
    if (s) scene = deserialize(s->compiled, label, is_template);
  }
  if (!scene) {
    std::optional<std::string> text = ec ? std::nullopt : read_file(file);
    if (!text) {
      auto missing = std::make_shared<CompiledScene>();
      missing->label = label;
      missing->faults.push_back(label + ": cannot be read");
      return missing;
    }
    scene = compile(*text, label, is_template);
  }
  cache_->keep(file, modified, scene);
  return scene;
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::prepare(platform::Runtime& runtime, const fs::path& file,
                                                           const std::string& label, bool is_template) {
  std::shared_ptr<const CompiledScene> scene = load(file, label, is_template);
  faults_reported_ += static_cast<int>(scene->faults.size());
  return plan(std::move(scene), runtime.log());
}

int SceneLibrary::report_unplaced_faults(platform::Log& log) {
  int written = 0;
  for (const std::string& name : scene_names()) {
    const std::string file = name + ".json";
    std::shared_ptr<const CompiledScene> scene = load(directory_ / file, file, false);
    if (scene->build_index) continue;
    for (const std::string& fault : scene->faults) log.error(fault);
    written += static_cast<int>(scene->faults.size());
  }
  faults_reported_ += written;
  return written;
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::prepare_scene(platform::Runtime& runtime,
                                                                 std::string_view name) {
  const std::string file = std::string(name) + ".json";
  return prepare(runtime, directory_ / file, file, false);
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::prepare_template(platform::Runtime& runtime,
                                                                    std::string_view name) {
  if (!safe_template_name(name)) return nullptr;  // the runtime reports the unknown template
  const std::string file = "templates/" + std::string(name) + ".json";
  if (!fs::exists(directory_ / file)) return nullptr;
  return prepare(runtime, directory_ / file, file, true);
}

namespace {
// A material entry has a texture name, an offset [x, y], both or neither, and nothing else.
bool valid_material(const json& entry) {
  if (!entry.is_object()) return false;
  for (const auto& [key, value] : entry.items()) {
    const bool ok = key == "main_texture" ? value.is_string()
                                          : key == "offset" && value.is_array() && value.size() == 2 &&
                                                value[0].is_number() && value[1].is_number();
    if (!ok) return false;
  }
  return true;
}

// A material of the file, as simdjson reads it: valid (see valid_material) or not.
struct ReadMaterial {
  std::string_view name;
  bool valid = true;
  std::optional<std::string_view> main_texture;
  std::optional<platform::Vec2> offset;
};

// The number of a JSON number as nlohmann's get<float>() gives it.
float float_of(const simdjson::dom::element& e) {
  switch (e.type()) {
    case simdjson::dom::element_type::INT64:
      return static_cast<float>(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return static_cast<float>(e.get_uint64().value_unsafe());
    default:
      return static_cast<float>(e.get_double().value_unsafe());
  }
}

// The materials of a text that simdjson reads as nlohmann does, in nlohmann's order (by name); true
// with none for a text that is not such an object. False for a text that simdjson does not take, or
// that could read otherwise (a key given twice, where nlohmann keeps the last; an escaped surrogate):
// nlohmann reads it then. Parsing the small file this way is a tenth of what nlohmann's parse costs
// on every start.
bool read_materials(std::string_view text, simdjson::dom::parser& parser, std::vector<ReadMaterial>& out,
                    bool& well_formed) {
  if (!plain_for_simdjson(text)) return false;
  const simdjson::padded_string padded(text);
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc) != simdjson::SUCCESS) return false;
  well_formed = false;
  simdjson::dom::object root;
  if (doc.get(root) != simdjson::SUCCESS) return true;
  std::optional<simdjson::dom::element> listed;
  for (const auto field : root) {
    if (field.key != "materials") continue;
    if (listed) return false;
    listed = field.value;
  }
  simdjson::dom::object materials;
  if (!listed || listed->get(materials) != simdjson::SUCCESS) return true;
  well_formed = true;
  for (const auto material : materials) {
    ReadMaterial& m = out.emplace_back();
    m.name = material.key;
    simdjson::dom::object entry;
    if (material.value.get(entry) != simdjson::SUCCESS) {
      m.valid = false;
      continue;
    }
    bool texture_seen = false, offset_seen = false;
    for (const auto member : entry) {
      const bool texture = member.key == "main_texture", is_offset = member.key == "offset";
      if ((texture && texture_seen) || (is_offset && offset_seen)) return false;
      texture_seen = texture_seen || texture;
      offset_seen = offset_seen || is_offset;
      simdjson::dom::array offset;
      if (texture && member.value.is_string()) {
        m.main_texture = member.value.get_string().value_unsafe();
      } else if (is_offset && member.value.get(offset) == simdjson::SUCCESS && offset.size() == 2 &&
                 offset.at(0).value_unsafe().is_number() && offset.at(1).value_unsafe().is_number()) {
        m.offset =
            platform::Vec2{float_of(offset.at(0).value_unsafe()), float_of(offset.at(1).value_unsafe())};
      } else {
        m.valid = false;
      }
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ReadMaterial& a, const ReadMaterial& b) { return a.name < b.name; });
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i].name == out[i - 1].name) return false;
  }
  return true;
}
}  // namespace

// scenes/assets/materials.json: every shared material with the texture it is authored with, given
// to each fresh app before anything is loaded, as an engine's assets are.
//   { "materials": { "Car1Paint": { "main_texture": "car1_red", "offset": [0, 0] } } }
SceneLibrary::AuthoredMaterials SceneLibrary::materials_from(const std::optional<std::string>& text) {
  AuthoredMaterials materials;
  const std::string label = "assets/materials.json: ";
  const std::string not_materials =
      label +
      "expected an object with \"materials\": { NAME: { \"main_texture\": TEXT, \"offset\": [x, y] } }";
  auto not_a_material = [&](std::string_view name) {
    materials.faults.push_back(label + "material \"" + std::string(name) +
                               "\": expected { \"main_texture\": TEXT, \"offset\": [x, y] }");
  };
  simdjson::dom::parser parser;
  std::vector<ReadMaterial> read;
  bool well_formed = false;
  if (text && read_materials(*text, parser, read, well_formed)) {
    if (!well_formed) materials.faults.push_back(not_materials);
    for (const ReadMaterial& r : read) {
      if (!r.valid) {
        not_a_material(r.name);
        continue;
      }
      AuthoredMaterial& m = materials.entries.emplace_back();
      m.name = r.name;
      if (r.main_texture) m.main_texture = std::string(*r.main_texture);
      m.offset = r.offset;
    }
  } else {
    const json doc = text ? json::parse(*text, nullptr, false) : json(json::value_t::discarded);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("materials") ||
        !doc["materials"].is_object()) {
      materials.faults.push_back(not_materials);
    } else {
      for (const auto& [name, entry] : doc["materials"].items()) {
        if (!valid_material(entry)) {
          not_a_material(name);
          continue;
        }
        AuthoredMaterial& m = materials.entries.emplace_back();
        m.name = name;
        if (entry.contains("main_texture")) m.main_texture = entry["main_texture"].get<std::string>();
        if (entry.contains("offset"))
          m.offset = {{entry["offset"][0].get<float>(), entry["offset"][1].get<float>()}};
      }
    }
  }
  return materials;
}

void SceneLibrary::install_materials(platform::Runtime& runtime) {
  const fs::path file = directory_ / "assets" / "materials.json";
  std::error_code ec;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return;  // no such file
  // Read once, and again when it changes: every launch gives its fresh app the same materials. The
  // shipped file as shipped is taken as it was read when the program was built.
  if (!materials_ || materials_modified_ != modified) {
    materials_modified_ = modified;
    if (shipped_materials && holds_shipped(file, shipped_materials->text, shipped_materials->hash)) {
      materials_ = AuthoredMaterials{};
      for (const ShippedMaterial& m : shipped_materials->entries) {
        materials_->entries.push_back(
            {std::string(m.name), m.main_texture ? std::optional<std::string>(m.main_texture) : std::nullopt,
             m.offset ? std::optional<platform::Vec2>(*m.offset) : std::nullopt});
      }
    } else {
      materials_ = materials_from(read_file(file));
    }
    save_stamps();
  }
  for (const std::string& fault : materials_->faults) {
    runtime.log().error(fault);
    ++faults_reported_;
  }
  for (const AuthoredMaterial& m : materials_->entries) {
    platform::Material& material = runtime.materials().get(m.name);
    if (m.main_texture) material.main_texture = *m.main_texture;
    if (m.offset) material.texture_offset = *m.offset;
  }
}

std::optional<int> SceneLibrary::build_position(const fs::path& file, const std::string& label) {
  // A shipped file as shipped says its position in the first bytes of its form: it is read back
  // whole only when it is loaded.
  // The comparison is kept, so that loading the file later reads it no more.
  std::error_code ec;
  const auto modified = fs::last_write_time(file, ec);
  if (!ec && !cache_->find(file, modified)) {
    const ShippedScene* s = cache_->shipped(file, modified);
    if (!s && (s = shipped_as(label)) && holds_shipped(file, s->text, s->hash))
      cache_->keep_shipped(file, modified, s);
    FormReader r(s ? s->compiled : std::string_view());
    uint32_t mark = 0;
    int32_t position = -1;
    if (s && r.raw(mark) && mark == kFormMark && r.raw(position))
      return position >= 0 ? std::optional<int>(position) : std::nullopt;
  }
  return load(file, label, false)->build_index;
}

void SceneLibrary::install(platform::Runtime& runtime) {
  install_materials(runtime);
  std::map<int, std::string> positions;
  for (const std::string& name : scene_names()) {
    const std::string file = name + ".json";
    const std::optional<int> build_index = build_position(directory_ / file, file);
    int position = -1;
    if (build_index) {
      auto [it, fresh] = positions.emplace(*build_index, file);
      if (fresh) {
        position = *build_index;
      } else {
        runtime.log().error(file + ": field \"build_index\": build position " + std::to_string(it->first) +
                            " is already " + it->second + "'s");
        ++faults_reported_;
      }
    }
    runtime.register_scene(name, position,
                           [this, name](platform::Runtime& rt) { return prepare_scene(rt, name); });
  }
  save_stamps();
  runtime.set_template_source(
      [this](platform::Runtime& rt, std::string_view name) { return prepare_template(rt, name); });
}

}  // namespace session
