#pragma once
// Values of a stored configuration that would be shown or sent wrongly when out of range: the
// mouse refuses a DPI level past 8, a DPI step past the sensor's range overflows its figure.

#include <string>
#include <vector>

#include "records.hpp"

namespace tarn {

// Brings each such value into its range (the nearest end of it; an index that names nothing
// becomes 0) and returns one line per value changed, for example
// "profile 2: dpi_level 1000 is outside 0..7; 7 is used". `sensor` gives the DPI step range; a
// step of 0 is kept, since sensors without default steps start with it.
std::vector<std::string> clamp_stored_values(ConfigRecord& record, int sensor);

}  // namespace tarn
