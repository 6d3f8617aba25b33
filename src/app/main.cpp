// tarn-mouse: the desktop configurator.
//
//   tarn-mouse [anything]      any argument starts it hidden in the tray
//
// Environment: TARN_MOUSE_HOME (application folder), TARN_MOUSE_TRANSPORT (hid|virtual),
// TARN_MOUSE_TRACE (a file to trace every transport call to).

#include <cstdio>
#include <cstdlib>

#include "app/main_wnd.hpp"
#include "platform/single_instance.hpp"
#include "store/paths.hpp"
#include "ui/toolkit.hpp"

int main(int argc, char** argv) {
  tarn::ui::Toolkit toolkit(argc, argv);

  // 1. One instance: a later start wakes the first one and ends with 1.
  tarn::SingleInstance instance("Tarn Mouse Driver");
  if (!instance.acquire()) return 1;

  // 2. Any argument starts hidden in the tray.
  const bool start_hidden = argc > 1;
  std::fprintf(stderr, "ilen = %d\n", argc > 1 ? 1 : 0);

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
