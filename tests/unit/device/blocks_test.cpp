/*
 * Checks how stored records become device blocks: one profile's settings, every profile's buttons
 * with their gun slots, and the configuration-wide colours. Each test pairs a freshly initialised
 * ConfigRecord with a DeviceDescription whose templates hold recognisable patterns, so a byte the
 * builder left alone can be told apart from one it wrote. Expectations compare single byte offsets
 * with computed values or with the template byte at the same offset.
 */
#include <gtest/gtest.h>

#include "device/blocks.hpp"
#include "store/functions.hpp"

namespace tarn {
namespace {

// A record initialised for the given sensor; the default matches description()'s, so the two agree
// unless a test picks otherwise.
ConfigRecord fresh(int sensor = 3389) {
  ConfigRecord r;
  initialise_configuration(r, sensor, u"Onboard ");
  return r;
}

// Template bytes cycle by offset, e.g. profile_template[84] = 0xA0 + 84 % 16 = 0xA4. Every button
// entry ends in 1, which lets a profile's assignment through, and the distance table's values
// 11..18 show which index byte 102 took.
DeviceDescription description(int sensor = 3389) {
  DeviceDescription d;
  d.sensor = sensor;
  for (std::size_t i = 0; i < 128; ++i) {
    d.profile_template[i] = static_cast<std::uint8_t>(0xA0 + (i % 16));
    d.global_template[i] = static_cast<std::uint8_t>(0x50 + (i % 16));
  }
  for (auto& b : d.button_template) b = {0xEE, 0xEE, 0xEE, 0xEE, 1};
  d.distance_table = {11, 12, 13, 14, 15, 16, 17, 18};
  d.dpi_x = 0x108;
  d.dpi_y = 0x209;
  return d;
}

TEST(SettingsBlock, SensorDpiEncoding) {
  struct Case {
    int sensor;
    int step;
    int x;      // byte 84
    int y;      // byte 92; -1: the template's byte
    int flags;  // bit 0 of bytes 82 and 83; -1: the template's bytes
    int flags2 = -1;  // bit 0 of bytes 100 and 101
  };
  // Level 0's step goes to bytes 84 and 92, with a flag in bit 0 of bytes 82 and 83 past a
  // sensor's threshold. For 3389, step 300 gives 300 − 256 = 44 with the flag; for 3370, step 201
  // gives 201 − 101 = 100. For 3395 a second flag pair in bytes 100 and 101 takes over from 513,
  // so 520 gives 7. Sensors 3050, 5050 and −1 leave all these bytes at the template.
  const Case cases[] = {
      {3389, 255, 255, 255, 0},   {3389, 256, 0, 0, 1},       {3389, 300, 44, 44, 1},
      {3370, 200, 199, 199, 0},   {3370, 201, 100, 100, 1},   {3370, 290, 189, 189, 1},
      {3360, 1, 0, 0, -1},        {3360, 120, 119, 119, -1},
      {3395, 256, 255, 255, 0, 0}, {3395, 257, 0, 0, 1, 0},   {3395, 512, 255, 255, 1, 0},
      {3395, 513, 0, 0, 0, 1},    {3395, 520, 7, 7, 0, 1},
      {3325, 50, 49, -1, -1},     {3325, 60, 0x5D, -1, -1},   {3325, 2, 1, -1, -1},
      {3327, 1, 2, -1, -1},       {3327, 62, 62, -1, -1},     {3327, 63, 0x5F, -1, -1},
      {3310, 100, 100, -1, -1},   {3310, 101, 0xB2, -1, -1},  {3310, 200, 0xE4, -1, -1},
      {3050, 5, -1, -1, -1},      {5050, 5, -1, -1, -1},      {-1, 5, -1, -1, -1},
  };
  for (const auto& c : cases) {
    const auto d = description(c.sensor);
    ConfigRecord r = fresh(c.sensor);
    r.profile(0).set(prof::dpi_value, 0, c.step);
    const Block b = build_settings_block(d, r.profile(0));
    const auto label = std::to_string(c.sensor) + " step " + std::to_string(c.step);
    EXPECT_EQ(b[84], c.x < 0 ? d.profile_template[84] : c.x) << label;
    EXPECT_EQ(b[92], c.y < 0 ? d.profile_template[92] : c.y) << label;
    if (c.flags < 0) {
      EXPECT_EQ(b[82], d.profile_template[82]) << label;
      EXPECT_EQ(b[83], d.profile_template[83]) << label;
    } else {
      EXPECT_EQ(b[82] & 1, c.flags) << label;
      EXPECT_EQ(b[83] & 1, c.flags) << label;
    }
    if (c.flags2 >= 0) {
      EXPECT_EQ(b[100] & 1, c.flags2) << label;
      EXPECT_EQ(b[101] & 1, c.flags2) << label;
    } else {
      EXPECT_EQ(b[100], d.profile_template[100]) << label;
    }
  }
}

// Bit i of bytes 82 and 83 is level i's flag, and byte 84 + i is its low byte. Levels 5 (300) and
// 7 (320) set bits 5 and 7, giving 0xA0, while the other bits stay clear, so the template's 0xA2
// loses bit 1. Byte 89 = 84 + 5 gets 300 − 256 = 44.
TEST(SettingsBlock, FlagBitsFollowTheLevel) {
  const auto d = description(3389);
  ConfigRecord r = fresh(3389);
  r.profile(0).set(prof::dpi_value, 5, 300);
  r.profile(0).set(prof::dpi_value, 7, 320);
  const Block b = build_settings_block(d, r.profile(0));
  EXPECT_EQ(b[82], 0xA0);
  EXPECT_EQ(b[83], 0xA0);
  EXPECT_EQ(b[89], 44);
}

TEST(SettingsBlock, LightModeBytes) {
  struct Case {
    int mode;
    int b72;  // -1: template
    int b73;
  };
  // brightness 200, speed 2 = 4, speed 3 = 5
  const Case cases[] = {{0, 0, 0},    {6, 0, 0},    {1, 200, 0},  {2, 200, 0},  {7, 200, 0}, {3, 0, 7},
                        {4, 200, 7},  {5, 200, 4},  {8, 200, 15}, {9, 200, 10}, {10, 200, 25}, {11, -1, -1},
                        {12, -1, -1}, {-1, -1, -1}};
  const auto d = description();
  for (const auto& c : cases) {
    ConfigRecord r = fresh();
    auto p = r.profile(2);
    p.set(prof::light_mode, c.mode);
    p.set(prof::light_brightness, 200);
    p.set(prof::light_frequency_2, 4);
    p.set(prof::light_frequency_3, 5);
    const Block b = build_settings_block(d, p);
    // Byte 71 takes the mode cast to a byte, so -1 becomes 0xFF; modes 11, 12 and -1 leave bytes
    // 72 and 73 at the template.
    EXPECT_EQ(b[71], static_cast<std::uint8_t>(c.mode));
    EXPECT_EQ(b[72], c.b72 < 0 ? d.profile_template[72] : c.b72) << c.mode;
    EXPECT_EQ(b[73], c.b73 < 0 ? d.profile_template[73] : c.b73) << c.mode;
  }
}

TEST(SettingsBlock, OtherFieldsAndTheTemplate) {
  auto d = description();
  ConfigRecord r = fresh();
  auto p = r.profile(0);
  p.set(prof::dpi_level_count, 5);
  p.set(prof::sensitivity_x, 80);
  // Only the low byte reaches byte 75: 0x178 gives 0x78.
  p.set(prof::sensitivity_y, 0x178);
  p.set(prof::key_response, 8);
  // Level i's colour lands at 104 + 3 × i, lowest byte first: level 2 fills bytes 110..112 with
  // 0x12, 0x34, 0x56.
  p.set(prof::dpi_color, 2, 0x00563412u);
  Block b = build_settings_block(d, p);
  EXPECT_EQ(b[70], 5);
  EXPECT_EQ(b[74], 80);
  EXPECT_EQ(b[75], 0x78);
  EXPECT_EQ(b[103], 8);
  EXPECT_EQ(b[110], 0x12);
  EXPECT_EQ(b[111], 0x34);
  EXPECT_EQ(b[112], 0x56);
  EXPECT_EQ(b[104], 0xFF);  // level 0 red
  EXPECT_EQ(b[0], d.profile_template[0]);
  EXPECT_EQ(b[64], d.profile_template[64]);
  EXPECT_EQ(b[76], d.profile_template[76]);

  // Lift-off: bit 0 of byte 65, the distance table in byte 102 for an enabled distance 0..7.
  struct Case {
    std::uint32_t enabled;
    int distance;
    int b65_bit;
    int b102;  // -1: template
  };
  // Any non-zero enabled value sets bit 0 of byte 65. Byte 102 takes distance_table[distance] only
  // for enabled 1 with a distance in 0..7, so 0 gives 11 and 7 gives 18; distances 8 and −1, and
  // enabled 2, keep the template.
  const Case cases[] = {{0, 3, 0, -1}, {1, 0, 1, 11}, {1, 7, 1, 18}, {1, 8, 1, -1}, {1, -1, 1, -1}, {2, 3, 1, -1}};
  for (const auto& c : cases) {
    p.set(prof::lift_off_enabled, c.enabled);
    p.set(prof::lift_off_distance, c.distance);
    b = build_settings_block(d, p);
    EXPECT_EQ(b[65] & 1, c.b65_bit) << c.enabled << "/" << c.distance;
    EXPECT_EQ(b[65] & 0xFE, d.profile_template[65] & 0xFE);
    EXPECT_EQ(b[102], c.b102 < 0 ? d.profile_template[102] : c.b102) << c.enabled << "/" << c.distance;
  }
}

// The entry index is 16 × profile + button, and a last element of 0 fixes the entry. Button k
// fills bytes 4k..4k+3 of its profile's block, so button 2's template bytes 1, 2, 3, 4 win over
// code 33, while button 3 shows code 33 encoded. Bytes 64..127 stay zero.
TEST(ButtonBlock, TemplateFlagDecidesBetweenTheAssignmentAndTheTemplate) {
  auto d = description();
  d.button_template[16 * 1 + 2] = {0x01, 0x02, 0x03, 0x04, 0};  // profile 1, button 2: fixed
  ConfigRecord r = fresh();
  r.profile(1).button(2).set(btn::function_code, 33);
  r.profile(1).button(3).set(btn::function_code, 33);
  r.profile(1).button(4).set(btn::function_code, fn::kSniper);
  const auto blocks = build_button_blocks(d, r);
  const Block& b = blocks.blocks[1];
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[8], b[9], b[10], b[11]}), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[12], b[13], b[14], b[15]}), (std::array<std::uint8_t, 4>{0, 1, 6, 0}));
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[16], b[17], b[18], b[19]}), (std::array<std::uint8_t, 4>{0x0B, 0, 8, 9}));
  for (std::size_t i = 64; i < 128; ++i) EXPECT_EQ(b[i], 0);
  // Default functions of profile 0.
  const Block& b0 = blocks.blocks[0];
  EXPECT_EQ((std::array<std::uint8_t, 4>{b0[0], b0[1], b0[2], b0[3]}), (std::array<std::uint8_t, 4>{1, 0, 0xF0, 0}));
  EXPECT_EQ((std::array<std::uint8_t, 4>{b0[60], b0[61], b0[62], b0[63]}), (std::array<std::uint8_t, 4>{4, 0, 2, 0}));
}

