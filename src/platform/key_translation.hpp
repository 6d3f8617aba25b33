#pragma once
// From what a desktop reports about a key (its keysyms and its physical position) to the Windows
// virtual-key code the input hook posts, and back from a virtual key to the position it has on
// the active layout.
//
// Letters and digits follow the layout, as Windows' virtual keys do: 'z' on a German keyboard is
// virtual key Z although it sits where a US keyboard has Y. Punctuation and keys without a Latin
// letter (ß, ü, Cyrillic letters...) take the virtual key a US keyboard has at the same position,
// so every key of the main block gets exactly one virtual key and the way back to its position is
// unambiguous. Keypad keys are the keypad's whatever the Num Lock state. The stored key code then
// follows the physical key on any layout (see key_code_from_virtual_key).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "store/keys.hpp"

namespace tarn {

// Positions are set-1 scan codes (1 Escape, 30 A, 44 Z...); 0 means unknown.
struct KeyReport {
  std::uint32_t keysym = 0;          // what the key gives unshifted in the active group
  std::uint32_t shifted_keysym = 0;  // what it gives with Shift (0 when unknown)
  std::uint32_t scan_code = 0;
};

// The virtual key of a key; 0 when the key has none (media keys, F13 and beyond...).
std::uint32_t virtual_key_of(const KeyReport& key);

// The virtual key a US keyboard has at a set-1 scan code; 0 for none.
std::uint32_t us_virtual_key_at(std::uint32_t scan_code);

// The set-1 scan code of an X11 or Wayland keycode (evdev numbering plus 8) for the main block
// of the keyboard; 0 outside it.
std::uint32_t scan_code_of_keycode(std::uint32_t keycode);

// A layout told by a table from keycode (0..255, X numbering) to the virtual key it produces, as
// the X11 hook builds it for the active keymap and group. The scan code of a virtual key is the
// position of the first keycode that produces it.
class KeycodeTableLookup final : public ScanCodeLookup {
 public:
  using Table = std::array<std::uint32_t, 256>;
  void set(const Table& virtual_keys);
  std::uint32_t scan_code(std::uint32_t virtual_key) const override;

 private:
  mutable std::mutex mutex_;
  Table table_{};
};

// The virtual key of every keycode of a keymap (`key_at` tells what keycode 8..255 is), each
// typing key with a virtual key of its own so that the way back to its position is unambiguous:
// keys that are what they are first (letters, digits, named keys), then punctuation by the US key
// that types the same, then by position, then any free punctuation key.
KeycodeTableLookup::Table build_virtual_key_table(const std::function<KeyReport(std::uint32_t keycode)>& key_at);

// A layout learnt from the keys seen so far (the in-window capture, where only the keys that
// reach our windows are known); virtual keys not seen yet are taken where a US keyboard has them.
class LearntScanCodeLookup final : public ScanCodeLookup {
 public:
  void learn(std::uint32_t virtual_key, std::uint32_t scan_code);
  std::uint32_t scan_code(std::uint32_t virtual_key) const override;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::uint32_t> seen_;
};

}  // namespace tarn
