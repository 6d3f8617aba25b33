/*
 * Pushes a profile's desktop pointer settings through a backend. Each setter is called only when
 * its inputs differ from the last applied profile.
 */
#include "device/pointer_settings.hpp"

namespace tarn {

int pointer_speed_map(int notch) {
  static constexpr int kMap[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
  // Notch 6 maps to 10, the same value any out-of-range notch gets.
  return (notch >= 1 && notch <= 11) ? kMap[notch - 1] : 10;
}

void apply_pointer_settings(ConstProfileView cur, ConstProfileView last, PointerSettings& s) {
  if (cur.get(prof::double_click_speed) != last.get(prof::double_click_speed))
    s.set_double_click_time(double_click_time(cur.get(prof::double_click_speed)));
  if (cur.get(prof::pointer_speed) != last.get(prof::pointer_speed) ||
      cur.get(prof::enhance_pointer) != last.get(prof::enhance_pointer)) {
    // Acceleration and speed are always sent together when either of their inputs changes.
    s.set_mouse_acceleration(cur.get(prof::enhance_pointer) != 0 ? std::array<int, 3>{1, 6, 10}
                                                                   : std::array<int, 3>{0, 0, 0});
    s.set_mouse_speed(pointer_speed_map(cur.get(prof::pointer_speed)));
  }
  if (cur.get(prof::scroll_lines) != last.get(prof::scroll_lines) ||
      cur.get(prof::scroll_one_page) != last.get(prof::scroll_one_page))
    s.set_wheel_scroll_lines(cur.get(prof::scroll_one_page) != 0 ? -1 : cur.get(prof::scroll_lines));
}

}  // namespace tarn