// Guns take the three slots in the listed order, which is profile order. Colours double from 0x11,
// so slot 1 gets 0x22, stored low byte first. A slotted gun writes 0x0B, then 6 + slot: slot 2
// (profile 3, button 1) puts 0x0B, 8 in bytes 4..5.
TEST(ButtonBlock, GunsTakeSlotsInOrderAndAFourthGetsNone) {
  auto d = description();
  d.button_template[16 * 2 + 9] = {0x0A, 0x0B, 0x0C, 0x0D, 0};  // a fixed entry that still takes a slot
  ConfigRecord r = fresh();
  const std::pair<std::size_t, std::size_t> guns[] = {{0, 8}, {2, 9}, {3, 1}, {4, 0}};
  std::uint32_t colour = 0x000011;
  for (const auto& [p, k] : guns) {
    auto b = r.profile(p).button(k);
    b.set(btn::function_code, fn::kGun);
    b.set(btn::gun_option, colour);
    b.set(btn::item_count, 1);
    colour <<= 1;
  }
  const auto blocks = build_button_blocks(d, r);
  ASSERT_EQ(blocks.slots.size(), 3u);
  EXPECT_EQ(blocks.slots[0].profile, 0u);
  EXPECT_EQ(blocks.slots[1].profile, 2u);
  EXPECT_EQ(blocks.slots[2].profile, 3u);
  EXPECT_EQ(blocks.slots[1].triple, (std::array<std::uint8_t, 3>{0x22, 0, 0}));
  EXPECT_EQ(blocks.slots[2].stream[0].number, 9);
  EXPECT_EQ(blocks.slots[2].stream[1].number, 10);
  EXPECT_EQ(blocks.blocks[0][32], 0x0B);
  EXPECT_EQ(blocks.blocks[0][33], 6);
  EXPECT_EQ(blocks.blocks[2][36], 0x0A);  // fixed: template bytes, slot 1 all the same
  EXPECT_EQ(blocks.blocks[3][4], 0x0B);
  EXPECT_EQ(blocks.blocks[3][5], 8);
  // The fourth: no slot, the template's entry.
  EXPECT_EQ(blocks.guns_without_slot.size(), 1u);
  EXPECT_EQ(blocks.blocks[4][0], 0xEE);
}

