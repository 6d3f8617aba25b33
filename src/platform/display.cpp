#include "platform/display.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__unix__) && !defined(__APPLE__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib.h>
#define TARN_DISPLAY_CHECK 1
#endif

namespace tarn {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

#ifdef TARN_DISPLAY_CHECK
// A connection as the toolkit's X11 backend makes it, authorisation included.
bool x_reachable(std::string* why) {
  const std::string display = env("DISPLAY");
  if (display.empty()) {
    *why = "DISPLAY is not set";
    return false;
  }
  if (Display* d = XOpenDisplay(nullptr)) {
    XCloseDisplay(d);
    return true;
  }
  *why = "the X display " + display + " cannot be opened";
  return false;
}

bool wayland_reachable(std::string* why) {
  std::string name = env("WAYLAND_DISPLAY");
  if (name.empty()) {
    *why += ", WAYLAND_DISPLAY is not set";
    return false;
  }
  if (name.front() != '/') name = env("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  if (!ok) *why += ", no Wayland compositor answers at " + name;
  return ok;
}
#endif

}  // namespace

bool display_available(std::string* why) {
#ifdef TARN_DISPLAY_CHECK
  std::string platform = env("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find_first_of(";:"));
  std::string reason;
  if (platform.empty() || platform == "xcb" || platform.rfind("wayland", 0) == 0) {
    if (platform != "wayland" && x_reachable(&reason)) return true;
    if (platform != "xcb" && wayland_reachable(&reason)) return true;
    if (reason.rfind(", ", 0) == 0) reason.erase(0, 2);
    if (why) *why = reason;
    return false;
  }
#endif
  (void)why;
  return true;
}

}  // namespace tarn
