/*
 * Turns a script's word into a Path, follows that Path to a Place in the running program, and
 * prints values back in script notation. parse_path works on the text and the class registry
 * alone, so a Path can be parsed once and resolved later. resolve first finds the root, then moves
 * one Place along step by step. Its faults are marked as missing state or as script mistakes.
 * describe_value and path_of go the other way, from live values to text for messages.
 */
#include "session/paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <typeindex>

namespace session {

using platform::ClassInfo;
using platform::Kind;
using platform::Registry;
using platform::Value;

namespace {

// The cast matters: isalnum is undefined for a negative char, which a byte of 0x80 or more can be
// where char is signed.
bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A cursor over one word, whose text and quoted flags run in parallel, one flag per byte. Quoted
// characters do not count as punctuation, so in #"a.b" the dot belongs to the name. It keeps a
// reference to the word, which must outlive it.
class PathReader {
 public:
  explicit PathReader(const Word& w) : w_(w) {}
  bool at_end() const { return i_ >= w_.text.size(); }
  // An unquoted punctuation character here.
  bool at(char c) const { return !at_end() && !w_.quoted[i_] && w_.text[i_] == c; }
  bool take(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
  }
  // All or nothing: the position moves once every character has matched unquoted. The flags can be
  // indexed without a bounds check because a successful compare proves that all of s lies within
  // the text.
  bool take(std::string_view s) {
    if (w_.text.compare(i_, s.size(), s) != 0) return false;
    for (size_t k = 0; k < s.size(); ++k) {
      if (w_.quoted[i_ + k]) return false;
    }
    i_ += s.size();
    return true;
  }
  // Stops at a quoted character as well as at punctuation and may return an empty text without
  // moving, so callers test for that where a name is required.
  std::string identifier() {
    std::string out;
    while (!at_end() && !w_.quoted[i_] && ident_char(w_.text[i_])) out += w_.text[i_++];
    return out;
  }
  // A name: everything up to an unquoted "/", "." or "[".
  std::string name() {
    // at() is false for quoted characters, so these are taken whatever they are, while an unquoted
    // "/", "." or "[" is left for the step loop.
    std::string out;
    while (!at_end() && !at('/') && !at('.') && !at('[')) out += w_.text[i_++];
    return out;
  }
  // The character here, all of its bytes (a UTF-8 character is one to the reader).
  std::string here() const {
    if (at_end()) return {};
    // UTF-8 continuation bytes have the form 10xxxxxx. For the bytes C3 A9, A9 & C0 is 80, so both
    // are returned and a message does not cut the character in half.
    size_t end = i_ + 1;
    while (end < w_.text.size() && (static_cast<unsigned char>(w_.text[end]) & 0xC0) == 0x80) ++end;
    return w_.text.substr(i_, end - i_);
  }

