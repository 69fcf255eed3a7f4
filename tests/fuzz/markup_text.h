#pragma once
// How a text reads back from the report page or the JUnit file, worked out apart from the writers
// so that the fuzz targets can hold them to it.

#include <string>
#include <string_view>

namespace fuzz {

// Whether the text is well-formed UTF-8 throughout.
bool well_formed_utf8(std::string_view text);

// The text as a parser reads it back from markup: well-formed UTF-8 as it stands, but each maximal
// ill-formed part of a sequence and each noncharacter as U+FFFD, each control character other than
// tab and the line breaks as "?", and each CR LF or lone CR as LF.
std::string read_back(std::string_view text);

}  // namespace fuzz
