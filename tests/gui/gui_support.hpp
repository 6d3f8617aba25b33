#pragma once
// What the GUI tests share: a running toolkit on the offscreen platform and a main window
// against a virtual mouse in the same process.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/main_wnd.hpp"
#include "emulator/in_process_transport.hpp"
#include "emulator/virtual_mouse.hpp"
#include "support/temp_dir.hpp"
#include "ui/toolkit.hpp"

namespace tarn::test {

// Handles events until `done` holds or fifteen seconds pass (the machine may be busy).
inline bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ui::Toolkit::process_events();
  }
  return true;
}

inline void pump() {
  for (int i = 0; i < 3; ++i) ui::Toolkit::process_events();
}

class MainWindowFixture {
 public:
  MainWindowFixture() {
    std::filesystem::copy_file(std::filesystem::path(TARN_APP_DIR) / "Data.ini", home / "Data.ini");
    description = read_device_description(home / "Data.ini");
    mouse = std::make_unique<emu::VirtualMouse>(description, true);
  }
  ~MainWindowFixture() { window.reset(); }

  // A mouse whose firmware is another version than Data.ini expects.
  void use_firmware(int high, int low) {
    DeviceDescription d = description;
    d.ver_h = high;
    d.ver_l = low;
    mouse = std::make_unique<emu::VirtualMouse>(d, true);
  }

  void start(bool plugged = true, bool hidden_by_argument = false) {
    if (!plugged) mouse->unplug();
    CMainWnd::Options options;
    options.app.home = home.path();
    options.app.make_transport = [this] { return std::make_unique<emu::InProcessTransport>(*mouse); };
    options.start_hidden = hidden_by_argument;
    options.make_input_hook = make_input_hook;
    window = std::make_unique<CMainWnd>(options);
    if (before_create) before_create(*window);
    window->create(nullptr, "MainWnd", ui::WindowKind::main);
    window->show_at_start();
    pump();
  }

  ui::Control find(const char* name) const { return window->find(name); }
  // Lets the write worker finish what it was given (saves, arrival, removal), then the window
  // handle what it posted back.
  void settle() {
    window->core().worker().wait_idle();
    pump();
  }
  ConfigStore& store() { return window->core().store; }
  std::u16string current_name() { return store().current().name(); }

  std::function<void(CMainWnd&)> before_create;
  InputHookFactory make_input_hook;  // empty: the platform's
  TempDir home;
  DeviceDescription description;
  std::unique_ptr<emu::VirtualMouse> mouse;
  std::unique_ptr<CMainWnd> window;
};

}  // namespace tarn::test
