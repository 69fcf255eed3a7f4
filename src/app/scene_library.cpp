/*
 * Turns scene and template files in JSON into plans from which the runtime builds objects. A
 * document is parsed and checked as a whole by compile_into, which gathers faults, and the
 * compiled scene is kept with the file's modification time so that an unchanged file is not parsed
 * again. Only a scene without faults becomes a plan, and its construct makes the objects, joins
 * them to their parents and then fills the fields through the same Converter that checked them.
 * SceneLibrary::install hands the runtime the materials, the scenes and the source of templates;
 * those callbacks hold a plain pointer to the library, which must outlive their use.
 */
#include "app/scene_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "platform/reflect.h"

namespace app {

using nlohmann::json;
using platform::ClassInfo;
using platform::Kind;
using platform::TypeInfo;
using platform::Value;
using platform::ValueList;
using platform::ValueRecord;

namespace fs = std::filesystem;

struct ComponentPlan {
  // Null after a fault in the class name. The loops that check references test for it; construct
  // does not, because a scene with faults gets no plan.
  const ClassInfo* cls = nullptr;
  bool enabled = true;
  // Each member of the class with the JSON to read it from. The second pointer leads into
  // CompiledScene::doc, which therefore must not change once the plans are made.
  std::vector<std::pair<const platform::MemberInfo*, const json*>> fields;
};

// What the file says about one object. The defaults stand for properties the file leaves out.
struct ObjectPlan {
  // Empty when the entry had no usable name; the later checks then skip the object.
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  // Position of the parent in CompiledScene::objects, or -1 for a root.
  int parent = -1;
  platform::Vec3 position, rotation, scale{1, 1, 1};
  std::vector<ComponentPlan> components;
};

// A scene file as checked: the parsed document (field values are built from it on each load), the
// objects in creation order, and the faults. Field plans point into `doc`, so this is never copied.
struct CompiledScene {
  std::string label;
  bool is_template = false;
  json doc;
  // Empty when the file names no build position, and also when the one it names is faulty.
  std::optional<int> build_index;
  std::vector<ObjectPlan> objects;
  // From name to position in `objects`. Of two objects with the same name the first is kept and
  // the second is a fault.
  std::map<std::string, int, std::less<>> by_name;
  // One line for each fault, ready for the log. A single entry is enough for SceneLibrary::plan to
  // refuse the scene.
  std::vector<std::string> faults;
};

namespace {

// Above zero while a construct runs. It is a count and not a flag, so a construct within another
// does not end the state early.
int building_depth = 0;

// The value's JSON text as a fault shows it: 40 characters at most. It is written only as far as
// shown, without recursion, so that neither a huge nor a deeply nested value costs more.
std::string shown(const json& j) {
  constexpr size_t kShown = 40;
  auto scalar = [](const json& v) {
    // A long string is cut before it is escaped, so its full length is never processed. The cut
    // goes by bytes and may split a UTF-8 character, which a strict dump would answer with an
    // exception; the replace handler avoids that.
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
  // The containers entered and not yet closed, innermost last, each with the place reached in it.
  // This stack stands in for recursion.
  std::vector<Open> open;
  std::string text;
  // The value to write next; null means that the innermost open container decides. For {"a":[1,2]}
  // the text grows as {, "a":, [, 1, a comma, 2, ] and }.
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
    // Nothing left to write and nothing open: the whole value fitted.
    if (open.empty()) break;
    Open& top = open.back();
    if (top.at == top.end) {
      text += top.object ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (!top.first) text += ',';
    top.first = false;
    // The key goes through `scalar` as a JSON string, which quotes, escapes and shortens it like
    // any other.
    if (top.object) text += scalar(json(top.at.key())) + ':';
    next = &*top.at;
    ++top.at;
  }
  // A text of exactly 40 characters stays whole; a longer one becomes its first 37 and three dots.
  if (text.size() > kShown) text = text.substr(0, kShown - 3) + "...";
  return text;
}

// A JSON number as a float, or nothing when it lies beyond the float range (it would read as
// infinity).
std::optional<float> as_float(const json& j) {
  const double d = j.get<double>();
  // Compared as a double, before the conversion: 3e38 passes and 1e39 gives nothing. Written with
  // a negation so that a NaN would be refused as well.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(d);
}

// The words that follow "expected" in a fault, for each kind of field.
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
bool beyond_float(const json& j) {
  // Tells why `numbers` refused an array such as [1e39, 0], whose shape may be right although one
  // entry is too large.
  return j.is_array() &&
         std::any_of(j.begin(), j.end(), [](const json& e) { return e.is_number() && !as_float(e); });
}

// The fault of a value that should be `expected`.
std::string not_a(const std::string& expected, const json& j) {
  // The range is looked at first, since "expected a vector" would mislead where only the size of a
  // number is wrong.
  if (beyond_float(j)) return "a number of " + shown(j) + " is beyond the range of a float";
  return "expected " + expected + ", got " + shown(j);
}

// Numbers of a JSON array of exactly `count` numbers (or `count_alt`, when given).
std::optional<std::vector<float>> numbers(const json& j, size_t count, size_t count_alt = 0) {
  // A count_alt of 0 means that there is no second length. Colours ask for 4 or 3.
  if (!j.is_array() || (j.size() != count && (count_alt == 0 || j.size() != count_alt))) return std::nullopt;
  std::vector<float> out;
  for (const json& e : j) {
    // One entry that is no number, or is beyond a float, drops the whole array; the caller finds
    // the words for it with not_a.
    std::optional<float> f = e.is_number() ? as_float(e) : std::nullopt;
    if (!f) return std::nullopt;
    out.push_back(*f);
  }
  return out;
}

// A reference declared as the plain Component takes a component of any class. Any other needs
// exactly its own class, as base classes are not searched.
bool holds(const ClassInfo& cls, const TypeInfo& ref_type) {
  return ref_type.component_type == std::type_index(typeid(platform::Component)) ||
         cls.type == ref_type.component_type;
}

// What a build has made so far: the objects of the file and their components, by position.
struct Built {
  // Both lists run parallel to CompiledScene::objects, and the inner one to
  // ObjectPlan::components, so the positions found while checking hold while building.
  std::vector<platform::ObjectRef> objects;
  std::vector<std::vector<platform::Component*>> components;
};

// Converts JSON to reflected values. While checking (`built` null) every fault is recorded and
// references stay empty; while building, the data is known to be sound and references are filled.
class Converter {
 public:
  // Keeps only references and pointers, so the scene, the list of faults and the built objects
  // must outlive the converter.
  Converter(const CompiledScene& scene, std::vector<std::string>* faults, const Built* built)
      : scene_(scene), faults_(faults), built_(built) {}

  void fault(const std::string& object, const std::string& field, const std::string& what) const {
    // While building there is no list, and reporting does nothing.
    if (!faults_) return;
    // A finished line reads: level.json: object "Car": field "speed": expected a number, got
    // "fast". Faults of the document itself pass an empty object name, and that part is left out.
    std::string line = scene_.label + ": ";
    if (!object.empty()) line += "object \"" + object + "\": ";
    faults_->push_back(line + "field \"" + field + "\": " + what);
  }

  // The object named `name` in this file, or -1 after a fault.
  int object_index(const json& j, const std::string& object, const std::string& field) const {
    if (!j.is_string()) {
      fault(object, field, "expected an object's name, got " + shown(j));
      return -1;
    }
    // by_name is complete before any reference is looked up, so an object may refer to one further
    // down the file.
    auto it = scene_.by_name.find(j.get_ref<const std::string&>());
    if (it == scene_.by_name.end()) {
      fault(object, field, "no object \"" + j.get<std::string>() + "\" in this file");
      return -1;
    }
    return it->second;
  }

  // Whether the number `j` lies in the field's range, if it has one; a fault when it does not.
  bool in_range(double n, const json& j, const platform::NumberRange* range, const std::string& object,
                const std::string& field) const {
    // Both bounds belong to the range, and a null range accepts every number.
    if (!range || (n >= range->min && n <= range->max)) return true;
    auto bound = [](double b) {
      char text[32];
      // to_chars writes the shortest text that reads back as the same number, so a bound shows as
      // 0.5 and not as 0.500000.
      return std::string(text, std::to_chars(text, text + sizeof text, b).ptr);
    };
    // An upper bound at or above the largest 32-bit integer is worded as no bound. For a range
    // from 0 to 10 the value 12 gives "from 0 to 10"; with an open end, -1 gives "0 or more".
    fault(object, field,
          shown(j) + " is out of range (" +
              (range->max >= std::numeric_limits<int32_t>::max()
                   ? bound(range->min) + " or more"
                   : "from " + bound(range->min) + " to " + bound(range->max)) +
              ")");
    return false;
  }

  // `range`: the numbers a field of meaningful numbers may hold, for it or for each of its entries.
  Value convert(const json& j, const TypeInfo& t, const std::string& object, const std::string& field,
                const platform::NumberRange* range = nullptr) const {
    // Every failure yields an empty Value and lets the caller go on, so one check can report
    // several faults. An empty Value alone does not mean a fault: null references, and all
    // references while checking, are empty too.
    auto wrong = [&] {
      fault(object, field, not_a(expectation(t), j));
      return Value();
    };
    switch (t.kind) {
      case Kind::boolean:
        return j.is_boolean() ? Value(j.get<bool>()) : wrong();
      case Kind::integer: {
        // A number written with a fraction, even 3.0, is parsed as floating point and refused
        // here.
        if (!j.is_number_integer()) return wrong();
        // The parser keeps numbers without a minus sign as unsigned, so each form is compared in
        // its own type. 2147483647 passes, 2147483648 does not, and the narrowing below loses
        // nothing.
        if (j.is_number_unsigned() ? j.get<uint64_t>() > uint64_t{std::numeric_limits<int32_t>::max()}
                                   : (j.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                      j.get<int64_t>() > std::numeric_limits<int32_t>::max())) {
          fault(object, field, "the integer " + shown(j) + " does not fit in 32 bits");
          return Value();
        }
        const int n = static_cast<int>(j.get<int64_t>());
        return in_range(n, j, range, object, field) ? Value(n) : Value();
      }
      case Kind::number: {
        // Whole numbers are welcome in a field of this kind: 3 is read as 3.0.
        if (!j.is_number()) return wrong();
        const std::optional<float> f = as_float(j);
        if (!f) {
          fault(object, field, "the number " + shown(j) + " is beyond the range of a float");
          return Value();
        }
        return in_range(*f, j, range, object, field) ? Value(*f) : Value();
      }
      case Kind::text:
      // An asset is checked only for being a string; whether one of that name exists is not looked
      // up here.
      case Kind::asset:
        return j.is_string() ? Value(j.get<std::string>()) : wrong();
      case Kind::color: {
        if (j.is_string()) {
          auto c = named_color(j.get_ref<const std::string&>());
          return c ? Value(*c) : wrong();
        }
        // Three numbers are a colour without alpha, which then gets 1.
        auto n = numbers(j, 4, 3);
        if (!n) return wrong();
        if (std::any_of(n->begin(), n->end(), [](float f) { return !(f >= 0 && f <= 1); })) {
          fault(object, field, "colour channels go from 0 to 1, got " + shown(j));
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
        // While checking, the lookup runs only for its fault. While building, the position leads
        // to the object made from the same entry.
        return built_ && i >= 0 ? Value(built_->objects[i]) : Value();
      }
      case Kind::component: {
        if (j.is_null()) return Value();
        int i = object_index(j, object, field);
        if (i < 0) return Value();
        const auto& plans = scene_.objects[i].components;
        // The first component that fits is taken, in the order of the file. Its position `c` also
        // finds the built component, because construct adds them in this order.
        for (size_t c = 0; c < plans.size(); ++c) {
          if (plans[c].cls && holds(*plans[c].cls, t)) {
            return built_ ? Value(built_->components[i][c]->ref()) : Value();
          }
        }
        // Only needed for the message: the class is named if the registry knows the type.
        const ClassInfo* wanted = platform::Registry::instance().find(t.component_type);
        fault(object, field,
              "object \"" + j.get<std::string>() + "\" has no " + (wanted ? wanted->name : "such component"));
        return Value();
      }
      case Kind::list: {
        if (!j.is_array()) return wrong();
        ValueList out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
          // A faulty entry still takes its place as an empty Value, so the entries keep their
          // positions. The range of the field applies to each entry, and a fault names the entry,
          // as in "gears[2]".
          out.push_back(convert(j[i], *t.element, object, field + "[" + std::to_string(i) + "]", range));
        }
        return Value(std::move(out));
      }
      case Kind::record: {
        if (!j.is_object()) return wrong();
        ValueRecord out;
        // An unknown member is reported and skipped, while a member of the record that the file
        // leaves out is no fault. Each member brings its own range, not that of the enclosing
        // field.
        for (const auto& [key, value] : j.items()) {
          const platform::MemberInfo* m = t.member(key);
          if (!m) {
            fault(object, field, t.name + " has no member \"" + key + "\"");
            continue;
          }
          out.emplace_back(
              key, convert(value, *m->type, object, field + "." + key, m->range ? &*m->range : nullptr));
        }
        return Value(std::move(out));
      }
      case Kind::event: {
        if (!j.is_array()) return wrong();
        ValueList out;
        for (size_t i = 0; i < j.size(); ++i) {
          // Bindings are checked one by one, so a fault in the first does not hide one in the
          // second.
          out.push_back(binding(j[i], object, field + "[" + std::to_string(i) + "]"));
        }
        return Value(std::move(out));
      }
    }
    return wrong();
  }

 private:
  // One binding of a listener list: { "target": OBJECT, "class": CLASS, "op": OP, "args": [...] }.
  Value binding(const json& j, const std::string& object, const std::string& field) const {
    if (!j.is_object()) {
      fault(object, field, "expected a binding {\"target\", \"op\", \"args\"}, got " + shown(j));
      return Value();
    }
    // An unknown key is reported without giving up on the binding, so that its other faults show
    // as well.
    for (const auto& [key, value] : j.items()) {
      if (key != "target" && key != "class" && key != "op" && key != "args") {
        fault(object, field + "." + key, "a binding has target, class, op and args only");
      }
    }
    if (!j.contains("target") || !j.contains("op") || !j["op"].is_string()) {
      fault(object, field, "a binding needs a target object and an op name");
      return Value();
    }
    const int target = object_index(j["target"], object, field + ".target");
    if (target < 0) return Value();
    const std::string op_name = j["op"].get<std::string>();
    const ObjectPlan& plan = scene_.objects[target];
    // Position of the component that receives the call, among the target's components; -1 until
    // one is found.
    int chosen = -1;
    if (j.contains("class")) {
      const json& cls = j["class"];
      // The test for a string sits in the loop condition: a "class" of another type finds nothing
      // and ends in the fault below. If the object has several components of the class, the first
      // is taken.
      for (size_t c = 0; c < plan.components.size() && cls.is_string(); ++c) {
        if (plan.components[c].cls && plan.components[c].cls->name == cls.get_ref<const std::string&>()) {
          chosen = static_cast<int>(c);
          break;
        }
      }
      if (chosen < 0) {
        fault(object, field + ".class", "object \"" + plan.name + "\" has no component " + shown(cls));
        return Value();
      }
      if (!plan.components[chosen].cls->op(op_name)) {
        fault(object, field + ".op",
              plan.components[chosen].cls->name + " has no operation \"" + op_name + "\"");
        return Value();
      }
    } else {
      // Without "class" the operation must belong to exactly one component of the target. With two
      // that offer it, `found` is 2 and the fault asks for the class, so the order of components
      // never decides silently.
      int found = 0;
      for (size_t c = 0; c < plan.components.size(); ++c) {
        if (plan.components[c].cls && plan.components[c].cls->op(op_name)) {
          if (found++ == 0) chosen = static_cast<int>(c);
        }
      }
      if (found != 1) {
        fault(object, field + ".op",
              found == 0 ? "no component of object \"" + plan.name + "\" has an operation \"" + op_name + "\""
                         : "several components of object \"" + plan.name + "\" have an operation \"" +
                               op_name + "\"; say which with \"class\"");
        return Value();
      }
    }
    // Both branches above have made sure that the chosen component has this operation, so the
    // pointer is not null.
    const platform::OpInfo& op = *plan.components[chosen].cls->op(op_name);
    ValueList args;
    if (j.contains("args")) {
      const json& given = j["args"];
      if (!given.is_array()) {
        fault(object, field + ".args", "expected a list of arguments, got " + shown(given));
        return Value();
      }
      // No arguments: an operation of one parameter receives the control's value instead.
      if (!given.empty() && given.size() != op.params.size()) {
        fault(object, field + ".args",
              op_name + " takes " + std::to_string(op.params.size()) + " argument(s), got " +
                  std::to_string(given.size()));
        return Value();
      }
      for (size_t a = 0; a < given.size(); ++a) {
        // Arguments are converted like fields, by the parameter types of the operation, so an
        // argument may itself be a reference to an object of the file.
        args.push_back(convert(given[a], *op.params[a], object, field + ".args[" + std::to_string(a) + "]"));
      }
    } else if (op.params.size() > 1) {
      fault(object, field + ".args", op_name + " takes " + std::to_string(op.params.size()) + " arguments");
      return Value();
    }
    // While checking, the work above was done for its faults alone; there is no component yet to
    // refer to.
    if (!built_) return Value();
    return Value(ValueRecord{{"target", Value(built_->components[target][chosen]->ref())},
                             {"op", Value(op_name)},
                             {"args", Value(std::move(args))}});
  }

  const CompiledScene& scene_;
  std::vector<std::string>* faults_;
  const Built* built_;
};

// Parses and checks a document into `scene`.
void compile_into(CompiledScene& s, std::string_view text) {
  // Goes from the document to its objects, their components, the field values and last the
  // nesting, as each step uses what the one before it stored. Faults go into the scene; only a
  // document whose outer shape is wrong ends the check early.
  auto top_fault = [&](const std::string& what) { s.faults.push_back(s.label + ": " + what); };
  try {
    s.doc = json::parse(text);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // The library's message opens with its own identifier in square brackets; only the text after
    // that is kept.
    const size_t prefix = what.find("] ");
    top_fault("malformed JSON: " + (prefix == std::string::npos ? what : what.substr(prefix + 2)));
    return;
  }
  // In checking mode: faults are written to the scene and no built objects are given.
  Converter check(s, &s.faults, nullptr);
  if (!s.doc.is_object()) {
    top_fault("expected a JSON object with \"objects\"");
    return;
  }
  for (const auto& [key, value] : s.doc.items()) {
    if (key != "build_index" && key != "objects") check.fault("", key, "unknown property");
  }
  if (s.doc.contains("build_index")) {
    const json& b = s.doc["build_index"];
    // Positions run from 0 to 999999. Any other value is a fault and leaves build_index empty.
    if (b.is_number_integer() && b.get<int64_t>() >= 0 && b.get<int64_t>() < 1000000) {
      s.build_index = b.get<int>();
    } else {
      check.fault("", "build_index", "expected a build position (0, 1, 2...), got " + shown(b));
    }
  }
  if (!s.doc.contains("objects") || !s.doc["objects"].is_array()) {
    check.fault("", "objects", "expected a list of objects");
    return;
  }
  const json& objects = s.doc["objects"];

  // Names first: references may point forward.
  s.objects.resize(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const json& o = objects[i];
    const std::string where = "objects[" + std::to_string(i) + "]";
    if (!o.is_object() || !o.contains("name") || !o["name"].is_string() ||
        o["name"].get_ref<const std::string&>().empty()) {
      s.faults.push_back(s.label + ": " + where + ": field \"name\": an object needs a name");
      continue;
    }
    s.objects[i].name = o["name"].get<std::string>();
    // emplace leaves an existing entry alone, so the name keeps meaning the first object for the
    // rest of the check.
    if (!s.by_name.emplace(s.objects[i].name, static_cast<int>(i)).second) {
      check.fault(s.objects[i].name, "name", "another object of this file has the same name");
    }
  }

  const ClassInfo* none = nullptr;
  for (size_t i = 0; i < objects.size(); ++i) {
    const json& o = objects[i];
    ObjectPlan& plan = s.objects[i];
    // Already reported in the pass over the names.
    if (plan.name.empty()) continue;
    const std::string& name = plan.name;
    for (const auto& [key, value] : o.items()) {
      static const char* const known[] = {"name",     "tag",      "active", "parent",
                                          "position", "rotation", "scale",  "components"};
      // The key is a std::string, so find compares the texts and not the pointers.
      if (std::find(std::begin(known), std::end(known), key) == std::end(known)) {
        check.fault(name, key, "unknown property");
      }
    }
    if (o.contains("tag")) {
      if (o["tag"].is_string()) {
        plan.tag = o["tag"].get<std::string>();
      } else {
        check.fault(name, "tag", "expected a string, got " + shown(o["tag"]));
      }
    }
    if (o.contains("active")) {
      if (o["active"].is_boolean()) {
        plan.active = o["active"].get<bool>();
      } else {
        check.fault(name, "active", "expected true or false, got " + shown(o["active"]));
      }
    }
    // A parent of null means the same as none.
    if (o.contains("parent") && !o["parent"].is_null()) {
      plan.parent = check.object_index(o["parent"], name, "parent");
      if (plan.parent == static_cast<int>(i)) {
        check.fault(name, "parent", "an object cannot be its own parent");
        // Made a root again so that the search for cycles does not report the same mistake a
        // second time.
        plan.parent = -1;
      }
    }
    // Each key comes with the place it fills in the plan. A missing key keeps the default, which
    // is 1 on each axis for the scale.
    for (auto [key, target] : {std::pair{"position", &plan.position}, std::pair{"rotation", &plan.rotation},
                               std::pair{"scale", &plan.scale}}) {
      if (!o.contains(key)) continue;
      auto n = numbers(o[key], 3);
      if (n) {
        *target = {(*n)[0], (*n)[1], (*n)[2]};
      } else {
        check.fault(name, key, not_a("a vector [x, y, z]", o[key]));
      }
    }
    if (!o.contains("components")) continue;
    const json& components = o["components"];
    if (!components.is_array()) {
      check.fault(name, "components", "expected a list of components, got " + shown(components));
      continue;
    }
    for (const json& c : components) {
      // Added before anything is checked, so a faulty component keeps its place with a null class
      // and those after it keep their positions.
      ComponentPlan& cs = plan.components.emplace_back();
      if (!c.is_object() || !c.contains("class") || !c["class"].is_string()) {
        check.fault(name, "class", "a component needs a class name");
        continue;
      }
      const std::string& cls = c["class"].get_ref<const std::string&>();
      cs.cls = platform::Registry::instance().find(cls);
      // A registered class without a create function cannot be made from a file, so it counts as
      // unknown too.
      if (!cs.cls || !cs.cls->create) {
        check.fault(name, "class", "unknown class \"" + cls + "\"");
        cs.cls = none;
        continue;
      }
      for (const auto& [key, value] : c.items()) {
        if (key != "class" && key != "enabled" && key != "fields") {
          check.fault(name, cls + "." + key, "unknown property of a component");
        }
      }
      if (c.contains("enabled")) {
        if (c["enabled"].is_boolean()) {
          cs.enabled = c["enabled"].get<bool>();
        } else {
          check.fault(name, "enabled", "expected true or false, got " + shown(c["enabled"]));
        }
      }
      if (!c.contains("fields")) continue;
      if (!c["fields"].is_object()) {
        check.fault(name, "fields", "expected an object of field values, got " + shown(c["fields"]));
        continue;
      }
      for (const auto& [key, value] : c["fields"].items()) {
        const platform::MemberInfo* f = cs.cls->field(key);
        if (!f) {
          check.fault(name, key, cls + " has no field \"" + key + "\"");
          continue;
        }
        // This is the address of the element inside s.doc, not of a copy, so it stays good for as
        // long as the scene does.
        cs.fields.emplace_back(f, &value);
      }
    }
  }

  // Field values last: component references need every object's classes.
  for (const ObjectPlan& plan : s.objects) {
    // The converted values are thrown away, as only the faults matter here; construct converts
    // again, when there are objects to refer to. Components with a faulty class have no fields
    // listed and pass through.
    for (const ComponentPlan& cs : plan.components) {
      for (const auto& [field, value] : cs.fields)
        check.convert(*value, *field->type, plan.name, field->name, field->range ? &*field->range : nullptr);
    }
  }

  // Parents must not form a cycle, and objects nest at most kMaxDepth deep. Each object's depth is
  // found once, so that this takes time in proportion to the number of objects.
  constexpr int kUnknown = 0, kOnPath = -1, kInCycle = -2;
  // Counts from 1 at a root. Zero and the negative values are the marks named above, so they
  // cannot be mistaken for a depth.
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
    // Coming back onto this climb closes a new cycle, and reaching a marked object joins one found
    // earlier. Objects that merely hang below a cycle are marked as well, since no root lies above
    // them.
    const bool cycle = at >= 0 && (depth[at] == kOnPath || depth[at] == kInCycle);
    int below = at < 0 || cycle ? 0 : depth[at];
    // Goes back from the top of the climb. With C under B and B under the root A, a climb from C
    // stores C, B, A and gives A 1, B 2 and C 3; a later D under C stops at once at C and gets 4.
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
}

// Shares ownership of the compiled scene, so a plan stays usable after the cache has replaced the
// entry for a changed file. It is made only for scenes without faults, and construct relies on
// that: every class is known, every parent exists and there are no cycles.
class FilePlan : public platform::ScenePlan {
 public:
  explicit FilePlan(std::shared_ptr<const CompiledScene> scene) : scene_(std::move(scene)) {}

  platform::ObjectRef construct(platform::Runtime& runtime) override {
    // building() answers true from here until the fields are filled; the matching decrement
    // follows after the last one.
    ++building_depth;
    const CompiledScene& s = *scene_;
    Built built;
    built.objects.reserve(s.objects.size());
    built.components.resize(s.objects.size());
    for (size_t i = 0; i < s.objects.size(); ++i) {
      const ObjectPlan& plan = s.objects[i];
      // The first pass makes every object with its components and leaves links and fields alone,
      // because either may point to an object later in the file.
      platform::ObjectRef ref = runtime.create_object(plan.name);
      platform::Object& o = *ref.get();
      o.set_tag(plan.tag);
      o.set_active(plan.active);
      o.set_local_position(plan.position);
      o.set_local_euler_angles(plan.rotation);
      o.set_local_scale(plan.scale);
      for (const ComponentPlan& cs : plan.components) {
        std::unique_ptr<platform::Component> made = cs.cls->create();
        made->set_enabled(cs.enabled);
        // The object takes over the component; the plain pointer is kept for filling fields and
        // for references to it.
        built.components[i].push_back(o.add_component(std::move(made), cs.cls->has_update, cs.cls->has_gui));
      }
      built.objects.push_back(ref);
    }
    // Needs all objects to exist, as a parent may come after its child in the file.
    for (size_t i = 0; i < s.objects.size(); ++i) {
      if (s.objects[i].parent >= 0) {
        built.objects[i]->set_parent(built.objects[s.objects[i].parent].get(), false);
      }
    }
    // In building mode: no list of faults, and references resolve to the objects made above.
    Converter convert(s, nullptr, &built);
    for (size_t i = 0; i < s.objects.size(); ++i) {
      const ObjectPlan& plan = s.objects[i];
      for (size_t c = 0; c < plan.components.size(); ++c) {
        platform::Component* target = built.components[i][c];
        for (const auto& [field, value] : plan.components[c].fields) {
          std::string why;
          // The value was converted without a fault when the file was checked, and no range is
          // passed again. Should the write still refuse it, the reason is logged and the other
          // fields are filled all the same.
          if (!field->type->write(field->access(target),
                                  convert.convert(*value, *field->type, plan.name, field->name), &why)) {
            runtime.log().error(s.label + ": object \"" + plan.name + "\": field \"" + field->name +
                                "\": " + why);
          }
        }
      }
    }
    --building_depth;
    // The first root in file order stands for the whole scene; further roots are built but not
    // returned. Without cycles any list of objects has a root, so the empty reference below is for
    // a file with no objects.
    for (size_t i = 0; i < s.objects.size(); ++i) {
      if (s.objects[i].parent < 0) return built.objects[i];
    }
    return {};
  }

 private:
  std::shared_ptr<const CompiledScene> scene_;
};

// The name becomes part of a path, and must stay one file directly in the templates directory:
// "car" passes, while "../car", "cars/red", ".car" and an empty name do not.
bool safe_template_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

}  // namespace

std::shared_ptr<const CompiledScene> SceneCache::find(const fs::path& file,
                                                      fs::file_time_type modified) const {
  // The times must be equal, not merely no newer, so a file put back with an older time is read
  // again too. Null means that the caller has to compile.
  auto it = entries_.find(file);
  return it != entries_.end() && it->second.modified == modified ? it->second.scene : nullptr;
}

void SceneCache::keep(const fs::path& file, fs::file_time_type modified,
                      std::shared_ptr<const CompiledScene> scene) {
  // Replaces the scene of an earlier state of the file; plans already made from that one hold it
  // themselves.
  entries_[file] = {modified, std::move(scene)};
}

// Without a cache the library makes one of its own. A cache passed in can serve several libraries,
// which then share the compiled scenes.
SceneLibrary::SceneLibrary(fs::path directory, std::shared_ptr<SceneCache> cache)
    : directory_(std::move(directory)), cache_(cache ? std::move(cache) : std::make_shared<SceneCache>()) {}
SceneLibrary::~SceneLibrary() = default;

bool SceneLibrary::building() {
  // The count belongs to this source file and not to a library, so this is true while a plan of
  // any library is being built.
  return building_depth > 0;
}

std::vector<std::string> SceneLibrary::scene_names() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code given, a directory that is missing yields no names instead of an
  // exception. Subdirectories are not entered, so templates and assets are not taken for scenes.
  for (const auto& entry : fs::directory_iterator(directory_, ec)) {
    if (entry.path().extension() == ".json" && entry.is_regular_file(ec)) {
      names.push_back(entry.path().stem().string());
    }
  }
  // Directories list their files in no fixed order. Sorting makes the order of registration, and
  // so which file wins a disputed build position, the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<const CompiledScene> SceneLibrary::compile(std::string_view text, std::string label,
                                                           bool is_template) {
  // Filled in the place where it will stay, since its field plans point into its own document. The
  // caller gets a scene in any case and has to look at its faults.
  auto scene = std::make_shared<CompiledScene>();
  scene->label = std::move(label);
  scene->is_template = is_template;
  compile_into(*scene, text);
  return scene;
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::plan(std::shared_ptr<const CompiledScene> scene,
                                                        platform::Log& log) {
  // All faults are logged, not just the first, and null tells the caller that nothing can be
  // built.
  if (!scene->faults.empty()) {
    for (const std::string& f : scene->faults) log.error(f);
    return nullptr;
  }
  return std::make_unique<FilePlan>(std::move(scene));
}

const std::vector<std::string>& SceneLibrary::faults(const CompiledScene& scene) {
  return scene.faults;
}

std::shared_ptr<const CompiledScene> SceneLibrary::load(const fs::path& file, const std::string& label,
                                                        bool is_template) {
  std::error_code ec;
  // Taken before the file is read: if it is written to in between, the scene is kept under the
  // older time and the next load reads it again.
  const auto modified = fs::last_write_time(file, ec);
  if (!ec) {
    if (auto kept = cache_->find(file, modified)) return kept;
  }
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) {
    // A file that cannot be read comes back as a scene with one fault, so callers need no second
    // way of handling errors. It is not kept, and the next load tries the file again.
    auto missing = std::make_shared<CompiledScene>();
    missing->label = label;
    missing->faults.push_back(label + ": cannot be read");
    return missing;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::shared_ptr<const CompiledScene> scene = compile(text.str(), label, is_template);
  cache_->keep(file, modified, scene);
  return scene;
}

std::unique_ptr<platform::ScenePlan> SceneLibrary::prepare(platform::Runtime& runtime, const fs::path& file,
                                                           const std::string& label, bool is_template) {
  std::shared_ptr<const CompiledScene> scene = load(file, label, is_template);
  // Counted each time, also for a scene from the cache, because its faults are logged each time as
  // well.
  faults_reported_ += static_cast<int>(scene->faults.size());
  return plan(std::move(scene), runtime.log());
}

int SceneLibrary::report_unplaced_faults(platform::Log& log) {
  int written = 0;
  for (const std::string& name : scene_names()) {
    const std::string file = name + ".json";
    std::shared_ptr<const CompiledScene> scene = load(directory_ / file, file, false);
    // Scenes with a build position are left out. One whose JSON is malformed or whose build_index
    // is faulty has no position, so it is reported here.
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
  // A missing template is no fault of a file, so nothing is logged or counted here.
  if (!fs::exists(directory_ / file)) return nullptr;
  return prepare(runtime, directory_ / file, file, true);
}

namespace {
// A material entry has a texture name, an offset [x, y], both or neither, and nothing else.
bool valid_material(const json& entry) {
  if (!entry.is_object()) return false;
  for (const auto& [key, value] : entry.items()) {
    // Any key other than these two makes the entry invalid, while an empty object passes and
    // changes nothing.
    const bool ok = key == "main_texture" ? value.is_string()
                                          : key == "offset" && value.is_array() && value.size() == 2 &&
                                                value[0].is_number() && value[1].is_number();
    if (!ok) return false;
  }
  return true;
}
}  // namespace

// scenes/assets/materials.json: every shared material with the texture it is authored with, given
// to each fresh app before anything is loaded, as an engine's assets are.
//   { "materials": { "Car1Paint": { "main_texture": "car1_red", "offset": [0, 0] } } }
void SceneLibrary::install_materials(platform::Runtime& runtime) {
  const fs::path file = directory_ / "assets" / "materials.json";
  std::error_code ec;
  // The file is optional; without it no materials are set.
  if (!fs::exists(file, ec)) return;
  const std::string label = "assets/materials.json";
  auto fault = [&](const std::string& what) {
    runtime.log().error(label + ": " + what);
    ++faults_reported_;
  };
  std::ifstream in(file);
  // Without exceptions, text that is not JSON gives a discarded value and ends in the same fault
  // as a document of the wrong shape.
  const json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("materials") || !doc["materials"].is_object()) {
    fault("expected an object with \"materials\": { NAME: { \"main_texture\": TEXT, \"offset\": [x, y] } }");
    return;
  }
  for (const auto& [name, entry] : doc["materials"].items()) {
    if (!valid_material(entry)) {
      fault("material \"" + name + "\": expected { \"main_texture\": TEXT, \"offset\": [x, y] }");
      // One bad material does not keep the others from being installed.
      continue;
    }
    // A reference, so the material is changed in place, and a property that the entry leaves out
    // keeps the value it had.
    platform::Material& material = runtime.materials().get(name);
    if (entry.contains("main_texture")) material.main_texture = entry["main_texture"].get<std::string>();
    if (entry.contains("offset")) {
      material.texture_offset = {entry["offset"][0].get<float>(), entry["offset"][1].get<float>()};
    }
  }
}

void SceneLibrary::install(platform::Runtime& runtime) {
  install_materials(runtime);
  // Which file holds each build position, so that a second claim can name the first.
  std::map<int, std::string> positions;
  for (const std::string& name : scene_names()) {
    const std::string file = name + ".json";
    // Loaded here only for its build position; faults inside the scene are logged when it is
    // prepared. A scene with faults is registered all the same.
    std::shared_ptr<const CompiledScene> scene = load(directory_ / file, file, false);
    int position = -1;
    if (scene->build_index) {
      // If a.json and b.json both ask for position 0, a.json comes first by name and gets it;
      // b.json is reported and registered with -1.
      auto [it, fresh] = positions.emplace(*scene->build_index, file);
      if (fresh) {
        position = *scene->build_index;
      } else {
        runtime.log().error(file + ": field \"build_index\": build position " + std::to_string(it->first) +
                            " is already " + it->second + "'s");
        ++faults_reported_;
      }
    }
    // The callback has its own copy of the name and goes through load again when the scene is
    // wanted, so a file changed since then is compiled anew.
    runtime.register_scene(name, position,
                           [this, name](platform::Runtime& rt) { return prepare_scene(rt, name); });
  }
  runtime.set_template_source(
      [this](platform::Runtime& rt, std::string_view name) { return prepare_template(rt, name); });
}

}  // namespace app
