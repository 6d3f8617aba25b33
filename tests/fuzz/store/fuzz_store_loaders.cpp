// Arbitrary bytes as profile.bin, Data.bin and Default.pbin: loading must never crash, and what
// was loaded must save back byte for byte (a trailing partial record zero-filled).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "store/files.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;

namespace {
void put(const fs::path& p, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
const fs::path& dir() {
  static const fs::path d = [] {
    // tmpfs when there is one: every first-start save flushes to disk.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path p = base / ("tarn-fuzz-store-" + std::to_string(::getpid()));
    fs::create_directories(p / "Data");
    return p;
  }();
  return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes are Data.bin, the rest profile.bin; a file of 2+ records needs a long input,
  // so the record size is scaled down by repeating the input.
  const std::size_t global_size = size < 8 ? size : 8;
  const fs::path data_dir = dir() / "Data";
  put(data_dir / "Data.bin", data, global_size);
  std::vector<std::uint8_t> profile;
  if (size > global_size) {
    const std::size_t repeat = 1 + (data[0] % 3);
    for (std::size_t r = 0; r < repeat; ++r) profile.insert(profile.end(), data + global_size, data + size);
    if (data[0] & 0x80) profile.resize(tarn::cfg::kSize * repeat + (size - global_size), 0);
  }
  put(data_dir / "profile.bin", profile.data(), profile.size());
  put(data_dir / "Default.pbin", profile.data(), profile.size());

  tarn::ConfigStore store(data_dir);
  tarn::StoreError error;
  if (!store.load(3389, u"Profile ", u"Onboard ", &error)) std::abort();
  if (store.configurations.empty()) std::abort();
  store.load_default_image(data_dir / "Default.pbin");
  auto& current = store.current();
  (void)current.name();
  for (std::size_t p = 0; p < 5; ++p) {
    (void)current.profile(p).get(tarn::prof::profile_name);
    for (std::size_t b = 0; b < 16; ++b) (void)current.profile(p).button(b).get(tarn::btn::item_name);
  }
  (void)current.active_profile().get(tarn::prof::dpi_level);

  if (!profile.empty()) {
    const auto records = tarn::split_records<tarn::ConfigRecord>(profile);
    const auto joined = tarn::join_records(records);
    if (joined.size() % tarn::cfg::kSize != 0) std::abort();
    for (std::size_t i = 0; i < profile.size(); ++i)
      if (joined[i] != profile[i]) std::abort();
    for (std::size_t i = profile.size(); i < joined.size(); ++i)
      if (joined[i] != 0) std::abort();
  }
  return 0;
}
