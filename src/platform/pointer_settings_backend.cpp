#include "platform/pointer_settings_backend.hpp"

#include <cstdio>

namespace tarn {

namespace {

// Desktops without a settings service the program knows: the request is logged, nothing changes.
class LoggedPointerSettings final : public PointerSettings {
 public:
  void set_double_click_time(int ms) override { std::fprintf(stderr, "tarn-mouse: double-click time %d ms (not applied on this desktop)\n", ms); }
  void set_mouse_acceleration(const std::array<int, 3>& v) override {
    std::fprintf(stderr, "tarn-mouse: pointer acceleration %d %d %d (not applied on this desktop)\n", v[0], v[1], v[2]);
  }
  void set_mouse_speed(int s) override { std::fprintf(stderr, "tarn-mouse: pointer speed %d (not applied on this desktop)\n", s); }
  void set_wheel_scroll_lines(int l) override {
    std::fprintf(stderr, "tarn-mouse: wheel scroll lines %d (not applied on this desktop)\n", l);
  }
};

}  // namespace

std::unique_ptr<PointerSettings> make_pointer_settings() { return std::make_unique<LoggedPointerSettings>(); }

}  // namespace tarn
