#pragma once
// Names of parameterised cases that read in `ctest -N` and stay the same from run to run, so
// `ctest -R` can pick one. Each case type has a PrintTo (which ctest also shows after the name) and
// its suite is instantiated with `test_names::printed` as the name generator.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace test_names {

// The text as a test name: letters and digits kept, a minus sign before a number as "minus", every
// other run of characters one "_".
inline std::string identifier(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = c == '-' && i + 1 < text.size() &&
                      std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                      (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (sign) {
      out += out.empty() || out.back() == '_' ? "minus_" : "_minus_";
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// The name generator: the case as its PrintTo writes it.
inline constexpr auto printed = [](const auto& info) {
  return identifier(::testing::PrintToString(info.param));
};

}  // namespace test_names
