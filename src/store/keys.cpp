/*
 * Maps virtual-key codes to key codes through one fixed table, and gives each key code a display
 * name and a unique plain-text name for settings. find_vk searches kTable in order by virtual key.
 * The conversion searches it by the scan code a layout reports, and the reverse lookup searches it
 * by key code. key_name gives the language key. plain_key_name and key_texts derive from it the
 * lower-case names that key_text and key_code_from_text translate both ways, built once on first
 * use.
 */
#include "keys.hpp"

#include <array>
#include <cctype>

namespace tarn {

namespace {

// Each row is virtual key, key code and scan code, in VirtualKeyRow's field order. Row order
// matters, because every lookup takes the first matching row.
constexpr VirtualKeyRow kTable[] = {
    // letters A..Z at their set-1 positions
    {0x41, 4, 30}, {0x42, 5, 48}, {0x43, 6, 46}, {0x44, 7, 32}, {0x45, 8, 18}, {0x46, 9, 33}, {0x47, 10, 34},
    {0x48, 11, 35}, {0x49, 12, 23}, {0x4A, 13, 36}, {0x4B, 14, 37}, {0x4C, 15, 38}, {0x4D, 16, 50}, {0x4E, 17, 49},
    {0x4F, 18, 24}, {0x50, 19, 25}, {0x51, 20, 16}, {0x52, 21, 19}, {0x53, 22, 31}, {0x54, 23, 20}, {0x55, 24, 22},
    {0x56, 25, 47}, {0x57, 26, 17}, {0x58, 27, 45}, {0x59, 28, 21}, {0x5A, 29, 44},
    // digits
    {0x31, 30, 2}, {0x32, 31, 3}, {0x33, 32, 4}, {0x34, 33, 5}, {0x35, 34, 6}, {0x36, 35, 7}, {0x37, 36, 8},
    {0x38, 37, 9}, {0x39, 38, 10}, {0x30, 39, 11},
    // Return, Escape, Backspace, Tab, Space
    {0x0D, 40, 28}, {0x1B, 41, 1}, {0x08, 42, 14}, {0x09, 43, 15}, {0x20, 44, 57},
    // punctuation and Caps Lock
    {0xBD, 45, 12}, {0xBB, 46, 13}, {0xDB, 47, 26}, {0xDD, 48, 27}, {0xDC, 49, 43}, {0xBA, 51, 39},
    {0xDE, 52, 40}, {0xC0, 53, 41}, {0xBC, 54, 51}, {0xBE, 55, 52}, {0xBF, 56, 53}, {0x14, 57, 58},
    // F1..F12
    {0x70, 58, 59}, {0x71, 59, 60}, {0x72, 60, 61}, {0x73, 61, 62}, {0x74, 62, 63}, {0x75, 63, 64},
    {0x76, 64, 65}, {0x77, 65, 66}, {0x78, 66, 67}, {0x79, 67, 68}, {0x7A, 68, 87}, {0x7B, 69, 88},
    // navigation and editing
    {0x2C, 70, 0}, {0x91, 71, 0}, {0x13, 72, 0}, {0x2D, 73, 0}, {0x24, 74, 0}, {0x21, 75, 0}, {0x2E, 76, 0},
    {0x23, 77, 0}, {0x22, 78, 0}, {0x27, 79, 0}, {0x25, 80, 0}, {0x28, 81, 0}, {0x26, 82, 0},
    // numeric keypad
    {0x90, 83, 0}, {0x6F, 84, 0}, {0x6A, 85, 0}, {0x6D, 86, 0}, {0x6B, 87, 0}, {0x6C, 88, 0},
    {0x61, 89, 0}, {0x62, 90, 0}, {0x63, 91, 0}, {0x64, 92, 0}, {0x65, 93, 0}, {0x66, 94, 0}, {0x67, 95, 0},
    {0x68, 96, 0}, {0x69, 97, 0}, {0x60, 98, 0}, {0x6E, 99, 0},
    // Applications and modifiers
    {0x5D, 101, 0}, {0xA2, 224, 0}, {0xA0, 225, 0}, {0xA4, 226, 0}, {0x5B, 227, 0}, {0xA3, 228, 0},
    {0xA1, 229, 0}, {0xA5, 230, 0}, {0x5C, 231, 0},
    // the input hook's own mouse codes
    {0xF0, 240, 0}, {0xF1, 241, 0}, {0xF2, 242, 0}, {0xF3, 243, 0}, {0xF4, 244, 0}, {0xF7, 247, 0}, {0xF8, 248, 0},
};
// Keeps the row count equal to the 111 the header states, so adding a row means changing both.
static_assert(std::size(kTable) == 111);

// A linear search that returns the first row for vk, or nullptr when no row has it.
const VirtualKeyRow* find_vk(std::uint32_t vk) {
  for (const auto& row : kTable)
    if (row.virtual_key == vk) return &row;
  return nullptr;
}

}  // namespace

// count may be null when the caller only wants the rows.
const VirtualKeyRow* virtual_key_table(std::size_t* count) {
  if (count) *count = std::size(kTable);
  return kTable;
}

std::string key_name(int code) {
  static constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                             "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static constexpr const char* k40[] = {"key_Enter", "key_Esc", "key_BackSpace", "key_Tab", "key_Space",
                                        "key_-",     "key_=",   "key_[",         "key_]",   "key_Xiexian"};
  static constexpr const char* k51[] = {"key_;", "key_'", "key_`", "key_,", "key_.", "key_/", "key_Caplk"};
  static constexpr const char* k70[] = {"key_Print Scr", "key_Scroll Lock", "key_Pause",     "key_Insert",
                                        "key_Home",      "key_Page Up",     "key_Delete",    "key_End",
                                        "key_Page Down", "key_Right",       "key_Left",      "key_Down",
                                        "key_Up",        "key_Num Lock",    "key_Num_/",     "key_Num_*",
                                        "key_Num_-",     "key_Num_+",       "key_Num_Enter"};
  static constexpr const char* k224[] = {"key_LCtrl", "key_LShift", "key_LAlt", "key_LWin",
                                         "key_RCtrl", "key_RShift", "key_RAlt", "key_RWin"};
  static constexpr const char* k240[] = {"L_Button", "R_Button", "M_Button", "Backward_Button", "Forward_Button"};

