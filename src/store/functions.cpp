/*
 * Maps button function codes to and from menu item names, plainer settings names, language display
 * keys and four-byte device entries. Every lookup scans one static table that is built once on
 * first use. `function_label` turns a button record into a label through a caller-supplied text
 * lookup. `device_bytes` gives a code's stored row, and `device_entry` copies it and then writes
 * in the argument bytes taken from the record, the device arguments or the gun slot.
 */
#include "functions.hpp"

#include <cctype>

#include "keys.hpp"
#include "records.hpp"

namespace tarn {

namespace {

// Compares the two strings byte by byte after `std::tolower`, so "Click" matches "click". Strings
// of different lengths never match.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Each code appears in only one row, so the first match in a scan is the only match. The rows with
// a null menu item come last, so menu lookups never match them.
std::vector<FunctionRow> build_table() {
  return {
      {0, "button_off", "button_off_text", {0, 0, 0, 0}, true},
      {1, "click", "click_text", {1, 0, 240, 0}, true},
      {2, "menu", "menu_text", {1, 0, 241, 0}, true},
      {3, "scroll", "scroll_text", {1, 0, 242, 0}, true},
      {4, "forward", "forward_text", {1, 0, 244, 0}, true},
      {5, "backward", "backward_text", {1, 0, 243, 0}, true},
      {6, "dpi_cycle", "dpi_cycle_text", {7, 0, 3, 0}, true},
      {7, "dpi_up", "dpi_up_text", {7, 0, 1, 0}, true},
      {8, "dpi_down", "dpi_down_text", {7, 0, 2, 0}, true},
      {9, "double_click", "double_click_text", {10, 240, 50, 2}, true},
      {11, "scroll_up", "scroll_up_text", {4, 0, 1, 0}, true},
      {12, "scroll_down", "scroll_down_text", {4, 0, 2, 0}, true},
      {15, "wenjian_cycle", "wenjian_cycle_text", {8, 0, 3, 0}, true},
      {16, "wenjian_up", "wenjian_up_text", {8, 0, 1, 0}, true},
      {17, "wenjian_down", "wenjian_down_text", {8, 0, 2, 0}, true},
      {18, "three_click", "three_click_text", {10, 240, 50, 3}, true},
      {21, "shortcut", "shortcut_text", {0, 0, 0, 0}, true},
      {22, "select_macro", "set_macro_text", {9, 0, 0, 0}, true},
      {25, "send_gun", "send_gun_text", {13, 0, 0, 0}, true},
      {26, "mode_switch", "mode_switch_text", {8, 0, 1, 0}, true},
      {32, "cut", "cut_text", {0, 1, 27, 0}, true},
      {33, "copy", "copy_text", {0, 1, 6, 0}, true},
      {34, "paste", "paste_text", {0, 1, 25, 0}, true},
      {35, "open", "open_text", {0, 1, 18, 0}, true},
      {36, "save", "save_text", {0, 1, 22, 0}, true},
      {37, "find", "find_text", {0, 1, 9, 0}, true},
      {38, "redo", "redo_text", {0, 1, 28, 0}, true},
      {40, "select_all", "select_all_text", {0, 1, 4, 0}, true},
      {41, "print", "print_text", {0, 1, 19, 0}, true},
      {42, "close_windows", "close_windows_text", {0, 4, 61, 0}, true},
      {43, "swap_windows", "swap_windows_text", {0, 4, 43, 0}, true},
      {44, "show_desktop", "show_desktop_text", {0, 8, 7, 0}, true},
      {45, "run_command", "run_command_text", {0, 8, 21, 0}, true},
      {46, "lock_pc", "lock_pc_text", {0, 8, 15, 0}, true},
      {47, "new", "new_text", {0, 1, 17, 0}, true},
      {50, "light_mode_switch", "light_mode_switch_text", {12, 0, 0, 0}, true},
      {64, "media_player", "media_player_text", {3, 0, 0x83, 0x01}, true},
      {65, "play_pause", "play_pause_text", {3, 0, 0xCD, 0x00}, true},
      {66, "media_stop", "media_stop_text", {3, 0, 0xB7, 0x00}, true},
      {67, "pre_track", "pre_track_text", {3, 0, 0xB6, 0x00}, true},
      {68, "next_track", "next_track_text", {3, 0, 0xB5, 0x00}, true},
      {69, "volume_up", "volume_up_text", {3, 0, 0xE9, 0x00}, true},
      {70, "volume_down", "volume_down_text", {3, 0, 0xEA, 0x00}, true},
      {71, "mute", "mute_text", {3, 0, 0xE2, 0x00}, true},
      {72, "browser_home", "browser_home_text", {3, 0, 0x23, 0x02}, true},
      {73, "browser_favorites", "browser_favorites_text", {3, 0, 0x2A, 0x02}, true},
      // Browser forward and back have no entry of the mouse's own; the consumer-control usages
      // AC Forward and AC Back make them do what their names say.
      {74, "browser_forward", "browser_forward_text", {3, 0, 0x25, 0x02}, true},
      {75, "browser_backward", "browser_backward_text", {3, 0, 0x24, 0x02}, true},
      {76, "browser_stop", "browser_stop_text", {3, 0, 0x26, 0x02}, true},
      {77, "browser_refresh", "browser_refresh_text", {3, 0, 0x27, 0x02}, true},
      {78, "browser_search", "browser_search_text", {3, 0, 0x21, 0x02}, true},
      {79, "email", "email_text", {3, 0, 0x8A, 0x01}, true},
      {80, "calculator", "calculator_text", {3, 0, 0x92, 0x01}, true},
      {81, "my_computer", "my_computer_text", {3, 0, 0x94, 0x01}, true},
      {104, "report_up", "report_up_text", {5, 0, 1, 0}, true},
      {105, "report_down", "report_down_text", {5, 0, 2, 0}, true},
      {112, "report_cycle", "report_cycle_text", {5, 0, 3, 0}, true},
      {113, "juji", "juji_text", {11, 0, 0, 0}, true},
      {121, "select_gun", "set_gun_text", {11, 6, 0, 0}, true},
      // Codes with a device encoding but no menu item; they only arrive in stored records.
      {10, nullptr, "click_text", {10, 0, 0, 0}, true},
      {13, nullptr, "click_text", {4, 0, 3, 0}, true},
      {14, nullptr, "click_text", {4, 0, 4, 0}, true},
      {24, nullptr, "click_text", {6, 0, 0, 0}, true},
      {39, nullptr, "click_text", {0, 1, 29, 0}, true},
      {116, nullptr, "click_text", {8, 0, 3, 0}, true},
  };
}

// `format` with "%1" and "%2" replaced in one pass, so that a name holding "%2" stays as it is.
std::u16string fill_in(std::u16string_view format, std::u16string_view first, std::u16string_view second) {
  // Each recognised marker is replaced with its argument. A '%' at the end, or one followed by
  // anything other than 1 or 2, is copied unchanged. For example, "%1 (%2)" filled with "A%2" and
  // "F" gives "A%2 (F)".
  std::u16string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'1' || format[i + 1] == u'2')) {
      out += format[i + 1] == u'1' ? first : second;
      // Skips the digit that has just been replaced, so it is not copied as well.
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

const std::vector<FunctionRow>& function_table() {
  // Built on the first call only. Pointers returned by `function_row` point into this vector and
  // stay valid until the program exits.
  static const std::vector<FunctionRow> table = build_table();
  return table;
}

// A linear scan over the table, returning nullptr for codes it does not list.
const FunctionRow* function_row(std::uint8_t code) {
  for (const auto& row : function_table())
    if (row.code == code) return &row;
  return nullptr;
}

std::uint8_t function_code_from_menu_item(std::string_view name) {
  for (const auto& row : function_table())
    if (row.menu_item && ascii_iequal(row.menu_item, name)) return row.code;
  return fn::kLeftClick;
}

std::optional<std::string> menu_item_from_code(std::uint8_t code) {
  const auto* row = function_row(code);
  if (!row || !row->menu_item) return std::nullopt;
  return std::string(row->menu_item);
}

namespace {
struct PlainName {
  std::uint8_t code;
  const char* name;
};
// These names are checked before the table in both directions. So code 1 is written as
// "left_click", yet "click" is still read back as 1 through the table.
constexpr PlainName kPlainNames[] = {
    {fn::kLeftClick, "left_click"},
    {2, "right_click"},
    {3, "middle_click"},
    {fn::kProfileCycle, "profile_cycle"},
    {fn::kProfileUp, "profile_up"},
    {fn::kProfileDown, "profile_down"},
    {fn::kSniper, "sniper"},
};
}  // namespace

std::optional<std::string> function_text(std::uint8_t code) {
  for (const auto& p : kPlainNames)
    if (p.code == code) return std::string(p.name);
  // Codes that have no plain name and no menu item, such as 10, give nullopt.
  return menu_item_from_code(code);
}

std::optional<std::uint8_t> function_code_from_text(std::string_view name) {
  for (const auto& p : kPlainNames)
    if (ascii_iequal(p.name, name)) return p.code;
  for (const auto& row : function_table())
    if (row.menu_item && ascii_iequal(row.menu_item, name)) return row.code;
  return std::nullopt;
}

std::string display_key(std::uint8_t code) {
  const auto* row = function_row(code);
  // Rows with a null menu item still have a display key, so stored-only codes get a label too.
  return row ? row->display_key : "click_text";
}

std::u16string function_label(ConstView button, const TextLookup& text) {
  const std::uint8_t code = button.get(btn::function_code);
  if (code == fn::kShortcut) {
    static constexpr const char* kMods[] = {"ctrl_text", "shift_text", "alt_text", "win_text"};
    const std::uint8_t mods = button.get(btn::shortcut_modifiers);
    std::u16string out;
    // Bits 0 to 3 stand for ctrl, shift, alt and win, and higher bits are ignored. For example,
    // mods 0b0101 with the key's text "C" gives "Ctrl+Alt+C", with each modifier text followed by
    // "+".
    for (int bit = 0; bit < 4; ++bit) {
      if (mods & (1u << bit)) {
        out += text(kMods[bit]);
        out += u"+";
      }
    }
    out += text(key_name(button.get(btn::shortcut_key)));
    return out;
  }
  if (code == fn::kMacro || code == fn::kGun) {
    // The name first: it is what tells two buttons apart when the label is cut. A button whose
    // item left the library (its index names no record) carries its own copy and says so.
    const bool macro = code == fn::kMacro;
    // A negative index marks a detached item, which picks the detached wording while keeping the
    // same name and folder.
    const bool in_library = button.get(macro ? btn::macro_index : btn::gun_index) >= 0;
    const char* key = macro ? (in_library ? "button_macro_label_text" : "button_macro_detached_text")
                            : (in_library ? "button_gun_label_text" : "button_gun_detached_text");
    // The item name fills "%1" and the folder fills "%2".
    return fill_in(text(key), button.get(btn::item_name), button.get(btn::item_folder));
  }
  return text(display_key(code));
}

DeviceBytes device_bytes(std::uint8_t code) {
  const auto* row = function_row(code);
  // Codes outside the table and rows flagged without a device row both send all zero bytes.
  if (!row || !row->has_device_row) return {0, 0, 0, 0};
  // The shortcut row is zero, since all of its meaningful bytes come from the button record in
  // `device_entry`.
  if (code == fn::kShortcut) return {0, 0, 0, 0};
  return row->device;
}

DeviceBytes device_entry(ConstView button, const DeviceArguments& args, std::optional<int> gun_slot) {
  const std::uint8_t code = button.get(btn::function_code);
  // Starts from the row, so bytes that the switch below does not overwrite keep their table
  // values. For example, a macro keeps its first byte 9.
  DeviceBytes e = device_bytes(code);
  switch (code) {
    case fn::kShortcut:
      // The modifier bits and the key code occupy bytes 1 and 2. Bytes 0 and 3 stay zero.
      e[1] = button.get(btn::shortcut_modifiers);
      e[2] = button.get(btn::shortcut_key);
      break;
    case fn::kMacro:
      e[1] = static_cast<std::uint8_t>(button.get(btn::repeat_mode));
      e[2] = static_cast<std::uint8_t>(button.get(btn::device_block));
      break;
    case fn::kSniper:
      // Truncated to one byte each. The default -1 in `DeviceArguments` becomes 0xFF.
      e[2] = static_cast<std::uint8_t>(args.dpi_x);
      e[3] = static_cast<std::uint8_t>(args.dpi_y);
      break;
    case fn::kGun:
      // Replaces the whole row. Slot 2 gives {0x0B, 8, 0, 0}, and no slot gives {0x0B, 6, 0, 0},
      // the same as the table row for code 121.
      e = {0x0B, static_cast<std::uint8_t>(gun_slot.value_or(0) + 6), 0, 0};
      break;
    default: break;
  }
  return e;
}

}  // namespace tarn
