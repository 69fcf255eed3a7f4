/*
 * Turns words written in a script into typed values and compares them with values the game holds.
 * convert passes a single word to word_value, which reads a literal, a kept variable or a path,
 * and adds up several terms itself. A failure travels as text in the error field up to compare,
 * which converts the written side to the kind of the actual value before testing the two. No state
 * is kept between calls: variables and places are looked up each time, so one expression can give
 * different values later.
 */
#include "script/values.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace script {

using namespace session;

using platform::Kind;
using platform::Value;

namespace {

// True only for $ followed by letters, digits or underscores. $HP2 is looked up directly among the
// variables, while $A.x is not bare and is read as a path by reference.
bool bare_variable(const Word& w) {
  if (w.any_quoted || w.text.size() < 2 || w.text[0] != '$') return false;
  for (size_t i = 1; i < w.text.size(); ++i) {
    const char c = w.text[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// Leaves the number of parts to the caller, which knows how many its kind needs. One unreadable
// part refuses the whole tuple.
std::optional<std::vector<double>> tuple(const Word& w) {
  if (w.any_quoted || w.text.size() < 2 || w.text.front() != '(' || w.text.back() != ')') return std::nullopt;
  std::vector<double> out;
  std::string inner = w.text.substr(1, w.text.size() - 2);
  size_t start = 0;
  // The bound is <= so that an empty last part is still seen: for (1,) start becomes 2, equal to
  // the size of "1,", and the empty part is refused. () fails the same way on its first pass.
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    std::string part = inner.substr(start, comma - start);
    const size_t a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    Word number{part.substr(a, b + 1 - a), {}, false};
    // parse_number takes a Word, so the part is wrapped as an unquoted one, with one false flag
    // for each character.
    number.quoted.assign(number.text.size(), false);
    double d;
    if (!parse_number(number, d)) return std::nullopt;
    out.push_back(d);
    start = comma + 1;
  }
  return out;
}

const char* kind_text(Kind kind) {
  switch (kind) {
    case Kind::boolean:
      return "true or false";
    case Kind::integer:
      return "an integer";
    case Kind::number:
      return "a number";
    case Kind::text:
      return "a text";
    case Kind::color:
      return "a colour: (r, g, b, a), (r, g, b), white, black, grey or yellow";
    case Kind::vec2:
      return "a vector (x, y)";
    case Kind::vec3:
      return "a vector (x, y, z)";
    case Kind::object:
      return "an object (a path, $NAME or none)";
    case Kind::component:
      return "a component (a path, $NAME or none)";
    case Kind::asset:
      return "an asset's name";
    default:
      return "a value that cannot be written in a script";
  }
}

// The error must not be empty, because ok() looks at nothing else and would report success.
Converted failure(std::string error, bool missing = false) {
  Converted c;
  c.error = std::move(error);
  c.missing = missing;
  return c;
}

// A value already held (a kept value, or a field read through a path) as a value of `kind`.
Converted fit(const Value& v, Kind kind, const std::string& text) {
  Converted c;
  // None fits every kind. An empty value without an error is a success, so callers must be ready
  // for one.
  if (v.empty()) return c;
  switch (kind) {
    case Kind::number:
      // An integer widens to a number, but not the reverse: a float wanted as an integer reaches
      // the default case, where the kinds differ, and fails. The comma expression assigns the
      // value and then returns c.
      if (auto* i = v.as<int>()) return c.value = Value(static_cast<float>(*i)), c;
      if (v.as<float>()) return c.value = v, c;
      break;
    case Kind::object:
    case Kind::component:
      // Either sort of reference passes for either kind, unconverted; same can compare an object
      // with a component.
      if (v.as<platform::ObjectRef>() || v.as<platform::ComponentRef>()) return c.value = v, c;
      break;
    case Kind::asset:
      // kind_of reports a held string as text and never as asset, so the default test would refuse
      // it.
      if (v.as<std::string>()) return c.value = v, c;
      break;
    case Kind::text:
      // An integer stands for its decimal text, as the same number written in the script does.
      if (auto* i = v.as<int>()) return c.value = Value(std::to_string(*i)), c;
      if (v.as<std::string>()) return c.value = v, c;
      break;
    default:
      if (kind_of(v) == kind) return c.value = v, c;
  }
  return failure("expected " + std::string(kind_text(kind)) + ", but " + text + " is " + describe_value(v));
}

// Gives back whatever kind the place holds. A caller that needs a certain kind has to pass the
// result on to fit.
Converted reference(const Word& w, platform::Runtime& runtime, const Variables& variables) {
  std::string error;
  std::optional<Path> path = parse_path(w, error);
  if (!path) return failure(error);
  Resolved r = resolve(*path, runtime, variables);
  if (!r.ok()) return failure(r.error, r.missing);
  Converted c;
  c.value = r.place.read();
  return c;
}

Converted word_value(const Word& w, Kind kind, platform::Runtime& runtime, const Variables& variables) {
  // Tested before the kind, so none gives an empty value even where a number or a text is wanted.
  if (w.is("none")) return Converted{};
  // Must come before the path branch, which would also take a word starting with $. Variables are
  // keyed without the $, hence the substr.
  if (bare_variable(w)) {
    auto it = variables.find(std::string_view(w.text).substr(1));
    if (it == variables.end()) return failure("nothing is kept as " + w.text);
    return fit(it->second, kind, w.text);
  }
  if (!w.any_quoted && !w.text.empty() && w.text[0] == '$') {
    Converted c = reference(w, runtime, variables);
    return c.ok() ? fit(c.value, kind, w.text) : c;
  }
  const std::string wanted = std::string("expected ") + kind_text(kind) + ", got " + w.written();
  Converted c;
  switch (kind) {
    case Kind::boolean:
      if (w.is("true") || w.is("false")) return c.value = Value(w.text == "true"), c;
      return failure(wanted);
    case Kind::integer: {
      long long n;
      if (!parse_integer(w, n)) return failure(wanted);
      // parse_integer accepts 64-bit values, so 2147483648 gets this far and has to be refused
      // before the cast to int.
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        return failure(w.text + " does not fit in a 32-bit integer");
      }
      return c.value = Value(static_cast<int>(n)), c;
    }
    case Kind::number: {
      double d;
      if (!parse_number(w, d)) {
        // number_fault can name the cause: 1e300 is reported as beyond the range, while abc gets
        // the general message.
        const std::string why = number_fault(w);
        return failure(why.empty() ? wanted : why);
      }
      return c.value = Value(static_cast<float>(d)), c;
    }
    case Kind::text:
    case Kind::asset:
      // The word is taken as it stands: 12 becomes the text "12", and an asset's name is not
      // looked up here.
      return c.value = Value(w.text), c;
    case Kind::color: {
      if (w.is("white")) return c.value = Value(platform::Color::white()), c;
      if (w.is("black")) return c.value = Value(platform::Color::black()), c;
      if (w.is("grey")) return c.value = Value(platform::Color::grey()), c;
      if (w.is("yellow")) return c.value = Value(platform::Color::yellow()), c;
      auto t = tuple(w);
      if (!t || (t->size() != 3 && t->size() != 4)) return failure(wanted);
      auto f = [&](size_t i) { return static_cast<float>((*t)[i]); };
      // Three parts mean an opaque colour: (1, 0, 0) gives (1, 0, 0, 1). The size test also keeps
      // f(3) from reading past a tuple of three.
      return c.value = Value(platform::Color{f(0), f(1), f(2), t->size() == 4 ? f(3) : 1.0f}), c;
    }
    case Kind::vec2: {
      auto t = tuple(w);
      if (!t || t->size() != 2) return failure(wanted);
      return c.value = Value(platform::Vec2{static_cast<float>((*t)[0]), static_cast<float>((*t)[1])}), c;
    }
    case Kind::vec3: {
      auto t = tuple(w);
      if (!t || t->size() != 3) return failure(wanted);
      return c.value = Value(platform::Vec3{static_cast<float>((*t)[0]), static_cast<float>((*t)[1]),
                                            static_cast<float>((*t)[2])}),
             c;
    }
    case Kind::object:
    case Kind::component:
      // Not passed through fit, so a path that leads to a number comes back as that number.
      // compare checks for this before it calls same.
      return reference(w, runtime, variables);
    default:
      return failure(std::string("a ") +
                     (kind == Kind::list     ? "list"
                      : kind == Kind::record ? "record"
                                             : "listener list") +
                     " is not written in one value: set its entries or members one by one");
  }
}

}  // namespace

// Counts paths that begin at a variable, such as $A.x, as well as bare names.
bool ValueExpr::uses_variables() const {
  for (const auto& [sign, w] : terms) {
    if (!w.any_quoted && !w.text.empty() && w.text[0] == '$') return true;
  }
  return false;
}

// The whole word must be consumed: 12a stops at the a and 1.5 at the point, so both are refused.
// out may be written even when the result is false.
bool parse_integer(const Word& w, long long& out) {
  if (w.any_quoted || w.text.empty()) return false;
  const char* begin = w.text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left from earlier
  // would refuse a good number.
  errno = 0;
  out = std::strtoll(begin, &end, 10);
  // strtoll skips leading blanks and takes a plus sign. The search refuses both, so +5 is no
  // integer while -5 is.
  return errno == 0 && end == begin + w.text.size() && w.text.find_first_of(" \t+") == std::string::npos;
}

namespace {
// Keeps the reason for a refusal, so that parse_number and number_fault share one reading and
// cannot disagree.
enum class NumberRead { number, not_a_number, not_decimal, beyond_range };

NumberRead read_number(const Word& w, double& out) {
  if (w.any_quoted || w.text.empty()) return NumberRead::not_a_number;
  const char c = w.text[0];
  // Rules out words strtod would take, such as inf, nan and +5. A minus can still lead to -inf,
  // which the search for letters below stops.
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return NumberRead::not_a_number;
  // strtod also reads hexadecimal numbers, infinity and NaN, none of which a script writes.
  if (w.text.find_first_of("xX") != std::string::npos) return NumberRead::not_decimal;
  if (w.text.find_first_of("pPiInN") != std::string::npos) return NumberRead::not_a_number;
  const char* begin = w.text.c_str();
  char* end = nullptr;
  out = std::strtod(begin, &end);
  if (end != begin + w.text.size()) return NumberRead::not_a_number;
  // Every number of the language ends up in a float somewhere; beyond its range it would be inf.
  if (!(std::fabs(out) <= std::numeric_limits<float>::max())) return NumberRead::beyond_range;
  return NumberRead::number;
}
}  // namespace

bool parse_number(const Word& w, double& out) {
  return read_number(w, out) == NumberRead::number;
}

std::string number_fault(const Word& w) {
  double ignored = 0;
  switch (read_number(w, ignored)) {
    case NumberRead::not_decimal:
      return w.text + " is not a decimal number";
    case NumberRead::beyond_range:
      return w.text + " is beyond the range of a number (about -3.4e38 to 3.4e38)";
    default:
      return {};
  }
}

// An empty value matches none of these types and gives nothing, the same answer as for a list, so
// a caller that allows none has to test for it first.
std::optional<Kind> kind_of(const Value& v) {
  if (v.as<bool>()) return Kind::boolean;
  if (v.as<int>()) return Kind::integer;
  if (v.as<float>()) return Kind::number;
  if (v.as<std::string>()) return Kind::text;
  if (v.as<platform::Color>()) return Kind::color;
  if (v.as<platform::Vec2>()) return Kind::vec2;
  if (v.as<platform::Vec3>()) return Kind::vec3;
  if (v.as<platform::ObjectRef>()) return Kind::object;
  if (v.as<platform::ComponentRef>()) return Kind::component;
  return std::nullopt;
}

Converted convert(const ValueExpr& expr, Kind kind, platform::Runtime& runtime, const Variables& variables) {
  // A lone term may be of any kind. Its sign is not looked at, which relies on the first sign
  // being '+'.
  if (expr.terms.size() == 1) return word_value(expr.terms[0].second, kind, runtime, variables);
  if (kind == Kind::text) {
    // Integer arithmetic where a text is wanted gives the result's decimal text.
    Converted whole = convert(expr, Kind::integer, runtime, variables);
    // The inner call cannot have exactly one term, so it went through the arithmetic below and its
    // success holds an int, as the dereference needs. 1 + 2 gives the text "3", while 1 + 0.5
    // fails.
    if (whole.ok()) whole.value = Value(std::to_string(*whole.value.as<int>()));
    return whole;
  }
  if (kind != Kind::integer && kind != Kind::number) {
    return failure("arithmetic gives a number, but " + std::string(kind_text(kind)) + " is wanted here");
  }
  // Integer arithmetic while every term is an integer; float arithmetic once one is not.
  long long whole = 0;
  double real = 0;
  bool integral = true;
  for (const auto& [sign, w] : expr.terms) {
    Value term;
    long long n = 0;
    double d = 0;
    // Integers are tried first because parse_number accepts them too and would turn 3 into a
    // float, ending the integer arithmetic.
    if (parse_integer(w, n)) {
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        return failure(w.text + " does not fit in a 32-bit integer");
      }
      term = Value(static_cast<int>(n));
    } else if (parse_number(w, d)) {
      term = Value(static_cast<float>(d));
    } else if (bare_variable(w)) {
      auto it = variables.find(std::string_view(w.text).substr(1));
      if (it == variables.end()) return failure("nothing is kept as " + w.text);
      term = it->second;
    } else if (!w.any_quoted && !w.text.empty() && w.text[0] == '$') {
      Converted c = reference(w, runtime, variables);
      if (!c.ok()) return c;
      term = c.value;
    }
    // A term that no branch above could read is still empty here and ends in one of the two
    // failures below, as does a variable that holds a text or none.
    if (auto* i = term.as<int>()) {
      n = *i;
      // Needed when a float came earlier, since the sum then continues in real and uses d.
      d = static_cast<double>(n);
    } else if (auto* f = term.as<float>()) {
      d = *f;
      // The first float carries the sum so far across: in 1 + 2 + 0.5, whole is 3, real becomes
      // 3.0 and then 3.5. This has to happen before integral is cleared, and only once.
      if (integral) real = static_cast<double>(whole);
      integral = false;
    } else if (const std::string why = number_fault(w); !why.empty()) {
      return failure(why);
    } else {
      return failure(w.written() + " is not a number, so it takes no part in arithmetic");
    }
    if (integral) {
      whole = sign == '-' ? whole - n : whole + n;
      // Checked after each term, so 2147483647 + 1 - 1 fails although its result would fit. The
      // check also keeps the 64-bit sum far from overflowing.
      if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) {
        return failure(expr.text + " does not fit in a 32-bit integer");
      }
    } else {
      real = sign == '-' ? real - d : real + d;
    }
  }
  Converted c;
  if (integral) {
    // An integer sum stays exact until here: 3 + 2 is added as integers and becomes 5.0f only if a
    // number is wanted.
    c.value = kind == Kind::number ? Value(static_cast<float>(whole)) : Value(static_cast<int>(whole));
  } else if (kind == Kind::integer) {
    return failure("expected an integer, but " + expr.text + " is not whole");
  } else {
    c.value = Value(static_cast<float>(real));
  }
  return c;
}

