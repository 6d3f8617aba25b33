#include "guns/gun_stream.hpp"

#include <algorithm>

namespace tarn {

namespace {

std::uint8_t low(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFFu); }

// Appends bullets [from, to) after the block's 00 01 header; returns the next free byte.
std::size_t fill(DataBlock& block, ConstView button, std::size_t from, std::size_t to) {
  block.bytes[0] = 0x00;
  block.bytes[1] = 0x01;
  std::size_t at = 2;
  for (std::size_t j = from; j < to; ++j) {
    const BulletItem item = encode_bullet(button_gun_bullet(button, j));
    std::copy_n(item.bytes.begin(), item.size, block.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += item.size;
  }
  return at;
}

}  // namespace

BulletItem encode_bullet(ConstView b) {
  const auto x = static_cast<std::uint32_t>(b.get(bullet::move_x));
  const auto y = static_cast<std::uint32_t>(b.get(bullet::move_y));
  const std::uint8_t t = low(b.get(bullet::delay) / 10u) | 0x01u;
  BulletItem item;
  if (x == 0 && y == 0) {
    item.bytes = {t, 0xF0, 0x81, 0xF0};
    item.size = 4;
  } else {
    // The mouse counts Y the other way round; negating in unsigned arithmetic keeps every
    // stored value, the most negative one included, well defined.
    item.bytes = {t, 0xF0, 0x01, 0xF9, low(x), low(0u - y), 0x81, 0xF0};
    item.size = 8;
  }
  return item;
}

std::array<DataBlock, 2> gun_blocks(ConstView button, std::size_t slot) {
  const std::size_t n = std::min<std::size_t>(button.get(btn::item_count), gunrec::kMaxBullets);
  std::array<DataBlock, 2> blocks;
  blocks[0].number = gun_first_block(slot);
  blocks[1].number = gun_second_block(slot);
  const std::size_t at = fill(blocks[0], button, 0, std::min(n, kBulletsInFirstBlock));
  if (n > kBulletsInFirstBlock) {
    blocks[0].bytes[at] = low(static_cast<std::uint32_t>(gun_second_block(slot)));
    blocks[0].bytes[at + 1] = 0xFE;
    fill(blocks[1], button, kBulletsInFirstBlock, n);
  }
  return blocks;
}

}  // namespace tarn
