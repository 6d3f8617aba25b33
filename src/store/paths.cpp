#include "paths.hpp"

#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tarn {

namespace {

bool writable_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
#ifndef _WIN32
    return ::access(dir.c_str(), W_OK) == 0;
#else
    return true;
#endif
  }
  // Not there yet: it can be made when its nearest existing parent is writable.
  fs::path parent = dir.parent_path();
  while (!parent.empty() && !fs::exists(parent, ec)) {
    if (parent == parent.parent_path()) break;
    parent = parent.parent_path();
  }
#ifndef _WIN32
  return !parent.empty() && fs::is_directory(parent, ec) && ::access(parent.c_str(), W_OK) == 0;
#else
  return true;
#endif
}

fs::path shipped(const fs::path& relative, const fs::path& exe) {
  for (const fs::path& base : {exe, exe / ".." / "share" / "tarn-mouse"}) {
    std::error_code ec;
    if (fs::exists(base / relative, ec)) return base / relative;
  }
  return exe / relative;
}

}  // namespace

fs::path executable_dir() {
  std::error_code ec;
#ifndef _WIN32
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
#endif
  return fs::current_path(ec);
}

AppPaths resolve_paths(const std::optional<fs::path>& home_override) {
  const fs::path exe = executable_dir();
  AppPaths p;
  if (home_override) {
    p.home = *home_override;
  } else if (const char* env = std::getenv("TARN_MOUSE_HOME"); env && *env) {
    p.home = env;
  } else {
    p.home = exe;
  }
  p.data_dir = p.home / "Data";
  if (!home_override && !writable_dir(p.data_dir)) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* user_home = std::getenv("HOME");
    fs::path base = (xdg && *xdg) ? fs::path(xdg) : (user_home ? fs::path(user_home) / ".local" / "share" : p.home);
    p.data_dir = base / "tarn-mouse" / "Data";
  }
  std::error_code ec;
  p.data_ini = fs::exists(p.home / "Data.ini", ec) ? p.home / "Data.ini" : shipped("Data.ini", exe);
  p.default_pbin = fs::exists(p.data_dir / "Default.pbin", ec) ? p.data_dir / "Default.pbin"
                                                              : shipped(fs::path("Data") / "Default.pbin", exe);
  p.res_dir = shipped("res", exe);
  p.update_dir = p.home / "Update";
  return p;
}

}  // namespace tarn
