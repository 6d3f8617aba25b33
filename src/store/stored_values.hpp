#pragma once
// Values of a stored configuration that would be shown or sent wrongly when out of range: the
// mouse refuses a DPI level past 8, a DPI step past the sensor's range overflows its figure.

#include <optional>
#include <string>
#include <vector>

#include "records.hpp"

namespace tarn {

// Brings each such value into its range (the nearest end of it; an index that names nothing
// becomes 0) and returns one line per value changed, for example
// "profile 2: dpi_level 1000 is outside 0..7; 7 is used". `sensor` gives the DPI step range; a
// step of 0 is kept, since sensors without default steps start with it.
std::vector<std::string> clamp_stored_values(ConfigRecord& record, int sensor);

// The first DPI step of a level (x, or the y of X/Y sensitivity) that the pages could not give for
// `sensor`: steps are 0 (unset) or lie in the sensor's range (0..65535 for a sensor without one).
// Its place as a JSON pointer of the configuration's JSON form ("/profiles/0/dpi/levels/2/step")
// and what is wrong; nullopt when every step fits.
struct StepProblem {
  std::string pointer;
  std::string message;
};
std::optional<StepProblem> dpi_step_outside_range(const ConfigRecord& record, int sensor);

}  // namespace tarn
