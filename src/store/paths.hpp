#pragma once
// Where the program finds its files.
//
// The application folder holds Data.ini, Data/ and Update/. It is the executable's folder, or
// TARN_MOUSE_HOME when set. The store lives in its Data/ folder; when that cannot be written (an
// install into a read-only prefix) it lives in $XDG_DATA_HOME/tarn-mouse/Data instead.
// Data.ini and Data/Default.pbin are shipped with the program: when the application folder has
// none of its own, the shipped copies beside the executable (or in the installed share folder)
// are read.

#include <filesystem>
#include <optional>

namespace tarn {

struct AppPaths {
  std::filesystem::path home;      // application folder
  std::filesystem::path data_dir;  // the store's folder
  std::filesystem::path data_ini;
  std::filesystem::path default_pbin;
  std::filesystem::path res_dir;   // skins, images, Language/
  std::filesystem::path update_dir;
};

// The running executable's folder.
std::filesystem::path executable_dir();

// `home_override` (a --home option) wins over TARN_MOUSE_HOME, which wins over the executable's folder.
AppPaths resolve_paths(const std::optional<std::filesystem::path>& home_override = std::nullopt);

}  // namespace tarn
