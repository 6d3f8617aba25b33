#pragma once
// Pointer settings that are only remembered, for tests of the write worker.

#include <string>
#include <vector>

#include "device/pointer_settings.hpp"

namespace tarn::test {

// Remembers every call, in order ("double_click 550", "acceleration 1 6 10", ...).
class RecordingPointerSettings final : public PointerSettings {
 public:
  void set_double_click_time(int ms) override { calls.push_back("double_click " + std::to_string(ms)); }
  void set_mouse_acceleration(const std::array<int, 3>& v) override {
    calls.push_back("acceleration " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]));
  }
  void set_mouse_speed(int s) override { calls.push_back("speed " + std::to_string(s)); }
  void set_wheel_scroll_lines(int l) override { calls.push_back("scroll_lines " + std::to_string(l)); }
  std::vector<std::string> calls;
};

}  // namespace tarn::test
