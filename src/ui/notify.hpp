#pragma once
// Notifications: what a control reports when the user acts on it, and the objects that take them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tarn::ui {

struct Notify {
  std::string type;            // "click", "selectchanged", "itemselect", "valuechanged", ...
  std::string sender;          // the control's name
  std::string virtual_window;  // the page part of the layout the sender lies in, or empty
  std::intptr_t wparam = 0;    // itemselect: the item index; timer: the timer id; value events: the value
  std::intptr_t lparam = 0;
};

class NotifyTarget {
 public:
  virtual ~NotifyTarget() = default;
  virtual void notify(const Notify& n) = 0;
};

// A notification target with a table from event name to handler (a page's message map).
class NotifyPump : public NotifyTarget {
 public:
  void notify(const Notify& n) override {
    const auto it = handlers_.find(n.type);
    if (it != handlers_.end()) it->second(n);
  }

 protected:
  void on(const std::string& event, std::function<void(const Notify&)> handler) {
    handlers_[event] = std::move(handler);
  }

 private:
  std::map<std::string, std::function<void(const Notify&)>> handlers_;
};

// Window messages of the program.
namespace msg {
inline constexpr int kTrayIcon = 1025;
inline constexpr int kMenuCommand = 1027;
inline constexpr int kShowWindow = 1037;
inline constexpr int kRedrawButtons = 1127;
inline constexpr int kHookKeyboard = 1280;
inline constexpr int kHookMouse = 1281;
inline constexpr int kDeviceEvent = 1325;
inline constexpr int kConnectionEvent = 1326;
// Mouse messages carried in lParam of the tray message.
inline constexpr std::intptr_t kLeftButtonUp = 0x0202;
inline constexpr std::intptr_t kRightButtonUp = 0x0205;
}  // namespace msg

}  // namespace tarn::ui
