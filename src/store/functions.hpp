#pragma once
// Button function codes: menu item name, display key and the four device bytes of each.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields.hpp"

namespace tarn {

namespace fn {
inline constexpr std::uint8_t kOff = 0;
inline constexpr std::uint8_t kLeftClick = 1;
inline constexpr std::uint8_t kProfileCycle = 15;
inline constexpr std::uint8_t kProfileUp = 16;
inline constexpr std::uint8_t kProfileDown = 17;
inline constexpr std::uint8_t kShortcut = 21;
inline constexpr std::uint8_t kMacro = 22;
inline constexpr std::uint8_t kGunTrigger = 25;
inline constexpr std::uint8_t kModeSwitch = 26;
inline constexpr std::uint8_t kSniper = 113;
inline constexpr std::uint8_t kGun = 121;
}  // namespace fn

using DeviceBytes = std::array<std::uint8_t, 4>;

struct FunctionRow {
  std::uint8_t code;
  const char* menu_item;    // nullptr for codes that only arrive in stored records
  const char* display_key;  // language-file key of the label
  DeviceBytes device;       // the entry before argument bytes are filled in
  bool has_device_row;      // false: the mouse receives 00 00 00 00
};

// All codes the program knows, menu items first in menu order, then the codes without a menu item.
const std::vector<FunctionRow>& function_table();
const FunctionRow* function_row(std::uint8_t code);

// Menu item name to code, ignoring case; names outside the table give 1 (left click).
std::uint8_t function_code_from_menu_item(std::string_view name);
// The menu item of a code, if it has one.
std::optional<std::string> menu_item_from_code(std::uint8_t code);

// A code's name in settings files and on the command line: its menu item, or a plainer name for
// the few whose menu item says little ("left_click" for "click", "profile_up" for "wenjian_up");
// nullopt for codes without a menu item.
std::optional<std::string> function_text(std::uint8_t code);
// The code of such a name or of a menu item, ignoring case; nullopt for any other name.
std::optional<std::uint8_t> function_code_from_text(std::string_view name);

// Display key of a code; codes outside the table show "click_text".
std::string display_key(std::uint8_t code);

// A button's label: the compound text for key combinations, macros and guns, otherwise the
// display text of its key. `text` looks a language key up.
using TextLookup = std::function<std::u16string(std::string_view key)>;
std::u16string function_label(ConstView button, const TextLookup& text);

// Values from the device description that some entries carry.
struct DeviceArguments {
  std::int32_t dpi_x = -1;
  std::int32_t dpi_y = -1;
};

// The table row of a code (00 00 00 00 without a row), arguments not filled in.
DeviceBytes device_bytes(std::uint8_t code);
// The entry of a button record: the row with the argument bytes of codes 21, 22 and 113 filled
// in. For code 121 the caller supplies the gun slot; without one the entry is the plain row.
DeviceBytes device_entry(ConstView button, const DeviceArguments& args, std::optional<int> gun_slot = std::nullopt);

}  // namespace tarn
