// What the report page and the JUnit file hold of a text: markup_escaped and the cut of a label.

#include <gtest/gtest.h>

#include <string>

#include "session/words.h"

namespace {

using session::cut_between_characters;
using session::markup_escaped;

TEST(Markup, EscapesAndReplacesWhatADocumentCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
      {"]]></script>", "]]&gt;&lt;/script&gt;"},
      // CR LF and a lone CR are one line break.
      {"a\tb\nc\r\nd\re", "a\tb\nc\nd\ne"},
      // Control characters: C0 but tab and the breaks, DEL and C1 (U+0085 is C2 85).
      {std::string("\x00\x01\x1b\x7f", 4) + "\xC2\x85", "?????"},
      // Well-formed UTF-8 stays, from two bytes to four.
      {"caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x9A\x97", "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x9A\x97"},
      // Each maximal ill-formed part is one U+FFFD: a lone continuation byte, a cut sequence, an
      // overlong form (C0 and E0 80 are no starts), a surrogate (ED A0), a code point past U+10FFFF.
      {"\x80", "\xEF\xBF\xBD"},
      {"\xE2\x82z", "\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x9A", "\xEF\xBF\xBD"},
      // Noncharacters: U+FFFE, U+FFFF, U+FDD0 and U+10FFFF; U+FFFD and U+FDCF stay.
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBD\xEF\xB7\x8F", "\xEF\xBF\xBD\xEF\xB7\x8F"},
  };
  for (const auto& [text, written] : cases)
    EXPECT_EQ(markup_escaped(text), written) << session::escaped(text);
  // XML attributes keep tabs and line breaks only as references.
  EXPECT_EQ(markup_escaped("a\tb\nc\r\nd\re<", true), "a&#9;b&#10;c&#10;d&#10;e&lt;");
}

TEST(Markup, ACutFallsBetweenCharacters) {
  EXPECT_EQ(cut_between_characters("abc", 2), "ab");
  EXPECT_EQ(cut_between_characters("abc", 5), "abc");
  EXPECT_EQ(cut_between_characters("a\xC3\xA9", 2), "a");
  EXPECT_EQ(cut_between_characters("a\xC3\xA9", 3), "a\xC3\xA9");
  EXPECT_EQ(cut_between_characters("\xF0\x9F\x9A\x97z", 3), "");
  // A stray continuation byte is a character of its own, as the markup replaces it.
  EXPECT_EQ(cut_between_characters("#\x80\x80z", 2), "#\x80");
  EXPECT_EQ(cut_between_characters("\xE2\x82\xE2\x82\xAC", 4), "\xE2\x82");
}

}  // namespace
