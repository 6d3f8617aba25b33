#pragma once
// The gun stream: a button's copy of its gun as the two 128-byte data blocks of a gun slot.
// Pure functions; the write worker sends what they return.

#include <array>
#include <cstddef>
#include <cstdint>

#include "guns/gun_record.hpp"
#include "store/data_block.hpp"

namespace tarn {

// Gun slots of one full write; slot s uses blocks 2s + 5 and 2s + 6.
inline constexpr std::size_t kGunSlots = 3;
constexpr int gun_first_block(std::size_t slot) { return static_cast<int>(2 * slot + 5); }
constexpr int gun_second_block(std::size_t slot) { return static_cast<int>(2 * slot + 6); }
// Bullets that fit the first block in front of the continuation marker.
inline constexpr std::size_t kBulletsInFirstBlock = 15;

// The device bytes of one bullet: 4 without movement, 8 with.
struct BulletItem {
  std::array<std::uint8_t, 8> bytes{};
  std::size_t size = 0;
};
BulletItem encode_bullet(ConstView bullet);

// The two blocks of gun slot `slot` for the gun `button` carries. Up to 15 bullets fill the first
// block and leave the second all zero; more end the first block with the marker (2s + 6, FE) and
// continue in the second. `item_count` is taken as at most 30 so that no count makes the encoder
// read past the copy.
std::array<DataBlock, 2> gun_blocks(ConstView button, std::size_t slot);

}  // namespace tarn
