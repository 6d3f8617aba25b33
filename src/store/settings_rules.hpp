#pragma once
// The rules of the values the performance and light pages edit, with no window behind them, so
// that the pages and tarnctl hold a configuration to the same limits, DPI levels, colours and
// light modes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"

namespace tarn {

// ---- value limits -----------------------------------------------------------------------------

struct ValueRange {
  int min = 0;
  int max = 0;
  constexpr int clamp(int v) const { return v < min ? min : v > max ? max : v; }
  constexpr bool contains(int v) const { return v >= min && v <= max; }
};

// The slider ranges of both pages. The skins carry the same ranges; the pages set them from here.
namespace limits {
inline constexpr ValueRange pointer_speed{1, 11};       // notches of the pointer speed map
inline constexpr ValueRange scroll_lines{1, 20};        // lines per wheel notch
inline constexpr ValueRange double_click_speed{0, 10};  // 900 ms down to 200 ms
inline constexpr ValueRange sensitivity{1, 200};        // percent; travels as one byte
inline constexpr ValueRange key_response{1, 20};        // milliseconds
inline constexpr ValueRange dpi_level_count{1, 8};
inline constexpr ValueRange dpi_level{0, 7};
inline constexpr ValueRange report_rate_index{0, 3};
inline constexpr ValueRange light_mode{0, 11};
inline constexpr ValueRange color_mode{0, 2};
inline constexpr ValueRange brightness{0, 255};
// Speed 1 is shown by no light mode; speeds 2 and 3 keep the bytes the write derives from them
// (11 − s, 20 − s, 15 − s, 30 − s) inside the firmware's ranges.
inline constexpr ValueRange light_frequency_1{0, 255};
inline constexpr ValueRange light_frequency_2{1, 10};
inline constexpr ValueRange light_frequency_3{1, 10};
inline constexpr ValueRange colour_component{0, 255};
}  // namespace limits

// ---- DPI levels -------------------------------------------------------------------------------

struct DpiLevels {
  int count = 8;  // dpi_level_count, 1..8
  int level = 0;  // dpi_level, 0..count − 1
};
// Choosing how many levels are in use: a current level beyond the last one in use becomes the last.
DpiLevels choose_level_count(int count, int current_level);

// The eight colours of the DPI palette (ARGB), index 0..7: red, green, blue, magenta, cyan,
// yellow, white, orange.
inline constexpr std::array<std::uint32_t, 8> kDpiPalette = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu,
                                                             0xFF00FFFFu, 0xFFFFFF00u, 0xFFFFFFFFu, 0xFFFF7F00u};
// A stored palette index as the pages use it: anything outside 0..7 is 0.
int palette_index(int stored);
std::uint32_t palette_colour(int stored_index);

// ---- colours ----------------------------------------------------------------------------------
// Stored colours have red in byte 0, green in byte 1, blue in byte 2 (stored_to_argb and
// argb_to_stored in records.hpp convert); the controls work with ARGB.

enum class Component { red, green, blue };

constexpr std::uint32_t argb_from_rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
         static_cast<std::uint32_t>(b & 0xFF);
}
int component_of_argb(std::uint32_t argb, Component c);
// The colour with one component replaced, alpha 0xFF.
std::uint32_t argb_with_component(std::uint32_t argb, Component c, int value);
// The stored colour with one component replaced; byte 3 stays as it was.
std::uint32_t stored_with_component(std::uint32_t stored, Component c, int value);

// What a red, green or blue box holds, read as the pages read it: a leading integer (text
// without one reads as 0), kept to 0..255. `corrected` tells that the box must show `value`.
struct ComponentInput {
  int value = 0;
  bool corrected = false;
};
ComponentInput read_component(std::u16string_view text);

// "#rrggbb" of a stored colour, and back (with or without '#', either case); nullopt for anything else.
std::string stored_to_hex(std::uint32_t stored);
std::optional<std::uint32_t> hex_to_stored(std::string_view text);

// ---- the effect colour -------------------------------------------------------------------------
// No byte of the profile's settings block carries `light_color`: the one-colour effects (steady,
// reactive, breathing, ripple, trail) light in the colour set of the global block, which is the
// fixed colour when the colour mode is 0 and the cycle colours otherwise. The effect colour is
// therefore the fixed colour, shared by the five profiles of the configuration.

// The effect colour of a configuration, ARGB: its fixed colour.
std::uint32_t effect_colour(const ConfigRecord& c);
// Makes `argb` the colour the mouse lights its one-colour effects in: the fixed colour, with the
// colour mode set to the fixed colour (0), and `light_color` of profile `profile` following it so
// that the record says what the mouse shows. (The other profiles' `light_color` stay as they are:
// the write compares it, and a change would send their settings blocks for nothing.) Returns
// whether the colour mode changed.
bool set_effect_colour(ConfigRecord& c, std::size_t profile, std::uint32_t argb);

// ---- light modes ------------------------------------------------------------------------------

// What selecting a light mode does to the groups of the light page: 1 shown, 0 hidden, −1 left as it was.
struct LightModeRow {
  const char* name;      // the mode's name in settings files ("breathing")
  const char* text_key;  // language key of its caption
  std::int8_t brightness;
  std::int8_t breathing;
  std::int8_t colour;
  std::array<std::int8_t, 3> speed;
};
const std::array<LightModeRow, 12>& light_modes();
// The row of a mode, nullptr outside 0..11.
const LightModeRow* light_mode_row(int mode);
std::optional<int> light_mode_from_name(std::string_view name);

}  // namespace tarn
