// Arbitrary bytes as macro.bin and gun.bin and as item and folder files to import, then copied
// into buttons: nothing may crash, and refused imports change nothing.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "stretch.hpp"

namespace fs = std::filesystem;
using namespace tarn;
using tarn::fuzz::stretch;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& dir() {
  static const fs::path d = [] {
    // tmpfs when there is one: every library change is a flushed save.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path p = base / ("tarn-fuzz-library-files-" + std::to_string(::getpid()));
    fs::create_directories(p / "Data");
    return p;
  }();
  return d;
}

template <typename Library>
void exercise_library(const std::vector<std::uint8_t>& bytes, const char* file, const char* item_ext,
                      const char* folder_ext, std::vector<ConfigRecord>& configs) {
  using Record = typename Library::Record;
  const fs::path data = dir() / "Data";
  put(data / file, bytes);
  Library library(data / file);
  check(library.load());
  check(library.size() == (bytes.size() + Record::kSize - 1) / Record::kSize);
  for (std::size_t i = 0; i < library.size(); ++i) {
    (void)library.folder_of(i);
    (void)library.name_of(i);
  }

  const fs::path item = dir() / (std::string("import") + item_ext);
  const fs::path folder = dir() / (std::string("import") + folder_ext);
  put(item, bytes);
  put(folder, bytes);

  const auto before = library.records();
  const auto folders = library.folders();
  std::optional<std::u16string> into;
  if (!folders.empty()) into = library.folder_of(folders.front());
  const Imported one = into ? library.import_item(item, std::u16string_view(*into)) : library.import_item(item, {});
  if (bytes.size() < Record::kSize) check(!one.ok() && library.records() == before);
  if (one.ok()) {
    check(library.is_item(one.item));
    check(library.size() == before.size() + one.count);
  }

  const auto middle = library.records();
  const Imported all = library.import_folder(folder);
  const bool whole = !bytes.empty() && bytes.size() % Record::kSize == 0;
  check(all.ok() == whole);
  if (!all.ok()) check(library.records() == middle);
  if (all.ok()) check(library.find_folder(all.folder).has_value());

  // Copies into buttons, then both refreshes, on whatever the records hold.
  for (long long i = -1; i <= static_cast<long long>(library.size()); ++i) {
    View b = configs[0].profile(static_cast<std::size_t>(i + 1) % 5).button(static_cast<std::size_t>(i + 1) % 16);
    assign_item(b, static_cast<std::size_t>(i + 1) % 16, library, static_cast<std::int32_t>(i));
    (void)b.get(btn::item_name);
    (void)b.get(btn::item_folder);
  }
  refresh_copies(configs, library, 0, 0, CopyRefresh::edited);
  refresh_copies(configs, library, 1, 0, CopyRefresh::deleted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  ++data;
  --size;

  static std::vector<ConfigRecord> configs(1);
  exercise_library<MacroLibrary>(stretch(data, size, how, mac::kSize), "macro.bin", ".mbin", ".mbins", configs);
  exercise_library<GunLibrary>(stretch(data, size, how, gunrec::kSize), "gun.bin", ".gbin", ".gbins", configs);

  return 0;
}
