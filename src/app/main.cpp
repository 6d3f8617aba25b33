// tarn-mouse: the desktop configurator.
//
//   tarn-mouse [--home DIR] [anything]   any other argument starts it hidden in the tray
//   tarn-mouse --help | --version
//
// SIGTERM and SIGINT end it as the tray menu's "exit" does: pending changes are saved first.
//
// Environment: TARN_MOUSE_HOME (application folder), TARN_MOUSE_TRANSPORT (hid|virtual),
// TARN_MOUSE_TRACE (a file to trace every transport call to).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/main_wnd.hpp"
#include "platform/display.hpp"
#include "platform/single_instance.hpp"
#include "store/paths.hpp"
#include "ui/toolkit.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: tarn-mouse [--help] [--version] [--home DIR] [ARGUMENT...]\n"
    "\n"
    "The configurator of the Tarn gaming mouse. It shows its window when the mouse is connected;\n"
    "without the mouse, or when started with any other argument, it starts hidden in the tray.\n"
    "Only one runs per user: a second start brings the first one's window up and ends.\n"
    "\n"
    "  --help       print this text and end\n"
    "  --version    print the version and end\n"
    "  --home DIR   the application folder (Data.ini, Data/); default: TARN_MOUSE_HOME, else the\n"
    "               program's folder\n"
    "\n"
    "Environment:\n"
    "  TARN_MOUSE_HOME        the application folder (Data.ini, Data/); default: the program's folder\n"
    "  TARN_MOUSE_TRANSPORT   hid (the mouse, default) or virtual (tarn-virtual-mouse)\n"
    "  TARN_MOUSE_TRACE       a file that every transport call is appended to\n"
    "\n"
    "SIGTERM and SIGINT end it after saving what is pending, as the tray menu's Exit does.\n";

// SIGTERM and SIGINT become a window message: the handler only writes a byte to a pipe, and a
// thread of ours turns that byte into a posted message, which the UI thread handles as "exit".
// A second signal while the first is handled ends the program at once (the default action).
int g_signal_pipe[2] = {-1, -1};

extern "C" void on_quit_signal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
  std::signal(sig, SIG_DFL);
  errno = saved;
}

class QuitOnSignals {
 public:
  explicit QuitOnSignals(tarn::CMainWnd& window) {
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    thread_ = std::thread([&window] {
      char byte = 0;
      for (;;) {
        const ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || byte == 0) return;  // closed, or the end of the program
        window.post_message(tarn::kMsgQuitRequest);
      }
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }
  ~QuitOnSignals() {
    if (!thread_.joinable()) return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const char end = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &end, 1);
    thread_.join();
    ::close(g_signal_pipe[0]);
    ::close(g_signal_pipe[1]);
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  // These answer before anything needs a display.
  std::optional<std::filesystem::path> home;
  bool other_arguments = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tarn-mouse %s\n", TARN_VERSION);
      return 0;
    }
    if (arg == "--home" || arg.rfind("--home=", 0) == 0) {
      const std::string_view value =
          arg == "--home" ? (i + 1 < argc ? std::string_view(argv[++i]) : "") : arg.substr(7);
      if (value.empty()) {
        std::fputs("tarn-mouse: --home needs a folder\n", stderr);
        return 2;
      }
      home = std::filesystem::path(value);
      continue;
    }
    other_arguments = true;
  }
  if (home) {
    std::error_code ec;
    if (std::filesystem::exists(*home, ec) && !std::filesystem::is_directory(*home, ec)) {
      std::fprintf(stderr, "tarn-mouse: %s: is not a folder\n", home->c_str());
      return 2;
    }
  }
  // The toolkit aborts the process when it finds no display; say why and end instead.
  if (std::string why; !tarn::display_available(&why)) {
    std::fprintf(stderr, "tarn-mouse: no display to show the window on (%s); start it from a desktop session\n",
                 why.c_str());
    return 1;
  }
  tarn::ui::Toolkit toolkit(argc, argv);

  // 1. One instance: a later start wakes the first one and ends with 1.
  tarn::SingleInstance instance("Tarn Mouse Driver");
  switch (instance.acquire()) {
    case tarn::SingleInstance::Start::first:
      break;
    case tarn::SingleInstance::Start::woke_other:
      return 1;
    case tarn::SingleInstance::Start::other_silent:
      std::fprintf(stderr, "tarn-mouse: %s\n", instance.message().c_str());
      return 1;
  }

  // 2. Any argument but our own options starts hidden in the tray.
  const bool start_hidden = other_arguments;

  // 4. Resources.
  const tarn::AppPaths paths = tarn::resolve_paths(home);
  tarn::ui::Toolkit::set_resource_path(paths.res_dir);
  tarn::ui::Toolkit::load_language();

  // 5. The main window; its initialisation runs the rest of the start-up.
  tarn::CMainWnd::Options options;
  options.start_hidden = start_hidden;
  options.app.home = home;
  tarn::CMainWnd window(options);
  QuitOnSignals quit_on_signals(window);
  if (!window.create(nullptr, "MainWnd", tarn::ui::WindowKind::main)) {
    std::fprintf(stderr, "tarn-mouse: the main window could not be built from %s\n", paths.res_dir.c_str());
    return 2;
  }
  instance.on_show_request([&window] { window.post_message(tarn::ui::msg::kShowWindow); });
  if (window.finished()) return 0;  // the firmware updater took over
  // 6. Shown, or hidden in the tray.
  window.show_at_start();
  // For the start-up benchmark: say when the window is up (after the first turn of the event
  // loop, when it has been laid out and painted), and optionally end there.
  if (std::getenv("TARN_MOUSE_REPORT_SHOWN")) {
    tarn::ui::Toolkit::process_events();
    std::printf("shown %d\n", window.is_visible() ? 1 : 0);
    std::fflush(stdout);
    if (std::getenv("TARN_MOUSE_QUIT_WHEN_SHOWN")) return 0;
  }
  // 7. Until "exit".
  tarn::ui::Toolkit::run_message_loop();
  return 0;
}