std::optional<CompareOp> parse_compare_op(const Word& w) {
  if (w.any_quoted) return std::nullopt;
  if (w.text == "==") return CompareOp::eq;
  if (w.text == "!=") return CompareOp::ne;
  if (w.text == "<") return CompareOp::lt;
  if (w.text == "<=") return CompareOp::le;
  if (w.text == ">") return CompareOp::gt;
  if (w.text == ">=") return CompareOp::ge;
  return std::nullopt;
}

const char* compare_op_text(CompareOp op) {
  switch (op) {
    case CompareOp::eq:
      return "==";
    case CompareOp::ne:
      return "!=";
    case CompareOp::lt:
      return "<";
    case CompareOp::le:
      return "<=";
    case CompareOp::gt:
      return ">";
    case CompareOp::ge:
      return ">=";
  }
  return "?";
}

namespace {

bool near(float a, float b, const Tolerance& t) {
  if (t.angles) {
    // Takes the shorter way round: 359 and 1 differ by 358, and min(358, 2) gives 2. fmod removes
    // whole turns first, so 370 and 10 are 0 apart.
    double d = std::fmod(std::fabs(static_cast<double>(a) - b), 360.0);
    return std::min(d, 360.0 - d) <= t.distance;
  }
  // Without a distance the floats are compared directly, which lets two equal infinities match;
  // their difference would be NaN.
  return t.distance > 0 ? std::fabs(static_cast<double>(a) - b) <= t.distance : a == b;
}

// Null stands for a value that is no reference, an empty reference or a target that is gone. A
// caller that must tell these apart has to test the type too.
platform::Object* object_of(const Value& v) {
  if (auto* o = v.as<platform::ObjectRef>()) return o->get();
  if (auto* c = v.as<platform::ComponentRef>()) {
    platform::Component* comp = c->get();
    return comp ? &comp->object() : nullptr;
  }
  return nullptr;
}

template <class T>
bool equal_as(const Value& a, const Value& b) {
  return a.as<T>() && b.as<T>() && *a.as<T>() == *b.as<T>();
}

// When a is a float or a vector, b must hold the same type or be empty, as it is dereferenced
// without a test. compare sees to that through convert.
bool same(const Value& a, const Value& b, const Tolerance& t) {
  if (a.empty() || b.empty()) {
    // An empty reference and one whose target is gone are both none.
    return object_of(a) == nullptr && object_of(b) == nullptr &&
           (a.empty() || a.as<platform::ObjectRef>() || a.as<platform::ComponentRef>()) &&
           (b.empty() || b.as<platform::ObjectRef>() || b.as<platform::ComponentRef>());
  }
  if (auto* x = a.as<float>()) return near(*x, *b.as<float>(), t);
  if (auto* x = a.as<platform::Vec3>()) {
    const auto& y = *b.as<platform::Vec3>();
    return near(x->x, y.x, t) && near(x->y, y.y, t) && near(x->z, y.z, t);
  }
  if (auto* x = a.as<platform::Vec2>()) {
    const auto& y = *b.as<platform::Vec2>();
    return near(x->x, y.x, t) && near(x->y, y.y, t);
  }
  // Two components are equal only if they are the same one; two different components on one object
  // are not.
  if (auto* x = a.as<platform::ComponentRef>(); x && b.as<platform::ComponentRef>()) {
    return x->get() == b.as<platform::ComponentRef>()->get();
  }
  // At least one side is an object by now, so a component equals the object it belongs to.
  if (kind_of(a) == Kind::object || kind_of(a) == Kind::component) return object_of(a) == object_of(b);
  // The tolerance plays no part for these types.
  return equal_as<bool>(a, b) || equal_as<int>(a, b) || equal_as<std::string>(a, b) ||
         equal_as<platform::Color>(a, b);
}

// The kind to read a written value as when the game's value is none.
Kind guess_kind(const ValueExpr& e) {
  if (e.terms.size() != 1) return Kind::number;
  const Word& w = e.terms[0].second;
  double d;
  // Number will do for integers too: neither equals none, so it matters only that the conversion
  // succeeds.
  if (parse_number(w, d)) return Kind::number;
  if (w.is("true") || w.is("false")) return Kind::boolean;
  if (Path::looks_like(w)) return Kind::object;
  return Kind::text;
}

}  // namespace

