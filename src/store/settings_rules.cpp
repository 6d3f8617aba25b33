/*
 * Holds the rules behind the settings page. These cover the DPI level count and current level,
 * which palette entry a stored index picks, and how colours move between ARGB and the stored form
 * with red in the low byte. They also cover how typed colour text is read and which light modes
 * exist. The effect colour is kept both as three bytes in the configuration trailer and as a
 * profile's light_color, and set_effect_colour writes both.
 */
#include "store/settings_rules.hpp"

#include <cstdio>

namespace tarn {

DpiLevels choose_level_count(int count, int current_level) {
  DpiLevels out;
  out.count = limits::dpi_level_count.clamp(count);
  // Only a level past the end is pulled in: when the clamped count is 4, level 6 becomes 3 while
  // level 2 stays.
  out.level = current_level > out.count - 1 ? out.count - 1 : current_level;
  return out;
}

// Anything outside 0..7, such as a corrupt -3, picks entry 0.
int palette_index(int stored) { return (stored >= 0 && stored <= 7) ? stored : 0; }

std::uint32_t palette_colour(int stored_index) {
  return kDpiPalette[static_cast<std::size_t>(palette_index(stored_index))];
}

namespace {
// ARGB keeps red at bits 16..23 and the stored form keeps it at bits 0..7, so red and blue trade
// places while green stays at 8.
int shift_of_argb(Component c) { return c == Component::red ? 16 : c == Component::green ? 8 : 0; }
int shift_of_stored(Component c) { return c == Component::red ? 0 : c == Component::green ? 8 : 16; }
}  // namespace

int component_of_argb(std::uint32_t argb, Component c) { return static_cast<int>((argb >> shift_of_argb(c)) & 0xFFu); }

std::uint32_t argb_with_component(std::uint32_t argb, Component c, int value) {
  const int s = shift_of_argb(c);
  const std::uint32_t v = static_cast<std::uint32_t>(limits::colour_component.clamp(value));
  // Always sets alpha to 0xFF and replaces just the one byte: 0x00123456 with green set to 0xAB
  // gives 0xFF12AB56.
  return 0xFF000000u | (argb & ~(0xFFu << s) & 0x00FFFFFFu) | (v << s);
}

std::uint32_t stored_with_component(std::uint32_t stored, Component c, int value) {
  const int s = shift_of_stored(c);
  const std::uint32_t v = static_cast<std::uint32_t>(limits::colour_component.clamp(value));
  // Unlike the ARGB form, the top byte is left as it was.
  return (stored & ~(0xFFu << s)) | (v << s);
}

ComponentInput read_component(std::u16string_view text) {
  // Like a C integer reader: leading blanks, a sign, then digits; what follows is ignored.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long v = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    digits = true;
    if (v < 1000000) v = v * 10 + (text[i] - u'0');  // far beyond 255 is as good as 255
  }
  // Text with no digits, such as an empty string or "-", reads as 0 with the second member false.
  if (!digits) return {0, false};
  if (negative) v = -v;
  const auto& range = limits::colour_component;
  // A value beyond either bound comes back as that bound with the second member true.
  if (v > range.max) return {range.max, true};
  if (v < range.min) return {range.min, true};
  return {static_cast<int>(v), false};
}

std::string stored_to_hex(std::uint32_t stored) {
  char buf[8];
  // Red, the low byte, prints first: stored 0x00563412 gives "#123456".
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", stored & 0xFFu, (stored >> 8) & 0xFFu, (stored >> 16) & 0xFFu);
  return buf;
}

std::optional<std::uint32_t> hex_to_stored(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Needs exactly six hex digits after an optional '#'. "123456" and "#123456" both give stored
  // 0x563412, the inverse of stored_to_hex.
  if (text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return std::nullopt;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  // rgb reads as 0xRRGGBB; the stored form has red in the lowest byte.
  return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

std::uint32_t effect_colour(const ConfigRecord& c) {
  const auto v = c.view();
  return argb_from_rgb(v.get(cfg::fixed_color_red), v.get(cfg::fixed_color_green), v.get(cfg::fixed_color_blue));
}

bool set_effect_colour(ConfigRecord& c, std::size_t profile, std::uint32_t argb) {
  auto v = c.view();
  v.set(cfg::fixed_color_red, static_cast<std::uint8_t>(component_of_argb(argb, Component::red)));
  v.set(cfg::fixed_color_green, static_cast<std::uint8_t>(component_of_argb(argb, Component::green)));
  v.set(cfg::fixed_color_blue, static_cast<std::uint8_t>(component_of_argb(argb, Component::blue)));
  // An out-of-range profile index updates only the three configuration bytes.
  if (profile < cfg::kProfiles) c.profile(profile).set(prof::light_color, argb_to_stored(argb));
  // This is read before color_mode is cleared, so the return value tells whether this call changed
  // the mode.
  const bool mode_changed = v.get(cfg::color_mode) != 0;
  v.set(cfg::color_mode, 0);
  return mode_changed;
}

const std::array<LightModeRow, 12>& light_modes() {
  // What each mode looks like is the firmware's; these rows decide which settings the page offers
  // for it. Modes 3..5 run on speed 2, modes 8..10 on speed 3.
  static const std::array<LightModeRow, 12> rows = {{
      {"off", "light_mode_off_text", 0, 0, 0, {-1, -1, -1}},
      {"steady", "light_mode_steady_text", 1, 0, 1, {0, 0, 0}},
      {"reactive", "light_mode_reactive_text", 1, 0, 1, {-1, -1, -1}},
      {"breathing", "light_mode_breathing_text", 0, 1, 1, {0, 1, 0}},
      {"colour_breathing", "light_mode_colour_breathing_text", -1, 1, 0, {0, 1, 0}},
      {"spectrum", "light_mode_spectrum_text", 1, 1, 0, {0, 1, 0}},
      {"dpi_colour", "light_mode_dpi_colour_text", 0, 0, 0, {-1, -1, -1}},
      {"multicolour", "light_mode_multicolour_text", 1, 0, 0, {-1, -1, -1}},
      {"rainbow_wave", "light_mode_rainbow_wave_text", 1, 1, 0, {0, 0, 1}},
      {"ripple", "light_mode_ripple_text", 1, 1, 1, {0, 0, 1}},
      {"trail", "light_mode_trail_text", 1, 1, 1, {0, 0, 1}},
      {"flow", "light_mode_flow_text", 1, 0, -1, {-1, -1, -1}},
  }};
  return rows;
}

const LightModeRow* light_mode_row(int mode) {
  // The rows live in a function-local static table, so the pointer stays valid; a mode outside
  // limits::light_mode gives null.
  if (!limits::light_mode.contains(mode)) return nullptr;
  return &light_modes()[static_cast<std::size_t>(mode)];
}

// Compares the name with each row in order: "steady" gives 1, and an unknown name gives nothing.
std::optional<int> light_mode_from_name(std::string_view name) {
  const auto& rows = light_modes();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (name == rows[i].name) return static_cast<int>(i);
  return std::nullopt;
}

}  // namespace tarn
