#pragma once
// Comparing and hashing short names: keys of scene data and of the progress store, fields, classes.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// Whether two names (of fields, classes, keys of scene data) are the same. They are short, and
// mostly differ in their length, which is compared first; texts of up to 16 letters are compared as
// two overlapping words in place, without the call to memcmp that costs more than the comparison.
inline bool same_text(const char* x, const char* y, size_t n) {
  auto same_words = [&]<class Word>(Word) {
    Word head_x, head_y, tail_x, tail_y;
    std::memcpy(&head_x, x, sizeof(Word));
    std::memcpy(&head_y, y, sizeof(Word));
    std::memcpy(&tail_x, x + n - sizeof(Word), sizeof(Word));
    std::memcpy(&tail_y, y + n - sizeof(Word), sizeof(Word));
    return head_x == head_y && tail_x == tail_y;
  };
  if (n > 16) return std::memcmp(x, y, n) == 0;
  if (n >= 8) return same_words(uint64_t{});
  if (n >= 4) return same_words(uint32_t{});
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}
inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_text(a.data(), b.data(), a.size());
}

// A hash of a name, for tables looked up by name every frame. Names of up to 16 letters are read as
// two overlapping words, like same_text, and mixed by multiplication: a few instructions where the
// standard library's hash loops over the bytes.
inline uint64_t name_hash(std::string_view name) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kOdd;
    return h ^ (h >> 29);
  };
  auto load = [&]<class Word>(Word, size_t at) {
    Word w;
    std::memcpy(&w, name.data() + at, sizeof(Word));
    return static_cast<uint64_t>(w);
  };
  const size_t n = name.size();
  uint64_t h = mix(0, n);
  if (n > 16) {
    for (size_t at = 0; at + 8 < n; at += 8) h = mix(h, load(uint64_t{}, at));
    return mix(h, load(uint64_t{}, n - 8));
  }
  if (n >= 8) return mix(mix(h, load(uint64_t{}, 0)), load(uint64_t{}, n - 8));
  if (n >= 4) return mix(h, load(uint32_t{}, 0) << 32 | load(uint32_t{}, n - 4));
  uint64_t bytes = 0;
  for (size_t i = 0; i < n; ++i) bytes = bytes << 8 | static_cast<unsigned char>(name[i]);
  return mix(h, bytes);
}

}  // namespace platform
