#pragma once
// The words of a script line.

#include <string>
#include <string_view>
#include <vector>

namespace session {

// One word. Characters that stood inside double quotes are literal: they never act as path
// punctuation, and a word with any of them is a text, never a number or keyword.
struct Word {
  std::string text;
  std::vector<bool> quoted;  // one flag per character of `text`
  bool any_quoted = false;

  bool is(std::string_view keyword) const { return !any_quoted && text == keyword; }
  // The word as it would be written back in a script.
  std::string written() const;
};

// A text in double quotes, as a script writes it.
std::string in_quotes(std::string_view text);
// The text as one word of a script that reads back as the text: as it stands where it is plain,
// else in double quotes (a blank, a line break, a quote, a backslash, a "#" or a "$" in it, a "("
// at its start, or nothing at all).
std::string word_for(std::string_view text);

// The text with its control characters (C0, DEL, C1) and the bytes that are not UTF-8 written as
// \n, \r, \t or \xNN for each byte, so that a line printed stays one line, moves no terminal and
// shows what was there. With `keep_lines`, line breaks stay (a message of several lines).
std::string escaped(std::string_view text, bool keep_lines = false);

// The text as XML and HTML markup holds it: &, <, >, " and ' as entities, a CR LF or a lone CR as a
// line break (LF, as parsers read it), in an attribute tab and line breaks as character references
// (which XML attributes alone keep), and what a document cannot hold replaced: the other control
// characters (C0, DEL and C1) by "?", bytes that are not UTF-8 (each maximal ill-formed part of a
// sequence) and the noncharacters by U+FFFD.
std::string markup_escaped(std::string_view text, bool in_attribute = false);

// At most 40 characters of the text, the cut marked with "...".
std::string shortened(std::string_view text);
// At most `bytes` bytes of the text, cut where a UTF-8 character begins, never inside one.
std::string_view cut_between_characters(std::string_view text, size_t bytes);

// Splits a line into words. Blanks separate words; "..." quotes blanks and punctuation, with \" and
// \\ as escapes; a word that starts with "(" runs to the matching ")" (a tuple such as (1, 0, 0));
// a "#" that starts the line or is followed by a blank starts a comment. False, with a reason, on
// an unterminated quote or parenthesis.
bool split_words(std::string_view line, std::vector<Word>& words, std::string& error);

// The candidate nearest in spelling to `word`, for a slip of the keyboard (two edits at most);
// empty when none is that near. The first of equally near candidates wins.
std::string nearest(std::string_view word, const std::vector<std::string>& candidates);
// " (did you mean NEAREST?)" when a candidate is that near, else nothing.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace session
