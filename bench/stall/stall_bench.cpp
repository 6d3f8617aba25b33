// How long the UI thread can be kept from its event loop while the mouse is written to: the
// desktop program (offscreen) against an in-process virtual mouse with the real pauses. A 1 ms
// timer on the UI thread measures the event-loop latency (the longest gap between two of its
// ticks, less the tick) while a full write runs, the user edits (switches on-board profiles,
// which saves profile.bin; the mouse's DPI button, which changes the configuration and saves)
// and the cable is pulled halfway. The longest stall is printed next to one frame at 60 Hz.
// Then, plugged back, an undisturbed full write's wall time next to its pacing floor (the sum of
// the pauses the protocol asks for).
//
//   ninja -C build bench_ui_stall && build/bench/bench_ui_stall [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_wnd.hpp"
#include "emulator/in_process_transport.hpp"
#include "emulator/virtual_mouse.hpp"
#include "support/temp_dir.hpp"
#include "ui/toolkit.hpp"

namespace {

using namespace tarn;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;

// The longest gap between ticks of a 1 ms timer, less the tick.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) worst_ns_ = std::max(worst_ns_, now - last_ - 1'000'000);
      last_ = now;
    });
  }
  void start() {
    worst_ns_ = 0;
    last_ = -1;
    clock_.start();
    timer_.start(1);
  }
  double stop() {
    timer_.stop();
    return static_cast<double>(worst_ns_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 worst_ns_ = 0;
};

bool pump_until(const std::function<bool()>& done, int seconds = 60) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    ui::Toolkit::process_events();
  }
  return true;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TARN_MOUSE_INSTANCE", "bench-ui-stall", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  ui::Toolkit toolkit(argc, argv);
  ui::Toolkit::set_resource_path(std::filesystem::path(TARN_APP_DIR) / "res");
  ui::Toolkit::load_language();
  ui::seam::set_strict(true);  // the write-failure message must not wait for a user

  double worst_stall = 0, worst_idle = 0, worst_write = 0, floor_of_worst = 0;
  for (int run = 0; run < runs; ++run) {
    test::TempDir home;
    std::filesystem::copy_file(std::filesystem::path(TARN_APP_DIR) / "Data.ini", home / "Data.ini");
    emu::VirtualMouse mouse(read_device_description(home / "Data.ini"), true);
    emu::InProcessTransport* transport = nullptr;
    CMainWnd::Options options;
    options.app.home = home.path();
    options.app.make_transport = [&] {
      auto t = std::make_unique<emu::InProcessTransport>(mouse, true);
      transport = t.get();
      return t;
    };
    CMainWnd window(options);
    if (!window.create(nullptr, "MainWnd", ui::WindowKind::main)) {
      std::fprintf(stderr, "bench_ui_stall: the main window could not be built\n");
      return 2;
    }
    window.show_at_start();
    ui::Toolkit::process_events();
    // A macro on every button of every profile gives the write its full length.
    {
      std::lock_guard lock(window.core().config_mutex);
      for (std::size_t p = 0; p < cfg::kProfiles; ++p)
        for (std::size_t b = 2; b < 6; ++b) {
          View button = window.core().store.current().profile(p).button(b);
          button.set(btn::function_code, fn::kMacro);
          button.set(btn::item_count, 60);
        }
    }

    // 0. The same probe with nothing to do: what the machine itself adds (other processes).
    StallProbe probe;
    probe.start();
    const auto idle_until = Clock::now() + std::chrono::seconds(2);
    pump_until([&] { return Clock::now() > idle_until; });
    const double idle_stall = probe.stop();

    // 1. A full write with edits, and the cable pulled halfway (after 2 s of its pauses, of about
    // 4.7 s in all).
    const long long floor_before = transport->paused_ms();
    probe.start();
    const auto started = Clock::now();
    window.find("btn_apply").click();
    QTimer edits;
    int tick = 0;
    QObject::connect(&edits, &QTimer::timeout, [&] {
      ++tick;
      window.notify({"selectchanged", "option_wenjian_" + std::to_string(tick % 5 + 1), "", 0, 0});
      mouse.press(emu::OnboardButton::dpi);
      if (transport->paused_ms() - floor_before >= 2000 && mouse.plugged()) mouse.unplug();
    });
    edits.start(100);
    pump_until([&] { return !window.find("ring_ver").visible(); });
    edits.stop();
    const double stall = probe.stop();
    const double interrupted_ms = ms_since(started);
    const long long interrupted_pauses = transport->paused_ms() - floor_before;
    // The saves the edits asked for may still be queued behind the write; the bench, not the
    // program, waits for them.
    window.core().worker().wait_idle();
    ui::Toolkit::process_events();

    // 2. Plugged back, an undisturbed full write.
    mouse.plug();
    pump_until([&] { return window.connection() == ConnectionState::connected; });
    window.core().worker().wait_idle();
    const long long paused_before = transport->paused_ms();
    const auto write_started = Clock::now();
    window.find("btn_apply").click();
    pump_until([&] { return !window.find("ring_ver").visible(); });
    const double write_ms = ms_since(write_started);
    const double floor_ms = static_cast<double>(transport->paused_ms() - paused_before);
    window.core().worker().wait_idle();

    std::printf(
        "run %d: longest UI-thread stall %.1f ms (idle: %.1f ms) during a write with edits and an unplug "
        "(%.0f ms, pauses %lld ms); full write %.0f ms, pacing floor %.0f ms\n",
        run + 1, stall, idle_stall, interrupted_ms, interrupted_pauses, write_ms, floor_ms);
    worst_idle = std::max(worst_idle, idle_stall);
    worst_stall = std::max(worst_stall, stall);
    if (write_ms > worst_write) {
      worst_write = write_ms;
      floor_of_worst = floor_ms;
    }
    window.destroy();
  }
  std::printf("\nlongest UI-thread stall: %.1f ms   one frame: %.1f ms   ratio %.2f   (idle, same machine: %.1f ms)\n",
              worst_stall, kFrameMs, worst_stall / kFrameMs, worst_idle);
  std::printf("full write: %.0f ms   pacing floor: %.0f ms   ratio %.3f\n", worst_write, floor_of_worst,
              floor_of_worst > 0 ? worst_write / floor_of_worst : 0.0);
  return 0;
}
