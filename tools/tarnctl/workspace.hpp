#pragma once
// Everything tarnctl works on: the application folder, the device description, the texts and
// the three stores, loaded in the program's order.

#include <optional>
#include <string>
#include <vector>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "store/device_description.hpp"
#include "store/files.hpp"
#include "store/language.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"

namespace tarn::cli {

struct Workspace {
  AppPaths paths;
  DeviceDescription description;
  // Set when Data.ini could not be read: the description holds the defaults then, and nothing
  // may be changed or sent to the mouse from it.
  std::string description_error;
  Language language;
  ConfigStore store{{}};
  MacroLibrary macros;
  GunLibrary guns;
  StoreLock lock;  // held while the command works on the store folder
  // Held from before the load to the end of a command that changes the store, so that no other
  // writer (tarn-mouse, another tarnctl) saves between this one's load and its save.
  StoreWriteLock write_lock;

  enum class Access { read, change };

  std::filesystem::path macro_file() const { return paths.data_dir / "macro.bin"; }
  std::filesystem::path gun_file() const { return paths.data_dir / "gun.bin"; }

  // Loads everything; on failure `error` says what and nothing has been overwritten. Files
  // found damaged are told on standard error ("tarnctl: warning: ...") and used as far as they go.
  // With Access::change the store's write lock is taken first (a bounded wait, then "the store
  // is busy"); release_write_lock() lets others in before a long wait such as a write to the mouse.
  bool open(const std::optional<std::filesystem::path>& home, std::string* error, Access access = Access::read);
  void release_write_lock() { write_lock.release(); }
  // False with a message when `target` is one of the files this store is made of (the same file,
  // whatever the path that names it): a command never writes its output over its own store.
  bool refuse_store_target(const std::filesystem::path& target, std::string* error) const;
  // What the stores found damaged, in loading order.
  std::vector<std::string> warnings() const;
};

}  // namespace tarn::cli
