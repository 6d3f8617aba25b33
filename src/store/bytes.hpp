#pragma once
// Little-endian integers read and written byte by byte. Records are plain byte blocks; nothing
// in the project casts a pointer into one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace tarn {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

template <typename T>
constexpr T load_le(const std::uint8_t* p) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | (static_cast<U>(p[i]) << (8 * i)));
  return static_cast<T>(v);
}

template <typename T>
constexpr void store_le(std::uint8_t* p, T value) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  const U v = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace tarn
