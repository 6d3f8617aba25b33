#include "platform/key_translation.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <functional>

namespace tarn {

namespace {

// Keys whose virtual key does not depend on the layout.
struct NamedKey {
  std::uint32_t keysym;
  std::uint32_t virtual_key;
};

constexpr NamedKey kNamed[] = {
    {XK_Return, 0x0D},
    {XK_Escape, 0x1B},
    {XK_BackSpace, 0x08},
    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09},
    {XK_space, 0x20},
    {XK_Caps_Lock, 0x14},
    {XK_Print, 0x2C},
    {XK_Sys_Req, 0x2C},
    {XK_Scroll_Lock, 0x91},
    {XK_Pause, 0x13},
    {XK_Break, 0x13},
    {XK_Insert, 0x2D},
    {XK_Home, 0x24},
    {XK_Prior, 0x21},
    {XK_Delete, 0x2E},
    {XK_End, 0x23},
    {XK_Next, 0x22},
    {XK_Right, 0x27},
    {XK_Left, 0x25},
    {XK_Down, 0x28},
    {XK_Up, 0x26},
    {XK_Num_Lock, 0x90},
    {XK_KP_Divide, 0x6F},
    {XK_KP_Multiply, 0x6A},
    {XK_KP_Subtract, 0x6D},
    {XK_KP_Add, 0x6B},
    {XK_KP_Enter, 0x6C},
    {XK_KP_Decimal, 0x6E},
    {XK_KP_Separator, 0x6E},
    {XK_KP_Delete, 0x6E},
    {XK_KP_Insert, 0x60},
    {XK_KP_End, 0x61},
    {XK_KP_Down, 0x62},
    {XK_KP_Next, 0x63},
    {XK_KP_Left, 0x64},
    {XK_KP_Begin, 0x65},
    {XK_KP_Right, 0x66},
    {XK_KP_Home, 0x67},
    {XK_KP_Up, 0x68},
    {XK_KP_Prior, 0x69},
    {XK_Menu, 0x5D},
    {XK_Shift_L, 0xA0},
    {XK_Shift_R, 0xA1},
    {XK_Control_L, 0xA2},
    {XK_Control_R, 0xA3},
    {XK_Alt_L, 0xA4},
    {XK_Alt_R, 0xA5},
    {XK_ISO_Level3_Shift, 0xA5},
    {XK_Mode_switch, 0xA5},
    {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},
    {XK_Meta_L, 0x5B},
    {XK_Meta_R, 0x5C},
};

// The virtual keys of the US punctuation keys, by the character they type unshifted.
constexpr NamedKey kPunctuation[] = {
    {XK_minus, 0xBD},     {XK_equal, 0xBB},     {XK_bracketleft, 0xDB}, {XK_bracketright, 0xDD},
    {XK_backslash, 0xDC}, {XK_semicolon, 0xBA}, {XK_apostrophe, 0xDE},  {XK_grave, 0xC0},
    {XK_comma, 0xBC},     {XK_period, 0xBE},    {XK_slash, 0xBF},
};

// Virtual keys that stand for a position of the main block; any of them leads back to the
// position of the key that has it, so a key left without its own takes a free one.
constexpr std::uint32_t kPositionKeys[] = {0xBD, 0xBB, 0xDB, 0xDD, 0xDC, 0xBA, 0xDE, 0xC0, 0xBC, 0xBE, 0xBF};

// The virtual key of a key with no row of its own (the ISO key beside the left Shift).
constexpr std::uint32_t kNoRowKey = 0xE2;

std::uint32_t named(std::uint32_t keysym) {
  for (const auto& k : kNamed)
    if (k.keysym == keysym) return k.virtual_key;
  if (keysym >= XK_F1 && keysym <= XK_F24) return 0x70 + (keysym - XK_F1);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return 0x60 + (keysym - XK_KP_0);
  return 0;
}

std::uint32_t letter_or_digit(std::uint32_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return 0x41 + (keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return keysym;
  if (keysym >= XK_0 && keysym <= XK_9) return keysym;
  return 0;
}

std::uint32_t punctuation(std::uint32_t keysym) {
  for (const auto& k : kPunctuation)
    if (k.keysym == keysym) return k.virtual_key;
  return 0;
}

// What a key is regardless of the other keys: a named key, a letter, a digit (the digit row of
// French layouts types its digits shifted), or a keypad key.
std::uint32_t own_virtual_key(const KeyReport& key) {
  if (const auto vk = named(key.keysym)) return vk;
  if (const auto vk = letter_or_digit(key.keysym)) return vk;
  if (key.shifted_keysym >= XK_0 && key.shifted_keysym <= XK_9) return key.shifted_keysym;
  if (key.shifted_keysym >= XK_KP_0 && key.shifted_keysym <= XK_KP_9) return 0x60 + (key.shifted_keysym - XK_KP_0);
  return 0;
}

bool is_key(const KeyReport& key) { return key.keysym != 0 && key.keysym != XK_VoidSymbol; }

}  // namespace

std::uint32_t us_virtual_key_at(std::uint32_t scan_code) {
  if (scan_code == 0) return 0;
  std::size_t count = 0;
  const VirtualKeyRow* rows = virtual_key_table(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].scan_code == scan_code) return rows[i].virtual_key;
  return 0;
}

