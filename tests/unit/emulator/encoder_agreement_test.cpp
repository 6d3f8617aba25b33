// The decoders against the encoders the write worker uses, over whole value ranges: whatever the
// configurator can send, the virtual mouse reads back as what was meant (or a range holding it).

#include <gtest/gtest.h>

#include "device/blocks.hpp"
#include "emulator/decode.hpp"
#include "guns/gun_stream.hpp"
#include "macros/macro_stream.hpp"
#include "store/sensor.hpp"

namespace tarn::emu {
namespace {

// For each listed sensor, every step from the sensor's minimum to its maximum is set on one level,
// encoded with encode_dpi and decoded again. A step passes when it comes back either as the
// level's step or as its other_step, the second step that shares the same byte. The decoded step
// must also have a DPI figure.
TEST(EncoderAgreement, EveryDpiStepOfEverySensorDecodes) {
  ConfigRecord config;
  ProfileView profile = config.profile(0);
  for (int sensor : {3389, 3370, 3360, 3395, 3325, 3327, 3310}) {
    const SensorRange range = *sensor_range(sensor);
    for (int v = range.min_step; v <= range.max_step; ++v) {
      // The level index is v modulo kLevels, so consecutive steps land on different levels. Only
      // that level is checked, while the other levels keep whatever steps earlier rounds left in
      // the profile.
      const std::size_t level = static_cast<std::size_t>(v) % prof::kLevels;
      profile.set(prof::dpi_value, level, v);
      // A zeroed block each round, so no bytes from the previous encoding can stand in for the new
      // one.
      tarn::Block block{};
      encode_dpi(sensor, profile, block);
      const DecodedLevel d = decode_dpi(sensor, block).levels[level];
      ASSERT_TRUE(d.step) << sensor << " step " << v;
      // For sensors that fold two steps into one byte, the wanted step may come back as
      // other_step. For example, 3325 reads step 51 as 50 with other_step 51.
      EXPECT_TRUE(*d.step == v || d.other_step == v) << sensor << " step " << v << " read as " << *d.step;
      EXPECT_EQ(dpi_figure(sensor, *d.step).has_value(), true);
    }
  }
}

// Wraps one encoded item in macro block 11: byte 1 holds loop count 1, the item starts at offset
// 2, and all else is zero. Exactly one action and no error are expected. If nothing decoded, a
// default action is returned so that the caller's assertions fail instead of reading an empty
// vector.
MacroAction decode_one(const MacroItem& item) {
  std::map<int, Block> blocks;
  Block& b = blocks[11];
  b[1] = 1;
  std::copy(item.bytes.begin(), item.bytes.begin() + static_cast<std::ptrdiff_t>(item.size), b.begin() + 2);
  const DecodedMacro m = decode_macro(blocks, 11);
  EXPECT_EQ(m.error, "");
  EXPECT_EQ(m.actions.size(), 1u);
  return m.actions.empty() ? MacroAction{} : m.actions.front();
}

// Sweeps every 16-bit delay for a move, a press and a release. The decoded range [delay_min_ms,
// delay_max_ms] must hold the delay, and the long form must be used exactly when the delay is
// above 1270 ms. The kind, code and movement must survive at every delay.
TEST(EncoderAgreement, EveryMacroDelayOfEveryKindDecodes) {
  std::array<std::uint8_t, mac::kActionSize> bytes{};
  View action{Bytes(bytes)};
  for (std::uint8_t kind : {act::kMove, act::kPress, act::kRelease}) {
    action.set(act::kind, kind);
    action.set(act::code, kind == act::kMove ? act::kMoveCode : 0x1D);
    action.set(act::move_x, kind == act::kMove ? -127 : 0);
    action.set(act::move_y, kind == act::kMove ? 100 : 0);
    // The loop covers 0 through 0xFFFF inclusive. Because d is unsigned and wider than 16 bits,
    // the loop ends after 65536 values.
    for (unsigned d = 0; d <= 0xFFFF; ++d) {
      action.set(act::delay, d);
      const MacroAction a = decode_one(encode_macro_action(action));
      // ASSERT stops at the first bad delay, so one wrong branch cannot produce tens of thousands
      // of failures.
      ASSERT_LE(a.delay_min_ms, static_cast<int>(d)) << "kind " << int{kind} << " delay " << d;
      ASSERT_GE(a.delay_max_ms, static_cast<int>(d)) << "kind " << int{kind} << " delay " << d;
      EXPECT_EQ(a.long_form, d > 1270);
      if (kind == act::kMove) {
        ASSERT_EQ(a.kind, MacroAction::Kind::move);
        EXPECT_EQ(a.move_x, -127);
        EXPECT_EQ(a.move_y, 100);
      } else {
        // Presses stay presses at every delay, releases releases.
        ASSERT_EQ(a.kind, kind == act::kPress ? MacroAction::Kind::press : MacroAction::Kind::release) << d;
        EXPECT_EQ(a.code, 0x1D);
      }
    }
  }
}

// Two hundred mixed actions go through macro_blocks from block 11. Delays of (i * 331) % 3000 mix
// the short and long forms, and the stream must need more than three blocks, so the continuation
// markers are exercised. The decoder must walk exactly the blocks produced, in action order.
TEST(EncoderAgreement, MacroBlocksOfTheUploadDecodeToTheirActions) {
  ConfigRecord config;
  View button = config.profile(0).button(0);
  const std::size_t count = 200;
  button.set(btn::item_count, count);
  button.set(btn::item_loop, 7);
  for (std::size_t i = 0; i < count; ++i) {
    View a = button_macro_action(button, i);
    a.set(act::kind, i % 3 == 0 ? act::kMove : (i % 3 == 1 ? act::kPress : act::kRelease));
    a.set(act::code, i % 3 == 0 ? act::kMoveCode : 0x04 + i % 20);
    a.set(act::delay, (i * 331) % 3000);
    // Moves only occur at i divisible by 3, so i % 255 is just i here (at most 198). That gives x
    // from -127 up to 71, with y mirrored as 127 - i.
    a.set(act::move_x, i % 3 == 0 ? static_cast<int>(i % 255) - 127 : 0);
    a.set(act::move_y, i % 3 == 0 ? 127 - static_cast<int>(i % 255) : 0);
  }
  std::map<int, Block> data;
  for (const DataBlock& b : macro_blocks(button, 11)) data[b.number] = b.bytes;
  ASSERT_GT(data.size(), 3u);
  const DecodedMacro m = decode_macro(data, 11);
  EXPECT_EQ(m.error, "");
  EXPECT_EQ(m.loop, 7);
  EXPECT_EQ(m.blocks.size(), data.size());
  ASSERT_EQ(m.actions.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const ConstView a = button_macro_action(button, i);
    const int d = a.get(act::delay);
    EXPECT_LE(m.actions[i].delay_min_ms, d);
    EXPECT_GE(m.actions[i].delay_max_ms, d);
    if (a.get(act::kind) == act::kMove) {
      EXPECT_EQ(m.actions[i].move_x, a.get(act::move_x));
      EXPECT_EQ(m.actions[i].move_y, a.get(act::move_y));
    } else {
      EXPECT_EQ(m.actions[i].code, a.get(act::code));
    }
  }
}

// The counts 0, 1, 15, 16 and 30 sit on either side of the point where a gun stream carries on
// into its second block. Each count is tried in every slot. The one button is reused across
// rounds, with item_count limiting which bullet records count.
TEST(EncoderAgreement, GunSlotsDecodeToTheirBullets) {
  ConfigRecord config;
  View button = config.profile(0).button(0);
  for (std::size_t n : {0u, 1u, 15u, 16u, 30u}) {
    for (std::size_t slot = 0; slot < kGunSlots; ++slot) {
      SCOPED_TRACE(std::to_string(n) + " bullets, slot " + std::to_string(slot));
      button.set(btn::item_count, n);
      for (std::size_t j = 0; j < n; ++j) {
        // Bullet j's record starts kBulletSize * j bytes into the button's gun data.
        View b = button.sub(btn::gun_data.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
        // Every fourth bullet has no movement, so both bullet forms are written. Otherwise x is
        // (9j) % 255 - 127, for example -118 for j = 1. The y value is 127 - 8j, down to -105 for
        // j = 29.
        b.set(bullet::move_x, j % 4 == 0 ? 0 : static_cast<int>((j * 9) % 255) - 127);
        b.set(bullet::move_y, j % 4 == 0 ? 0 : 127 - static_cast<int>(j * 8));
        // Delays of 10 + 42j run from 10 ms up to 1228 ms for j = 29.
        b.set(bullet::delay, 10 + 42 * j);
      }
      std::map<int, Block> data;
      for (const DataBlock& b : gun_blocks(button, slot)) data[b.number] = b.bytes;
      const DecodedGun g = decode_gun(data, static_cast<int>(slot));
      EXPECT_EQ(g.error, "");
      ASSERT_EQ(g.bullets.size(), n);
      for (std::size_t j = 0; j < n; ++j) {
        const ConstView b = button.sub(btn::gun_data.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
        EXPECT_EQ(g.bullets[j].move_x, b.get(bullet::move_x));
        EXPECT_EQ(g.bullets[j].move_y, b.get(bullet::move_y));
        EXPECT_LE(g.bullets[j].delay_ms, b.get(bullet::delay));
        EXPECT_GE(g.bullets[j].delay_max_ms, b.get(bullet::delay));
      }
    }
  }
}

}  // namespace
}  // namespace tarn::emu
