// From what X11 or Wayland reports about a key to the virtual key the hook posts, and back to a
// key code that follows the physical key whatever the layout.

#include "platform/key_translation.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>

#include "store/keys.hpp"

namespace tarn {
namespace {

TEST(KeyTranslation, OneKeyAtATime) {
  struct Case {
    std::uint32_t keysym, shifted, scan, virtual_key;
  };
  const Case cases[] = {
      {XK_z, XK_Z, 21, 0x5A},          // a German z sits where a US keyboard has Y
      {XK_ampersand, XK_1, 2, 0x31},   // French digit row: the digit is shifted
      {XK_KP_End, XK_KP_1, 79, 0x61},  // keypad 1 with Num Lock off
      {XK_KP_End, 0, 0, 0x61},         // as Qt reports it, without levels
      {XK_KP_Enter, 0, 0, 0x6C},       // the separator stands for the keypad's Enter
      {XK_Control_R, 0, 0, 0xA3},
      {XK_ISO_Level3_Shift, 0, 0, 0xA5},
      {XK_Return, 0, 28, 0x0D},
      {XK_F12, 0, 88, 0x7B},
      {XK_Cyrillic_ef, XK_Cyrillic_EF, 30, 0x41},  // no Latin letter: the US key of the position
      {XK_ssharp, XK_question, 12, 0xBD},
      {XK_minus, XK_underscore, 53, 0xBD},
      {0x1008FF12, 0, 0, 0},  // a media key has no virtual key
      {0, 0, 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(virtual_key_of({c.keysym, c.shifted, c.scan}), c.virtual_key) << std::hex << c.keysym;
}

// The main block of a US keyboard by scan code: unshifted and shifted keysyms.
std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> us_keys() {
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> k;
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const std::uint32_t starts[] = {2, 16, 30, 43};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  for (int r = 0; r < 4; ++r)
    for (std::size_t i = 0; rows[r][i]; ++i)
      k[starts[r] + static_cast<std::uint32_t>(i)] = {static_cast<unsigned char>(rows[r][i]),
                                                      static_cast<unsigned char>(shifted[r][i])};
  k[1] = {XK_Escape, 0};
  k[14] = {XK_BackSpace, 0};
  k[15] = {XK_Tab, XK_ISO_Left_Tab};
  k[28] = {XK_Return, 0};
  k[29] = {XK_Control_L, 0};
  k[42] = {XK_Shift_L, 0};
  k[57] = {XK_space, 0};
  k[58] = {XK_Caps_Lock, 0};
  for (std::uint32_t f = 0; f < 10; ++f) k[59 + f] = {XK_F1 + f, 0};
  k[87] = {XK_F11, 0};
  k[88] = {XK_F12, 0};
  k[86] = {XK_less, XK_greater};  // the ISO key
  return k;
}

using Overrides = std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>;

KeycodeTableLookup::Table keymap(const Overrides& layout) {
  auto keys = us_keys();
  for (const auto& [scan, syms] : layout) keys[scan] = syms;
  return build_virtual_key_table([&](std::uint32_t keycode) {
    const std::uint32_t scan = keycode - 8;
    const auto it = keys.find(scan);
    if (it == keys.end()) return KeyReport{};
    return KeyReport{it->second.first, it->second.second, scan};
  });
}

// The key code of the key at a position: the table row whose scan code it is.
int key_code_at(std::uint32_t scan) {
  std::size_t count = 0;
  const VirtualKeyRow* rows = virtual_key_table(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].scan_code == scan) return static_cast<int>(rows[i].key_code);
  return 0;
}

TEST(KeyTranslation, EveryKeyOfALayoutIsStoredAsThePhysicalKey) {
  const Overrides german = {
      {21, {XK_z, XK_Z}},
      {44, {XK_y, XK_Y}},
      {12, {XK_ssharp, XK_question}},
      {13, {XK_dead_acute, XK_dead_grave}},
      {26, {XK_udiaeresis, XK_Udiaeresis}},
      {27, {XK_plus, XK_asterisk}},
      {39, {XK_odiaeresis, XK_Odiaeresis}},
      {40, {XK_adiaeresis, XK_Adiaeresis}},
      {41, {XK_dead_circumflex, XK_degree}},
      {43, {XK_numbersign, XK_apostrophe}},
      {51, {XK_comma, XK_semicolon}},
      {52, {XK_period, XK_colon}},
      {53, {XK_minus, XK_underscore}},
  };
  const Overrides french = {
      {2, {XK_ampersand, XK_1}},
      {3, {XK_eacute, XK_2}},
      {4, {XK_quotedbl, XK_3}},
      {5, {XK_apostrophe, XK_4}},
      {6, {XK_parenleft, XK_5}},
      {7, {XK_minus, XK_6}},
      {8, {XK_egrave, XK_7}},
      {9, {XK_underscore, XK_8}},
      {10, {XK_ccedilla, XK_9}},
      {11, {XK_agrave, XK_0}},
      {12, {XK_parenright, XK_degree}},
      {16, {XK_a, XK_A}},
      {17, {XK_z, XK_Z}},
      {26, {XK_dead_circumflex, XK_dead_diaeresis}},
      {27, {XK_dollar, XK_sterling}},
      {30, {XK_q, XK_Q}},
      {39, {XK_m, XK_M}},
      {40, {XK_ugrave, XK_percent}},
      {41, {XK_twosuperior, 0}},
      {43, {XK_asterisk, XK_mu}},
      {44, {XK_w, XK_W}},
      {50, {XK_comma, XK_question}},
      {51, {XK_semicolon, XK_period}},
      {52, {XK_colon, XK_slash}},
      {53, {XK_exclam, XK_section}},
  };
  Overrides russian;
  for (std::uint32_t scan = 16; scan <= 50; ++scan)
    if (us_keys()[scan].first >= XK_a && us_keys()[scan].first <= XK_z)
      russian[scan] = {XK_Cyrillic_a + scan, XK_Cyrillic_A + scan};
  const std::pair<const char*, Overrides> layouts[] = {{"us", {}}, {"de", german}, {"fr", french}, {"ru", russian}};
  for (const auto& [name, layout] : layouts) {
    KeycodeTableLookup lookup;
    const auto table = keymap(layout);
    lookup.set(table);
    for (std::uint32_t scan = 1; scan <= 88; ++scan) {
      const int expected = key_code_at(scan);
      if (expected == 0 || table[scan + 8] == 0) continue;
      const KeyConversion stored = key_code_from_virtual_key(table[scan + 8], lookup);
      EXPECT_TRUE(stored.found) << name << " scan " << scan;
      EXPECT_EQ(stored.key_code, expected) << name << " scan " << scan << " vk " << std::hex << table[scan + 8];
    }
  }
}

TEST(KeyTranslation, AGermanZIsStoredAsY) {
  KeycodeTableLookup lookup;
  lookup.set(keymap({{21, {XK_z, XK_Z}}, {44, {XK_y, XK_Y}}}));
  EXPECT_EQ(key_code_from_virtual_key(0x5A, lookup).key_code, 28);  // key_Y
  EXPECT_EQ(key_code_from_virtual_key(0x59, lookup).key_code, 29);  // key_Z
}

TEST(KeyTranslation, KeysSeenInOurWindowsTeachTheirPositions) {
  LearntScanCodeLookup lookup;
  EXPECT_EQ(key_code_from_virtual_key(0x5A, lookup).key_code, 29);  // unseen: where a US keyboard has it
  lookup.learn(0x5A, 21);
  EXPECT_EQ(key_code_from_virtual_key(0x5A, lookup).key_code, 28);
}

}  // namespace
}  // namespace tarn
