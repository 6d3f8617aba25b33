/*
 * Converts, per sensor code, between the DPI steps a mouse stores and the DPI figures shown to the
 * user, and maps the report-rate index to the mouse's rate code and to Hz. sensor_range gives each
 * known sensor's step range and dpi_figure turns one step into a figure. dpi_step_from_figure,
 * nearest_dpi_step, dpi_figure_range and exact_dpi_figure all work by calling dpi_figure over that
 * range. The rate functions read two parallel four-entry tables.
 */
#include "sensor.hpp"

#include <array>
#include <cstdlib>

namespace tarn {

namespace {
// Step v of sensor 3050 reads entry v - 1: step 1 is 250 and step 12 is 4000.
constexpr std::array<int, 12> k3050Figures = {250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2500, 3000, 3500, 4000};
// The 5050 has seventeen steps from 125 to 2750 DPI: eighths of a thousand up to 1500, where
// fine steps matter most, then quarters of a thousand.
constexpr std::array<int, 17> k5050Figures = {125,  250,  375,  500,  625,  750,  875,  1000, 1125,
                                              1250, 1375, 1500, 1750, 2000, 2250, 2500, 2750};
}  // namespace

std::optional<SensorRange> sensor_range(int sensor) {
  switch (sensor) {
    case 3050: return SensorRange{"250", "4000", 1, 12};
    // The labels match the figures of the end steps: sensor 3212 ends at 38 × 189 = 7182.
    case 3212: return SensorRange{"38", "7182", 1, 189};
    case 3310: return SensorRange{"50", "10000", 1, 200};
    case 3325: return SensorRange{"200", "10000", 2, 100};
    case 3327: return SensorRange{"100", "12400", 1, 124};
    case 3360: return SensorRange{"100", "12000", 1, 120};
    case 3370: return SensorRange{"50", "19000", 1, 290};
    case 3389: return SensorRange{"50", "16000", 1, 320};
    case 3395: return SensorRange{"50", "26000", 1, 520};
    case 5050: return SensorRange{"125", "2750", 1, 17};
    default: return std::nullopt;
  }
}

std::optional<int> dpi_figure(int sensor, int v) {
  // A step outside the sensor's range has no figure: a stored step of fifty million must not
  // turn into a product that overflows.
  if (sensor != 3050)
    if (const auto range = sensor_range(sensor); range && (v < range->min_step || v > range->max_step))
      return std::nullopt;
  // Sensor 3050 skipped the range check above, so any step outside 1..12, even 0, comes out as
  // 1000.
  switch (sensor) {
    case 3050: return (v >= 1 && v <= 12) ? k3050Figures[static_cast<std::size_t>(v - 1)] : 1000;
    case 3212: return 38 * v;
    case 3310: case 3389: case 3395: return 50 * v;
    case 3325: case 3327: case 3360: return 100 * v;
    // Sensor 3370 moves from 50-DPI to 100-DPI steps after step 200: step 200 is 10000, step 201
    // is 10100 and step 290 is 19000.
    case 3370: return v <= 200 ? 50 * v : (v - 100) * 100;
    case 5050:
      if (v >= 1 && v <= 17) return k5050Figures[static_cast<std::size_t>(v - 1)];
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<int> dpi_step_from_figure(int sensor, int figure) {
  const auto range = sensor_range(sensor);
  if (!range) return std::nullopt;
  // The scan runs upward, so the lowest matching step is returned; sensor 3050 with figure 1000
  // gives step 4.
  for (int v = range->min_step; v <= range->max_step; ++v) {
    const auto f = dpi_figure(sensor, v);
    if (f && *f == figure) return v;
  }
  return std::nullopt;
}

std::optional<int> nearest_dpi_step(int sensor, int figure) {
  const auto range = sensor_range(sensor);
  if (!range) return std::nullopt;
  std::optional<int> best;
  long long best_distance = 0;
  for (int v = range->min_step; v <= range->max_step; ++v) {
    const auto f = dpi_figure(sensor, v);
    if (!f) continue;
    // The difference is taken in long long so it cannot overflow int for extreme figures.
    const long long d = std::llabs(static_cast<long long>(*f) - figure);
    // The strict comparison keeps the earlier step on a tie: for sensor 3310, figure 525 lies 25
    // from both 500 (step 10) and 550 (step 11), and step 10 wins.
    if (!best || d < best_distance) {
      best = v;
      best_distance = d;
    }
  }
  return best;
}

std::string dpi_figure_text(int sensor, int step) {
  const auto f = dpi_figure(sensor, step);
  return f ? std::to_string(*f) : std::string();
}

namespace {
constexpr std::array<std::uint8_t, 4> kRateCodes = {8, 4, 2, 1};
constexpr std::array<int, 4> kRateHz = {125, 250, 500, 1000};
}  // namespace

std::uint8_t rate_code_from_index(int index) {
  // 2 is the code at index 2, which is 500 Hz.
  return (index >= 0 && index < 4) ? kRateCodes[static_cast<std::size_t>(index)] : 2;
}

std::optional<int> index_from_rate_code(int code) {
  for (std::size_t i = 0; i < kRateCodes.size(); ++i)
    if (kRateCodes[i] == code) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<int> index_from_rate_hz(int hz) {
  for (std::size_t i = 0; i < kRateHz.size(); ++i)
    if (kRateHz[i] == hz) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<DpiFigureRange> dpi_figure_range(int sensor) {
  const auto range = sensor_range(sensor);
  if (!range) return std::nullopt;
  const auto low = dpi_figure(sensor, range->min_step);
  const auto high = dpi_figure(sensor, range->max_step);
  if (!low || !high) return std::nullopt;
  return DpiFigureRange{*low, *high};
}

std::optional<int> exact_dpi_figure(int sensor, int step) {
  const auto range = sensor_range(sensor);
  if (!range || step < range->min_step || step > range->max_step) return std::nullopt;
  const auto figure = dpi_figure(sensor, step);
  // A step whose figure snaps back to a different step gets nothing, as happens when an earlier
  // step has the same figure.
  if (!figure || nearest_dpi_step(sensor, *figure) != step) return std::nullopt;
  return figure;
}

int rate_hz_from_index(int index) {
  // The code from rate_code_from_index is always one of the four table codes, so the lookup finds
  // it. An index of 9 gives code 2, then index 2 and 500 Hz.
  const int i = index_from_rate_code(rate_code_from_index(index)).value_or(2);
  return kRateHz[static_cast<std::size_t>(i)];
}

}  // namespace tarn
