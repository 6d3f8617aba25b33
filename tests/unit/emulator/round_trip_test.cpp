// Random valid configurations, written by the write worker to the in-process virtual mouse, read
// back from the mouse's memory: the settings, buttons, macros and guns are the ones written.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "device/write_worker.hpp"
#include "emulator/decode.hpp"
#include "emulator/in_process_transport.hpp"
#include "guns/gun_record.hpp"
#include "macros/macro_record.hpp"
#include "store/functions.hpp"
#include "store/sensor.hpp"
#include "support/temp_dir.hpp"

namespace tarn::emu {
namespace {

// The generator is seeded from the test parameter, so each seed replays the same configuration.
// in() includes both ends, and chance(p) is true for p of the 100 equally likely draws.
struct Rng {
  std::mt19937 gen;
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  bool chance(int percent) { return in(1, 100) <= percent; }
};

// Every menu function but the three that carry data of their own.
std::vector<std::uint8_t> plain_functions() {
  // Collects the codes of rows with a menu item, minus shortcut, macro and gun, whose buttons need
  // extra fields that a bare code would leave unset.
  std::vector<std::uint8_t> out;
  for (const auto& row : function_table())
    if (row.menu_item && row.code != fn::kShortcut && row.code != fn::kMacro && row.code != fn::kGun)
      out.push_back(row.code);
  return out;
}

// Builds a macro button with repeat mode 0 to 2, loop 1 to 255 and 0 to 120 actions. Kind 0 gets
// the move code. Other kinds get a mouse button 0xF0 to 0xF4 one time in five, otherwise a key
// code from 4 to 101.
void random_macro(Rng& r, View button) {
  button.set(btn::function_code, fn::kMacro);
  button.set(btn::repeat_mode, r.in(0, 2));
  button.set(btn::item_loop, r.in(1, 255));
  const int n = r.in(0, 120);
  button.set(btn::item_count, n);
  for (int i = 0; i < n; ++i) {
    View a = button_macro_action(button, static_cast<std::size_t>(i));
    const int kind = r.in(0, 2);
    a.set(act::kind, kind);
    a.set(act::code, kind == 0 ? act::kMoveCode : (r.chance(20) ? r.in(0xF0, 0xF4) : r.in(4, 101)));
    // Four in five delays stay within 1270 ms and the rest use 1271 to 65535, so both item forms
    // appear in most macros.
    a.set(act::delay, r.chance(80) ? r.in(0, 1270) : r.in(1271, 65535));
    a.set(act::move_x, kind == 0 ? r.in(-127, 127) : 0);
    a.set(act::move_y, kind == 0 ? r.in(-127, 127) : 0);
  }
}

// Builds a gun button with a 24-bit colour and 1 to 30 bullets in 12-byte records. Each axis is
// zero with 30% chance, so some bullets have no movement. Delays are multiples of 10 from 10 to
// 1270 ms.
void random_gun(Rng& r, View button) {
  button.set(btn::function_code, fn::kGun);
  button.set(btn::gun_option, static_cast<std::uint32_t>(r.in(0, 0xFFFFFF)));
  const int n = r.in(1, 30);
  button.set(btn::item_count, n);
  for (int j = 0; j < n; ++j) {
    View b = button.sub(btn::gun_data.offset + 12 * static_cast<std::size_t>(j), 12);
    b.set(bullet::move_x, r.chance(30) ? 0 : r.in(-127, 127));
    b.set(bullet::move_y, r.chance(30) ? 0 : r.in(-127, 127));
    b.set(bullet::delay, r.in(1, 127) * 10);
  }
}

// Starts from initialise_configuration and randomises every profile; DPI steps are drawn from the
// sensor's own range. Each button draws a pick from 1 to 100: 1 to 6 gives a macro, 7 to 9 gives a
// gun while fewer than three guns exist, and up to 20 gives a shortcut. Anything else gives a
// plain function. A pick of 8 after three guns therefore falls through to a shortcut.
ConfigRecord random_configuration(Rng& r, int sensor) {
  ConfigRecord c;
  initialise_configuration(c, sensor, u"Onboard ");
  c.view().set(cfg::active_profile, r.in(0, 4));
  const auto functions = plain_functions();
  const auto range = sensor_range(sensor).value();
  // Counted across all profiles, not per profile, so the whole configuration holds at most three
  // guns.
  int guns = 0;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    ProfileView pr = c.profile(p);
    for (std::size_t i = 0; i < prof::kLevels; ++i) pr.set(prof::dpi_value, i, r.in(range.min_step, range.max_step));
    pr.set(prof::dpi_level, r.in(0, 7));
    pr.set(prof::dpi_level_count, r.in(1, 8));
    pr.set(prof::report_rate_index, r.in(0, 3));
    pr.set(prof::light_mode, r.in(0, 11));
    pr.set(prof::sensitivity_x, r.in(1, 200));
    pr.set(prof::sensitivity_y, r.in(1, 200));
    pr.set(prof::key_response, r.in(0, 40));
    for (std::size_t i = 0; i < prof::kLevels; ++i)
      pr.set(prof::dpi_color, i, static_cast<std::uint32_t>(r.in(0, 0xFFFFFF)));
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      View button = pr.button(b);
      const int pick = r.in(1, 100);
      if (pick <= 6) {
        random_macro(r, button);
      } else if (pick <= 9 && guns < 3) {
        random_gun(r, button);
        ++guns;
      } else if (pick <= 20) {
        button.set(btn::function_code, fn::kShortcut);
        // The modifiers are any four-bit mask, and the key is drawn from codes 4 to 101.
        button.set(btn::shortcut_modifiers, r.in(0, 15));
        button.set(btn::shortcut_key, r.in(4, 101));
      } else {
        button.set(btn::function_code, functions[static_cast<std::size_t>(r.in(0, static_cast<int>(functions.size()) - 1))]);
      }
    }
  }
  return c;
}

