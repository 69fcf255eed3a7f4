#include "fuzz/markup_text.h"

#include <cstdint>

namespace fuzz {

namespace {

// The sequence at the start of a text: a well-formed one with its code point, or the maximal part
// of one that cannot be completed (Unicode's "maximal subpart"; at least its first byte).
struct Sequence {
  size_t length = 1;
  bool well_formed = false;
  char32_t code = 0;
};

Sequence first_sequence(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {1, true, lead};
  // The bytes of the sequence and the range of its second byte (Unicode's table of well-formed
  // UTF-8 byte sequences); the other continuation bytes are 80 to BF.
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false, 0};
  }
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const uint8_t from = i == 1 ? low : 0x80, to = i == 1 ? high : 0xBF;
    if (i >= s.size() || byte(i) < from || byte(i) > to) return {i, false, 0};
    code = code << 6 | (byte(i) & 0x3F);
  }
  return {length, true, code};
}

bool control(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

bool noncharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

bool well_formed_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const Sequence s = first_sequence(text.substr(at));
    if (!s.well_formed) return false;
    at += s.length;
  }
  return true;
}

std::string read_back(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The bytes from `kept` on read back as they stand, up to the first that does not.
  size_t kept = 0;
  const auto put = [&](size_t at, std::string_view instead, size_t length) {
    out.append(text.substr(kept, at - kept)).append(instead);
    kept = at + length;
  };
  for (size_t at = 0; at < text.size();) {
    if (const auto b = static_cast<uint8_t>(text[at]); b >= 0x20 && b < 0x7F) {
      ++at;
    } else if (b == '\r') {
      const size_t length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
      put(at, "\n", length);
      at += length;
    } else if (const Sequence s = first_sequence(text.substr(at)); !s.well_formed || noncharacter(s.code)) {
      put(at, "\xEF\xBF\xBD", s.length);
      at += s.length;
    } else if (control(s.code)) {
      put(at, "?", s.length);
      at += s.length;
    } else {
      at += s.length;
    }
  }
  out.append(text.substr(kept));
  return out;
}

}  // namespace fuzz
