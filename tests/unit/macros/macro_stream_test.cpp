#include "macros/macro_stream.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "store/functions.hpp"

namespace tarn {
namespace {

using ByteList = std::vector<std::uint8_t>;

struct Action {
  std::uint8_t kind;
  std::uint8_t code;
  std::uint16_t delay;
  std::int32_t x = 0, y = 0;
};

void put_action(View button, std::size_t i, const Action& a) {
  View v = button_macro_action(button, i);
  v.set(act::kind, a.kind);
  v.set(act::code, a.code);
  v.set(act::delay, a.delay);
  v.set(act::move_x, a.x);
  v.set(act::move_y, a.y);
}

ByteList item_bytes(const MacroItem& item) { return ByteList(item.bytes.begin(), item.bytes.begin() + item.size); }

struct EncodingCase {
  Action action;
  ByteList expected;
};

class MacroEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(MacroEncoding, ActionBecomesItsItem) {
  FixedRecord<mac::kActionSize> a;
  View v = a.view();
  v.set(act::kind, GetParam().action.kind);
  v.set(act::code, GetParam().action.code);
  v.set(act::delay, GetParam().action.delay);
  v.set(act::move_x, GetParam().action.x);
  v.set(act::move_y, GetParam().action.y);
  EXPECT_EQ(item_bytes(encode_macro_action(a.view())), GetParam().expected);
}

// Long delays (above 1270 ms) add 00 01 and d/20 big-endian; 1271/20 = 0x3F, 65535/20 = 0x0CCC.
// The first byte of a long press is (d - d/20 + 5)/10 in 8 bits: 0x79 for 1271, 6226 & 0xFF = 0x52
// for 65535. From 1342 ms on it can reach bit 7, which a press keeps clear and a release sets.
INSTANTIATE_TEST_SUITE_P(
    EveryKindAndDelay, MacroEncoding,
    ::testing::Values(
        EncodingCase{{act::kMove, act::kMoveCode, 0, -127, 127}, {0x00, 0xF9, 0x81, 0x7F}},
        EncodingCase{{act::kMove, act::kMoveCode, 1270, 127, -127}, {0x7F, 0xF9, 0x7F, 0x81}},
        EncodingCase{{act::kMove, act::kMoveCode, 1271, -127, 127}, {0x00, 0xF9, 0x81, 0x7F, 0x00, 0x01, 0x00, 0x3F}},
        EncodingCase{{act::kMove, act::kMoveCode, 65535, 127, -127}, {0x00, 0xF9, 0x7F, 0x81, 0x00, 0x01, 0x0C, 0xCC}},
        EncodingCase{{act::kPress, 0x04, 0}, {0x01, 0x04}}, EncodingCase{{act::kPress, 0x04, 1270}, {0x7F, 0x04}},
        EncodingCase{{act::kPress, 0x04, 1271}, {0x79, 0x04, 0x00, 0x01, 0x00, 0x3F}},
        EncodingCase{{act::kPress, 0x04, 65535}, {0x52, 0x04, 0x00, 0x01, 0x0C, 0xCC}},
        EncodingCase{{act::kRelease, 0xF0, 0}, {0x81, 0xF0}}, EncodingCase{{act::kRelease, 0xF0, 1270}, {0xFF, 0xF0}},
        EncodingCase{{act::kRelease, 0xF0, 1271}, {0xF9, 0xF0, 0x00, 0x01, 0x00, 0x3F}},
        EncodingCase{{act::kRelease, 0xF0, 65535}, {0xD2, 0xF0, 0x00, 0x01, 0x0C, 0xCC}},
        EncodingCase{{act::kPress, 0x05, 20}, {0x03, 0x05}},
        EncodingCase{{act::kPress, 0x04, 1341}, {0x7F, 0x04, 0x00, 0x01, 0x00, 0x43}},
        EncodingCase{{act::kPress, 0x04, 1342}, {0x00, 0x04, 0x00, 0x01, 0x00, 0x43}},
        EncodingCase{{act::kPress, 0x04, 2000}, {0x3E, 0x04, 0x00, 0x01, 0x00, 0x64}},
        EncodingCase{{act::kRelease, 0x04, 2000}, {0xBE, 0x04, 0x00, 0x01, 0x00, 0x64}},
        // A kind the mouse does not know is left out rather than sent as something else.
        EncodingCase{{3, 0x04, 10}, {}}));

class MacroBlocks : public ::testing::Test {
 protected:
  MacroBlocks() : button(record.view()) {}
  FixedRecord<btn::kSize> record;
  View button;
};

TEST_F(MacroBlocks, MacroWithoutActionsIsOneBlockOfItsHeader) {
  button.set(btn::item_loop, 0x1203);
  const auto blocks = macro_blocks(button, 11);
  ASSERT_EQ(blocks.size(), 1u);
  DataBlock expected;
  expected.number = 11;
  expected.bytes[1] = 0x03;
  EXPECT_EQ(blocks[0], expected);
}

// 200 press/release actions of 10 ms are 400 bytes: 61 items fit before the marker, so three
// full blocks with continuation markers and a fourth with the last 17 items. A count beyond
// 200 in a damaged copy is held to 200.
TEST_F(MacroBlocks, TwoHundredShortActionsFillFourBlocks) {
  for (std::size_t i = 0; i < 200; ++i) put_action(button, i, {static_cast<std::uint8_t>(1 + i % 2), 0x04, 10});
  button.set(btn::item_loop, 5);
  for (std::uint16_t count : {200, 201, 65535}) {
    button.set(btn::item_count, count);
    const auto blocks = macro_blocks(button, 20);
    ASSERT_EQ(blocks.size(), 4u) << count;
    ByteList items;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& b = blocks[k].bytes;
      EXPECT_EQ(blocks[k].number, 20 + static_cast<int>(k));
      EXPECT_EQ(b[0], 0x00);
      EXPECT_EQ(b[1], k == 0 ? 5 : 1);
      const std::size_t end = k < 3 ? 2 + 122 : 2 + 34;
      if (k < 3) {
        EXPECT_EQ(b[end], 21 + k) << k;
        EXPECT_EQ(b[end + 1], 0xFE) << k;
      }
      for (std::size_t i = end + (k < 3 ? 2 : 0); i < kBlockSize; ++i) EXPECT_EQ(b[i], 0) << k << " " << i;
      items.insert(items.end(), b.begin() + 2, b.begin() + static_cast<std::ptrdiff_t>(end));
    }
    ByteList expected;
    for (std::size_t i = 0; i < 200; ++i)
      expected.insert(expected.end(), {i % 2 ? std::uint8_t{0x81} : std::uint8_t{0x01}, 0x04});
    EXPECT_EQ(items, expected);
  }
}

// A block takes items while they fit 123 bytes; an 8-byte item that would pass that continues.
TEST_F(MacroBlocks, ItemThatWouldPassTheLimitStartsTheNextBlock) {
  for (std::size_t i = 0; i < 16; ++i) put_action(button, i, {act::kMove, act::kMoveCode, 2000, 1, 1});
  button.set(btn::item_count, 16);
  const auto blocks = macro_blocks(button, 11);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].bytes[2 + 120], 12);  // 15 items of 8 bytes, then the marker
  EXPECT_EQ(blocks[0].bytes[2 + 121], 0xFE);
  EXPECT_EQ(blocks[1].bytes[2], 0x00);
  EXPECT_EQ(blocks[1].bytes[3], 0xF9);
  EXPECT_EQ(blocks[1].bytes[10], 0);
}

