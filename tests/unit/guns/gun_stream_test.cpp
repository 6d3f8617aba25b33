#include "guns/gun_stream.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tarn {
namespace {

using ByteList = std::vector<std::uint8_t>;

struct BulletCase {
  std::int32_t x, y;
  std::uint16_t delay;
  ByteList expected;
};

class BulletEncoding : public ::testing::TestWithParam<BulletCase> {};

TEST_P(BulletEncoding, BulletBecomesItsItem) {
  FixedRecord<gunrec::kBulletSize> b;
  b.view().set(bullet::move_x, GetParam().x);
  b.view().set(bullet::move_y, GetParam().y);
  b.view().set(bullet::delay, GetParam().delay);
  const BulletItem item = encode_bullet(b.view());
  EXPECT_EQ(ByteList(item.bytes.begin(), item.bytes.begin() + item.size), GetParam().expected);
}

// Y goes to the mouse negated; the delay byte is delay/10 with bit 0 set.
INSTANTIATE_TEST_SUITE_P(
    BothForms, BulletEncoding,
    ::testing::Values(BulletCase{3, -2, 35, {0x03, 0xF0, 0x01, 0xF9, 0x03, 0x02, 0x81, 0xF0}},
                      BulletCase{0, 0, 100, {0x0B, 0xF0, 0x81, 0xF0}},
                      BulletCase{-127, 127, 1270, {0x7F, 0xF0, 0x01, 0xF9, 0x81, 0x81, 0x81, 0xF0}},
                      BulletCase{0, 1, 0, {0x01, 0xF0, 0x01, 0xF9, 0x00, 0xFF, 0x81, 0xF0}},
                      BulletCase{1, INT32_MIN, 65535, {0x99, 0xF0, 0x01, 0xF9, 0x01, 0x00, 0x81, 0xF0}}));

class GunBlocks : public ::testing::TestWithParam<int> {};

// Bullet j moves X by j + 1, so every bullet takes the 8-byte form and fifteen of them fill the
// first block up to the marker.
TEST_P(GunBlocks, BulletsSplitAfterFifteen) {
  FixedRecord<btn::kSize> record;
  View button = record.view();
  for (std::size_t j = 0; j < gunrec::kMaxBullets; ++j) {
    button_gun_bullet(button, j).set(bullet::move_x, static_cast<int>(j) + 1);
    button_gun_bullet(button, j).set(bullet::delay, 20);
  }
  button.set(btn::item_count, GetParam());
  const std::size_t n = std::min(GetParam(), 30);
  const std::size_t slot = 1;
  const auto blocks = gun_blocks(button, slot);
  EXPECT_EQ(blocks[0].number, 7);
  EXPECT_EQ(blocks[1].number, 8);

  auto expect_block = [&](const DataBlock& block, std::size_t from, std::size_t to, bool marker) {
    ByteList expected{0x00, 0x01};
    for (std::size_t j = from; j < to; ++j)
      expected.insert(expected.end(), {0x03, 0xF0, 0x01, 0xF9, static_cast<std::uint8_t>(j + 1), 0x00, 0x81, 0xF0});
    if (marker) expected.insert(expected.end(), {0x08, 0xFE});
    expected.resize(kBlockSize, 0);
    EXPECT_EQ(ByteList(block.bytes.begin(), block.bytes.end()), expected);
  };
  expect_block(blocks[0], 0, std::min<std::size_t>(n, 15), n > 15);
  if (n > 15)
    expect_block(blocks[1], 15, n, false);
  else
    EXPECT_EQ(blocks[1].bytes, (std::array<std::uint8_t, kBlockSize>{}));
}

// 255 is a damaged count: held to the 30 bullets a copy has.
INSTANTIATE_TEST_SUITE_P(Counts, GunBlocks, ::testing::Values(0, 1, 15, 16, 30, 255));

}  // namespace
}  // namespace tarn