  // The ranges follow the table's key codes: 4..29 are letters A..Z, 30..38 the digits 1..9 and 39
  // the digit 0, so code 30 gives key_1.
  if (code >= 4 && code <= 29) return std::string("key_") + kLetters[code - 4];
  if (code >= 30 && code <= 38) return "key_" + std::to_string(code - 29);
  if (code == 39) return "key_0";
  // k40 ends with key_Xiexian at 49, which code 100 also gets; key_texts keeps that name for 49
  // only.
  if (code >= 40 && code <= 49) return k40[code - 40];
  if (code == 50) return "\xEF\xBF\xA5";  // full-width yen sign, without the key_ prefix
  if (code >= 51 && code <= 57) return k51[code - 51];
  // 58..69 are F1..F12, so 58 gives key_F1. 70..88 take k70 in order, so 75 gives key_Page Up.
  if (code >= 58 && code <= 69) return "key_F" + std::to_string(code - 57);
  if (code >= 70 && code <= 88) return k70[code - 70];
  if (code >= 89 && code <= 97) return "key_Num_" + std::to_string(code - 88);
  if (code == 98) return "key_Num_0";
  if (code == 99) return "key_Num_.";
  if (code == 100) return "key_Xiexian";
  if (code == 101) return "key_App";
  // These names have no key_ prefix. Code 221's backtick equals code 53's name once key_ is
  // dropped, so its text ends up as #221.
  if (code == 130) return "Sleep";
  if (code == 136) return "Kana/Roma";
  if (code == 221) return "`";
  if (code >= 224 && code <= 231) return k224[code - 224];
  if (code >= 240 && code <= 244) return k240[code - 240];
  if (code == 248) return "Scroll_Up";
  if (code == 249) return "Scroll_Down";
  // Every other code, such as 0..3, has no name and shows as #NN in key_text.
  return {};
}

