#pragma once
// The configuration store: Data.bin, profile.bin and the default configuration image.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "limits.hpp"
#include "records.hpp"

namespace tarn {

struct StoreError {
  std::string message;
  // The save was refused because another program changed the file since this store read or
  // saved it: load again (and redo the change) instead of saving over theirs.
  bool changed_on_disk = false;
};

class ConfigStore {
 public:
  // `data_dir` is the application folder's `Data` folder. A store without one lives in memory
  // only: it reads nothing and its saves write nothing (tests, fuzzing).
  explicit ConfigStore(std::filesystem::path data_dir);
  ConfigStore(ConfigStore&& other) noexcept;
  ConfigStore& operator=(ConfigStore&& other) noexcept;

  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::filesystem::path global_file() const { return data_dir_ / "Data.bin"; }
  std::filesystem::path configurations_file() const { return data_dir_ / "profile.bin"; }

  // Loads Data.bin, then profile.bin. A missing Data.bin is created with zeros; a missing or
  // empty profile.bin gets one new configuration named `profile_text` + "1", initialised for
  // `sensor`, with profiles named `wenjian_text` + n, and is written at once. A file that
  // exists but cannot be read (not a regular file, unreadable, more than kMaxConfigurations) is
  // an error: nothing is overwritten then. A file that is read but damaged (a length that is
  // not whole records, values out of range) is used as far as it goes and reported in
  // warnings(); it is kept as found before the first save over it.
  bool load(int sensor, std::u16string_view profile_text, std::u16string_view wenjian_text, StoreError* error);
  // The same from what was read, in memory or from the files: load() reads and calls this.
  bool load_from(const FileRead& global, RecordsRead<ConfigRecord> configurations, int sensor,
                 std::u16string_view profile_text, std::u16string_view wenjian_text, StoreError* error);
  // True when Data.bin or profile.bin is no longer the file this store last read or saved:
  // another program saved it meanwhile. The store's own saves refuse to go over such a file.
  bool changed_on_disk() const;

  // What the last load found damaged or out of range, one line each, for the user.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Reads the first record of a .pbin; a missing or short file leaves the image as it was.
  bool load_default_image(const std::filesystem::path& file);

  bool save_global(StoreError* error = nullptr) const;
  bool save_configurations(StoreError* error = nullptr) const;
  // Saves of copies taken under the configuration lock, so that the disk is written without it.
  bool save_global(const GlobalSettings& global, StoreError* error) const;
  bool save_configurations(const std::vector<ConfigRecord>& list, StoreError* error) const;

  // A store whose files could not be read is kept from saving over them: saves then fail with
  // a message and the files stay as they are.
  void set_read_only(bool read_only) { read_only_ = read_only; }
  bool read_only() const { return read_only_; }

  // The selected configuration's index, always within the list (0 when Data.bin names none).
  std::size_t selected() const;
  ConfigRecord& current() { return configurations[selected()]; }
  const ConfigRecord& current() const { return configurations[selected()]; }

  // True when the list holds kMaxConfigurations: adding one more is refused.
  bool full() const { return configurations.size() >= kMaxConfigurations; }
  // Appends a new configuration made from `image`, named `base` or its first free "%s_%d" form.
  // nullopt (and nothing added) when the list is full.
  std::optional<std::size_t> add_configuration(const ConfigRecord& image, std::u16string_view base);

  std::vector<ConfigRecord> configurations;
  GlobalSettings global;
  ConfigRecord default_image;

 private:
  bool save_bytes(const std::filesystem::path& file, std::span<const ConstBytes> parts,
                  std::optional<std::filesystem::path>& damaged_copy, StoreError* error) const;
  std::filesystem::path data_dir_;
  bool read_only_ = false;
  std::vector<std::string> warnings_;
  // Where a damaged file goes before the first save over it; cleared once it is kept.
  mutable std::mutex damage_mutex_;
  mutable std::optional<std::filesystem::path> global_copy_;
  mutable std::optional<std::filesystem::path> configurations_copy_;
  // The files as this store last read or saved them; a save over another program's is refused.
  mutable std::mutex save_mutex_;
  mutable GuardedSave global_guard_;
  mutable GuardedSave configurations_guard_;
};

// The configuration list as the threads of the desktop program share it: every edit happens under
// `lock`, which the write worker also copies under, and `save` asks for profile.bin to be written.
// Without `save` the list is copied under the lock and written at once on the calling thread.
struct SharedConfigurations {
  ConfigStore& store;
  std::mutex& lock;
  std::function<void()> save;

  // Empty, or what went wrong with a save on the calling thread (a requested save reports on its own).
  std::string save_configurations() const;
};

}  // namespace tarn
