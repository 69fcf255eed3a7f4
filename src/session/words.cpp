#include "session/words.h"

#include <algorithm>
#include <optional>

namespace session {

namespace {
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string word_for(std::string_view text) {
  const bool plain =
      !text.empty() && text[0] != '(' && text.find_first_of(" \t\r\n\"\\#$") == std::string_view::npos;
  return plain ? std::string(text) : in_quotes(text);
}

std::string shortened(std::string_view text) {
  constexpr size_t kShown = 40;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown - 3)) + "...";
}

std::string Word::written() const {
  return any_quoted ? in_quotes(text) : text;
}

bool split_words(std::string_view line, std::vector<Word>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#' && (words.empty() || i + 1 == line.size() || blank(line[i + 1]))) break;
    Word w;
    if (line[i] == '(') {
      const size_t close = line.find(')', i);
      if (close == std::string_view::npos) {
        error = "a \"(\" without its \")\"";
        return false;
      }
      w.text = std::string(line.substr(i, close + 1 - i));
      w.quoted.assign(w.text.size(), false);
      i = close + 1;
      if (i < line.size() && !blank(line[i])) {
        error = "a blank must follow \")\"";
        return false;
      }
      words.push_back(std::move(w));
      continue;
    }
    while (i < line.size() && !blank(line[i])) {
      if (line[i] != '"') {
        w.text += line[i++];
        w.quoted.push_back(false);
        continue;
      }
      w.any_quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        w.text += c;
        w.quoted.push_back(true);
      }
      if (!closed) {
        error = "a text in double quotes is not closed";
        return false;
      }
    }
    words.push_back(std::move(w));
  }
  return true;
}

std::string nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_distance = 3;
  for (const std::string& b : candidates) {
    const std::string_view a = word;
    // Words whose lengths differ by the distance cannot come nearer: a long word costs nothing.
    if (a.size() >= b.size() + best_distance || b.size() >= a.size() + best_distance) continue;
    // Edit distance, one row at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t up = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    if (row[b.size()] < best_distance) {
      best_distance = row[b.size()];
      best = b;
    }
  }
  return best;
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string near = nearest(word, candidates);
  return near.empty() ? std::string() : " (did you mean " + near + "?)";
}

namespace {

// The well-formed UTF-8 sequence at the start of a text: its bytes and code point. Where none starts
// there, `length` is that of the ill-formed part to replace, the lead byte and the continuation
// bytes that could still have completed it (as browsers and Unicode count it), and `code` is none.
struct Utf8Sequence {
  size_t length = 1;
  std::optional<char32_t> code;
};

Utf8Sequence utf8_sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  size_t length = 0;
  char32_t code = 0;
  // The range of the second byte keeps out overlong forms, surrogates and code points past U+10FFFF.
  unsigned char second_min = 0x80, second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    second_min = lead == 0xE0 ? 0xA0 : 0x80;
    second_max = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    second_min = lead == 0xF0 ? 0x90 : 0x80;
    second_max = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, std::nullopt};
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (next < (i == 1 ? second_min : 0x80) || next > (i == 1 ? second_max : 0xBF)) return {i, std::nullopt};
    code = (code << 6) | (next & 0x3F);
  }
  return {length, code};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string escaped(std::string_view text, bool keep_lines) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Utf8Sequence sequence = utf8_sequence(text.substr(at));
    const std::string_view bytes = text.substr(at, sequence.length);
    at += sequence.length;
    const std::optional<char32_t> c = sequence.code;
    // A terminal acts on the C0 and C1 controls and DEL, and shows bytes that are not UTF-8 as it
    // pleases: those are written as the bytes they are.
    if (c && ((*c >= 0x20 && *c != 0x7f && (*c < 0x80 || *c > 0x9f)) || (keep_lines && *c == '\n'))) {
      out += bytes;
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else {
      for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    }
  }
  return out;
}

std::string_view cut_between_characters(std::string_view text, size_t bytes) {
  // Character by character, so that a stray continuation byte is one (as the markup replaces it).
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + utf8_sequence(text.substr(end)).length;
    if (next > bytes) break;
    end = next;
  }
  return text.substr(0, end);
}

std::string markup_escaped(std::string_view text, bool in_attribute) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Utf8Sequence sequence = utf8_sequence(text.substr(at));
    const std::optional<char32_t> c = sequence.code;
    if (!c || (*c >= 0xFDD0 && *c <= 0xFDEF) || (*c & 0xFFFE) == 0xFFFE) {
      // Bytes that are no character, and the noncharacters (U+FFFE and U+FFFF are not XML's).
      out += kReplacement;
    } else if (*c == '&') {
      out += "&amp;";
    } else if (*c == '<') {
      out += "&lt;";
    } else if (*c == '>') {
      out += "&gt;";
    } else if (*c == '"') {
      out += "&quot;";
    } else if (*c == '\'') {
      out += "&apos;";
    } else if (*c == '\t') {
      out += in_attribute ? "&#9;" : "\t";
    } else if (*c == '\n' || *c == '\r') {
      // An XML attribute keeps a line break only as a reference; CR LF is one, as parsers make it.
      out += in_attribute ? "&#10;" : "\n";
      if (*c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    } else if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
      // XML 1.0 has no place for the other C0 controls, and HTML none for them, DEL or the C1 controls.
      out += '?';
    } else {
      out += text.substr(at, sequence.length);
    }
    at += sequence.length;
  }
  return out;
}

}  // namespace session