// Byte 19 takes dpi_color_index element 3. In colour mode 0 the fixed colour repeats eight times
// from byte 24, three bytes each, and the gun triples follow from byte 51 in slot order, with
// unused slots left zero. Colour mode 1 and light mode 8 write their own tables from byte 24, and
// only the active profile's light mode counts.
TEST(GlobalBlock, ColoursByModeAndGunTriples) {
  const auto d = description();
  ConfigRecord r = fresh();
  auto v = r.view();
  v.set(cfg::dpi_color_index, 3, 7);
  v.set(cfg::fixed_color_red, 1);
  v.set(cfg::fixed_color_green, 2);
  v.set(cfg::fixed_color_blue, 3);
  std::vector<GunSlot> slots(2);
  slots[0].triple = {9, 8, 7};
  slots[1].triple = {6, 5, 4};

  Block b = build_global_block(d, r, slots);
  EXPECT_EQ(b[19], 7);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(b[24 + 3 * i], 1);
    EXPECT_EQ(b[26 + 3 * i], 3);
  }
  EXPECT_EQ((std::array<std::uint8_t, 3>{b[48], b[49], b[50]}), (std::array<std::uint8_t, 3>{0xFF, 0, 0}));
  EXPECT_EQ((std::array<std::uint8_t, 9>{b[51], b[52], b[53], b[54], b[55], b[56], b[57], b[58], b[59]}),
            (std::array<std::uint8_t, 9>{9, 8, 7, 6, 5, 4, 0, 0, 0}));
  EXPECT_EQ(b[60], d.global_template[60]);
  EXPECT_EQ(b[0], d.global_template[0]);

  v.set(cfg::color_mode, 1);
  b = build_global_block(d, r, {});
  EXPECT_EQ((std::array<std::uint8_t, 3>{b[24], b[25], b[26]}), (std::array<std::uint8_t, 3>{0xFF, 0, 0}));
  EXPECT_EQ((std::array<std::uint8_t, 3>{b[27], b[28], b[29]}), (std::array<std::uint8_t, 3>{0, 0xFF, 0}));
  EXPECT_EQ(b[51], 0);

  r.profile(0).set(prof::light_mode, 8);
  b = build_global_block(d, r, {});
  const std::uint8_t rainbow[24] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,
                                    0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0x80, 0, 0xFF, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(b[24 + i], rainbow[i]) << i;
  // Only the profile in use counts.
  r.view().set(cfg::active_profile, 1);
  b = build_global_block(d, r, {});
  EXPECT_EQ(b[27], 0);
}

}  // namespace
}  // namespace tarn