namespace {

// Strips a leading key_, lower-cases the rest and turns spaces into underscores, so key_Page Up
// becomes page_up. It gives empty for any control character or any byte outside printable ASCII,
// so code 50's name becomes #50.
std::string plain_key_name(int code) {
  std::string n = key_name(code);
  if (n.rfind("key_", 0) == 0) n.erase(0, 4);
  for (char& c : n) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 && c != ' ') return {};
    if (u >= 0x7F) return {};
    c = c == ' ' ? '_' : static_cast<char>(std::tolower(u));
  }
  return n;
}

// Names are unique by construction: a name already given to a lower code is not given again.
const std::array<std::string, 256>& key_texts() {
  // The lambda runs once, on the first call; the initialisation of a function-local static is
  // thread-safe in C++11 and later.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int code = 0; code < 256; ++code) {
      std::string n = plain_key_name(code);
      // A name must not read as a number or as the start of a key combination.
      if (!n.empty() && n[0] != '#' && n[0] != '+') {
        // Each name is compared with every lower code's text, so the lowest code keeps a shared
        // name: 49 and 100 both derive xiexian, and 100 gets #100.
        for (int lower = 0; lower < code && !n.empty(); ++lower)
          if (t[static_cast<std::size_t>(lower)] == n) n.clear();
      } else {
        n.clear();
      }
      // An empty or refused name becomes # plus the code in decimal, which key_code_from_text
      // reads back; code 0 becomes #0.
      t[static_cast<std::size_t>(code)] = n.empty() ? "#" + std::to_string(code) : n;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::string key_text(int code) {
  // Codes outside 0..255 still get a #NN text, such as #-1, though key_code_from_text accepts only
  // 0..255.
  if (code < 0 || code > 255) return "#" + std::to_string(code);
  return key_texts()[static_cast<std::size_t>(code)];
}

std::optional<std::uint8_t> key_code_from_text(std::string_view text) {
  // #NN is parsed by hand. A non-digit, or a running value above 255, refuses, so #256 and #12a
  // fail while #007 gives 7. A lone # falls through to the name search and matches nothing.
  if (text.size() >= 2 && text[0] == '#') {
    int v = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      if (v > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
  }
  // Table names are already lower case, so only case is ignored; "page up" with a space does not
  // match page_up.
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto& t = key_texts();
  for (std::size_t code = 0; code < t.size(); ++code)
    if (t[code] == lowered) return static_cast<std::uint8_t>(code);
  return std::nullopt;
}

std::uint32_t UsScanCodeLookup::scan_code(std::uint32_t vk) const {
  const auto* row = find_vk(vk);
  // A virtual key the table lacks gets scan code 0, the none value.
  return row ? row->scan_code : 0;
}

KeyConversion key_code_from_virtual_key(std::uint32_t vk, const ScanCodeLookup& layout) {
  const auto* row = find_vk(vk);
  if (!row) return {};
  KeyConversion out{true, static_cast<std::uint8_t>(row->key_code)};
  // Key codes outside 4..69 (navigation, keypad, modifiers and mouse codes) keep the table's code
  // whatever the layout.
  if (row->key_code < 4 || row->key_code > 69) return out;
  // Follow the physical position. Scan code 0 means the layout has no key for it; the rows with
  // scan code 0 are keys without a position of their own, so it must not be looked up.
  const std::uint32_t scan = layout.scan_code(vk);
  if (scan == 0) return out;
  // The first row with the reported scan code gives the key code. With the US lookup, vk 0x41
  // reports 30 and maps back to 4, while a layout that reported 16 for it would give row 0x51 and
  // key code 20. A scan code that no row has leaves the table's code.
  for (const auto& r : kTable) {
    if (r.scan_code == scan) {
      out.key_code = static_cast<std::uint8_t>(r.key_code);
      break;
    }
  }
  return out;
}

// Uses the table's own scan codes as the layout.
KeyConversion key_code_from_virtual_key(std::uint32_t vk) { return key_code_from_virtual_key(vk, UsScanCodeLookup{}); }

std::optional<std::uint32_t> virtual_key_from_key_code(std::uint8_t key_code) {
  // Returns the virtual key of the first row with this key code; a code that no row has, such as
  // 50 or 100, gives nullopt.
  for (const auto& r : kTable)
    if (r.key_code == key_code) return r.virtual_key;
  return std::nullopt;
}

}  // namespace tarn
