#pragma once
// The 128-byte block, the unit of everything the mouse stores (settings, buttons, the global
// block, macros and gun slots), and a numbered data block as gun slots and macros travel in.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarn {

inline constexpr std::size_t kBlockSize = 128;
using Block = std::array<std::uint8_t, kBlockSize>;

struct DataBlock {
  int number = 0;  // the mouse's block number; the announcement carries its low byte
  Block bytes{};
  friend bool operator==(const DataBlock&, const DataBlock&) = default;
};

}  // namespace tarn
