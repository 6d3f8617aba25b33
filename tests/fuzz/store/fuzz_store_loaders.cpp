// Arbitrary bytes as Data.bin, profile.bin and Default.pbin, loaded from memory as the store loads
// its files, then shown and listed as tarnctl prints them: loading must never crash; stored values
// come out within their ranges; what was loaded saves back byte for byte (a trailing partial
// record zero-filled); printed names carry no control characters.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "show_format.hpp"
#include "store/files.hpp"
#include "store/sensor.hpp"
#include "store/store.hpp"
#include "workspace.hpp"

using namespace tarn;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr int kSensors[] = {3050, 3212, 3310, 3325, 3327, 3360, 3370, 3389, 3395, 5050, -1};

bool clean(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  ++data;
  --size;
  const int sensor = kSensors[how % (sizeof kSensors / sizeof kSensors[0])];

  // The first bytes are Data.bin (of any length up to 16), the rest profile.bin; a file of 2+
  // records needs a long input, so the input is repeated and padded to record size.
  const std::size_t global_size = size < (how & 0x0F) ? size : (how & 0x0F);
  FileRead global;
  global.status = FileRead::Status::ok;
  global.size = global_size;
  global.bytes.assign(data, data + (global_size < glob::kSize ? global_size : glob::kSize));
  std::vector<std::uint8_t> profile;
  if (size > global_size) {
    const std::size_t repeat = 1 + (how >> 4) % 3;
    for (std::size_t r = 0; r < repeat; ++r) profile.insert(profile.end(), data + global_size, data + size);
    if (how & 0x80) profile.resize(cfg::kSize * repeat + (size - global_size), 0);
  }

  cli::Workspace ws;
  ws.description.sensor = sensor;
  StoreError error;
  check(ws.store.load_from(global, records_from_bytes<ConfigRecord>(profile, kMaxConfigurations, "configurations"),
                           sensor, u"Profile ", u"Onboard ", &error));
  check(!ws.store.configurations.empty());
  if (profile.size() % cfg::kSize != 0) check(!ws.store.warnings().empty());
  const auto range = sensor_range(sensor);
  for (const ConfigRecord& c : ws.store.configurations) {
    check(c.view().get(cfg::active_profile) >= 0 && c.view().get(cfg::active_profile) <= 4);
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const auto v = c.profile(p);
      check(v.get(prof::dpi_level) >= 0 && v.get(prof::dpi_level) <= 7);
      check(v.get(prof::dpi_level_count) >= 1 && v.get(prof::dpi_level_count) <= 8);
      for (std::size_t i = 0; range && i < prof::kLevels; ++i) {
        const int step = v.get(prof::dpi_value, i);
        check(step == 0 || (step >= range->min_step && step <= range->max_step));
        const auto figure = dpi_figure(sensor, step);
        check(!figure || (*figure > 0 && *figure <= 26000));
      }
    }
  }

  // The show and list paths, as tarnctl prints them.
  std::ostringstream out;
  const auto shown = cli::show_json(ws, ws.store.selected());
  cli::print_show(shown, out);
  cli::print_list(cli::list_json(ws), out);
  for (const auto& c : ws.store.configurations) check(clean(cli::printable(c.name())));
  (void)shown.dump();

  if (!profile.empty()) {
    const auto records = split_records<ConfigRecord>(profile);
    const auto joined = join_records(records);
    check(joined.size() % cfg::kSize == 0);
    for (std::size_t i = 0; i < profile.size(); ++i) check(joined[i] == profile[i]);
    for (std::size_t i = profile.size(); i < joined.size(); ++i) check(joined[i] == 0);
  }
  return 0;
}
