/*
 * Tests the function table that links each button function code to its menu item name, display
 * text key, device bytes and label. Single-code lookups take only a code, while `device_entry` and
 * `function_label` read a button `View` of a `ConfigRecord`. They pick up shortcut keys, repeat
 * modes, macro or gun indices and item names from it. Labels are built through a caller-supplied
 * text lookup, which the tests replace with stubs that expose the keys and formats used.
 */
#include <gtest/gtest.h>

#include <set>

#include "store/functions.hpp"
#include "store/records.hpp"
#include "store/text.hpp"

namespace tarn {
namespace {

TEST(FunctionTable, MenuItemNamesIgnoreCaseAndUnknownNamesGiveLeftClick) {
  // Matching ignores case but not padding. Empty, unrecognised or space-padded names such as
  // "click " all give 1.
  const std::pair<const char*, int> cases[] = {
      {"copy", 33},       {"COPY", 33},         {"Copy", 33},          {"button_off", 0}, {"select_gun", 121},
      {"SELECT_MACRO", 22}, {"browser_forward", 74}, {"juji", 113},      {"undo", 1},       {"", 1},
      {"click ", 1},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(function_code_from_menu_item(name), code) << name;
}

TEST(FunctionTable, EveryMenuItemRoundTrips) {
  std::set<std::string> names;
  // Rows without a menu item are skipped. Every named row must be unique, map name to code and
  // back, and there must be exactly 59 of them.
  for (const auto& row : function_table()) {
    if (!row.menu_item) continue;
    EXPECT_TRUE(names.insert(row.menu_item).second) << row.menu_item;
    EXPECT_EQ(function_code_from_menu_item(row.menu_item), row.code);
    EXPECT_EQ(menu_item_from_code(row.code), std::string(row.menu_item));
  }
  EXPECT_EQ(names.size(), 59u);
}

TEST(FunctionTable, DisplayKeys) {
  // Codes without a text key of their own, such as 10, 39, 116, 19 and 255, fall back to
  // "click_text".
  const std::pair<int, const char*> cases[] = {
      {0, "button_off_text"}, {1, "click_text"}, {33, "copy_text"}, {74, "browser_forward_text"},
      {113, "juji_text"},     {10, "click_text"}, {39, "click_text"}, {116, "click_text"},
      {19, "click_text"},     {255, "click_text"},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(display_key(static_cast<std::uint8_t>(code)), key) << code;
}

TEST(FunctionTable, DeviceBytes) {
  struct Case {
    int code;
    DeviceBytes bytes;
  };
  // Each code maps to four device bytes. Codes outside the table, such as 19 and 200, give all
  // zeros, the same as code 0.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},         {1, {1, 0, 0xF0, 0}},      {4, {1, 0, 0xF4, 0}},      {5, {1, 0, 0xF3, 0}},
      {6, {7, 0, 3, 0}},         {9, {0x0A, 0xF0, 0x32, 2}}, {10, {0x0A, 0, 0, 0}},     {13, {4, 0, 3, 0}},
      {14, {4, 0, 4, 0}},        {18, {0x0A, 0xF0, 0x32, 3}}, {24, {6, 0, 0, 0}},       {25, {0x0D, 0, 0, 0}},
      {26, {8, 0, 1, 0}},        {38, {0, 1, 0x1C, 0}},     {39, {0, 1, 0x1D, 0}},     {42, {0, 4, 0x3D, 0}},
      {44, {0, 8, 7, 0}},        {47, {0, 1, 0x11, 0}},     {50, {0x0C, 0, 0, 0}},     {64, {3, 0, 0x83, 1}},
      {73, {3, 0, 0x2A, 2}},     {74, {3, 0, 0x25, 2}},     {75, {3, 0, 0x24, 2}},        {81, {3, 0, 0x94, 1}},
      {104, {5, 0, 1, 0}},       {112, {5, 0, 3, 0}},       {116, {8, 0, 3, 0}},       {19, {0, 0, 0, 0}},
      {200, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(device_bytes(static_cast<std::uint8_t>(c.code)), c.bytes) << c.code;
}

TEST(FunctionTable, EntriesWithArguments) {
  // A default-constructed record is enough, since each entry reads only the fields set below.
  ConfigRecord r;
  View b = r.profile(0).button(3);
  const DeviceArguments args{0x108, 0x20A};

  b.set(btn::function_code, 21);
  b.set(btn::shortcut_modifiers, 0x05);
  b.set(btn::shortcut_key, 6);
  // A shortcut puts its modifier mask and key into the second and third bytes.
  EXPECT_EQ(device_entry(b, args), (DeviceBytes{0, 5, 6, 0}));

  b.set(btn::function_code, 22);
  b.set(btn::repeat_mode, 0x102);
  b.set(btn::device_block, 0x10D);
  // Only the low bytes of the repeat mode and device block reach the device: 0x102 gives 2 and
  // 0x10D gives 0x0D.
  EXPECT_EQ(device_entry(b, args), (DeviceBytes{9, 2, 0x0D, 0}));

  b.set(btn::function_code, 113);
  // Code 113 takes no button fields. Its 8 and 0x0A match the low bytes of the two device
  // arguments 0x108 and 0x20A.
  EXPECT_EQ(device_entry(b, args), (DeviceBytes{0x0B, 0, 8, 0x0A}));

  b.set(btn::function_code, 121);
  // Code 121 takes an extra argument, here 2.
  EXPECT_EQ(device_entry(b, args, 2), (DeviceBytes{0x0B, 8, 0, 0}));
}

// Wraps a text key in angle brackets, so a label shows which keys it was built from.
std::u16string fake_text(std::string_view key) {
  std::u16string out = u"<";
  out.append(key.begin(), key.end());
  out += u">";
  return out;
}

TEST(FunctionTable, Labels) {
  ConfigRecord r;
  View b = r.profile(1).button(0);
  b.set(btn::function_code, 21);
  b.set(btn::shortcut_modifiers, 0x05);
  b.set(btn::shortcut_key, 6);
  // The modifier mask reads bit 1 as ctrl, 2 as shift, 4 as alt and 8 as win, always in that
  // order: 0x05 gives ctrl+alt, 0x0F all four.
  EXPECT_EQ(function_label(b, fake_text), u"<ctrl_text>+<alt_text>+<key_C>");
  b.set(btn::shortcut_modifiers, 0x0F);
  b.set(btn::shortcut_key, 58);
  EXPECT_EQ(function_label(b, fake_text), u"<ctrl_text>+<shift_text>+<alt_text>+<win_text>+<key_F1>");

  b.set(btn::item_folder, u"FPS");
  b.set(btn::item_name, u"Reload");
  // Macros and guns: the name first, then the folder, or the mark of a copy no longer in the
  // library (index -1); a "%2" in a name stays as it is.
  const TextLookup formats = [](std::string_view key) { return u"[" + utf8_to_utf16(key) + u": %1 / %2]"; };
  const struct {
    std::uint8_t code;
    std::int32_t index;
    const char16_t* label;
  } cases[] = {{22, 3, u"[button_macro_label_text: Reload / FPS]"},
               {22, -1, u"[button_macro_detached_text: Reload / FPS]"},
               {121, 0, u"[button_gun_label_text: Reload / FPS]"},
               {121, -1, u"[button_gun_detached_text: Reload / FPS]"}};
  for (const auto& c : cases) {
    b.set(btn::function_code, c.code);
    // Macros store their index in `macro_index`, guns in `gun_index`. An index of -1 picks the
    // "detached" format key.
    b.set(c.code == 22 ? btn::macro_index : btn::gun_index, c.index);
    EXPECT_EQ(function_label(b, formats), c.label);
  }
  // The gun index is still -1 from the last case, so the detached format is used.
  b.set(btn::item_name, u"50%2");
  EXPECT_EQ(function_label(b, formats), u"[button_gun_detached_text: 50%2 / FPS]");

  // Code 39 has no text of its own and shows the click text, while 65 has its own key.
  b.set(btn::function_code, 39);
  EXPECT_EQ(function_label(b, fake_text), u"<click_text>");
  b.set(btn::function_code, 65);
  EXPECT_EQ(function_label(b, fake_text), u"<play_pause_text>");
}

TEST(FunctionTable, DefaultFunctions) {
  // Buttons 7 to 13 default to 0, which displays as "button_off_text".
  const std::uint8_t expected[] = {1, 2, 3, 4, 5, 6, 50, 0, 0, 0, 0, 0, 0, 0, 11, 12};
  for (std::size_t b = 0; b < 16; ++b) EXPECT_EQ(default_function(b), expected[b]) << b;
}

}  // namespace
}  // namespace tarn