class MacroUploadTest : public ::testing::Test {
 protected:
  MacroUploadTest() { initialise_configuration(config, 3389, u"P"); }
  // Gives the first n buttons (profile by profile) a macro of `actions` short presses.
  void macro_buttons(std::size_t n, std::size_t actions = 0) {
    for (std::size_t k = 0; k < n; ++k) {
      View b = config.profile(k / 16).button(k % 16);
      b.set(btn::function_code, fn::kMacro);
      b.set(btn::item_count, actions);
      for (std::size_t i = 0; i < actions; ++i) put_action(b, i, {act::kPress, 0x04, 10});
    }
  }
  ConfigRecord config;
};

TEST_F(MacroUploadTest, FortyFirstOneBlockMacroIsNotSent) {
  macro_buttons(43);
  config.profile(0).button(1).set(btn::function_code, fn::kLeftClick);  // not a macro: skipped
  const MacroUpload up = upload_macros(config);
  ASSERT_EQ(up.blocks.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(up.blocks[i].number, 11 + static_cast<int>(i));
  ASSERT_EQ(up.placements.size(), 41u);
  EXPECT_EQ(up.placements[1], (MacroPlacement{0, 2, 12}));
  EXPECT_EQ(up.placements.back(), (MacroPlacement{2, 9, 51}));
  EXPECT_EQ(config.profile(0).button(2).get(btn::device_block), 12);
  EXPECT_EQ(config.profile(2).button(9).get(btn::device_block), 51);
  EXPECT_EQ(config.profile(2).button(10).get(btn::device_block), 0);  // never reached
}

// The limit holds only where a macro starts: one starting at 50 sends all its blocks.
TEST_F(MacroUploadTest, ContinuationBlocksGoPastFifty) {
  macro_buttons(41);
  View last = config.profile(2).button(7);  // the 40th macro button
  last.set(btn::item_count, 200);
  for (std::size_t i = 0; i < 200; ++i) put_action(last, i, {act::kPress, 0x04, 10});
  const MacroUpload up = upload_macros(config);
  ASSERT_EQ(up.blocks.size(), 43u);
  EXPECT_EQ(up.blocks.back().number, 53);
  EXPECT_EQ(up.placements.size(), 41u);
  EXPECT_EQ(up.placements.back().device_block, 54);
}

}  // namespace
}  // namespace tarn
