#pragma once
// Where the program finds its files.
//
// The application folder holds Data.ini, Data/ and Update/. It is the executable's folder (a
// portable copy), TARN_MOUSE_HOME when set, or for an installed copy (the executable in a bin
// folder beside share/tarn-mouse) the user's $XDG_DATA_HOME/tarn-mouse. The store lives in its
// Data/ folder; when that cannot be written it lives in $XDG_DATA_HOME/tarn-mouse/Data instead.
// Data.ini, Data/Default.pbin and res/ are shipped with the program: when the application folder
// has none of its own, the shipped copies beside the executable, or in the installed share folder
// (../share/tarn-mouse from the executable), are read.

#include <filesystem>
#include <optional>
#include <string>

namespace tarn {

struct AppPaths {
  std::filesystem::path home;      // application folder
  std::filesystem::path data_dir;  // the store's folder
  std::filesystem::path data_ini;
  std::filesystem::path default_pbin;
  std::filesystem::path res_dir;  // skins, images, Language/
  std::filesystem::path update_dir;
  // Set when the application folder's Data/ cannot be written: where the store went instead
  // and why, or, when the fallback cannot be written either, both folders and their reasons.
  std::string data_fallback;
  std::string data_unwritable;
};

// The running executable's folder.
std::filesystem::path executable_dir();

// `home_override` (a --home option) wins over TARN_MOUSE_HOME, which wins over the executable's
// folder. Whichever it is, a Data/ there that cannot be written sends the store to the XDG data
// folder.
AppPaths resolve_paths(const std::optional<std::filesystem::path>& home_override = std::nullopt);
// The same for an executable in `exe_dir`.
AppPaths resolve_paths_for(const std::filesystem::path& exe_dir,
                           const std::optional<std::filesystem::path>& home_override = std::nullopt);

}  // namespace tarn
