// Arbitrary bytes as Data.bin, profile.bin and Default.pbin, loaded from memory as the store loads
// its files, then shown and listed as tarnctl prints them: loading must never crash; records hold
// the bytes read and zeros after a partial one; stored values come out within their ranges;
// printed names carry no control characters.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

  // The first bytes are Data.bin (of any length up to 15), the rest the payload of profile.bin:
  // the payload itself, or (bit 7) the payload at the start of each of 1..3 records, the last one
  // whole or cut after the payload (bit 6). The records live in one buffer kept between runs, so
  // that a run does not pay for clearing a megabyte.
  const std::size_t global_size = size < (how & 0x0F) ? size : (how & 0x0F);
  FileRead global;
  global.status = FileRead::Status::ok;
  global.size = global_size;
  global.bytes.assign(data, data + (global_size < glob::kSize ? global_size : glob::kSize));
  const std::uint8_t* payload = data + global_size;
  const std::size_t payload_size = size - global_size < cfg::kSize ? size - global_size : cfg::kSize;
  static std::vector<std::uint8_t> area(3 * cfg::kSize, 0);
  static const std::vector<std::uint8_t> zeros(cfg::kSize, 0);
  std::size_t records = 0;
  ConstBytes profile(payload, payload_size);
  if ((how & 0x80) && payload_size > 0) {
    records = 1 + (how >> 4) % 3;
    for (std::size_t r = 0; r < records; ++r) std::memcpy(area.data() + r * cfg::kSize, payload, payload_size);
    profile = ConstBytes(area.data(), (records - 1) * cfg::kSize + (how & 0x40 ? cfg::kSize : payload_size));
  }

  // One workspace for every run: its records are large, and making them anew each time would
  // cost more than everything the run looks at.
  static cli::Workspace ws;
  ws.description.sensor = sensor;
  auto read = records_from_bytes<ConfigRecord>(profile, kMaxConfigurations, "configurations");
  check(read.ok());
  check(read.partial == profile.size() % cfg::kSize);
  check(read.records.size() == (profile.size() + cfg::kSize - 1) / cfg::kSize);
  // Records hold the bytes read, then zeros.
  for (std::size_t r = 0; r < read.records.size(); ++r) {
    const std::uint8_t* bytes = read.records[r].bytes().data();
    const std::size_t at = r * cfg::kSize;
    const std::size_t have = profile.size() - at < cfg::kSize ? profile.size() - at : cfg::kSize;
    check(std::memcmp(bytes, profile.data() + at, have) == 0);
    check(std::memcmp(bytes + have, zeros.data(), cfg::kSize - have) == 0);
  }
  for (std::size_t r = 0; r < records; ++r) std::memset(area.data() + r * cfg::kSize, 0, payload_size);
  StoreError error;
  check(ws.store.load_from(global, std::move(read), sensor, u"Profile ", u"Onboard ", &error));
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

  return 0;
}
