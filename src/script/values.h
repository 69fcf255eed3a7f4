#pragma once
// Values written in scripts, and comparisons with what the game holds.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/reflect.h"
#include "session/paths.h"
#include "session/words.h"

namespace session {
class Game;
}

namespace script {

// The language speaks of the game session's words, paths and places.
using session::Access;
using session::Game;
using session::Path;
using session::PathStep;
using session::Place;
using session::Resolved;
using session::Variables;
using session::Word;

// A VALUE as written: one word (a number, true/false, none, a text, a colour name, a tuple such as
// (1, 0, 0, 1), a path or $NAME), or integer or float arithmetic such as $A + $B or $A - 3.
struct ValueExpr {
  std::vector<std::pair<char, Word>> terms;  // the sign of the first term is '+'
  std::string text;                          // as written

  bool uses_variables() const;
};

struct Converted {
  platform::Value value;
  std::string error;
  bool missing = false;  // a path in it named nothing at the moment
  bool ok() const { return error.empty(); }
};

// The value written, as a value of the given kind. References are resolved now.
Converted convert(const ValueExpr& expr, platform::Kind kind, platform::Runtime& runtime,
                  const Variables& variables);

// The kind a value read from the game is compared as; nothing for lists, records and events.
std::optional<platform::Kind> kind_of(const platform::Value& value);

enum class CompareOp { eq, ne, lt, le, gt, ge };
std::optional<CompareOp> parse_compare_op(const Word& word);
const char* compare_op_text(CompareOp op);

// How close two values must be to count as equal: exact, or within a distance per axis, or within
// a distance in degrees (angles wrap at 360).
struct Tolerance {
  double distance = 0;
  bool angles = false;
};

struct Outcome {
  bool held = false;
  std::string error;     // the two cannot be compared (or the written value names nothing now)
  bool missing = false;  // the error is that a path in the written value names nothing now
  platform::Value expected;
};

// Compares `actual` with the written value in the actual value's own precision: a 32-bit float
// compares as a 32-bit float.
Outcome compare(const platform::Value& actual, CompareOp op, const ValueExpr& expected, Tolerance tolerance,
                platform::Runtime& runtime, const Variables& variables);

// Number words: an integer, or a decimal number.
bool parse_integer(const Word& word, long long& out);
bool parse_number(const Word& word, double& out);
// Why a word written as a number is refused: not decimal (0x10) or beyond the float range (1e300).
// Empty for a number and for a word that is no number at all.
std::string number_fault(const Word& word);

}  // namespace script
