/*
 * Pins the byte layout of the store's records and the values first put into them. A configuration
 * is 347,664 bytes: 144 bytes of fields, five profiles of 69,500 bytes, four colour bytes and a
 * 16-byte reserved trailer. Each profile is 316 bytes of fields followed by sixteen buttons of
 * 4,324 bytes. Field descriptors hold an offset and width within their own record, and
 * profile_offset and button_offset add up the nesting. Further tests cover little-endian integers,
 * initial values with DPI steps by sensor, the active-profile fallback and colour conversion.
 */
#include <gtest/gtest.h>

#include "store/records.hpp"

namespace tarn {
namespace {

// Expected offset and width beside what the descriptor reports, so a single table can check every
// field.
struct FieldCase {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::size_t actual_offset;
  std::size_t actual_width;
};

// Text descriptors give their width through a method while the others hold it as a member; if
// constexpr picks the right form at compile time, so both kinds fit in one table.
template <typename F>
FieldCase field(const char* name, std::size_t offset, std::size_t width, F f) {
  if constexpr (std::is_same_v<F, Text>)
    return {name, offset, width, f.offset, f.width()};
  else
    return {name, offset, width, f.offset, f.width};
}

TEST(RecordLayout, SizesMatchTheFileFormat) {
  EXPECT_EQ(glob::kSize, 8u);
  // 144 + 5 × 69,500 + 4 + 16 = 347,664; likewise 316 + 16 × 4,324 = 69,500, and 1,124 + 3,200 =
  // 4,324 for a button.
  EXPECT_EQ(cfg::kSize, 347664u);
  EXPECT_EQ(prof::kSize, 69500u);
  EXPECT_EQ(btn::kSize, 4324u);
  EXPECT_EQ(ConfigRecord().bytes().size(), 347664u);
  EXPECT_EQ(GlobalSettings().bytes().size(), 8u);
}

TEST(RecordLayout, EveryFieldSitsAtItsFileOffset) {
  const FieldCase cases[] = {
      field("selected_configuration", 0, 4, glob::selected_configuration),
      field("active_profile", 0, 4, cfg::active_profile),
      field("configuration_name", 4, 100, cfg::configuration_name),
      field("cycle_color", 104, 32, cfg::cycle_color),
      field("dpi_color_index", 136, 8, cfg::dpi_color_index),
      field("profiles", 144, 5 * 69500, cfg::profiles),
      field("fixed_color_red", 347644, 1, cfg::fixed_color_red),
      field("fixed_color_green", 347645, 1, cfg::fixed_color_green),
      field("fixed_color_blue", 347646, 1, cfg::fixed_color_blue),
      field("color_mode", 347647, 1, cfg::color_mode),
      field("trailer reserved", 347648, 16, cfg::reserved_trailer),
      field("profile_name", 0, 100, prof::profile_name),
      field("pointer_speed", 100, 4, prof::pointer_speed),
      field("scroll_lines", 104, 4, prof::scroll_lines),
      field("double_click_speed", 108, 4, prof::double_click_speed),
      field("enhance_pointer", 112, 4, prof::enhance_pointer),
      field("scroll_one_page", 116, 4, prof::scroll_one_page),
      field("xy_sync", 120, 4, prof::xy_sync),
      field("sensitivity_x", 124, 4, prof::sensitivity_x),
      field("sensitivity_y", 128, 4, prof::sensitivity_y),
      field("report_rate_index", 132, 4, prof::report_rate_index),
      field("dpi_level", 136, 4, prof::dpi_level),
      field("dpi_value", 140, 32, prof::dpi_value),
      field("dpi_value_y", 172, 32, prof::dpi_value_y),
      field("reserved 204", 204, 8, prof::reserved_204),
      field("dpi_color", 212, 32, prof::dpi_color),
      field("light_mode", 244, 4, prof::light_mode),
      field("light_brightness", 248, 4, prof::light_brightness),
      field("light_reserved_a", 252, 4, prof::light_reserved_a),
      field("light_frequency_1", 256, 4, prof::light_frequency_1),
      field("light_frequency_2", 260, 4, prof::light_frequency_2),
      field("light_frequency_3", 264, 4, prof::light_frequency_3),
      field("light_reserved_b", 268, 4, prof::light_reserved_b),
      field("light_color", 272, 4, prof::light_color),
      field("reserved 276", 276, 8, prof::reserved_276),
      field("lift_off_distance", 284, 4, prof::lift_off_distance),
      field("lift_off_enabled", 288, 4, prof::lift_off_enabled),
      field("reserved 292", 292, 4, prof::reserved_292),
      field("key_response", 296, 1, prof::key_response),
      field("dpi_level_count", 297, 1, prof::dpi_level_count),
      field("reserved 298", 298, 18, prof::reserved_298),
      field("buttons", 316, 16 * 4324, prof::buttons),
      field("item_folder", 0, 100, btn::item_folder),
      field("item_name", 100, 100, btn::item_name),
      field("button_index", 200, 1, btn::button_index),
      field("function_code", 201, 1, btn::function_code),
      field("gun_index", 204, 4, btn::gun_index),
      field("macro_index", 208, 4, btn::macro_index),
      field("device_block", 212, 4, btn::device_block),
      field("repeat_mode", 220, 4, btn::repeat_mode),
      field("shortcut_modifiers", 228, 1, btn::shortcut_modifiers),
      field("shortcut_key", 229, 1, btn::shortcut_key),
      field("item_count", 234, 2, btn::item_count),
      field("item_loop", 236, 4, btn::item_loop),
      field("gun_data", 760, 360, btn::gun_data),
      field("gun_option", 1120, 4, btn::gun_option),
      field("macro_actions", 1124, 3200, btn::macro_actions),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual_offset, c.offset) << c.name;
    EXPECT_EQ(c.actual_width, c.width) << c.name;
  }
  // The last profile starts at 144 + 4 × 69,500 = 278,144.
  EXPECT_EQ(cfg::profile_offset(4), 144u + 4 * 69500);
  // The last button starts at 316 + 15 × 4,324 = 65,176 within its profile.
  EXPECT_EQ(prof::button_offset(15), 316u + 15 * 4324);
}

TEST(RecordLayout, IntegersAreLittleEndianAtTheirOffsets) {
  ConfigRecord r;
  // -2 as four little-endian bytes is FE FF FF FF, so the lowest address holds FE and the highest
  // holds FF.
  r.profile(2).button(7).set(btn::macro_index, -2);
  const std::size_t at = cfg::profile_offset(2) + prof::button_offset(7) + 208;
  EXPECT_EQ(r.bytes()[at], 0xFE);
  EXPECT_EQ(r.bytes()[at + 3], 0xFF);
  // Element 3 of dpi_value in profile 0 lies at 144 + 140 + 3 × 4 = 296; 0x01020304 stores 04
  // there and 01 three bytes later.
  r.profile(0).set(prof::dpi_value, 3, 0x01020304);
  EXPECT_EQ(r.bytes()[144 + 140 + 12], 0x04);
  EXPECT_EQ(r.bytes()[144 + 140 + 15], 0x01);
}

// A configuration filled by initialise_configuration for the given sensor, with "Onboard " as the
// name prefix.
ConfigRecord initialised(int sensor) {
  ConfigRecord r;
  initialise_configuration(r, sensor, u"Onboard ");
  return r;
}

TEST(Initialiser, SetsTheInitialValuesOfEveryProfile) {
  const ConfigRecord r = initialised(3389);
  const auto c = r.view();
  EXPECT_EQ(c.get(cfg::active_profile), 0);
  const std::uint32_t cycle[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x0080FF, 0xFFFFFF};
  const std::uint32_t dpi_colors[] = {0x0000FF, 0xFF0000, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0080FF, 0xFFFFFF};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(c.get(cfg::cycle_color, i), cycle[i]);
    EXPECT_EQ(c.get(cfg::dpi_color_index, i), i);
  }
  EXPECT_EQ(c.get(cfg::fixed_color_red), 255);
  EXPECT_EQ(c.get(cfg::fixed_color_green), 0);
  EXPECT_EQ(c.get(cfg::color_mode), 0);
  for (std::size_t p = 0; p < 5; ++p) {
    const auto pr = r.profile(p);
    // Profile names are the prefix followed by the digits 1 to 5.
    EXPECT_EQ(pr.get(prof::profile_name), u"Onboard " + std::u16string(1, char16_t(u'1' + p)));
    EXPECT_EQ(pr.get(prof::pointer_speed), 6);
    EXPECT_EQ(pr.get(prof::scroll_lines), 3);
    EXPECT_EQ(pr.get(prof::double_click_speed), 5);
    EXPECT_EQ(pr.get(prof::xy_sync), 1u);
    EXPECT_EQ(pr.get(prof::sensitivity_x), 100);
    EXPECT_EQ(pr.get(prof::sensitivity_y), 100);
    EXPECT_EQ(pr.get(prof::report_rate_index), 2);
    EXPECT_EQ(pr.get(prof::dpi_level), 1);
    for (std::size_t i = 0; i < 8; ++i) {
      // For sensor 3389 the steps are 10, 20 … 80 on both axes.
      EXPECT_EQ(pr.get(prof::dpi_value, i), 10 * static_cast<int>(i + 1));
      EXPECT_EQ(pr.get(prof::dpi_value_y, i), 10 * static_cast<int>(i + 1));
      EXPECT_EQ(pr.get(prof::reserved_204, i), 1);
      EXPECT_EQ(pr.get(prof::dpi_color, i), dpi_colors[i]);
      // reserved_276 holds 1 in its first seven elements and 0 in the last.
      EXPECT_EQ(pr.get(prof::reserved_276, i), i < 7 ? 1 : 0);
    }
    EXPECT_EQ(pr.get(prof::light_mode), 5);
    EXPECT_EQ(pr.get(prof::light_brightness), 255);
    EXPECT_EQ(pr.get(prof::light_reserved_a), 3);
    EXPECT_EQ(pr.get(prof::light_frequency_1), 255);
    EXPECT_EQ(pr.get(prof::light_frequency_2), 6);
    EXPECT_EQ(pr.get(prof::light_frequency_3), 6);
    EXPECT_EQ(pr.get(prof::light_reserved_b), 1);
    EXPECT_EQ(pr.get(prof::light_color), 0x0000FFu);
    EXPECT_EQ(pr.get(prof::lift_off_distance), 16);
    EXPECT_EQ(pr.get(prof::key_response), 4);
    EXPECT_EQ(pr.get(prof::dpi_level_count), 8);
    // The function code each of the sixteen buttons starts with, by button index.
    const std::uint8_t defaults[] = {1, 2, 3, 4, 5, 6, 50, 0, 0, 0, 0, 0, 0, 0, 11, 12};
    for (std::size_t b = 0; b < 16; ++b) {
      const auto bt = pr.button(b);
      EXPECT_EQ(bt.get(btn::button_index), b);
      EXPECT_EQ(bt.get(btn::function_code), defaults[b]);
      EXPECT_EQ(bt.get(btn::gun_index), -1);
      EXPECT_EQ(bt.get(btn::macro_index), -1);
      EXPECT_EQ(bt.get(btn::gun_option), 255u);
      EXPECT_EQ(bt.get(btn::device_block), 0);
    }
  }
}

