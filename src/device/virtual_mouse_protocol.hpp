#pragma once
// What the virtual mouse server (tools/tarn-virtual-mouse) and its clients (the `virtual`
// transport, tarnctl) agree on besides the JSON lines themselves: where the socket lives, and
// whose it must be. Bytes travel as store/hex.hpp writes them. Described in docs/virtual-mouse.md.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarn {

inline constexpr const char* kSocketEnv = "TARN_VIRTUAL_MOUSE";
inline constexpr const char* kSocketName = "tarn-virtual-mouse.sock";

// Where the socket lives when nobody says: the user's runtime folder, else a folder of the user's
// own in the temporary folder ($TMPDIR or /tmp), "tarn-virtual-mouse-UID", which the server
// creates with mode 0700. A name of its own in a shared folder could be taken by another user
// first, who would then receive everything a client sends to "its" mouse.
inline std::filesystem::path default_socket_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / ("tarn-virtual-mouse-" + std::to_string(::geteuid()));
}

// TARN_VIRTUAL_MOUSE, else the socket in the default folder.
inline std::filesystem::path virtual_mouse_socket_path() {
  if (const char* env = std::getenv(kSocketEnv); env && *env) return env;
  return default_socket_folder() / kSocketName;
}

// Empty when `folder` is a real folder (not a link) owned by this user that nobody else may
// write to; else why not. A socket is only served from, or looked for in, a default folder that
// passes.
inline std::string private_folder_problem(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return folder.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder of its own";
  if (st.st_uid != ::geteuid())
    return folder.string() + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
           std::to_string(::geteuid()) + ")";
  if ((st.st_mode & 022) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return folder.string() + " may be written by other users (mode " + mode + ")";
  }
  return {};
}

}  // namespace tarn
