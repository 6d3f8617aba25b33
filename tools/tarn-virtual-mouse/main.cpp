// tarn-virtual-mouse: a device emulator that behaves like the mouse on the wire, served on a
// local socket for the configurator's `virtual` transport and for tarnctl.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "device/virtual_mouse_protocol.hpp"
#include "emulator/virtual_mouse.hpp"
#include "server.hpp"
#include "store/device_description.hpp"
#include "store/paths.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  CLI::App app{"Tarn virtual mouse: serves an emulated mouse on a local socket"};
  std::string socket;
  std::string data_ini;
  std::string memory;
  bool no_memory = false;
  bool unplugged = false;
  std::string version;
  app.add_option("--socket", socket,
                 "Socket path, in a folder that exists (default $TARN_VIRTUAL_MOUSE, else "
                 "tarn-virtual-mouse.sock in $XDG_RUNTIME_DIR or in ${TMPDIR:-/tmp}/tarn-virtual-mouse-UID)");
  app.add_option("--data-ini", data_ini, "Device description to emulate (default: the shipped Data.ini)");
  app.add_option("--memory", memory,
                 "On-board memory file (default: the socket path with .memory.json for its extension, "
                 "tarn-virtual-mouse.memory.json for the default socket)");
  app.add_flag("--no-memory", no_memory, "Keep the on-board memory only while running");
  app.add_flag("--unplugged", unplugged, "Start with the cable out");
  app.add_option("--firmware", version, "Firmware version to report as HIGH.LOW (default: Ver_H.Ver_L of Data.ini)");
  app.set_version_flag("--version", std::string("tarn-virtual-mouse ") + TARN_VERSION);
  CLI11_PARSE(app, argc, argv);

  // A socket someone named lives where they said, in a folder that must exist. The default one
  // lives in a folder of this user's own, made here when it is missing and refused when it is
  // not private: another user could otherwise have made it first.
  const char* env_socket = std::getenv(tarn::kSocketEnv);
  // The default folder is prepared only when neither --socket nor the tarn::kSocketEnv variable
  // names a socket; mkdir accepts an existing folder, which then must pass private_folder_problem.
  if (socket.empty() && (!env_socket || !*env_socket)) {
    const fs::path folder = tarn::default_socket_folder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "tarn-virtual-mouse: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
      return 1;
    }
    if (const std::string problem = tarn::private_folder_problem(folder); !problem.empty()) {
      std::fprintf(stderr, "tarn-virtual-mouse: %s; not serving there\n", problem.c_str());
      return 1;
    }
  }
  // From here on socket is set whichever way it was chosen, since the default memory file below
  // derives from it.
  if (socket.empty()) socket = tarn::virtual_mouse_socket_path().string();

  const fs::path ini = data_ini.empty() ? tarn::resolve_paths().data_ini : fs::path(data_ini);
  std::error_code ec;
  if (!fs::exists(ini, ec)) {
    std::fprintf(stderr, "tarn-virtual-mouse: no device description at %s\n", ini.c_str());
    return 1;
  }
  tarn::DeviceDescription description = tarn::read_device_description(ini);
  // --firmware replaces only ver_h and ver_l of the description read from the file; everything
  // else is emulated as read.
  if (!version.empty()) {
    unsigned high = 0, low = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 3 when anything follows LOW, so only an exact HIGH.LOW
    // passes: "1.2" gives 2 and is kept, "1.2x" gives 3 and "300.1" fails the range check, both
    // refused.
    if (std::sscanf(version.c_str(), "%u.%u%c", &high, &low, &tail) != 2 || high > 255 || low > 255) {
      std::fprintf(stderr, "tarn-virtual-mouse: --firmware wants HIGH.LOW, each 0..255\n");
      return 1;
    }
    description.ver_h = static_cast<std::int32_t>(high);
    description.ver_l = static_cast<std::int32_t>(low);
  }

  std::optional<fs::path> memory_file;
  // --no-memory overrides --memory; otherwise the default swaps the socket's extension, so
  // /tmp/m/mouse.sock keeps its memory in /tmp/m/mouse.memory.json.
  if (!no_memory) memory_file = memory.empty() ? fs::path(socket).replace_extension(".memory.json") : fs::path(memory);

  tarn::emu::VirtualMouse mouse(description, !unplugged);
  if (memory_file) {
    const tarn::emu::LoadResult loaded = mouse.load(*memory_file);
    std::fprintf(stderr, "tarn-virtual-mouse: %s\n", loaded.message.c_str());
    // Only a refused load ends startup with status 1; other results are just logged.
    if (loaded.status == tarn::emu::LoadResult::Status::refused) return 1;
  }

  // stop_on_signals turns SIGINT and SIGTERM into a byte on a pipe whose read end run polls, and
  // ignores SIGPIPE; -1 means the pipe could not be made.
  const int stop = tarn::emu::stop_on_signals();
  if (stop < 0) {
    std::perror("tarn-virtual-mouse: pipe");
    return 1;
  }

  tarn::emu::Server server(mouse, socket, memory_file);
  std::string error;
  if (!server.listen(&error)) {
    std::fprintf(stderr, "tarn-virtual-mouse: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tarn-virtual-mouse: sensor %d, firmware %d.%d, %s, serving on %s\n", description.sensor,
               description.ver_h, description.ver_l, unplugged ? "unplugged" : "plugged in", socket.c_str());
  // run blocks until a signal or a poll error, then shuts down: clients closed, the socket removed
  // while it is still this server's, and dirty memory saved.
  server.run(stop);
  std::fprintf(stderr, "tarn-virtual-mouse: stopped\n");
  return 0;
}
