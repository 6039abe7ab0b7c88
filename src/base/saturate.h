#pragma once
// Sums of sizes and limits that the person or the examined machine can make as large as they
// like: a sum that does not fit stops at the largest (or smallest) value instead of wrapping
// round to one that would pass every check.

#include <concepts>
#include <limits>
#include <type_traits>

template <std::integral number>
constexpr number saturatingAdd(number a, number b) {
  number sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  if constexpr (std::is_signed_v<number>)
    if (b < 0) return std::numeric_limits<number>::min();
  return std::numeric_limits<number>::max();
}
