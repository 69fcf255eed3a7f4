#pragma once
// What the fuzz targets share: the input as text, a stream that discards, and the abort that
// names a broken rule.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Discards what the game prints.
std::ostream& nowhere();

// Writes the broken rule on standard error and aborts, which libFuzzer and the tests report.
[[noreturn]] void fail(const std::string& what);

}  // namespace fuzz
