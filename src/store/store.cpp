#include "store.hpp"

#include "files.hpp"

namespace fs = std::filesystem;

namespace tarn {

ConfigStore::ConfigStore(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

bool ConfigStore::load(int sensor, std::u16string_view profile_text, std::u16string_view wenjian_text,
                       StoreError* error) {
  auto fail = [&](std::string msg) {
    if (error) error->message = std::move(msg);
    return false;
  };

  const FileRead g = read_file(global_file());
  if (g.status == FileRead::Status::error) return fail(g.error);
  if (g.status == FileRead::Status::missing) {
    global = GlobalSettings{};
    if (!save_global(error)) return false;
  } else {
    // A short Data.bin gives the bytes it has; the rest keeps its previous content.
    for (std::size_t i = 0; i < g.bytes.size() && i < glob::kSize; ++i) global.bytes()[i] = g.bytes[i];
  }

  auto p = read_records<ConfigRecord>(configurations_file());
  if (p.status == FileRead::Status::error) return fail(p.error);
  configurations = std::move(p.records);
  if (configurations.empty()) {
    ConfigRecord first;
    initialise_configuration(first, sensor, wenjian_text);
    add_configuration(first, append_number(profile_text, static_cast<long long>(configurations.size() + 1)));
    if (!save_configurations(error)) return false;
  }
  return true;
}

bool ConfigStore::load_default_image(const fs::path& file) {
  const FileRead r = read_file(file);
  if (!r.ok() || r.bytes.size() < cfg::kSize) return false;
  default_image = ConfigRecord(ConstBytes(r.bytes.data(), cfg::kSize));
  return true;
}

std::size_t ConfigStore::selected() const {
  const auto s = global.view().get(glob::selected_configuration);
  if (s < 0 || static_cast<std::size_t>(s) >= configurations.size()) return 0;
  return static_cast<std::size_t>(s);
}

std::size_t ConfigStore::add_configuration(const ConfigRecord& image, std::u16string_view base) {
  ConfigRecord record = image;
  record.set_name(unique_name(base, [&](std::u16string_view n) { return configuration_name_exists(configurations, n); }));
  configurations.push_back(std::move(record));
  return configurations.size() - 1;
}

bool ConfigStore::save_bytes(const fs::path& file, std::span<const ConstBytes> parts, StoreError* error) const {
  if (read_only_) {
    if (error) error->message = file.string() + ": not saved, the store could not be read at start-up";
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(data_dir_, ec)) fs::create_directories(data_dir_, ec);
  std::string msg;
  if (!write_file_atomic(file, parts, &msg)) {
    if (error) error->message = msg;
    return false;
  }
  return true;
}

bool ConfigStore::save_global(StoreError* error) const { return save_global(global, error); }

bool ConfigStore::save_configurations(StoreError* error) const { return save_configurations(configurations, error); }

bool ConfigStore::save_global(const GlobalSettings& g, StoreError* error) const {
  const ConstBytes parts[] = {g.bytes()};
  return save_bytes(global_file(), parts, error);
}

bool ConfigStore::save_configurations(const std::vector<ConfigRecord>& list, StoreError* error) const {
  return save_bytes(configurations_file(), record_parts(list), error);
}

std::string SharedConfigurations::save_configurations() const {
  if (save) {
    save();
    return {};
  }
  std::vector<ConfigRecord> copy;
  {
    std::lock_guard guard(lock);
    copy = store.configurations;
  }
  StoreError error;
  if (store.save_configurations(copy, &error)) return {};
  return error.message.empty() ? store.configurations_file().string() + ": cannot be written" : error.message;
}

}  // namespace tarn