Outcome compare(const Value& actual, CompareOp op, const ValueExpr& expected, Tolerance tolerance,
                platform::Runtime& runtime, const Variables& variables) {
  Outcome out;
  std::optional<Kind> kind = actual.empty() ? guess_kind(expected) : kind_of(actual);
  if (!kind) {
    out.error = "a list or record is compared through its entries or its .size";
    return out;
  }
  // A game float of 0.1f equals a written 0.1 because the latter is cast to float here. An integer
  // compared with 2.5 ends here with an error, not with false.
  Converted e = convert(expected, *kind, runtime, variables);
  if (!e.ok()) {
    out.error = e.error;
    out.missing = e.missing;
    return out;
  }
  out.expected = e.value;
  const bool ordered = op != CompareOp::eq && op != CompareOp::ne;
  if (!ordered) {
    if (actual.empty()) {
      // Kinds can still differ after convert, since a path wanted as an object or component is
      // read without fit. Such a pair is unequal and must not reach same, where a reference whose
      // target is gone and a number would both give a null object and so match. An object and a
      // component may be mixed.
      out.held = same(actual, e.value, tolerance);
    } else if (kind_of(e.value) != kind && !e.value.empty() &&
               !((*kind == Kind::object || *kind == Kind::component) &&
                 (kind_of(e.value) == Kind::object || kind_of(e.value) == Kind::component))) {
      out.held = false;
    } else {
      out.held = same(actual, e.value, tolerance);
    }
    // Reached only after a successful conversion, so != with a path that names nothing is an error
    // and not true.
    if (op == CompareOp::ne) out.held = !out.held;
    return out;
  }
  double a, b;
  // A double holds every int and float exactly, so nothing is lost. None on either side fails both
  // tests and gives the error below.
  if (auto* i = actual.as<int>(); i && e.value.as<int>()) {
    a = *i;
    b = *e.value.as<int>();
  } else if (auto* f = actual.as<float>(); f && e.value.as<float>()) {
    a = *f;
    b = *e.value.as<float>();
  } else {
    out.error = std::string(compare_op_text(op)) + " compares numbers; use == or != here";
    return out;
  }
  switch (op) {
    case CompareOp::lt:
      out.held = a < b;
      break;
    case CompareOp::le:
      out.held = a <= b;
      break;
    case CompareOp::gt:
      out.held = a > b;
      break;
    default:
      // Only ge is left here, as eq and ne have returned above.
      out.held = a >= b;
      break;
  }
  return out;
}

}  // namespace script
