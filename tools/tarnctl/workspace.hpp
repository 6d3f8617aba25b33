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
  Language language;
  ConfigStore store{{}};
  MacroLibrary macros;
  GunLibrary guns;
  StoreLock lock;  // held while the command works on the store folder

  std::filesystem::path macro_file() const { return paths.data_dir / "macro.bin"; }
  std::filesystem::path gun_file() const { return paths.data_dir / "gun.bin"; }

  // Loads everything; on failure `error` says what and nothing has been overwritten. Files
  // found damaged are told on standard error ("tarnctl: warning: ...") and used as far as they go.
  bool open(const std::optional<std::filesystem::path>& home, std::string* error);
  // What the stores found damaged, in loading order.
  std::vector<std::string> warnings() const;
};

}  // namespace tarn::cli
