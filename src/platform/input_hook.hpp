#pragma once
// The global keyboard and mouse hook the shortcut dialog and the macro recorder capture with.
//
// Installed on a window, it posts to that window (ui::msg::kHookKeyboard and kHookMouse) (any thread may post; handling runs on the UI
// thread in message order):
//   message 1280 for every key press and release: wparam the Windows virtual-key code, lparam 0
//                for a press and 1 for a release;
//   message 1281 for every mouse button press and release and every wheel turn: wparam the
//                Windows mouse message (513/514 left down/up, 516/517 right, 519/520 middle,
//                522 wheel, 523/524 side button down/up), lparam the side button (1 or 2) for
//                523 and 524, else 0. Pointer movement is not posted.
// Nothing is posted while the half in question is disabled; a freshly installed half starts
// disabled. No Qt type appears here: pages and dialogs hold an InputHook&.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/keys.hpp"

namespace tarn::ui {
class Window;
}

namespace tarn {

// How much of the user's input a hook can see.
enum class HookReach {
  none,         // nothing: capture and recording do nothing
  own_windows,  // only input that goes to this program's own windows
  global,       // input to every window of the session
};

// What the user could do to let a hook see more than it does.
enum class HookAdvice {
  none,
  join_input_group,  // read access to /dev/input (the `input` group) would give session-wide capture
};

// The backends, and which ones a platform asks for.
enum class HookBackend { xinput2, evdev, window, none };
// The session-wide backends to try, in order, before the in-window capture: `platform` is Qt's
// platform name ("xcb", "wayland", "offscreen"...), `wayland_session` whether the desktop is a
// Wayland compositor (an X client there runs on XWayland, whose XInput2 sees only input that goes
// to X clients), `chosen` the value of TARN_MOUSE_HOOK ("xinput2", "evdev", "window", "none";
// anything else: by platform).
std::vector<HookBackend> hook_backends_for(std::string_view platform, bool wayland_session, std::string_view chosen);

class InputHook {
 public:
  virtual ~InputHook() = default;

  virtual HookReach reach() const = 0;
  // A short name of the backend ("xinput2", "evdev", "window", "none") for logs and tests.
  virtual std::string backend() const = 0;
  virtual HookAdvice advice() const { return HookAdvice::none; }

  // The keyboard half: installhook, removehook, enablehook.
  virtual void install_keyboard(ui::Window& target) = 0;
  virtual void remove_keyboard() = 0;
  virtual void enable_keyboard(bool on) = 0;
  // The mouse half: installmousehook, removemousehook, enablemousehook.
  virtual void install_mouse(ui::Window& target) = 0;
  virtual void remove_mouse() = 0;
  virtual void enable_mouse(bool on) = 0;

  // Where the keyboard layout puts the virtual keys this hook reports: the conversion to key
  // codes (key_code_from_virtual_key) asks it, so that a stored key follows the physical key.
  virtual const ScanCodeLookup& scan_codes() const {
    static const UsScanCodeLookup us;
    return us;
  }
};

// A hook that sees nothing; what the program runs with when no backend can be had.
class NullInputHook final : public InputHook {
 public:
  HookReach reach() const override { return HookReach::none; }
  std::string backend() const override { return "none"; }
  void install_keyboard(ui::Window&) override {}
  void remove_keyboard() override {}
  void enable_keyboard(bool) override {}
  void install_mouse(ui::Window&) override {}
  void remove_mouse() override {}
  void enable_mouse(bool) override {}
};

// Makes the hook that sees the user's input on the platform the toolkit runs on: on X11 (Qt's
// "xcb" platform) raw XInput2 events of the whole session; on Wayland the evdev devices the user
// may read (an X client there, XWayland's, would see only input that goes to X windows); elsewhere
// the input that reaches this program's own windows. TARN_MOUSE_HOOK chooses one (see
// hook_backends_for); a backend that cannot start falls back to the in-window capture, which
// tells what would let the chosen one work.
using InputHookFactory = std::function<std::unique_ptr<InputHook>()>;
std::unique_ptr<InputHook> make_input_hook();

}  // namespace tarn
