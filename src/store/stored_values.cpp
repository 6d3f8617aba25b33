/*
 * Checks the values of a stored configuration against the ranges the pages and the mouse accept.
 * clamp_stored_values changes values in place, moving each to the nearer end of its range, or to 0
 * for an index that names nothing, and returns one note per change; dpi_step_outside_range only
 * looks, and reports the first bad DPI step with its JSON pointer. Both take the step range from
 * sensor_range and leave a step of 0 as it is.
 */
#include "stored_values.hpp"

#include "sensor.hpp"

namespace tarn {

namespace {

// Formats a range as in the notes, for example "1..8".
std::string range_text(long long low, long long high) { return std::to_string(low) + ".." + std::to_string(high); }

template <typename Field>
void clamp_field(View v, Field f, long long low, long long high, const std::string& where, const char* name,
                 std::vector<std::string>& notes) {
  const long long value = v.get(f);
  if (value >= low && value <= high) return;
  const long long used = value < low ? low : high;
  v.set(f, used);
  notes.push_back(where + name + " " + std::to_string(value) + " is outside " + range_text(low, high) + "; " +
                  std::to_string(used) + " is used");
}

}  // namespace

std::vector<std::string> clamp_stored_values(ConfigRecord& record, int sensor) {
  std::vector<std::string> notes;
  View c = record.view();
  // An index that names no profile or colour reads as the first, as the pages show it.
  if (const auto a = c.get(cfg::active_profile); a < 0 || a >= static_cast<std::int32_t>(cfg::kProfiles)) {
    // The active profile is not moved to the nearer end: any index that names no profile becomes
    // the first.
    c.set(cfg::active_profile, 0);
    notes.push_back("active_profile " + std::to_string(a) + " is outside 0..4; 0 is used");
  }
  // Each of the eight levels' palette index past 7 becomes 0, the index the pages show for it.
  for (std::size_t i = 0; i < 8; ++i) {
    if (const auto x = c.get(cfg::dpi_color_index, i); x > 7) {
      c.set(cfg::dpi_color_index, i, 0);
      notes.push_back("dpi_color_index of level " + std::to_string(i + 1) + " " + std::to_string(x) +
                      " is outside 0..7; 0 is used");
    }
  }
  // The sensor's step range is looked up once for all five profiles.
  const auto range = sensor_range(sensor);
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    ProfileView v = record.profile(p);
    const std::string where = "profile " + std::to_string(p + 1) + ": ";
    // dpi_level is held to 0..7 on its own, not to the level count clamped after it.
    clamp_field(v, prof::dpi_level, 0, 7, where, "dpi_level", notes);
    clamp_field(v, prof::dpi_level_count, 1, 8, where, "dpi_level_count", notes);
    // The double-click time is 900 - 70 * notch milliseconds: 200 to 900 ms.
    clamp_field(v, prof::double_click_speed, 0, 10, where, "double_click_speed", notes);
    if (!range) continue;  // a sensor without figures neither shows nor sends its steps
    for (std::size_t i = 0; i < prof::kLevels; ++i) {
      const std::int32_t step = v.get(prof::dpi_value, i);
      // With a range of 50..100, a step of 20 becomes 50, 120 becomes 100 and 0 stays 0.
      if (step == 0 || (step >= range->min_step && step <= range->max_step)) continue;
      const std::int32_t used = step < range->min_step ? range->min_step : range->max_step;
      v.set(prof::dpi_value, i, used);
      notes.push_back(where + "DPI step of level " + std::to_string(i + 1) + " " + std::to_string(step) +
                      " is outside " + range_text(range->min_step, range->max_step) + " for sensor " +
                      std::to_string(sensor) + "; " + std::to_string(used) + " is used");
    }
  }
  return notes;
}

std::optional<StepProblem> dpi_step_outside_range(const ConfigRecord& record, int sensor) {
  // Without a sensor range any step up to 65535 fits; nothing is changed here.
  const auto range = sensor_range(sensor);
  const int lowest = range ? range->min_step : 0;
  const int highest = range ? range->max_step : 65535;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    const auto v = record.profile(p);
    for (std::size_t i = 0; i < prof::kLevels; ++i)
      for (const auto& [field, member] : {std::pair{prof::dpi_value, "step"}, std::pair{prof::dpi_value_y, "step_y"}}) {
        const std::int32_t step = v.get(field, i);
        if (step == 0 || (step >= lowest && step <= highest)) continue;
        // The pointer counts profiles and levels from 0, unlike the notes of clamp_stored_values,
        // which count from 1.
        return StepProblem{"/profiles/" + std::to_string(p) + "/dpi/levels/" + std::to_string(i) + "/" + member,
                           "step " + std::to_string(step) + " is outside " + std::to_string(lowest) + ".." +
                               std::to_string(highest) + " for sensor " + std::to_string(sensor)};
      }
  }
  return std::nullopt;
}

}  // namespace tarn
