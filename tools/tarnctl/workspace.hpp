#pragma once
// Everything tarnctl works on: the application folder, the device description, the texts and
// the three stores, loaded in the program's order.

#include <optional>
#include <string>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "store/device_description.hpp"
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

  std::filesystem::path macro_file() const { return paths.data_dir / "macro.bin"; }
  std::filesystem::path gun_file() const { return paths.data_dir / "gun.bin"; }

  // Loads everything; on failure `error` says what and nothing has been overwritten.
  bool open(const std::optional<std::filesystem::path>& home, std::string* error);
};

}  // namespace tarn::cli
