// DPI figures per sensor, the typed-figure snap, the level-count rule, the palette, colours and
// light modes: the rules the pages and tarnctl share.

#include "store/settings_rules.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/records.hpp"
#include "store/sensor.hpp"

namespace tarn {
namespace {

// Each case names a sensor, a step and the text dpi_figure_text must give for it. An empty text
// means there is no figure: the step lies outside the sensor's table (5050 at 0 or 18), or the
// sensor is unknown (1234). Worked: the 3370 reads 10000 at step 200 and 10100 at step 201, so its
// figure rises by 100 per step there.
TEST(SensorFigures, ThresholdsAndEndsOfTheTables) {
  const struct {
    int sensor, step;
    const char* text;
  } cases[] = {
      {3370, 200, "10000"}, {3370, 201, "10100"}, {3370, 290, "19000"}, {3370, 1, "50"},
      {3050, 4, "1000"},    {3050, 9, "2500"},    {3050, 12, "4000"},   {3050, 13, "1000"},
      {3325, 2, "200"},     {3212, 189, "7182"},  {3395, 520, "26000"}, {5050, 1, "125"},
      {5050, 17, "2750"},   {5050, 0, ""},        {5050, 18, ""},       {1234, 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dpi_figure_text(c.sensor, c.step), c.text) << c.sensor << " step " << c.step;
  // sensor_range gives a value that is dereferenced, and the 3325's first valid step is 2, which
  // matches the "200" case above.
  EXPECT_EQ(sensor_range(3325)->min_step, 2) << "the 3325 starts at 200 DPI";
}

TEST(SensorFigures, TheRangeEndsReadAsTheLabelsAndFiguresRiseStepByStep) {
  // For every listed sensor, the end labels of the range must equal the figure text at min_step
  // and max_step. Each figure must also be strictly above the one before it, so a table with a
  // repeated or falling entry fails here.
  for (int sensor : {3050, 3212, 3310, 3325, 3327, 3360, 3370, 3389, 3395, 5050}) {
    const SensorRange r = *sensor_range(sensor);
    EXPECT_EQ(dpi_figure_text(sensor, r.min_step), r.left_label) << sensor;
    EXPECT_EQ(dpi_figure_text(sensor, r.max_step), r.right_label) << sensor;
    // ASSERT rather than EXPECT, so the first step that does not rise ends the test instead of
    // reporting every later step as well.
    for (int v = r.min_step + 1; v <= r.max_step; ++v)
      ASSERT_LT(*dpi_figure(sensor, v - 1), *dpi_figure(sensor, v)) << sensor << " step " << v;
  }
}

// Each case gives a sensor, a typed figure and the step it must snap to. On the 3389, 824 goes to
// 16 and 826 to 17, and the comment marks 825 as a tie. So steps 16 and 17 are 800 and 850, and
// the midpoint takes the lower one. Figures past either end clamp to the range: 0 gives 1, 99999
// gives 320 and -5 on the 5050 gives 1.
TEST(SensorFigures, ATypedFigureSnapsToTheNearestStepOfTheRange) {
  const struct {
    int sensor, figure, step;
  } cases[] = {
      {3389, 800, 16}, {3389, 824, 16},    {3389, 826, 17},    {3389, 825, 16},  // a tie takes the lower step
      {3389, 0, 1},    {3389, 99999, 320}, {3370, 10040, 200}, {3370, 10060, 201}, {3370, 18990, 290}, {3325, 50, 2},
      {3050, 2200, 8}, {3050, 2300, 9},    {5050, 1600, 12},   {5050, 1700, 13},   {5050, -5, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_dpi_step(c.sensor, c.figure), c.step) << c.sensor << " " << c.figure;
  // An unknown sensor gives no step at all rather than a clamped one.
  EXPECT_FALSE(nearest_dpi_step(1234, 800));
}

// The count is brought into 1..8 (0 gives 1, 12 gives 8). A level that is not below the count
// drops to count - 1 (3 with level 5 gives level 2; 1 with level 7 gives 0). A level already below
// the count is kept (8 with 2 stays 2; 12 with 4 stays 4).
TEST(DpiLevels, ACountBelowTheCurrentLevelPullsItDown) {
  const struct {
    int count, level;
    DpiLevels out;
  } cases[] = {{3, 5, {3, 2}}, {8, 2, {8, 2}}, {1, 7, {1, 0}}, {3, 1, {3, 1}}, {0, 4, {1, 0}}, {12, 4, {8, 4}}};
  for (const auto& c : cases) {
    const DpiLevels d = choose_level_count(c.count, c.level);
    EXPECT_EQ(d.count, c.out.count) << c.count << " " << c.level;
    EXPECT_EQ(d.level, c.out.level) << c.count << " " << c.level;
  }
}

// palette_colour gives ARGB with alpha 0xFF, and index 9 falls back to the same colour as index 0.
// palette_index maps both 9 and -1 to 0 and keeps 5 as it is.
TEST(DpiPalette, AnIndexOutsideThePaletteIsRed) {
  EXPECT_EQ(palette_colour(0), 0xFFFF0000u);
  EXPECT_EQ(palette_colour(7), 0xFFFF7F00u);
  EXPECT_EQ(palette_colour(9), 0xFFFF0000u);
  EXPECT_EQ(palette_index(9), 0);
  EXPECT_EQ(palette_index(-1), 0);
  EXPECT_EQ(palette_index(5), 5);
}

// In the stored form red is the low byte, green the next and blue the third, with no alpha. ARGB
// puts alpha 0xFF on top and red under it. The round trip is checked only for values that fit in
// 24 bits, because converting to ARGB adds an alpha that the stored form has no room for.
TEST(Colours, StoredAndArgbFormsConvertBothWays) {
  // 0xFFFF7F00 (orange) is stored as the bytes FF 7F 00 00.
  EXPECT_EQ(argb_to_stored(0xFFFF7F00u), 0x00007FFFu);
  EXPECT_EQ(stored_to_argb(0x00007FFFu), 0xFFFF7F00u);
  for (std::uint32_t stored : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, 0u, 0xFFFFFFu})
    EXPECT_EQ(argb_to_stored(stored_to_argb(stored)), stored);
  EXPECT_EQ(argb_from_rgb(255, 127, 0), 0xFFFF7F00u);
  EXPECT_EQ(component_of_argb(0xFFFF7F00u, Component::green), 127);
  // The input has alpha 0, so the result shows that argb_with_component always sets alpha to 0xFF
  // when it rebuilds the value.
  EXPECT_EQ(argb_with_component(0x00FF7F00u, Component::blue, 255), 0xFFFF7FFFu) << "alpha becomes 0xFF";
  // In the stored form green sits in byte 1, so 0x0000FF with green 255 becomes 0x00FFFF. Blue
  // sits in byte 2, so 0x123456 with blue 0 becomes 0x003456.
  EXPECT_EQ(stored_with_component(0x0000FFu, Component::green, 255), 0x00FFFFu);
  EXPECT_EQ(stored_with_component(0x123456u, Component::blue, 0), 0x003456u);
}

// read_component skips leading spaces and stops at the first non-digit ("12ab" gives 12). Text
// with no number gives 0 and is not counted as corrected. Values above 255 or below 0, including
// one too long for an int, are clamped and flagged as corrected.
TEST(Colours, ComponentBoxesReadLikeTheIntegerReaderAndClamp) {
  const struct {
    const char16_t* text;
    int value;
    bool corrected;
  } cases[] = {{u"0", 0, false},    {u"127", 127, false}, {u"255", 255, false}, {u"256", 255, true},
               {u"300", 255, true}, {u"999", 255, true},  {u"-4", 0, true},     {u"abc", 0, false},
               {u"", 0, false},     {u"12ab", 12, false}, {u" 7", 7, false},    {u"99999999999999", 255, true}};
  for (const auto& c : cases) {
    const ComponentInput in = read_component(c.text);
    EXPECT_EQ(in.value, c.value) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(in.corrected, c.corrected);
  }
}

// stored_to_hex writes lowercase #rrggbb, taking red from the low byte. hex_to_stored accepts the
// text with or without '#' and in either case. It rejects anything that is not exactly six hex
// digits, so "00FF00" gives green in byte 1.
TEST(Colours, HexFormOfAStoredColour) {
  EXPECT_EQ(stored_to_hex(0x00007FFFu), "#ff7f00");
  EXPECT_EQ(hex_to_stored("#ff7f00"), 0x00007FFFu);
  EXPECT_EQ(hex_to_stored("00FF00"), 0x0000FF00u);
  for (const char* bad : {"", "#", "#ff7f0", "#ff7f000", "#gg0000", "ff 7f 00"})
    EXPECT_FALSE(hex_to_stored(bad)) << bad;
}

// Modes 0 to 11 must each have a row with a distinct name that maps back to the same index.
// Indices 12 and -1 have no row, and an unknown name gives no mode. A field of -1 marks a group
// that the mode does not touch.
TEST(LightModes, TwelveNamedModesWithTheirGroups) {
  std::set<std::string> names;
  for (int m = 0; m < 12; ++m) {
    const LightModeRow* row = light_mode_row(m);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(names.insert(row->name).second) << row->name;
    EXPECT_EQ(light_mode_from_name(row->name), m);
    // Only speed[0] is checked, and it must not be 1 for any of the twelve modes.
    EXPECT_NE(row->speed[0], 1) << "no mode shows speed 1";
  }
  EXPECT_EQ(light_mode_row(12), nullptr);
  EXPECT_EQ(light_mode_row(-1), nullptr);
  EXPECT_FALSE(light_mode_from_name("disco"));
  // Mode 4 leaves the brightness group alone; mode 11 the colour group and the speeds.
  EXPECT_EQ(light_mode_row(4)->brightness, -1);
  EXPECT_EQ(light_mode_row(11)->colour, -1);
  EXPECT_EQ(light_mode_row(11)->speed, (std::array<std::int8_t, 3>{-1, -1, -1}));
}

}  // namespace
}  // namespace tarn
