#pragma once
// What the virtual mouse server (tools/tarn-virtual-mouse) and its clients (the `virtual`
// transport, tarnctl) agree on besides the JSON lines themselves: where the socket lives. Bytes
// travel as store/hex.hpp writes them. Described in docs/virtual-mouse.md.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarn {

inline constexpr const char* kSocketEnv = "TARN_VIRTUAL_MOUSE";

// TARN_VIRTUAL_MOUSE, else the user's runtime folder, else a per-user name in /tmp. A per-user
// default keeps two users of one machine from driving each other's mouse.
inline std::filesystem::path virtual_mouse_socket_path() {
  if (const char* env = std::getenv(kSocketEnv); env && *env) return env;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    return std::filesystem::path(run) / "tarn-virtual-mouse.sock";
  return std::filesystem::path("/tmp") / ("tarn-virtual-mouse-" + std::to_string(::getuid()) + ".sock");
}

}  // namespace tarn
