#pragma once
// One fuzz input as the store's files: the first byte chooses the sensor and how the rest is cut
// into Data.bin and profile.bin; the records are loaded from memory as the store loads its files.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/files.hpp"
#include "store/store.hpp"

namespace tarn::fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline constexpr int kSensors[] = {3050, 3212, 3310, 3325, 3327, 3360, 3370, 3389, 3395, 5050, -1};

// Loads one input into `store`; returns the sensor it chose, or 0 for an empty input. The bytes
// after the first are Data.bin (of any length up to 15), then the payload of profile.bin: the
// payload itself, or (bit 7) the payload at the start of each of 1..3 records, the last one whole or
// cut after the payload (bit 6). Checks what the loader promises: the records hold the bytes read
// and zeros after a partial one, a partial file is reported, and the store is never left empty.
inline int load_store_input(ConfigStore& store, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  ++data;
  --size;
  const int sensor = kSensors[how % (sizeof kSensors / sizeof kSensors[0])];

  const std::size_t global_size = size < (how & 0x0F) ? size : (how & 0x0F);
  FileRead global;
  global.status = FileRead::Status::ok;
  global.size = global_size;
  global.bytes.assign(data, data + (global_size < glob::kSize ? global_size : glob::kSize));
  const std::uint8_t* payload = data + global_size;
  const std::size_t payload_size = size - global_size < cfg::kSize ? size - global_size : cfg::kSize;
  // The stretched records live in one buffer kept between runs, cleared after each, so that a run
  // does not pay for a megabyte of fresh pages.
  static std::vector<std::uint8_t> area(3 * cfg::kSize, 0);
  static const std::vector<std::uint8_t> zeros(cfg::kSize, 0);
  std::size_t records = 0;
  ConstBytes profile(payload, payload_size);
  if ((how & 0x80) && payload_size > 0) {
    records = 1 + (how >> 4) % 3;
    for (std::size_t r = 0; r < records; ++r) std::memcpy(area.data() + r * cfg::kSize, payload, payload_size);
    profile = ConstBytes(area.data(), (records - 1) * cfg::kSize + (how & 0x40 ? cfg::kSize : payload_size));
  }

  auto read = records_from_bytes<ConfigRecord>(profile, kMaxConfigurations, "configurations");
  check(read.ok());
  check(read.partial == profile.size() % cfg::kSize);
  check(read.records.size() == (profile.size() + cfg::kSize - 1) / cfg::kSize);
  for (std::size_t r = 0; r < read.records.size(); ++r) {
    const std::uint8_t* bytes = read.records[r].bytes().data();
    const std::size_t at = r * cfg::kSize;
    const std::size_t have = profile.size() - at < cfg::kSize ? profile.size() - at : cfg::kSize;
    check(std::memcmp(bytes, profile.data() + at, have) == 0);
    check(std::memcmp(bytes + have, zeros.data(), cfg::kSize - have) == 0);
  }
  for (std::size_t r = 0; r < records; ++r) std::memset(area.data() + r * cfg::kSize, 0, payload_size);

  StoreError error;
  check(store.load_from(global, std::move(read), sensor, u"Profile ", u"Onboard ", &error));
  check(!store.configurations.empty());
  if (profile.size() % cfg::kSize != 0) check(!store.warnings().empty());
  return sensor;
}

}  // namespace tarn::fuzz