std::uint32_t scan_code_of_keycode(std::uint32_t keycode) {
  // evdev numbers the main block, F11 and F12 as set 1 does, 8 below the X keycode.
  return keycode >= 9 && keycode <= 8 + 88 ? keycode - 8 : 0;
}

std::uint32_t virtual_key_of(const KeyReport& key) {
  if (!is_key(key)) return 0;
  if (const auto vk = own_virtual_key(key)) return vk;
  if (const auto vk = punctuation(key.keysym)) return vk;
  if (const auto vk = us_virtual_key_at(key.scan_code)) return vk;
  return 0;
}

KeycodeTableLookup::Table build_virtual_key_table(const std::function<KeyReport(std::uint32_t keycode)>& key_at) {
  KeycodeTableLookup::Table table{};
  std::array<KeyReport, 256> keys{};
  std::array<bool, 256> taken{};  // by virtual key
  for (std::uint32_t k = 8; k < 256; ++k) keys[k] = key_at(k);
  auto give = [&](std::uint32_t k, std::uint32_t vk) {
    if (vk == 0 || vk > 255 || table[k] != 0) return;
    // Letters, digits and the position keys name one key each; named keys may repeat (two
    // Shift keys of one side, Print on two keycodes).
    const bool unique = letter_or_digit(vk) != 0 ||
                        std::find(std::begin(kPositionKeys), std::end(kPositionKeys), vk) != std::end(kPositionKeys);
    if (unique && taken[vk]) return;
    table[k] = vk;
    taken[vk] = true;
  };
  // Keys that are what they are first, then punctuation by what it types, then by position.
  for (std::uint32_t k = 8; k < 256; ++k)
    if (is_key(keys[k])) give(k, own_virtual_key(keys[k]));
  for (std::uint32_t k = 8; k < 256; ++k)
    if (is_key(keys[k])) give(k, punctuation(keys[k].keysym));
  for (std::uint32_t k = 8; k < 256; ++k)
    if (is_key(keys[k]) && table[k] == 0) {
      give(k, us_virtual_key_at(keys[k].scan_code));
    }
  // Typing keys of the main block still without one get any free position key, which leads back
  // to their own position; beyond those, a key keeps a virtual key that has no row.
  for (std::uint32_t k = 8; k < 256; ++k) {
    if (!is_key(keys[k]) || table[k] != 0 || keys[k].scan_code == 0) continue;
    for (std::uint32_t vk : kPositionKeys) {
      if (!taken[vk]) {
        give(k, vk);
        break;
      }
    }
    if (table[k] == 0) table[k] = kNoRowKey;
  }
  return table;
}

void KeycodeTableLookup::set(const Table& virtual_keys) {
  std::lock_guard lock(mutex_);
  table_ = virtual_keys;
}

std::uint32_t KeycodeTableLookup::scan_code(std::uint32_t virtual_key) const {
  std::lock_guard lock(mutex_);
  for (std::uint32_t k = 8; k < table_.size(); ++k)
    if (table_[k] == virtual_key) return scan_code_of_keycode(k);
  return 0;
}

void LearntScanCodeLookup::learn(std::uint32_t virtual_key, std::uint32_t scan_code) {
  if (virtual_key == 0 || scan_code == 0) return;
  std::lock_guard lock(mutex_);
  seen_[virtual_key] = scan_code;
}

std::uint32_t LearntScanCodeLookup::scan_code(std::uint32_t virtual_key) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = seen_.find(virtual_key); it != seen_.end()) return it->second;
  }
  return UsScanCodeLookup{}.scan_code(virtual_key);
}

}  // namespace tarn
