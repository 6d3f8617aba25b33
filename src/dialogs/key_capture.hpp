#pragma once
// One key taken by a key field. Capture starts when the field is activated (a click, or Space or
// Enter on it) and ends once every key pressed since has been let go, so Tab, Enter and Escape
// work as in any window before and after. Within a capture each press or release of such a key
// gives the key, so the key of the last event wins (A down, B down, B up, A up gives A). The
// release of a key pressed before the capture began (the Space or Enter that activated the
// field) is no key of the user's.

#include <cstdint>
#include <set>

namespace tarn {

class OneKeyCapture {
 public:
  void begin() {
    active_ = true;
    held_.clear();
  }
  void end() {
    active_ = false;
    held_.clear();
  }
  bool active() const { return active_; }

  // Whether the event (a virtual key, pressed or released) gives the key. When it was the last
  // held key let go, the capture is over (active() is false).
  bool take(std::uint32_t virtual_key, bool release) {
    if (!active_) return false;
    if (!release) {
      held_.insert(virtual_key);
      return true;
    }
    if (held_.erase(virtual_key) == 0) return false;
    if (held_.empty()) active_ = false;
    return true;
  }

 private:
  bool active_ = false;
  std::set<std::uint32_t> held_;
};

}  // namespace tarn
