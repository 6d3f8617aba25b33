// tarn-uhid-mouse: the virtual mouse on the kernel's HID stack. It creates the mouse through
// /dev/uhid (its VID/PID, bus USB, the report descriptors of a layout) and answers its feature and
// output reports from the same emulator as tarn-virtual-mouse, whose control socket it serves as
// well: `tarnctl virtual plug|unplug|press|dump` drive it the same way.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "device/virtual_mouse_protocol.hpp"
#include "emulator/virtual_mouse.hpp"
#include "server.hpp"
#include "store/device_description.hpp"
#include "store/paths.hpp"
#include "uhid_mouse.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  CLI::App app{"Tarn uhid mouse: the emulated mouse as a kernel HID device (/dev/uhid)"};
  std::string layout = "a";
  std::string socket;
  std::string data_ini;
  std::string memory;
  bool unplugged = false;
  app.add_option("--layout", layout,
                 "Report descriptors: a (one vendor collection, no report IDs), b (mouse and vendor collections, "
                 "numbered reports), c (feature and output reports on two devices), d (a keyboard device beside the "
                 "vendor one)");
  app.add_option("--socket", socket, "Control socket (default: as tarn-virtual-mouse's)");
  app.add_option("--data-ini", data_ini, "Device description to emulate (default: the shipped Data.ini)");
  app.add_option("--memory", memory, "On-board memory file (default: kept only while running)");
  app.add_flag("--unplugged", unplugged, "Start with the cable out (no device created)");
  app.set_version_flag("--version", std::string("tarn-uhid-mouse ") + TARN_VERSION);
  CLI11_PARSE(app, argc, argv);

  // An unknown layout name yields an empty list and exits with status 2, while every other startup
  // failure below uses status 1.
  auto interfaces = tarn::emu::uhid_layout(layout);
  if (interfaces.empty()) {
    std::fprintf(stderr, "tarn-uhid-mouse: no layout '%s' (a, b, c or d)\n", layout.c_str());
    return 2;
  }
  // Without --socket the path is tarn-virtual-mouse's default, so tarnctl reaches either program
  // the same way; unlike tarn-virtual-mouse, no private folder is made or checked here.
  if (socket.empty()) socket = tarn::virtual_mouse_socket_path().string();
  const fs::path ini = data_ini.empty() ? tarn::resolve_paths().data_ini : fs::path(data_ini);
  std::error_code ec;
  if (!fs::exists(ini, ec)) {
    std::fprintf(stderr, "tarn-uhid-mouse: no device description at %s\n", ini.c_str());
    return 1;
  }
  const tarn::DeviceDescription description = tarn::read_device_description(ini);
  std::optional<fs::path> memory_file;
  // Without --memory, memory_file stays empty: nothing is loaded, and the Server, given nullopt,
  // keeps the on-board memory only for this run.
  if (!memory.empty()) memory_file = fs::path(memory);

  // The mouse starts plugged in unless --unplugged; UhidMouse::start creates the kernel devices
  // only when it is.
  tarn::emu::VirtualMouse mouse(description, !unplugged);
  if (memory_file) {
    const tarn::emu::LoadResult loaded = mouse.load(*memory_file);
    std::fprintf(stderr, "tarn-uhid-mouse: %s\n", loaded.message.c_str());
    // Only a refused load stops startup; any other outcome is just reported.
    if (loaded.status == tarn::emu::LoadResult::Status::refused) return 1;
  }

  // uhid_stop is a second pipe, apart from the signal pipe, that only this program writes to,
  // once, to end the kernel thread after the server loop returns.
  int uhid_stop[2];
  const int stop = tarn::emu::stop_on_signals();
  if (stop < 0 || ::pipe2(uhid_stop, O_CLOEXEC) != 0) {
    std::perror("tarn-uhid-mouse: pipe");
    return 1;
  }

  // The layout's interfaces move into UhidMouse, which opens one /dev/uhid descriptor per
  // interface in start.
  tarn::emu::UhidMouse uhid(mouse, std::move(interfaces));
  std::string error;
  if (!uhid.start(&error)) {
    std::fprintf(stderr, "tarn-uhid-mouse: %s\n", error.c_str());
    return 1;
  }
  tarn::emu::Server server(mouse, socket, memory_file);
  if (!server.listen(&error)) {
    std::fprintf(stderr, "tarn-uhid-mouse: %s\n", error.c_str());
    return 1;
  }
  // The thread captures uhid and uhid_stop by reference, so it must be joined before they leave
  // scope; every path past this line reaches the join below.
  std::thread kernel([&] { uhid.run(uhid_stop[0]); });
  std::fprintf(stderr, "tarn-uhid-mouse: layout %s, %04x:%04x, %s, control on %s\n", layout.c_str(), description.vid,
               description.pid, unplugged ? "unplugged" : "plugged in", socket.c_str());
  server.run(stop);
  // server.run returns once SIGINT or SIGTERM writes to the signal pipe; this byte then makes the
  // last descriptor polled in UhidMouse::run readable, ending its loop.
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(uhid_stop[1], &b, 1);
  // After the join, locals are destroyed in reverse order: the server first, then uhid, whose
  // destructor sends UHID_DESTROY and closes its descriptors, then the mouse.
  kernel.join();
  std::fprintf(stderr, "tarn-uhid-mouse: stopped\n");
  return 0;
}