 private:
  const Word& w_;
  size_t i_ = 0;
};

// Returns null with the reason in error; on success error is left as it was.
const ClassInfo* class_named(const std::string& name, std::string& error) {
  const ClassInfo* info = Registry::instance().find(name);
  if (!info) {
    std::vector<std::string> names;
    for (const ClassInfo* c : Registry::instance().classes()) names.push_back(c->name);
    error = "no class \"" + name + "\" is registered" + did_you_mean(name, names);
  }
  return info;
}

}  // namespace

// Judges by the opening alone, and a quoted first character rules a path out. A path that starts
// with a bare class name gives false here although parse_path accepts it.
bool Path::looks_like(const Word& w) {
  if (w.text.empty() || w.quoted[0]) return false;
  const char c = w.text[0];
  return c == '#' || c == '@' || c == '$' || w.text.rfind("tag:", 0) == 0;
}

// The opening characters choose the root, then the loop reads steps to the end of the word.
// "#Car/Engine.gears[2]" becomes root object "Car" with the steps component "Engine", field
// "gears" and index 2, provided a class Engine is registered. Whether those things exist on the
// object is left to resolve.
std::optional<Path> parse_path(const Word& word, std::string& error) {
  Path p;
  p.text = word.written();
  PathReader in(word);
  if (in.take('#')) {
    p.root = Path::Root::object;
    p.name = in.name();
    // The comma expression stores the message first and then yields nullopt as the result; the
    // other faults here use the same form.
    if (p.name.empty()) return error = "a name must follow \"#\" in " + p.text, std::nullopt;
  } else if (in.take("tag:")) {
    // Tested before the class branch, where identifier() would take "tag" for a class name and
    // stop at the colon.
    p.root = Path::Root::tag;
    p.name = in.name();
    if (p.name.empty()) return error = "a tag must follow \"tag:\" in " + p.text, std::nullopt;
  } else if (in.take('@')) {
    p.root = Path::Root::service;
    p.name = in.identifier();
    if (!Registry::instance().service(p.name)) {
      std::vector<std::string> names;
      for (const ClassInfo* c : Registry::instance().services()) names.push_back("@" + c->name);
      return error = "no platform service \"@" + p.name + "\"" + did_you_mean("@" + p.name, names),
             std::nullopt;
    }
  } else if (in.take('$')) {
    p.root = Path::Root::variable;
    p.name = in.identifier();
    if (p.name.empty()) return error = "a name must follow \"$\" in " + p.text, std::nullopt;
  } else {
    p.root = Path::Root::single;
    p.name = in.identifier();
    // identifier() also accepts leading digits, so a word such as "12" gets this far and is turned
    // away here instead of being looked up as a class.
    if (p.name.empty() || (!std::isalpha(static_cast<unsigned char>(p.name[0])) && p.name[0] != '_')) {
      return error = "\"" + word.text + "\" is not a path (#name, Class, tag:Tag, @service or $name)",
             std::nullopt;
    }
    const ClassInfo* info = class_named(p.name, error);
    if (!info) return std::nullopt;
    // "::" is recognised only directly after the class name. The field is checked now, since
    // class-wide fields are known from the class without any live object.
    if (in.take("::")) {
      p.root = Path::Root::static_field;
      p.member = in.identifier();
      if (!info->static_field(p.member)) {
        return error = p.name + " has no class-wide field \"" + p.member + "\"", std::nullopt;
      }
    }
  }
  // Each pass consumes at least one character or returns, so the loop ends. A step starts out as
  // kind field, which is why the "." branch sets only the name.
  while (!in.at_end()) {
    PathStep s;
    if (in.take('/')) {
      s.kind = PathStep::Kind::component;
      s.name = in.identifier();
      if (!class_named(s.name, error)) return std::nullopt;
    } else if (in.take('.')) {
      s.name = in.identifier();
      if (s.name.empty()) return error = "a field name must follow \".\" in " + p.text, std::nullopt;
    } else if (in.take('[')) {
      s.kind = PathStep::Kind::index;
      const std::string digits = in.identifier();
      // identifier() takes letters too, so "[2a]" fails as a whole, and "[-1]" fails because "-"
      // gives an empty text. Nine digits at most, up to 999999999, keep stoll from throwing on
      // overflow.
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos || !in.take(']')) {
        return error = "an index is written [N] with N = 0, 1, 2... in " + p.text, std::nullopt;
      }
      s.index = std::stoll(digits);
    } else {
      return error = std::string("unexpected \"") + in.here() + "\" in " + p.text, std::nullopt;
    }
    p.steps.push_back(std::move(s));
  }
  return p;
}

// Inside this member Kind means Place::Kind, which hides the platform::Kind named at the top. The
// entry that a write would append has a null address and so reads as an empty value, as do a
// service and none.
Value Place::read() const {
  switch (kind) {
    case Kind::field:
      return address ? type->read(address) : Value();
    case Kind::object:
      return object ? Value(object) : Value();
    case Kind::component:
      return component ? Value(component) : Value();
    case Kind::value:
      return value;
    default:
      return Value();
  }
}

// A field gives null even when it holds a reference; resolving with Access::read is what turns
// such a field into an object or component first.
platform::Object* Place::as_object() const {
  if (kind == Kind::object) return object.get();
  if (platform::Component* c = as_component()) return &c->object();
  return nullptr;
}

