#include "emulator/decode.hpp"

#include <gtest/gtest.h>

#include "emulator/virtual_mouse.hpp"
#include "store/hex.hpp"
#include "store/sensor.hpp"

namespace tarn::emu {
namespace {

using Kind = MacroAction::Kind;

// ---- DPI ----------------------------------------------------------------------------------------

// Each row: the X bytes and flag bytes a settings block carries for eight levels, written out by
// hand from the sensor encoding, and the steps they stand for.
struct DpiCase {
  int sensor;
  std::array<std::uint8_t, 8> x;
  std::uint8_t flags;   // bytes 82 and 83
  std::uint8_t flags2;  // bytes 100 and 101
  bool y_repeats;
  std::array<int, 8> steps;
  std::array<int, 8> other;  // the other step that travels as the same byte, 0 = none
};

const DpiCase kDpiCases[] = {
    // 3389: low byte, bit set above 255.
    {3389, {10, 255, 0, 44, 64, 1, 50, 100}, 0x1C, 0, true, {10, 255, 256, 300, 320, 1, 50, 100}, {}},
    // 3370: v - 1 up to 200, v - 101 above with the bit set.
    {3370, {0, 199, 100, 189, 9, 19, 29, 39}, 0x0C, 0, true, {1, 200, 201, 290, 10, 20, 30, 40}, {}},
    // 3360: v - 1.
    {3360, {0, 9, 19, 29, 49, 79, 99, 119}, 0, 0, true, {1, 10, 20, 30, 50, 80, 100, 120}, {}},
    // 3395: v - 1, bit in 82/83 for 257..512, bit in 100/101 above 512.
    {3395, {255, 0, 255, 0, 7, 0, 99, 43}, 0x86, 0x18, true, {256, 257, 512, 513, 520, 1, 100, 300}, {}},
    // 3325: v - 1 up to 50, (v / 2 - 1) | 0x40 above; odd steps above 50 lose their low bit.
    {3325, {1, 49, 0x58, 0x5D, 0x71, 9, 19, 29}, 0, 0, false, {2, 50, 50, 60, 100, 10, 20, 30}, {0, 0, 51, 61, 101, 0, 0, 0}},
    // 3327: 1 -> 2, v up to 62, (v / 2) | 0x40 above.
    {3327, {2, 2, 62, 0x5F, 0x7E, 10, 20, 30}, 0, 0, false, {2, 2, 62, 62, 124, 10, 20, 30}, {1, 1, 0, 63, 125, 0, 0, 0}},
    // 3310: v up to 100, (v / 2) | 0x80 above.
    {3310, {100, 0xB2, 0xE4, 1, 10, 20, 30, 40}, 0, 0, false, {100, 100, 200, 1, 10, 20, 30, 40}, {0, 101, 201, 0, 0, 0, 0, 0}},
};

Block settings_block(const DpiCase& c) {
  Block b{};
  b.fill(0x5A);  // template bytes: never read for the sensors above, except where noted
  b[82] = b[83] = c.flags;
  b[100] = b[101] = c.flags2;
  for (std::size_t i = 0; i < 8; ++i) {
    b[84 + i] = c.x[i];
    if (c.y_repeats) b[92 + i] = c.x[i];
  }
  return b;
}

TEST(DecodeDpi, InvertsTheEncodingOfEverySensor) {
  for (const DpiCase& c : kDpiCases) {
    SCOPED_TRACE(c.sensor);
    const DecodedDpi d = decode_dpi(c.sensor, settings_block(c));
    EXPECT_TRUE(d.anomalies.empty()) << d.anomalies.front();
    for (std::size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(d.levels[i].step);
      EXPECT_EQ(*d.levels[i].step, c.steps[i]);
      EXPECT_EQ(d.levels[i].other_step.value_or(0), c.other[i]);
      EXPECT_EQ(d.levels[i].y_step.has_value(), c.y_repeats);
    }
  }
}

TEST(DecodeDpi, ShowsFiguresAndFlagsDisagreement) {
  const DpiCase& c3389 = kDpiCases[0];
  const auto j = decode_settings(3389, settings_block(c3389));
  EXPECT_EQ(j["dpi_levels"][3]["step"], 300);
  EXPECT_EQ(j["dpi_levels"][3]["dpi"], *dpi_figure(3389, 300));
  EXPECT_EQ(j["dpi_levels"][3]["dpi"], 15000);

  Block bad = settings_block(c3389);
  bad[83] = 0;
  bad[92] = 11;
  const DecodedDpi d = decode_dpi(3389, bad);
  EXPECT_EQ(d.anomalies.size(), 2u);

  // Sensors without an encoding keep the template's bytes: no steps to show.
  for (int sensor : {3050, 3212, 5050, -1}) EXPECT_FALSE(decode_dpi(sensor, bad).levels[0].step);
}

TEST(DecodeSettings, ReadsTheOtherProfileBytes) {
  Block b{};
  b[65] = 0x03;  // bit 0: lift-off on
  b[70] = 5;
  b[71] = 4;
  b[72] = 200;
  b[73] = 5;
  b[74] = 90;
  b[75] = 110;
  b[102] = 19;
  b[103] = 8;
  b[104] = 0xFF;
  b[105] = 0x80;
  b[106] = 0x01;
  b[125] = 0x0A;
  b[126] = 0x0B;
  b[127] = 0x0C;
  const auto j = decode_settings(3389, b);
  EXPECT_EQ(j["dpi_level_count"], 5);
  EXPECT_EQ(j["light_mode"], 4);
  EXPECT_EQ(j["light_bytes"], nlohmann::json({200, 5}));
  EXPECT_EQ(j["sensitivity"]["x"], 90);
  EXPECT_EQ(j["sensitivity"]["y"], 110);
  EXPECT_EQ(j["lift_off"]["enabled"], true);
  EXPECT_EQ(j["lift_off"]["byte"], 19);
  EXPECT_EQ(j["key_response_ms"], 8);
  EXPECT_EQ(j["dpi_levels"][0]["colour"], "#ff8001");
  EXPECT_EQ(j["dpi_levels"][7]["colour"], "#0a0b0c");
}

// ---- button entries -----------------------------------------------------------------------------

TEST(DecodeEntry, NamesTheMenuItemOfEachEntry) {
  struct Case {
    Entry entry;
    const char* function;
    std::vector<std::string> alternatives;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "button_off", {}},
      {{0x01, 0x00, 0xF0, 0x00}, "click", {}},
      {{0x01, 0x00, 0xF3, 0x00}, "backward", {}},
      {{0x07, 0x00, 0x03, 0x00}, "dpi_cycle", {}},
      {{0x0A, 0xF0, 0x32, 0x03}, "three_click", {}},
      {{0x04, 0x00, 0x02, 0x00}, "scroll_down", {}},
      {{0x08, 0x00, 0x01, 0x00}, "wenjian_up", {"mode_switch"}},  // two menu items share the bytes
      {{0x08, 0x00, 0x03, 0x00}, "wenjian_cycle", {}},
      {{0x00, 0x01, 0x06, 0x00}, "copy", {}},
      {{0x00, 0x08, 0x0F, 0x00}, "lock_pc", {}},
      {{0x00, 0x05, 0x06, 0x00}, "shortcut", {}},  // Ctrl+Alt+C has no menu item of its own
      {{0x00, 0x00, 0x04, 0x00}, "shortcut", {}},
      {{0x03, 0x00, 0xCD, 0x00}, "play_pause", {}},
      {{0x03, 0x00, 0x94, 0x01}, "my_computer", {}},
      {{0x05, 0x00, 0x03, 0x00}, "report_cycle", {}},
      {{0x0C, 0x00, 0x00, 0x00}, "light_mode_switch", {}},
      {{0x0D, 0x00, 0x00, 0x00}, "send_gun", {}},
      {{0x09, 0x02, 0x0B, 0x00}, "select_macro", {}},
      {{0x0B, 0x06, 0x00, 0x00}, "select_gun", {}},
      {{0x0B, 0x08, 0x00, 0x00}, "select_gun", {}},
      {{0x0B, 0x00, 0x08, 0x08}, "juji", {}},
      {{0x06, 0x00, 0x00, 0x00}, "", {}},  // code 24: no menu item
      {{0x0E, 0x01, 0x02, 0x03}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_hex(c.entry));
    const DecodedEntry d = decode_entry(c.entry);
    EXPECT_EQ(d.function, c.function);
    EXPECT_EQ(d.alternatives, c.alternatives);
  }
  const DecodedEntry macro = decode_entry({0x09, 0x02, 0x0B, 0x00});
  EXPECT_EQ(macro.repeat_mode, 2);
  EXPECT_EQ(macro.macro_block, 11);
  EXPECT_EQ(decode_entry({0x0B, 0x08, 0x00, 0x00}).gun_slot, 2);
}

// ---- macro streams ------------------------------------------------------------------------------

struct Item {
  std::vector<std::uint8_t> bytes;
  MacroAction action;
};

MacroAction act(Kind kind, int code, int x, int y, int lo, int hi, bool long_form = false) {
  MacroAction a;
  a.kind = kind;
  a.code = code;
  a.move_x = x;
  a.move_y = y;
  a.delay_ms = a.delay_min_ms = lo;
  a.delay_max_ms = hi;
  a.long_form = long_form;
  return a;
}

// Every item form, each written out by hand with the delay it was made from in the comment.
const std::vector<Item> kItems = {
    // press of key 4 after 100 ms: (10 | 1), 04
    {{0x0B, 0x04}, act(Kind::press, 4, 0, 0, 100, 119)},
    // release of key 4 after 35 ms: (3 | 0x81), 04
    {{0x83, 0x04}, act(Kind::release, 4, 0, 0, 20, 39)},
    // move (-5, 7) after 1270 ms: 127, F9, FB, 07
    {{0x7F, 0xF9, 0xFB, 0x07}, act(Kind::move, 0, -5, 7, 1270, 1279)},
    // move (1, -1) after 5000 ms: 00, F9, 01, FF, long delay 250 units of 20 ms
    {{0x00, 0xF9, 0x01, 0xFF, 0x00, 0x01, 0x00, 0xFA}, act(Kind::move, 0, 1, -1, 5000, 5019, true)},
    // press of the left button after 1271 ms: (1271 - 63 + 5) / 10 = 121, F0, long delay 63 units
    {{0x79, 0xF0, 0x00, 0x01, 0x00, 0x3F}, act(Kind::press, 0xF0, 0, 0, 1268, 1277, true)},
    // release of key 5 after 3000 ms: ((3000 - 150 + 5) / 10) & 0xFF | 0x80 = 9D, long delay 150
    {{0x9D, 0x05, 0x00, 0x01, 0x00, 0x96}, act(Kind::release, 5, 0, 0, 3000, 3004, true)},
    // press of key 6 after 1500 ms: (1500 - 75 + 5) / 10 = 143 = 8F, bit 7 cleared for a press
    {{0x0F, 0x06, 0x00, 0x01, 0x00, 0x4B}, act(Kind::press, 6, 0, 0, 1500, 1509, true)},
    // press of key 6 after 2000 ms: (2000 - 100 + 5) / 10 = 190 = BE, bit 7 cleared
    {{0x3E, 0x06, 0x00, 0x01, 0x00, 0x64}, act(Kind::press, 6, 0, 0, 2000, 2004, true)},
    // move (0, 0) after 0 ms
    {{0x00, 0xF9, 0x00, 0x00}, act(Kind::move, 0, 0, 0, 0, 9)},
    // release of Scroll_Down (F9) after 10 ms: bit 7 tells it from a move
    {{0x81, 0xF9}, act(Kind::release, 0xF9, 0, 0, 0, 19)},
};

// Packs items into blocks from `first` on: block 0 begins 00 loop, later ones 00 01; a block that
// cannot take the next item within 123 bytes ends with (next block, FE).
std::map<int, Block> pack(const std::vector<Item>& items, int first, std::uint8_t loop) {
  std::map<int, Block> out;
  int number = first;
  Block block{};
  block[1] = loop;
  std::size_t used = 0;
  for (const Item& item : items) {
    if (used + item.bytes.size() > 123) {
      block[2 + used] = static_cast<std::uint8_t>(number + 1);
      block[3 + used] = 0xFE;
      out[number++] = block;
      block = Block{};
      block[1] = 0x01;
      used = 0;
    }
    std::copy(item.bytes.begin(), item.bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(2 + used));
    used += item.bytes.size();
  }
  out[number] = block;
  return out;
}

TEST(DecodeMacro, ReadsEveryItemFormAcrossContinuedBlocks) {
  std::vector<Item> items;
  for (int round = 0; round < 7; ++round) items.insert(items.end(), kItems.begin(), kItems.end());
  const auto blocks = pack(items, 11, 3);
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_EQ(blocks.at(11)[0], 0x00);

  const DecodedMacro m = decode_macro(blocks, 11);
  EXPECT_EQ(m.error, "");
  EXPECT_EQ(m.blocks, (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(m.loop, 3);
  ASSERT_EQ(m.actions.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.actions[i], items[i].action);
  }
}

TEST(DecodeMacro, AMacroWithoutActionsIsOneBlockOfTwoBytes) {
  std::map<int, Block> blocks;
  blocks[11][1] = 1;
  const DecodedMacro m = decode_macro(blocks, 11);
  EXPECT_EQ(m.error, "");
  EXPECT_EQ(m.loop, 1);
  EXPECT_TRUE(m.actions.empty());
}

TEST(DecodeMacro, ReportsBrokenStreams) {
  Block continues{};
  continues[1] = 1;
  continues[2] = 0x0B;
  continues[3] = 0x04;
  continues[4] = 12;
  continues[5] = 0xFE;
  Block loops_back = continues;
  loops_back[4] = 11;
  Block overruns{};
  for (std::size_t i = 2; i < 126; i += 2) {  // 62 presses, then a move that would need 4 bytes
    overruns[i] = 0x0B;
    overruns[i + 1] = 0x04;
  }
  overruns[126] = 0x05;
  overruns[127] = 0xF9;
  Block not_a_macro{};
  not_a_macro[0] = 0xA5;
  const struct {
    const char* what;
    std::map<int, Block> blocks;
    std::string error_contains;
    std::size_t actions;
  } cases[] = {
      {"missing continuation", {{11, continues}}, "block 12 was never written", 1},
      {"loop", {{11, loops_back}}, "loops back", 1},
      {"item past the end", {{11, overruns}}, "past the end", 62},
      {"never written", {}, "block 11 was never written", 0},
      {"foreign block", {{11, not_a_macro}}, "does not start like a macro block", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedMacro m = decode_macro(c.blocks, 11);
    EXPECT_NE(m.error.find(c.error_contains), std::string::npos) << m.error;
    EXPECT_EQ(m.actions.size(), c.actions);
  }
}

// ---- gun streams --------------------------------------------------------------------------------

struct Shot {
  int x;
  int y;
  int delay;
};

// The bullet bytes exactly as the format gives them, t = (delay / 10) | 1.
std::vector<std::uint8_t> bullet_bytes(const Shot& s) {
  const auto t = static_cast<std::uint8_t>((s.delay / 10) | 1);
  if (s.x == 0 && s.y == 0) return {t, 0xF0, 0x81, 0xF0};
  return {t, 0xF0, 0x01, 0xF9, static_cast<std::uint8_t>(s.x), static_cast<std::uint8_t>(-s.y), 0x81, 0xF0};
}

std::map<int, Block> gun_blocks(const std::vector<Shot>& shots, int slot) {
  std::map<int, Block> out;
  Block first{}, second{};
  first[1] = second[1] = 0x01;
  std::size_t at = 2;
  for (std::size_t j = 0; j < shots.size() && j < 15; ++j)
    for (std::uint8_t b : bullet_bytes(shots[j])) first[at++] = b;
  if (shots.size() > 15) {
    first[at++] = static_cast<std::uint8_t>(2 * slot + 6);
    first[at++] = 0xFE;
    at = 2;
    for (std::size_t j = 15; j < shots.size(); ++j)
      for (std::uint8_t b : bullet_bytes(shots[j])) second[at++] = b;
  } else {
    second.fill(0);
  }
  out[2 * slot + 5] = first;
  out[2 * slot + 6] = second;
  return out;
}

TEST(DecodeGun, WorkedBulletExamples) {
  EXPECT_EQ(bullet_bytes({3, -2, 35}), (std::vector<std::uint8_t>{0x03, 0xF0, 0x01, 0xF9, 0x03, 0x02, 0x81, 0xF0}));
  EXPECT_EQ(bullet_bytes({0, 0, 100}), (std::vector<std::uint8_t>{0x0B, 0xF0, 0x81, 0xF0}));
  std::map<int, Block> blocks;
  blocks[5] = Block{};
  blocks[5][1] = 1;
  const auto b = bullet_bytes({3, -2, 35});
  std::copy(b.begin(), b.end(), blocks[5].begin() + 2);
  const DecodedGun g = decode_gun(blocks, 0);
  ASSERT_EQ(g.bullets.size(), 1u);
  EXPECT_EQ(g.bullets[0], (Bullet{3, -2, 20, 39}));
}

TEST(DecodeGun, ReadsGunsOfEveryLength) {
  for (std::size_t n : {1u, 15u, 16u, 30u}) {
    for (int slot : {0, 2}) {
      SCOPED_TRACE(std::to_string(n) + " bullets in slot " + std::to_string(slot));
      std::vector<Shot> shots;
      for (std::size_t j = 0; j < n; ++j) {
        const int k = static_cast<int>(j);
        // Every third bullet has no movement; moves reach both ends of their range.
        shots.push_back(k % 3 == 0 ? Shot{0, 0, 10 + 40 * k} : Shot{k % 2 ? -127 : 127 - k, k % 2 ? 127 : -k, 10 * k});
      }
      const auto blocks = gun_blocks(shots, slot);
      if (n >= 16) {
        EXPECT_EQ(blocks.at(2 * slot + 5)[2 + 5 * 4 + 10 * 8], 2 * slot + 6);  // the marker after bullet 15
      }
      const DecodedGun g = decode_gun(blocks, slot);
      EXPECT_EQ(g.error, "");
      ASSERT_EQ(g.bullets.size(), n);
      for (std::size_t j = 0; j < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(g.bullets[j].move_x, shots[j].x);
        EXPECT_EQ(g.bullets[j].move_y, shots[j].y);
        EXPECT_LE(g.bullets[j].delay_ms, shots[j].delay);
        EXPECT_GE(g.bullets[j].delay_max_ms, shots[j].delay);
        EXPECT_LE(g.bullets[j].delay_max_ms - g.bullets[j].delay_ms, 19);
      }
    }
  }
}

TEST(DecodeGun, ReportsBrokenStreams) {
  auto blocks = gun_blocks({{1, 1, 10}}, 0);
  auto wrong_marker = gun_blocks(std::vector<Shot>(16, Shot{1, 1, 10}), 0);
  wrong_marker[5][2 + 15 * 8] = 9;
  auto garbage = blocks;
  garbage[5][3] = 0x77;
  const struct {
    const char* what;
    std::map<int, Block> blocks;
    std::string error_contains;
  } cases[] = {
      {"never written", {}, "block 5 was never written"},
      {"marker to another block", wrong_marker, "continues in block 9"},
      {"unknown item", garbage, "unknown bullet item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(decode_gun(c.blocks, 0).error.find(c.error_contains), std::string::npos);
  }
}

// ---- the whole memory ---------------------------------------------------------------------------

TEST(DecodeMemory, FollowsMacroAndGunButtonsToTheirStreams) {
  DeviceDescription d;
  d.sensor = 3360;
  OnboardMemory m = factory_memory(d);
  m.rate_code[1] = 1;
  m.dpi_level[1] = 3;
  Block& buttons = m.buttons[1];
  const Entry entries[] = {{0x09, 0x01, 0x0B, 0x00}, {0x0B, 0x07, 0x00, 0x00}, {0x00, 0x03, 0x1D, 0x00}};
  for (std::size_t k = 0; k < 3; ++k) std::copy(entries[k].begin(), entries[k].end(), buttons.begin() + 4 * k);
  const auto macro = pack({kItems[0], kItems[1]}, 11, 2);
  m.data.insert(macro.begin(), macro.end());
  const auto gun = gun_blocks({{4, -3, 50}, {0, 0, 20}}, 1);
  m.data.insert(gun.begin(), gun.end());
  m.global[54] = 0x10;  // slot 1's colour triple
  m.global[55] = 0x20;
  m.global[56] = 0x30;

  const auto j = decode_memory(d, m);
  const auto& p = j["profiles"][1];
  EXPECT_EQ(p["report_rate_hz"], 1000);
  EXPECT_EQ(p["dpi_level"], 3);
  EXPECT_EQ(p["buttons"][0]["function"], "select_macro");
  EXPECT_EQ(p["buttons"][0]["repeat_mode"], 1);
  EXPECT_EQ(p["buttons"][0]["macro"]["loop"], 2);
  EXPECT_EQ(p["buttons"][0]["macro"]["actions"][1]["kind"], "release");
  EXPECT_EQ(p["buttons"][0]["macro"]["actions"][1]["key"], "key_A");
  EXPECT_EQ(p["buttons"][1]["function"], "select_gun");
  EXPECT_EQ(p["buttons"][1]["gun"]["colour"], "#102030");
  EXPECT_EQ(p["buttons"][1]["gun"]["bullets"][0]["y"], -3);
  EXPECT_EQ(p["buttons"][1]["gun"]["bullets"].size(), 2u);
  EXPECT_EQ(p["buttons"][2]["function"], "shortcut");
  EXPECT_EQ(p["buttons"][2]["modifiers"], nlohmann::json({"ctrl", "shift"}));
  EXPECT_EQ(p["buttons"][2]["key"], "key_Z");
  EXPECT_EQ(j["data_blocks"], nlohmann::json({7, 8, 11}));
}

}  // namespace
}  // namespace tarn::emu
