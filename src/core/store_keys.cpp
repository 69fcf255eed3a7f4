#include "core/store_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace core::keys {

std::optional<GarageCategory> garage_category(int number) {
  if (number < 1 || number > 4) return std::nullopt;
  return static_cast<GarageCategory>(number);
}

std::string_view category_word(GarageCategory category) {
  switch (category) {
    case GarageCategory::bike:
      return "bike";
    case GarageCategory::airplane:
      return "airplane";
    case GarageCategory::car:
      return "car";
    case GarageCategory::truck:
      return "truck";
  }
  return "";
}

std::string ownership(GarageCategory category, int position) {
  return ownership(category_word(category), position);
}

std::string ownership(std::string_view category_word, int position) {
  std::string key(category_word);
  key += std::to_string(position);
  return key;
}

int add_coins(int balance, long long delta) {
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  // Clamping the delta to more than the whole span of int first keeps the sum far from the limits of
  // long long.
  constexpr long long kSpan = 1LL << 33;
  const long long sum = static_cast<long long>(balance) + std::clamp(delta, -kSpan, kSpan);
  return static_cast<int>(std::clamp(sum, 0LL, kMax));
}

}  // namespace core::keys
