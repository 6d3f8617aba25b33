#pragma once
// A numbered 128-byte data block as the mouse stores it: gun slots and macros travel in these.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarn {

inline constexpr std::size_t kDataBlockSize = 128;

struct DataBlock {
  int number = 0;  // the mouse's block number; the announcement carries its low byte
  std::array<std::uint8_t, kDataBlockSize> bytes{};
  friend bool operator==(const DataBlock&, const DataBlock&) = default;
};

}  // namespace tarn
