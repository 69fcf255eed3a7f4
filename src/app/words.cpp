#include "app/words.h"

namespace app {

namespace {
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

// Escapes just the quote and the backslash, the two that split_words() undoes, so the text reads
// back the same.
std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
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
    // Tested only at the start of a word: a#b stays whole, and #5 after another word is a word
    // too.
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
    // Quotes may open inside a word: a" b"c gives the text a bc with the middle two characters
    // flagged. An empty pair still yields a word, with no text.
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
        // A backslash before any other character is kept as it stands.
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

}  // namespace app
