// Arbitrary bytes as Data.bin and profile.bin, loaded from memory as the store loads its files:
// loading must never crash, records hold the bytes read and zeros after a partial one, and every
// stored value the rest of the program trusts comes out within its range.

#include <cstdint>

#include "store/sensor.hpp"
#include "store_input.hpp"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ConfigStore store{std::filesystem::path()};
  const int sensor = fuzz::load_store_input(store, data, size);
  if (sensor == 0) return 0;
  const auto range = sensor_range(sensor);
  for (const ConfigRecord& c : store.configurations) {
    fuzz::check(c.view().get(cfg::active_profile) >= 0 && c.view().get(cfg::active_profile) <= 4);
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const auto v = c.profile(p);
      fuzz::check(v.get(prof::dpi_level) >= 0 && v.get(prof::dpi_level) <= 7);
      fuzz::check(v.get(prof::dpi_level_count) >= 1 && v.get(prof::dpi_level_count) <= 8);
      for (std::size_t i = 0; range && i < prof::kLevels; ++i) {
        const int step = v.get(prof::dpi_value, i);
        fuzz::check(step == 0 || (step >= range->min_step && step <= range->max_step));
        const auto figure = dpi_figure(sensor, step);
        fuzz::check(!figure || (*figure > 0 && *figure <= 26000));
      }
    }
  }
  // Nothing outlives the run, so libFuzzer's leak check has nothing to chase.
  store.configurations.clear();
  return 0;
}