// Some entry bytes stand for two menu items, for example wenjian_up and mode_switch. A match on
// any alternative therefore counts.
bool function_matches(const DecodedEntry& d, const std::string& expected) {
  return d.function == expected ||
         std::find(d.alternatives.begin(), d.alternatives.end(), expected) != d.alternatives.end();
}

// The parameter is the random seed.
class RoundTrip : public ::testing::TestWithParam<unsigned> {};

TEST_P(RoundTrip, WhatTheMouseHoldsIsWhatWasWritten) {
  Rng r{std::mt19937(GetParam())};
  DeviceDescription d = read_device_description(std::filesystem::path(TARN_SOURCE_DIR) / "data" / "Data.ini");
  test::TempDir dir;
  ConfigStore store(dir.path());
  // The configuration is pushed straight into the store, so the worker writes exactly what was
  // generated.
  store.configurations.push_back(random_configuration(r, d.sensor));
  VirtualMouse mouse(d);
  InProcessTransport transport(mouse);
  // The VID and PID from the description are set before the report device is opened.
  transport.set_vid_pid(d.vid, d.pid);
  ASSERT_TRUE(transport.open_report_device());
  DeviceLink link(transport);
  NoPointerSettings pointer;
  std::mutex mutex;
  WriteWorker worker(store, mutex, d, link, pointer);
  worker.full_write();

  const ConfigRecord& c = store.configurations[0];  // with the block numbers the write gave out
  const OnboardMemory m = mouse.memory();
  ASSERT_EQ(mouse.counters().malformed(), 0u);
  // The mouse counts profiles from one: index 0 is held as 1.
  EXPECT_EQ(m.active_profile, c.view().get(cfg::active_profile) + 1);

  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    SCOPED_TRACE("profile " + std::to_string(p));
    const auto pr = c.profile(p);
    EXPECT_EQ(m.rate_code[p], rate_code_from_index(pr.get(prof::report_rate_index)));
    EXPECT_EQ(m.dpi_level[p], pr.get(prof::dpi_level) + 1);
    const Block& s = m.settings[p];
    const DecodedDpi dpi = decode_dpi(d.sensor, s);
    for (std::size_t i = 0; i < prof::kLevels; ++i) EXPECT_EQ(dpi.levels[i].step, pr.get(prof::dpi_value, i)) << i;
    EXPECT_EQ(s[70], pr.get(prof::dpi_level_count));
    EXPECT_EQ(s[71], pr.get(prof::light_mode));
    EXPECT_EQ(s[74], pr.get(prof::sensitivity_x));
    EXPECT_EQ(s[75], pr.get(prof::sensitivity_y));
    EXPECT_EQ(s[103], pr.get(prof::key_response));
    // Level i's colour is three bytes from 104 + 3i with the low byte first. For example, level 7
    // occupies bytes 125 to 127.
    for (std::size_t i = 0; i < prof::kLevels; ++i)
      EXPECT_EQ(s[104 + 3 * i] | (s[105 + 3 * i] << 8) | (s[106 + 3 * i] << 16), static_cast<int>(pr.get(prof::dpi_color, i)));

    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      SCOPED_TRACE("button " + std::to_string(b));
      const auto button = pr.button(b);
      const std::uint8_t code = button.get(btn::function_code);
      const Entry entry = button_entry(m.buttons[p], b);
      const DecodedEntry decoded = decode_entry(entry);
      // A key combination that happens to equal a fixed function (Win+L, Ctrl+X) is that function
      // to the mouse; its bytes are what counts.
      if (code != fn::kShortcut) {
        EXPECT_TRUE(function_matches(decoded, menu_item_from_code(code).value())) << decoded.function;
      }
      if (code == fn::kShortcut) {
        // A shortcut entry is 00, the modifier mask, the key and a fourth byte, the same layout
        // that decode_test reads as "shortcut".
        EXPECT_EQ(entry[0], 0);
        EXPECT_EQ(entry[1], button.get(btn::shortcut_modifiers));
        EXPECT_EQ(entry[2], button.get(btn::shortcut_key));
      } else if (code == fn::kMacro) {
        ASSERT_TRUE(decoded.macro_block.has_value());
        // The write stores the block number it assigned in the button's device_block. Reading the
        // store's record after the write is what makes this comparison possible.
        EXPECT_EQ(*decoded.macro_block, button.get(btn::device_block));
        EXPECT_EQ(decoded.repeat_mode, button.get(btn::repeat_mode));
        if (button.get(btn::device_block) > 50) continue;  // no room left on the mouse
        const DecodedMacro macro = decode_macro(m.data, *decoded.macro_block);
        ASSERT_TRUE(macro.error.empty()) << macro.error;
        EXPECT_EQ(macro.loop, static_cast<int>(button.get(btn::item_loop)));
        ASSERT_EQ(macro.actions.size(), button.get(btn::item_count));
        for (std::size_t i = 0; i < macro.actions.size(); ++i) {
          const auto a = button_macro_action(button, i);
          const MacroAction& got = macro.actions[i];
          const int kind = a.get(act::kind);
          const int delay = a.get(act::delay);
          // The encoding loses precision in the delay, so only a range holding the written delay
          // can be checked.
          EXPECT_LE(got.delay_min_ms, delay) << i;
          EXPECT_GE(got.delay_max_ms, delay) << i;
          if (kind == act::kMove) {
            EXPECT_EQ(got.kind, MacroAction::Kind::move) << i;
            EXPECT_EQ(got.move_x, a.get(act::move_x)) << i;
            EXPECT_EQ(got.move_y, a.get(act::move_y)) << i;
          } else {
            EXPECT_EQ(got.code, a.get(act::code)) << i;
            EXPECT_EQ(got.kind, kind == act::kPress ? MacroAction::Kind::press : MacroAction::Kind::release) << i;
          }
        }
      } else if (code == fn::kGun) {
        ASSERT_TRUE(decoded.gun_slot.has_value());
        // The slot comes from the entry bytes, and decode_gun finds that slot's stream in the
        // mouse's data blocks.
        const DecodedGun gun = decode_gun(m.data, *decoded.gun_slot);
        ASSERT_TRUE(gun.error.empty()) << gun.error;
        ASSERT_EQ(gun.bullets.size(), button.get(btn::item_count));
        for (std::size_t j = 0; j < gun.bullets.size(); ++j) {
          const auto bv = button.sub(btn::gun_data.offset + 12 * j, 12);
          EXPECT_EQ(gun.bullets[j].move_x, bv.get(bullet::move_x)) << j;
          EXPECT_EQ(gun.bullets[j].move_y, bv.get(bullet::move_y)) << j;
          EXPECT_LE(gun.bullets[j].delay_ms, bv.get(bullet::delay)) << j;
          EXPECT_GE(gun.bullets[j].delay_max_ms, bv.get(bullet::delay)) << j;
        }
        const std::uint32_t colour = button.get(btn::gun_option);
        // Each gun slot's colour is three global bytes from 51 + 3 * slot, low byte first. Slot 1
        // therefore uses bytes 54 to 56.
        const std::size_t at = 51 + 3 * static_cast<std::size_t>(*decoded.gun_slot);
        EXPECT_EQ(m.global[at] | (m.global[at + 1] << 8) | (m.global[at + 2] << 16), static_cast<int>(colour & 0xFFFFFF));
      }
    }
  }
}

// Range excludes its end, so the seeds run from 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, RoundTrip, ::testing::Range(1u, 31u));

}  // namespace
}  // namespace tarn::emu
