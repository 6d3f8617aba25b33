/*
 * Keeps the global settings record and the list of configuration records in memory, loads them
 * from Data.bin and profile.bin under the data folder, and writes them back. load() stamps both
 * files under save_mutex_, reads them and passes the results to load_from, which fills `global`
 * and `configurations`, brings stored values into range, collects warnings and records a copy name
 * for each damaged file. Each save goes through save_bytes: it first keeps a damaged file as found
 * under damage_mutex_, then writes under save_mutex_ against that file's guard, so a file another
 * program changed since the stamp is not overwritten. A store with an empty folder reads and
 * writes nothing.
 */
#include "store.hpp"

#include "stored_values.hpp"

namespace fs = std::filesystem;

namespace tarn {

ConfigStore::ConfigStore(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

// The members, mutexes included, are default-initialised first and then filled by the move
// assignment; a mutex cannot be moved, so each store keeps its own.
ConfigStore::ConfigStore(ConfigStore&& other) noexcept { *this = std::move(other); }

ConfigStore& ConfigStore::operator=(ConfigStore&& other) noexcept {
  if (this == &other) return *this;
  // scoped_lock takes both damage mutexes with deadlock avoidance, so two stores assigned to each
  // other from two threads cannot lock each other out.
  std::scoped_lock lock(damage_mutex_, other.damage_mutex_);
  configurations = std::move(other.configurations);
  global = other.global;
  default_image = std::move(other.default_image);
  data_dir_ = std::move(other.data_dir_);
  read_only_ = other.read_only_;
  warnings_ = std::move(other.warnings_);
  global_copy_ = std::move(other.global_copy_);
  configurations_copy_ = std::move(other.configurations_copy_);
  {
    // The guards are taken under the save mutexes, the same locks changed_on_disk and save_bytes
    // read and update them under.
    std::scoped_lock guards(save_mutex_, other.save_mutex_);
    global_guard_ = other.global_guard_;
    configurations_guard_ = other.configurations_guard_;
  }
  return *this;
}

bool ConfigStore::load(int sensor, std::u16string_view profile_text, std::u16string_view wenjian_text,
                       StoreError* error) {
  // Without a folder nothing is read and nothing is stamped: an empty FileRead and empty records
  // go straight to load_from.
  if (data_dir_.empty()) return load_from(FileRead{}, {}, sensor, profile_text, wenjian_text, error);
  // The files as they are before reading: a save made by another program after this point makes
  // the next save here refuse to go over it (at worst a needless refusal, never a lost change).
  {
    std::lock_guard lock(save_mutex_);
    // The stamps are taken before reading, so a save by another program between this point and the
    // next save here is caught.
    global_guard_.expected = file_stamp(global_file());
    configurations_guard_.expected = file_stamp(configurations_file());
  }
  // Only the record is read: whatever follows it is reported, not loaded.
  const FileRead g = read_file_head(global_file(), glob::kSize);
  // A global file that cannot be read fails the load before profile.bin is opened, so neither file
  // is touched.
  if (g.status == FileRead::Status::error) {
    if (error) error->message = g.error;
    return false;
  }
  return load_from(g, read_records<ConfigRecord>(configurations_file(), kMaxConfigurations, "configurations"), sensor,
                   profile_text, wenjian_text, error);
}

bool ConfigStore::load_from(const FileRead& g, RecordsRead<ConfigRecord> p, int sensor,
                            std::u16string_view profile_text, std::u16string_view wenjian_text, StoreError* error) {
  auto fail = [&](std::string msg) {
    if (error) error->message = std::move(msg);
    return false;
  };
  // Warnings and copy names are reset so that a reload reports, and later keeps aside, only what
  // this load found.
  warnings_.clear();
  {
    std::lock_guard lock(damage_mutex_);
    global_copy_.reset();
    configurations_copy_.reset();
  }
  // Messages use the bare file names when the store has no folder.
  const std::string global_name = data_dir_.empty() ? "Data.bin" : global_file().string();
  const std::string configs_name = data_dir_.empty() ? "profile.bin" : configurations_file().string();
  // Read errors fail the load before `global` or `configurations` change.
  if (g.status == FileRead::Status::error) return fail(g.error);
  if (p.status == FileRead::Status::error) return fail(p.error);

  // A missing Data.bin becomes a default record written at once; if that write fails the whole
  // load fails.
  if (g.status == FileRead::Status::missing) {
    global = GlobalSettings{};
    if (!save_global(error)) return false;
  } else {
    // A short Data.bin gives the bytes it has; the rest keeps its previous content.
    for (std::size_t i = 0; i < g.bytes.size() && i < glob::kSize; ++i) global.bytes()[i] = g.bytes[i];
    // Any length other than glob::kSize, shorter or longer, is reported and marks Data.bin to be
    // kept as found before its next save.
    if (g.size != glob::kSize) {
      std::lock_guard lock(damage_mutex_);
      if (!data_dir_.empty()) global_copy_ = damaged_copy_name(global_file());
      warnings_.push_back(global_name + ": " + files_detail::with_thousands(g.size) + " bytes where " +
                          std::to_string(glob::kSize) + " are expected; " +
                          (g.size < glob::kSize ? "the missing bytes keep their defaults"
                                                : "only the first " + std::to_string(glob::kSize) + " are used"));
    }
  }

  // The records are moved out of `p`, which was taken by value.
  configurations = std::move(p.records);
  std::vector<std::string> damage;
  if (p.partial != 0)
    damage.push_back(files_detail::with_thousands(p.size) + " bytes is not a whole number of configurations (" +
                     files_detail::with_thousands(cfg::kSize) + " bytes each); the last one has only " +
                     files_detail::with_thousands(p.partial) + " bytes, and the rest of it was filled with zeros");
  // Indices, not names: a damaged name may hold anything, control characters included. A record
  // of garbage is out of range everywhere; the first few values say enough.
  constexpr std::size_t kNamedValues = 5;
  // Counts every out-of-range note across all configurations; with 8 notes, 5 are listed and one
  // line reads "and 3 more values out of range, brought into range".
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < configurations.size(); ++i) {
    for (const std::string& note : clamp_stored_values(configurations[i], sensor))
      if (++clamped <= kNamedValues) damage.push_back("configuration " + std::to_string(i) + ": " + note);
  }
  if (clamped > kNamedValues)
    damage.push_back("and " + std::to_string(clamped - kNamedValues) + " more values out of range, brought into range");
  // Any damage line, a partial record or a clamped value, marks profile.bin to be kept as found
  // before it is overwritten.
  if (!damage.empty()) {
    std::lock_guard lock(damage_mutex_);
    for (const std::string& d : damage) warnings_.push_back(configs_name + ": " + d);
    if (!data_dir_.empty()) configurations_copy_ = damaged_copy_name(configurations_file());
  }
  {
    std::lock_guard lock(damage_mutex_);
    // The copy notes come after the damage lines of both files.
    if (global_copy_)
      warnings_.push_back(global_name + ": the file as found is kept as " + global_copy_->string() +
                          " before it is next saved");
    if (configurations_copy_)
      warnings_.push_back(configs_name + ": the file as found is kept as " + configurations_copy_->string() +
                          " before it is next saved");
  }

  // With an empty list the size is 0, so the first configuration is named `profile_text` followed
  // by "1"; it is written at once, and a failed write fails the load.
  if (configurations.empty()) {
    ConfigRecord first;
    initialise_configuration(first, sensor, wenjian_text);
    add_configuration(first, append_number(profile_text, static_cast<long long>(configurations.size() + 1)));
    if (!save_configurations(error)) return false;
  }
  return true;
}

bool ConfigStore::load_default_image(const fs::path& file) {
  const FileRead r = read_file_head(file, cfg::kSize);
  // Only a full record is used; a shorter file leaves default_image unchanged and reports false.
  if (!r.ok() || r.bytes.size() < cfg::kSize) return false;
  default_image = ConfigRecord(ConstBytes(r.bytes.data(), cfg::kSize));
  return true;
}

std::size_t ConfigStore::selected() const {
  const auto s = global.view().get(glob::selected_configuration);
  // A stored index that is negative or past the end of the list reads as 0.
  if (s < 0 || static_cast<std::size_t>(s) >= configurations.size()) return 0;
  return static_cast<std::size_t>(s);
}

std::optional<std::size_t> ConfigStore::add_configuration(const ConfigRecord& image, std::u16string_view base) {
  // A full list adds nothing; the caller gets nullopt.
  if (full()) return std::nullopt;
  ConfigRecord record = image;
  // unique_name tries `base`, then "base_1", "base_2", ... against the names already in the list.
  record.set_name(
      unique_name(base, [&](std::u16string_view n) { return configuration_name_exists(configurations, n); }));
  configurations.push_back(std::move(record));
  return configurations.size() - 1;
}

bool ConfigStore::changed_on_disk() const {
  if (data_dir_.empty()) return false;
  std::lock_guard lock(save_mutex_);
  const auto differs = [](const GuardedSave& guard, const fs::path& file) {
    // A guard with no stamp never counts as changed.
    return guard.expected && file_stamp(file) != *guard.expected;
  };
  return differs(global_guard_, global_file()) || differs(configurations_guard_, configurations_file());
}

bool ConfigStore::save_bytes(const fs::path& file, std::span<const ConstBytes> parts,
                             std::optional<fs::path>& damaged_copy, StoreError* error) const {
  // In-memory stores report success without writing, so callers need no special case.
  if (data_dir_.empty()) return true;
  if (read_only_) {
    if (error) error->message = file.string() + ": not saved, the store could not be read at start-up";
    return false;
  }
  std::error_code ec;
  // The folder is created only when it is not already a directory; a failure to create it reports
  // the reason and saves nothing.
  if (!fs::is_directory(data_dir_, ec) && !create_store_folder(data_dir_, ec)) {
    if (error) error->message = "cannot create the folder " + data_dir_.string() + ": " + ec.message();
    return false;
  }
  std::string msg;
  {
    // The damaged file as found goes aside first; without that copy nothing is saved over it.
    std::lock_guard lock(damage_mutex_);
    if (damaged_copy) {
      // When the file no longer exists there is nothing to keep and the copy name is dropped; when
      // keeping it fails the name stays, so the next save tries again before writing.
      if (fs::exists(resolve_links(file), ec) && !keep_copy(file, *damaged_copy, &msg)) {
        if (error) error->message = msg + "; not saved";
        return false;
      }
      damaged_copy.reset();
    }
  }
  // damage_mutex_ is released before save_mutex_ is taken; this method never holds both.
  std::lock_guard lock(save_mutex_);
  // Any path other than the global file uses the configurations guard.
  GuardedSave& guard = file == global_file() ? global_guard_ : configurations_guard_;
  if (!save_store_file(file, parts, guard, &msg)) {
    if (error) {
      error->message = msg;
      // `guard.changed` tells the caller that the refusal came from another program's save, so it
      // can load again rather than retry.
      error->changed_on_disk = guard.changed;
    }
    return false;
  }
  return true;
}

bool ConfigStore::save_global(StoreError* error) const { return save_global(global, error); }

bool ConfigStore::save_configurations(StoreError* error) const { return save_configurations(configurations, error); }

bool ConfigStore::save_global(const GlobalSettings& g, StoreError* error) const {
  // The global record is written as a single part.
  const ConstBytes parts[] = {g.bytes()};
  return save_bytes(global_file(), parts, global_copy_, error);
}

bool ConfigStore::save_configurations(const std::vector<ConfigRecord>& list, StoreError* error) const {
  return save_bytes(configurations_file(), record_parts(list), configurations_copy_, error);
}

std::string SharedConfigurations::save_configurations() const {
  // With a `save` callback the write is only requested; its outcome is reported by whoever
  // performs it, so an empty string is returned here.
  if (save) {
    save();
    return {};
  }
  std::vector<ConfigRecord> copy;
  {
    // The list is copied under the shared lock and written after it is released, so edits on other
    // threads are not held up by the disk.
    std::lock_guard guard(lock);
    copy = store.configurations;
  }
  StoreError error;
  if (store.save_configurations(copy, &error)) return {};
  // A failure without a message still names the file.
  return error.message.empty() ? store.configurations_file().string() + ": cannot be written" : error.message;
}

}  // namespace tarn
