#pragma once
// Per-sensor DPI steps and figures, and the report-rate codes.

#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

struct SensorRange {
  const char* left_label;
  const char* right_label;
  int min_step;
  int max_step;
};

// Slider range of the DPI levels for a sensor; nullopt for sensors the program does not know
// (the skin's own range applies then).
std::optional<SensorRange> sensor_range(int sensor);

// DPI figure of a step; nullopt when the sensor shows no figure (unknown sensors) or the step lies
// outside the sensor's range (sensor 3050 shows 1000 for those).
std::optional<int> dpi_figure(int sensor, int step);
// The step whose figure is `figure`, if there is one in the sensor's range.
std::optional<int> dpi_step_from_figure(int sensor, int figure);
// The step of the sensor's range whose figure lies nearest to `figure` (the lower one of two
// equally near); nullopt for sensors without figures. A typed DPI figure snaps to it.
std::optional<int> nearest_dpi_step(int sensor, int figure);
// The figure as the value label shows it ("%d", or empty).
std::string dpi_figure_text(int sensor, int step);

// report_rate_index 0..3 <-> the rate code the mouse uses (8, 4, 2, 1) <-> Hz.
std::uint8_t rate_code_from_index(int index);  // anything else -> 2
std::optional<int> index_from_rate_code(int code);
int rate_hz_from_index(int index);
// The report_rate_index of a rate in Hz (125, 250, 500, 1000); nullopt for any other rate.
std::optional<int> index_from_rate_hz(int hz);

// The DPI figures of the lowest and the highest step of the sensor's range; nullopt for sensors
// without figures.
struct DpiFigureRange {
  int low;
  int high;
};
std::optional<DpiFigureRange> dpi_figure_range(int sensor);
// The figure of a step that lies in the sensor's range and is the step its figure snaps to, so
// that the figure stands for that step alone; nullopt for any other step.
std::optional<int> exact_dpi_figure(int sensor, int step);

}  // namespace tarn
