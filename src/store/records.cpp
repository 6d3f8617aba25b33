/*
 * Builds the starting contents of a configuration record and answers small questions about
 * existing ones. initialise_configuration writes the header, then each of the five profiles and
 * their sixteen button records through the field views. It takes DPI steps from default_dpi_steps
 * and button functions from default_function. active_index and configuration_name_exists only read
 * records.
 */
#include "records.hpp"

namespace tarn {

namespace {
constexpr std::array<std::uint32_t, 8> kCycleColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                                       0xFF00FF, 0xFFFF00, 0x0080FF, 0xFFFFFF};
constexpr std::array<std::uint32_t, 8> kDpiColors = {0x0000FF, 0xFF0000, 0x00FFFF, 0x00FF00,
                                                     0xFFFF00, 0xFF00FF, 0x0080FF, 0xFFFFFF};
constexpr std::array<std::uint8_t, 16> kDefaultFunctions = {1, 2, 3, 4, 5, 6, 50, 0, 0, 0, 0, 0, 0, 0, 11, 12};
}  // namespace

std::size_t ConfigRecord::active_index() const {
  // An out-of-range value such as 7 or -1 yields 0, so profile(active_index()) always stays inside
  // the record.
  const auto a = view().get(cfg::active_profile);
  return (a >= 0 && a < static_cast<std::int32_t>(cfg::kProfiles)) ? static_cast<std::size_t>(a) : 0;
}

// Each row gives one step per DPI level, and several sensors share the last row. For sensor 3310
// the first step, 10, reads as 500 DPI through dpi_figure.
std::optional<std::array<std::int32_t, 8>> default_dpi_steps(int sensor) {
  switch (sensor) {
    case 3050: return std::array<std::int32_t, 8>{2, 3, 4, 5, 6, 8, 10, 12};
    case 3212: return std::array<std::int32_t, 8>{13, 26, 52, 78, 86, 189, 70, 80};
    case 3310: case 3325: case 3327: case 3360: case 3389: case 3395:
      return std::array<std::int32_t, 8>{10, 20, 30, 40, 50, 60, 70, 80};
    default: return std::nullopt;
  }
}

std::uint8_t default_function(std::size_t button) {
  // Buttons past the table, 16 and up, get 0; button 6 gets 50 and button 14 gets 11.
  return button < kDefaultFunctions.size() ? kDefaultFunctions[button] : 0;
}

void initialise_configuration(ConfigRecord& record, int sensor, std::u16string_view profile_text) {
  View c = record.view();
  c.set(cfg::active_profile, 0);
  for (std::size_t i = 0; i < 8; ++i) {
    c.set(cfg::cycle_color, i, kCycleColors[i]);
    c.set(cfg::dpi_color_index, i, i);
  }
  c.set(cfg::fixed_color_red, 255);
  c.set(cfg::fixed_color_green, 0);
  c.set(cfg::fixed_color_blue, 0);
  c.set(cfg::color_mode, 0);

  // When the sensor has no row, the DPI values below are not written at all and keep whatever the
  // record already held.
  const auto steps = default_dpi_steps(sensor);
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    ProfileView pr = record.profile(p);
    pr.set(prof::pointer_speed, 6);
    pr.set(prof::scroll_lines, 3);
    pr.set(prof::double_click_speed, 5);
    pr.set(prof::enhance_pointer, 0);
    pr.set(prof::scroll_one_page, 0);
    pr.set(prof::xy_sync, 1);
    pr.set(prof::sensitivity_x, 100);
    pr.set(prof::sensitivity_y, 100);
    pr.set(prof::report_rate_index, 2);
    pr.set(prof::dpi_level, 1);
    for (std::size_t i = 0; i < prof::kLevels; ++i) {
      if (steps) {
        pr.set(prof::dpi_value, i, (*steps)[i]);
        pr.set(prof::dpi_value_y, i, (*steps)[i]);
      }
      pr.set(prof::reserved_204, i, 1);
      pr.set(prof::dpi_color, i, kDpiColors[i]);
      // Levels 0 to 6 get 1 here and level 7 gets 0.
      pr.set(prof::reserved_276, i, i < 7 ? 1 : 0);
    }
    pr.set(prof::light_mode, 5);
    pr.set(prof::light_brightness, 255);
    pr.set(prof::light_reserved_a, 3);
    pr.set(prof::light_frequency_1, 255);
    pr.set(prof::light_frequency_2, 6);
    pr.set(prof::light_frequency_3, 6);
    pr.set(prof::light_reserved_b, 1);
    pr.set(prof::light_color, 0x0000FF);
    pr.set(prof::lift_off_distance, 16);
    pr.set(prof::lift_off_enabled, 0);
    // Clears bytes 292 to 315, reserved_292 through reserved_298. key_response and dpi_level_count
    // lie in that span, so they must be set after this loop or they would be wiped.
    for (std::size_t off = prof::reserved_292.offset; off < prof::buttons.offset; ++off) pr.bytes()[off] = 0;
    pr.set(prof::key_response, 4);
    pr.set(prof::dpi_level_count, 8);
    // Zeroes all sixteen button records first, so every button field the loop below leaves alone,
    // such as the macro actions, starts at zero.
    for (auto& byte : pr.bytes(prof::buttons)) byte = 0;
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      View bt = pr.button(b);
      bt.set(btn::button_index, b);
      bt.set(btn::function_code, default_function(b));
      bt.set(btn::reserved_202, 0);
      bt.set(btn::item_name, u"");
      bt.set(btn::gun_index, -1);
      bt.set(btn::macro_index, -1);
      bt.set(btn::gun_option, 255);
    }
    // Profile 0 gets the text followed by 1, and profile 4 gets it followed by 5.
    pr.set(prof::profile_name, append_number(profile_text, static_cast<long long>(p + 1)));
  }
}

bool configuration_name_exists(const std::vector<ConfigRecord>& list, std::u16string_view name) {
  // Scans the whole list with names_equal; an empty list gives false.
  for (const auto& r : list)
    if (names_equal(r.name(), name)) return true;
  return false;
}

}  // namespace tarn