// Runs in two phases: the root fills the place, then each step replaces it with what it leads to.
// The kind tells which members of the place count, as members from earlier steps may still be set.
// `where` grows with the path walked so far, so a fault names the point that was reached.
Resolved resolve(const Path& path, platform::Runtime& runtime, const Variables& variables, Access access,
                 size_t steps) {
  Resolved r;
  // An alias into the result: whatever the steps do to p is what gets returned.
  Place& p = r.place;
  std::string where = path.text;
  // Returns a copy of the result with the error set. The place in it may be half filled, so
  // callers must test ok() before using it.
  auto fail = [&](std::string error, bool missing) {
    r.error = std::move(error);
    r.missing = missing;
    return r;
  };
  // The address test keeps the entry that is still to be appended from being read.
  auto holds_reference = [&] {
    return p.kind == Place::Kind::field && p.address &&
           (p.type->kind == Kind::object || p.type->kind == Kind::component);
  };
  // Clears the whole place before copying the reference, so v must not live inside p. An empty
  // reference or any other value gives kind none, which is not itself a fault.
  auto take_reference = [&](const Value& v) {
    if (auto* o = v.as<platform::ObjectRef>(); o && *o) {
      p = Place{};
      p.kind = Place::Kind::object;
      p.object = *o;
    } else if (auto* c = v.as<platform::ComponentRef>(); c && *c) {
      p = Place{};
      p.kind = Place::Kind::component;
      p.component = *c;
    } else {
      p = Place{};
      p.kind = Place::Kind::none;
    }
  };

  switch (path.root) {
    case Path::Root::object:
      where = "#" + path.name;
      p.object = runtime.find(path.name);
      if (!p.object) {
        // A slip of the keyboard: the object nearest in spelling.
        std::vector<std::string> names;
        for (const platform::ObjectRef& o : runtime.objects()) {
          if (const platform::Object* object = o.get()) names.push_back(object->name());
        }
        const std::string near = nearest(path.name, names);
        return fail(
            "no object \"" + path.name + "\"" + (near.empty() ? "" : " (did you mean #" + near + "?)"), true);
      }
      p.kind = Place::Kind::object;
      break;
    case Path::Root::tag:
      where = "tag:" + path.name;
      p.object = runtime.find_with_tag(path.name);
      if (!p.object) return fail("no active object is tagged \"" + path.name + "\"", true);
      p.kind = Place::Kind::object;
      break;
    case Path::Root::single: {
      where = path.name;
      const ClassInfo* info = Registry::instance().find(path.name);
      if (!info) return fail("no class \"" + path.name + "\"", false);
      int found = 0;
      // Counts every match but keeps the first, so the message can give the number. The comparison
      // is by exact dynamic type: a component of a derived class does not count.
      for (const platform::ObjectRef& o : runtime.objects()) {
        for (const auto& c : o->components()) {
          const platform::Component& component = *c;
          if (std::type_index(typeid(component)) == info->type && found++ == 0) p.component = c->ref();
        }
      }
      // A class path that names no single component is the script's fault, not a state to expect.
      if (found != 1) {
        return fail(found == 0 ? "no live " + path.name
                               : std::to_string(found) + " live " + path.name +
                                     " components; name one as #object/" + path.name,
                    false);
      }
      p.kind = Place::Kind::component;
      break;
    }
    case Path::Root::static_field: {
      where = path.name + "::" + path.member;
      const ClassInfo* info = Registry::instance().find(path.name);
      const ClassInfo::Static* s = info ? info->static_field(path.member) : nullptr;
      if (!s) return fail(where + " is not a class-wide field", false);
      p.kind = Place::Kind::field;
      p.type = s->type;
      p.address = s->address;
      break;
    }
    case Path::Root::service: {
      where = "@" + path.name;
      const ClassInfo* info = Registry::instance().service(path.name);
      if (!info || !info->service) return fail("no platform service " + where, false);
      p.kind = Place::Kind::service;
      p.service_class = info;
      p.service = info->service(runtime);
      break;
    }
    case Path::Root::variable: {
      where = "$" + path.name;
      auto it = variables.find(path.name);
      if (it == variables.end()) return fail("nothing is kept as " + where, false);
      const Value& v = it->second;
      // An empty value and an empty reference both end as none, so a later step reports missing
      // state. A kept number or text becomes kind value, and a step after it is the script's
      // fault.
      if (v.as<platform::ObjectRef>() || v.as<platform::ComponentRef>() || v.empty()) {
        take_reference(v);
      } else {
        p.kind = Place::Kind::value;
        p.value = v;
      }
      break;
    }
  }

  // The default SIZE_MAX is cut down to the number of steps the path has.
  const size_t count = std::min(steps, path.steps.size());
  for (size_t k = 0; k < count; ++k) {
    const PathStep& s = path.steps[k];
    // Measured against the whole path, not the limit in `steps`, so a ".size" with more steps
    // after it is refused even when the walk would stop there.
    const bool last = k + 1 == path.steps.size();
    // A field that holds an object or component leads on to it.
    if (holds_reference()) take_reference(p.read());
    if (p.kind == Place::Kind::none) return fail(where + " is none", true);
    if (p.kind == Place::Kind::value) return fail(where + " is a value, not a reference", false);
    const std::string step_text = s.kind == PathStep::Kind::component ? "/" + s.name
                                  : s.kind == PathStep::Kind::index   ? "[" + std::to_string(s.index) + "]"
                                                                      : "." + s.name;
    switch (p.kind) {
      case Place::Kind::object: {
        platform::Object* o = p.object.get();
        if (!o) return fail(where + " is none", true);
        if (s.kind == PathStep::Kind::component) {
          const ClassInfo* wanted = Registry::instance().find(s.name);
          platform::Component* found = nullptr;
          for (const auto& c : o->components()) {
            const platform::Component& component = *c;
            if (wanted && std::type_index(typeid(component)) == wanted->type) {
              found = c.get();
              break;
            }
          }
          if (!found) return fail(where + " has no " + s.name, true);
          p.kind = Place::Kind::component;
          p.component = found->ref();
        } else if (s.kind == PathStep::Kind::field && s.name == "child" && k + 1 < count &&
                   path.steps[k + 1].kind == PathStep::Kind::index) {
          // ".child" and its index are one move: ++k consumes the index step too. For
          // "#Car.child[2]" k goes from 0 to 1 here and the loop then leaves at 2. If the limit
          // falls between the two steps, ".child" is refused below.
          const long long index = path.steps[++k].index;
          p.object = o->child(static_cast<size_t>(index));
          if (!p.object) {
            return fail(where + " has " + std::to_string(o->child_count()) + " children, no child[" +
                            std::to_string(index) + "]",
                        true);
          }
          where += ".child[" + std::to_string(index) + "]";
          // Skips the shared append at the end of the loop, which would add ".child" to `where` a
          // second time.
          continue;
        } else {
          return fail(where + " is an object: name one of its components with /Class (or .child[N])", false);
        }
        break;
      }
      case Place::Kind::component: {
        platform::Component* c = p.component.get();
        if (!c) return fail(where + " is none", true);
        if (s.kind == PathStep::Kind::field && s.name == "object") {
          p.kind = Place::Kind::object;
          p.object = c->object_ref();
          break;
        }
        const ClassInfo* info = Registry::instance().of(*c);
        const platform::MemberInfo* f =
            info && s.kind == PathStep::Kind::field ? info->field(s.name) : nullptr;
        if (!f) {
          return fail(where + (s.kind == PathStep::Kind::field
                                   ? " has no field \"" + s.name + "\""
                                   : " is a component: step to its object with .object first"),
                      false);
        }
        p.kind = Place::Kind::field;
        p.type = f->type;
        p.address = f->access(c);
        break;
      }
      case Place::Kind::service: {
        const platform::MemberInfo* f =
            s.kind == PathStep::Kind::field ? p.service_class->field(s.name) : nullptr;
        if (!f) return fail(where + " has no field \"" + s.name + "\"", false);
        p.kind = Place::Kind::field;
        p.type = f->type;
        p.address = f->access(p.service);
        break;
      }
      case Place::Kind::field: {
        // t stays bound to the type of the current field while p.type is reassigned below, so the
        // record branch can still look up the member after moving the address.
        const platform::TypeInfo& t = *p.type;
        if (t.kind == Kind::list && s.kind == PathStep::Kind::index) {
          const size_t n = t.size(p.address);
          const auto index = static_cast<size_t>(s.index);
          // With 3 entries, [2] is stepped into in place, [3] is accepted for a write alone, and
          // [4] fails for both kinds of access.
          if (index < n) {
            p.address = t.at(p.address, index);
            p.type = t.element;
          } else if (access == Access::write && index == n) {
            // The entry `set` appends; what follows it is resolved once it exists.
            p.list_type = &t;
            // The list's address must be saved before it is cleared. Returning at once leaves
            // later steps unfollowed, as there is no entry yet to follow them in.
            p.list = p.address;
            p.address = nullptr;
            p.type = t.element;
            return r;
          } else {
            return fail(where + " has " + std::to_string(n) + " entries, no [" + std::to_string(index) + "]",
                        true);
          }
        } else if (t.kind == Kind::list && s.kind == PathStep::Kind::field && s.name == "size" && last) {
          // The length is a computed copy with no address in the list, hence kind value rather
          // than field.
          p.kind = Place::Kind::value;
          p.value = Value(static_cast<int>(t.size(p.address)));
        } else if (t.kind == Kind::record && s.kind == PathStep::Kind::field && t.member(s.name)) {
          p.address = t.member(s.name)->access(p.address);
          p.type = t.member(s.name)->type;
        } else {
          return fail(where + " is " +
                          (t.kind == Kind::list ? "a list: step in with [N] or read .size"
                                                : "a " + t.name + " and has no \"" + step_text + "\""),
                      false);
        }
        break;
      }
      default:
        return fail(where + " cannot be followed by " + step_text, false);
    }
    where += step_text;
  }
  // The loop follows a reference only when another step comes after it, so the last one is handled
  // here. A write keeps the field itself, so that it can be given a new reference. Reading an
  // empty reference succeeds with kind none and no error.
  if (access == Access::read && holds_reference()) take_reference(p.read());
  return r;
}

