// tarn-virtual-mouse: a device emulator that behaves like the mouse on the wire, served on a
// local socket for the configurator's `virtual` transport and for tarnctl.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "device/virtual_mouse_protocol.hpp"
#include "emulator/virtual_mouse.hpp"
#include "server.hpp"
#include "store/device_description.hpp"
#include "store/paths.hpp"

namespace {

int g_stop_pipe[2] = {-1, -1};

extern "C" void on_signal(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_stop_pipe[1], &b, 1);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  CLI::App app{"Tarn virtual mouse: serves an emulated mouse on a local socket"};
  std::string socket = tarn::virtual_mouse_socket_path().string();
  std::string data_ini;
  std::string memory;
  bool no_memory = false;
  bool unplugged = false;
  std::string version;
  app.add_option("--socket", socket, "Socket path (default $TARN_VIRTUAL_MOUSE or the runtime folder)");
  app.add_option("--data-ini", data_ini, "Device description to emulate (default: the shipped Data.ini)");
  app.add_option("--memory", memory, "On-board memory file (default: beside the socket)");
  app.add_flag("--no-memory", no_memory, "Keep the on-board memory only while running");
  app.add_flag("--unplugged", unplugged, "Start with the cable out");
  app.add_option("--firmware", version, "Firmware version to report as HIGH.LOW (default: Ver_H.Ver_L of Data.ini)");
  app.set_version_flag("--version", std::string("tarn-virtual-mouse ") + TARN_VERSION);
  CLI11_PARSE(app, argc, argv);

  const fs::path ini = data_ini.empty() ? tarn::resolve_paths().data_ini : fs::path(data_ini);
  std::error_code ec;
  if (!fs::exists(ini, ec)) {
    std::fprintf(stderr, "tarn-virtual-mouse: no device description at %s\n", ini.c_str());
    return 1;
  }
  tarn::DeviceDescription description = tarn::read_device_description(ini);
  if (!version.empty()) {
    unsigned high = 0, low = 0;
    char tail = 0;
    if (std::sscanf(version.c_str(), "%u.%u%c", &high, &low, &tail) != 2 || high > 255 || low > 255) {
      std::fprintf(stderr, "tarn-virtual-mouse: --firmware wants HIGH.LOW, each 0..255\n");
      return 1;
    }
    description.ver_h = static_cast<std::int32_t>(high);
    description.ver_l = static_cast<std::int32_t>(low);
  }

  std::optional<fs::path> memory_file;
  if (!no_memory) memory_file = memory.empty() ? fs::path(socket).replace_extension(".memory.json") : fs::path(memory);

  tarn::emu::VirtualMouse mouse(description, !unplugged);
  if (memory_file) std::fprintf(stderr, "tarn-virtual-mouse: %s\n", mouse.load(*memory_file).message.c_str());

  if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("tarn-virtual-mouse: pipe");
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a client that vanishes mid-reply must not take the server with it

  tarn::emu::Server server(mouse, socket, memory_file);
  std::string error;
  if (!server.listen(&error)) {
    std::fprintf(stderr, "tarn-virtual-mouse: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tarn-virtual-mouse: sensor %d, firmware %d.%d, %s, serving on %s\n", description.sensor,
               description.ver_h, description.ver_l, unplugged ? "unplugged" : "plugged in", socket.c_str());
  server.run(g_stop_pipe[0]);
  std::fprintf(stderr, "tarn-virtual-mouse: stopped\n");
  return 0;
}