TEST(Initialiser, DefaultDpiStepsBySensor) {
  struct Case {
    int sensor;
    std::array<std::int32_t, 8> steps;
  };
  const Case cases[] = {
      {3050, {2, 3, 4, 5, 6, 8, 10, 12}},       {3212, {13, 26, 52, 78, 86, 189, 70, 80}},
      {3310, {10, 20, 30, 40, 50, 60, 70, 80}}, {3325, {10, 20, 30, 40, 50, 60, 70, 80}},
      {3395, {10, 20, 30, 40, 50, 60, 70, 80}}, {3370, {}},
      {5050, {}},                               {-1, {}},
  };
  // An empty steps list value-initialises the array to zeros, so 3370, 5050 and -1 expect every
  // step to be zero.
  for (const auto& c : cases) {
    const ConfigRecord r = initialised(c.sensor);
    for (std::size_t p = 0; p < 5; ++p)
      for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r.profile(p).get(prof::dpi_value, i), c.steps[i]) << c.sensor;
        EXPECT_EQ(r.profile(p).get(prof::dpi_value_y, i), c.steps[i]) << c.sensor;
      }
  }
}

TEST(Initialiser, SensorsWithoutARowDifferOnlyInTheirDpiSteps) {
  ConfigRecord a = initialised(3389);
  const ConfigRecord b = initialised(5050);
  for (std::size_t p = 0; p < 5; ++p)
    for (std::size_t i = 0; i < 8; ++i) {
      a.profile(p).set(prof::dpi_value, i, 0);
      a.profile(p).set(prof::dpi_value_y, i, 0);
    }
  // Once the 3389 steps are zeroed the two records compare equal, so every other byte already
  // matched.
  EXPECT_TRUE(a == b);
}

TEST(ConfigRecord, ActiveProfileOutsideTheRangeFallsBackToTheFirst) {
  ConfigRecord r = initialised(3389);
  r.view().set(cfg::active_profile, 3);
  EXPECT_EQ(r.active_index(), 3u);
  // Anything outside 0..4, the five profile indices, gives profile 0.
  for (int bad : {-1, 5, 1000}) {
    r.view().set(cfg::active_profile, bad);
    EXPECT_EQ(r.active_index(), 0u) << bad;
  }
}

TEST(Colours, StoredAndArgbConvertBothWays) {
  // A stored colour keeps red in its lowest byte; ARGB puts alpha FF in the top byte with red
  // next.
  EXPECT_EQ(stored_to_argb(0x0000FF), 0xFFFF0000u);      // red
  // Orange FF7F00 in ARGB stores as 0x007FFF, and a round trip returns the stored value unchanged.
  EXPECT_EQ(argb_to_stored(0xFFFF7F00), 0x00007FFFu);    // orange: bytes FF 7F 00 00
  EXPECT_EQ(argb_to_stored(stored_to_argb(0x123456)), 0x123456u);
}

}  // namespace
}  // namespace tarn
