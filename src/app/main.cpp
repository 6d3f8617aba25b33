// tarn-mouse: the desktop configurator.
//
//   tarn-mouse [anything]      any argument starts it hidden in the tray
//   tarn-mouse --help | --version
//
// Environment: TARN_MOUSE_HOME (application folder), TARN_MOUSE_TRANSPORT (hid|virtual),
// TARN_MOUSE_TRACE (a file to trace every transport call to).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/main_wnd.hpp"
#include "platform/display.hpp"
#include "platform/single_instance.hpp"
#include "store/paths.hpp"
#include "ui/toolkit.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: tarn-mouse [--help] [--version] [ARGUMENT...]\n"
    "\n"
    "The configurator of the Tarn gaming mouse. It shows its window when the mouse is connected;\n"
    "without the mouse, or when started with any other argument, it starts hidden in the tray.\n"
    "Only one runs per user: a second start brings the first one's window up and ends.\n"
    "\n"
    "  --help       print this text and end\n"
    "  --version    print the version and end\n"
    "\n"
    "Environment:\n"
    "  TARN_MOUSE_HOME        the application folder (Data.ini, Data/); default: the program's folder\n"
    "  TARN_MOUSE_TRANSPORT   hid (the mouse, default) or virtual (tarn-virtual-mouse)\n"
    "  TARN_MOUSE_TRACE       a file that every transport call is appended to\n";

}  // namespace

int main(int argc, char** argv) {
  // These answer before anything needs a display.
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

  // 2. Any argument starts hidden in the tray.
  const bool start_hidden = argc > 1;

  // 4. Resources.
  const tarn::AppPaths paths = tarn::resolve_paths();
  tarn::ui::Toolkit::set_resource_path(paths.res_dir);
  tarn::ui::Toolkit::load_language();

  // 5. The main window; its initialisation runs the rest of the start-up.
  tarn::CMainWnd::Options options;
  options.start_hidden = start_hidden;
  tarn::CMainWnd window(options);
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
