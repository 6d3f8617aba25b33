#pragma once
// Key codes (HID keyboard usages plus the program's own mouse and wheel codes), their names, and
// the conversion from Windows virtual-key codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Language-file key under which a key code's name is shown; empty for codes without a name.
std::string key_name(int key_code);

// A key code's name in settings files and on the command line: its language key without "key_",
// in lower case, spaces as underscores ("c", "page_up", "num_+", "l_button"); "#NN" (the code in
// decimal) for a code whose name is missing, not plain ASCII, or taken by a lower code.
std::string key_text(int key_code);
// The code of such a name (case ignored) or of "#NN" with NN 0..255.
std::optional<std::uint8_t> key_code_from_text(std::string_view text);

// Answers which set-1 scan code a virtual key has on the active keyboard layout (0 = none).
class ScanCodeLookup {
 public:
  virtual ~ScanCodeLookup() = default;
  virtual std::uint32_t scan_code(std::uint32_t virtual_key) const = 0;
};

// The US layout: each virtual key at the position the table gives it.
class UsScanCodeLookup final : public ScanCodeLookup {
 public:
  std::uint32_t scan_code(std::uint32_t virtual_key) const override;
};

struct KeyConversion {
  bool found = false;
  std::uint8_t key_code = 0;
};

// Converts a virtual-key code; letters, digits, punctuation and F-keys follow the physical key
// position the layout reports, so a stored code means the same key whatever the layout.
KeyConversion key_code_from_virtual_key(std::uint32_t virtual_key, const ScanCodeLookup& layout);
KeyConversion key_code_from_virtual_key(std::uint32_t virtual_key);  // US layout

// The virtual key of a key code (the first table row with that key code), if any.
std::optional<std::uint32_t> virtual_key_from_key_code(std::uint8_t key_code);

struct VirtualKeyRow {
  std::uint32_t virtual_key;
  std::uint32_t key_code;
  std::uint32_t scan_code;
};
// The 111 rows, in search order.
const VirtualKeyRow* virtual_key_table(std::size_t* count);

}  // namespace tarn