namespace {

// The shortest text that reads back as the same 32-bit float.
std::string float_text(float f) {
  // Tries 6 to 9 significant digits; nine are enough for any finite float. 0.1f gives "0.1" at
  // once, since %g drops trailing zeros, while a third fails at 6 and 7 digits and becomes
  // "0.33333334" at 8. NaN equals nothing, so it leaves the loop with its 9-digit text.
  char buf[32];
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  return buf;
}

// The visitor for the kinds of data a value holds. Lists and records pass *this back to
// std::visit, so nested values are written by the same rules.
struct Describe {
  std::string operator()(std::monostate) const { return "none"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(int i) const { return std::to_string(i); }
  std::string operator()(float f) const { return float_text(f); }
  std::string operator()(const std::string& s) const { return in_quotes(s); }
  std::string operator()(const platform::Color& c) const {
    if (c == platform::Color::white()) return "white";
    if (c == platform::Color::black()) return "black";
    if (c == platform::Color::grey()) return "grey";
    if (c == platform::Color::yellow()) return "yellow";
    return "(" + float_text(c.r) + ", " + float_text(c.g) + ", " + float_text(c.b) + ", " + float_text(c.a) +
           ")";
  }
  std::string operator()(const platform::Vec2& v) const {
    return "(" + float_text(v.x) + ", " + float_text(v.y) + ")";
  }
  std::string operator()(const platform::Vec3& v) const {
    return "(" + float_text(v.x) + ", " + float_text(v.y) + ", " + float_text(v.z) + ")";
  }
  std::string operator()(const platform::ObjectRef& r) const {
    const platform::Object* o = r.get();
    // A reference whose object is gone reads the same as an empty value.
    return o ? path_of(*o) : "none";
  }
  std::string operator()(const platform::ComponentRef& r) const {
    const platform::Component* c = r.get();
    if (!c) return "none";
    const ClassInfo* info = Registry::instance().of(*c);
    // The owner's path comes first, so the text has the #name/Class form that parse_path reads;
    // "?" stands in for a class the registry does not know.
    return path_of(c->object()) + "/" + (info ? info->name : std::string("?"));
  }
  std::string operator()(const platform::ValueList& l) const {
    std::string out = "[";
    for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + std::visit(*this, l[i].data);
    return out + "]";
  }
  // Keys are written bare and texts in quotes, as in {name: "a", size: 2}.
  std::string operator()(const platform::ValueRecord& r) const {
    std::string out = "{";
    for (size_t i = 0; i < r.size(); ++i)
      out += (i ? ", " : "") + r[i].first + ": " + std::visit(*this, r[i].second.data);
    return out + "}";
  }
};

}  // namespace

std::string path_of(const platform::Object& o) {
  const std::string& n = o.name();
  // Quotes are needed where the reader would split the name: Wheel.L written bare would parse as
  // object Wheel and field L. An empty name is quoted too, because "#" alone is a fault.
  const bool plain = !n.empty() && n.find_first_of(" \t\"\\/.[#") == std::string::npos;
  return "#" + (plain ? n : in_quotes(n));
}

std::string describe_value(const Value& value) {
  return std::visit(Describe{}, value.data);
}

}  // namespace session
