#pragma once
// The desktop's pointer settings that each profile carries: double-click time, acceleration,
// pointer speed and wheel scroll lines. The write worker applies the ones that changed through a
// backend of the platform (GSettings, Windows, or none).

#include <array>

#include "store/records.hpp"

namespace tarn {

class PointerSettings {
 public:
  virtual ~PointerSettings() = default;
  virtual void set_double_click_time(int milliseconds) = 0;
  // The three acceleration values: 1, 6, 10 with enhanced precision on, 0, 0, 0 off.
  virtual void set_mouse_acceleration(const std::array<int, 3>& values) = 0;
  // Speed 1..20 on the Windows scale.
  virtual void set_mouse_speed(int speed) = 0;
  // Lines per wheel notch; -1 means one page per notch.
  virtual void set_wheel_scroll_lines(int lines) = 0;
};

// Applies nothing; for programs that do not touch the desktop (tarnctl) and desktops without a backend.
class NoPointerSettings final : public PointerSettings {
 public:
  void set_double_click_time(int) override {}
  void set_mouse_acceleration(const std::array<int, 3>&) override {}
  void set_mouse_speed(int) override {}
  void set_wheel_scroll_lines(int) override {}
};

// Pointer speed notch 1..11 to the Windows speed; any other notch gives 10.
int pointer_speed_map(int notch);
// Double-click time of a notch: 900 - 70 * notch milliseconds.
inline int double_click_time(int notch) { return 900 - 70 * notch; }

// Applies what differs between the profile being written and the one last written.
void apply_pointer_settings(ConstProfileView current, ConstProfileView last_applied, PointerSettings& settings);

}  // namespace tarn
