#include "paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "files.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tarn {

namespace {

// Whether `dir` can be written, or made; else `why` says which folder stands in the way and how.
bool writable_dir(const fs::path& dir, std::string* why) {
  std::error_code ec;
  // Not there yet: it can be made when its nearest existing parent is a writable folder.
  fs::path at = fs::absolute(dir, ec);
  if (ec) at = dir;
  while (!fs::exists(at, ec) && at.has_parent_path() && at != at.parent_path()) at = at.parent_path();
  if (!fs::is_directory(at, ec)) {
    *why = at.string() + " is not a folder";
    return false;
  }
#ifndef _WIN32
  if (::access(at.c_str(), W_OK) != 0) {
    *why = at.string() + ": " + std::strerror(errno);
    return false;
  }
#endif
  return true;
}

fs::path share_dir(const fs::path& exe) { return (exe / ".." / "share" / "tarn-mouse").lexically_normal(); }

fs::path shipped(const fs::path& relative, const fs::path& exe) {
  for (const fs::path& base : {exe, share_dir(exe)}) {
    std::error_code ec;
    if (fs::exists(base / relative, ec)) return base / relative;
  }
  return exe / relative;
}

// An installed copy runs from a system folder that is no place for a user's store, and that
// root could even write to: its application folder is the user's data folder instead.
bool installed_copy(const fs::path& exe) {
  std::error_code ec;
  return exe.filename() == "bin" && fs::is_directory(share_dir(exe), ec);
}

// $XDG_DATA_HOME/tarn-mouse, or ~/.local/share/tarn-mouse; none without either variable.
std::optional<fs::path> user_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "tarn-mouse";
  const char* user_home = std::getenv("HOME");
  if (user_home && *user_home) return fs::path(user_home) / ".local" / "share" / "tarn-mouse";
  return std::nullopt;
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
  return resolve_paths_for(executable_dir(), home_override);
}

AppPaths resolve_paths_for(const fs::path& exe, const std::optional<fs::path>& home_override) {
  AppPaths p;
  const std::optional<fs::path> user_dir = user_data_dir();
  if (home_override) {
    p.home = *home_override;
  } else if (const char* env = std::getenv("TARN_MOUSE_HOME"); env && *env) {
    p.home = env;
  } else if (installed_copy(exe) && user_dir) {
    p.home = *user_dir;
  } else {
    p.home = exe;
  }
  p.data_dir = p.home / "Data";
  if (std::string why; !writable_dir(p.data_dir, &why)) {
    const fs::path fallback = user_dir ? *user_dir / "Data" : fs::path();
    if (std::string why_not; !fallback.empty() && fallback != p.data_dir && writable_dir(fallback, &why_not)) {
      p.data_fallback = p.data_dir.string() + " cannot be written (" + why + "); the store is in " + fallback.string();
      p.data_dir = fallback;
    } else {
      // The store stays where it was meant to be: what is there can still be read.
      p.data_unwritable = "neither " + p.data_dir.string() + " (" + why + ") nor " +
                          (fallback.empty() ? std::string("a data folder (neither XDG_DATA_HOME nor HOME is set)")
                                            : fallback.string() + " (" + (why_not.empty() ? why : why_not) + ")") +
                          " can be written";
      note_unwritable_store(p.data_dir, p.data_unwritable);
    }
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
