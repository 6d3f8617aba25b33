/*
 * Workspace::open sets the workspace up in a fixed order: it resolves the paths, then loads the
 * device description, the language texts, the configuration store and the macro and gun libraries,
 * and it takes the write lock before any data is read when change access is asked for. The
 * description and the language come first because store.load takes the sensor and two language
 * texts. Any failing stage returns false with *error set, and the later members stay as they were.
 * refuse_store_target compares files by device and inode, and warnings() gathers the store's, the
 * macros' and the guns' warnings into one list.
 */
#include "workspace.hpp"

#include <cstdio>

namespace fs = std::filesystem;

namespace tarn::cli {

bool Workspace::open(const std::optional<fs::path>& home, std::string* error, Access access) {
  paths = resolve_paths(home);
  std::error_code ec;
  // A home that does not exist yet is accepted; only an existing path that is not a folder fails.
  // Errors from the checks land in ec and are read as "does not exist".
  if (fs::exists(paths.home, ec) && !fs::is_directory(paths.home, ec)) {
    *error = paths.home.string() + ": is not a folder";
    return false;
  }
  // Reset first, so that a failed load leaves a default description rather than one from an
  // earlier open.
  description = DeviceDescription{};
  description_error.clear();
  if (!load_device_description(paths.data_ini, &description, &description_error)) {
    // The store may still be shown and exported; a change or a write needs the description.
    if (access == Access::change) {
      *error = description_error;
      return false;
    }
    // With read access the load goes on with the default description, so store.load gets its
    // default sensor.
    std::fprintf(stderr, "tarnctl: warning: %s\n", description_error.c_str());
  }
  std::string lang_error;
  // The loading error is dropped; only the fallback to an empty language is kept.
  if (!language.load(paths.res_dir / "Language" / "lan.xml", &lang_error)) {
    // Texts fall back to their keys; the data is still usable.
    language.load_from_string("<Language/>");
  }
  store = ConfigStore(paths.data_dir);
  macros.set_file(macro_file());
  guns.set_file(gun_file());
  const fs::path files[] = {store.global_file(), store.configurations_file(), macro_file(), gun_file()};
  lock = StoreLock(paths.data_dir, files);
  // Only change access takes the write lock, waiting up to default_wait(); acquire fills *error
  // when it fails.
  if (access == Access::change && !write_lock.acquire(paths.data_dir, StoreWriteLock::default_wait(), error))
    return false;
  store.load_default_image(paths.default_pbin);
  StoreError store_error;
  if (!paths.data_fallback.empty()) std::fprintf(stderr, "tarnctl: note: %s\n", paths.data_fallback.c_str());
  if (!store.load(description.sensor, language.text("profile_text"), language.text("wenjian_text"), &store_error)) {
    *error = store_error.message;
    // The reason the data folder is unwritable, when known, is appended to explain the failure.
    if (!paths.data_unwritable.empty()) *error += " (" + paths.data_unwritable + ")";
    return false;
  }
  // The libraries load only after the store has loaded, and each one reports its failure through
  // error.
  if (!macros.load(error)) return false;
  if (!guns.load(error)) return false;
  // Warnings are printed only once every load has succeeded.
  for (const std::string& w : warnings()) std::fprintf(stderr, "tarnctl: warning: %s\n", w.c_str());
  return true;
}

bool Workspace::refuse_store_target(const fs::path& target, std::string* error) const {
  const FileStamp out = file_stamp(target);
  // A target that does not exist yet cannot be one of the store's files.
  if (!out.exists) return true;
  const fs::path own[] = {store.global_file(),
                          store.configurations_file(),
                          macro_file(),
                          gun_file(),
                          paths.data_ini,
                          paths.default_pbin,
                          paths.data_dir / std::string(kStoreWriteLockName)};
  for (const fs::path& f : own) {
    const FileStamp s = file_stamp(f);
    // The same device and inode means the same file, even when the target reaches it through
    // another path.
    if (s.exists && s.device == out.device && s.inode == out.inode) {
      *error = target.string() + " is " + f.string() + ", a file of the store this command works on; not written";
      return false;
    }
  }
  return true;
}

std::vector<std::string> Workspace::warnings() const {
  std::vector<std::string> all = store.warnings();
  for (const auto* list : {&macros.warnings(), &guns.warnings()}) all.insert(all.end(), list->begin(), list->end());
  return all;
}

}  // namespace tarn::cli
