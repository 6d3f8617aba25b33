/*
 * Captures input only while it is delivered to this program's windows. Impl is an event filter on
 * the whole application that handles key, button and wheel events whose receiver is a window
 * object. It translates each event into the virtual-key code or Windows mouse message of the hook
 * protocol and posts it to the target of the matching half. The install, remove and enable methods
 * change only that half's target and flag. The filter also learns which scan code each reported
 * virtual key came from, and scan_codes serves that mapping.
 */
#include "platform/window_input_hook.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWheelEvent>

#include "platform/key_translation.hpp"
#include "ui/notify.hpp"
#include "ui/window.hpp"

// Keysym values only (no Xlib): what Qt reports as a key's native virtual key on X11 and Wayland.
#include <X11/keysym.h>

namespace tarn {

namespace {

// One hook half. install sets the target and leaves the half disabled, and remove clears both
// fields, so posting needs an installed target and an explicit enable.
struct Half {
  ui::Window* target = nullptr;
  bool enabled = false;
  bool posting() const { return target && enabled; }
};

// The keysym of a Qt key, for platforms that report no native one (offscreen).
std::uint32_t keysym_of(int key, bool keypad) {
  // Keypad keys become KP keysyms so they get keypad virtual keys: Qt::Key_5 with the keypad
  // modifier becomes XK_KP_5, which named maps to 0x60 + 5 = 0x65.
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_KP_0 + static_cast<std::uint32_t>(key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk:
        return XK_KP_Multiply;
      case Qt::Key_Plus:
        return XK_KP_Add;
      case Qt::Key_Minus:
        return XK_KP_Subtract;
      case Qt::Key_Slash:
        return XK_KP_Divide;
      case Qt::Key_Period:
      // Both decimal signs a layout can put on the keypad map to the same keypad key.
      case Qt::Key_Comma:
        return XK_KP_Decimal;
      case Qt::Key_Enter:
        return XK_KP_Enter;
      default:
        break;
    }
  }
  // Qt reports letters as their capitals; the lowercase keysym is the unshifted value a KeyReport
  // expects, so Key_C becomes XK_c, which letter_or_digit maps to 0x43.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + static_cast<std::uint32_t>(key - Qt::Key_A);
  // This comes after the letter test because Key_A..Key_Z also lie in this range and would
  // otherwise keep their uppercase keysyms.
  if (key >= 0x20 && key <= 0x7E) return static_cast<std::uint32_t>(key);  // Latin-1 keys are their keysyms
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return XK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape:
      return XK_Escape;
    case Qt::Key_Tab:
      return XK_Tab;
    case Qt::Key_Backtab:
      return XK_ISO_Left_Tab;
    case Qt::Key_Backspace:
      return XK_BackSpace;
    case Qt::Key_Return:
      return XK_Return;
    case Qt::Key_Enter:
      return XK_KP_Enter;
    case Qt::Key_Insert:
      return XK_Insert;
    case Qt::Key_Delete:
      return XK_Delete;
    case Qt::Key_Pause:
      return XK_Pause;
    case Qt::Key_Print:
      return XK_Print;
    case Qt::Key_SysReq:
      return XK_Sys_Req;
    case Qt::Key_Home:
      return XK_Home;
    case Qt::Key_End:
      return XK_End;
    case Qt::Key_Left:
      return XK_Left;
    case Qt::Key_Up:
      return XK_Up;
    case Qt::Key_Right:
      return XK_Right;
    case Qt::Key_Down:
      return XK_Down;
    case Qt::Key_PageUp:
      return XK_Prior;
    case Qt::Key_PageDown:
      return XK_Next;
    case Qt::Key_Shift:
      return XK_Shift_L;
    case Qt::Key_Control:
      return XK_Control_L;
    case Qt::Key_Meta:
      return XK_Super_L;
    case Qt::Key_Alt:
      return XK_Alt_L;
    case Qt::Key_AltGr:
      return XK_ISO_Level3_Shift;
    case Qt::Key_CapsLock:
      return XK_Caps_Lock;
    case Qt::Key_NumLock:
      return XK_Num_Lock;
    case Qt::Key_ScrollLock:
      return XK_Scroll_Lock;
    case Qt::Key_Super_L:
      return XK_Super_L;
    case Qt::Key_Super_R:
      return XK_Super_R;
    case Qt::Key_Menu:
      return XK_Menu;
    default:
      // A keysym of 0 makes virtual_key_of return 0.
      return 0;
  }
}

}  // namespace

struct WindowInputHook::Impl : public QObject {
  Half keys, mouse;
  LearntScanCodeLookup layout;

  // Installed on the application object, so the filter sees events for every object; the
  // destructor removes it only while the application still exists.
  Impl() { QCoreApplication::instance()->installEventFilter(this); }
  ~Impl() override {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

  void key(const QKeyEvent& e, bool release) {
    // Auto-repeat is dropped, so a held key posts only its first press and its release.
    if (!keys.posting() || e.isAutoRepeat()) return;
    KeyReport r;
    // On X11 and Wayland the native scan code is the X keycode; keys outside the main block give
    // 0.
    r.scan_code = scan_code_of_keycode(e.nativeScanCode());
    // There the native virtual key is the keysym; platforms that report 0 fall back to the Qt key
    // code.
    r.keysym = e.nativeVirtualKey();
    if (r.keysym == 0) r.keysym = keysym_of(e.key(), e.modifiers() & Qt::KeypadModifier);
    const std::uint32_t vk = virtual_key_of(r);
    // learn ignores a zero virtual key or scan code, and a later sighting replaces the earlier
    // scan code.
    layout.learn(vk, r.scan_code);
    keys.target->post_message(ui::msg::kHookKeyboard, vk, release ? 1 : 0);
  }

  void button(const QMouseEvent& e, bool down) {
    if (!mouse.posting()) return;
    int message = 0;
    std::intptr_t side = 0;
    // Only these five buttons are posted; any other button returns without posting.
    switch (e.button()) {
      case Qt::LeftButton:
        message = down ? 513 : 514;
        break;
      case Qt::RightButton:
        message = down ? 516 : 517;
        break;
      case Qt::MiddleButton:
        message = down ? 519 : 520;
        break;
      case Qt::BackButton:
        // The comma expression sets both the message and the side button number.
        message = down ? 523 : 524, side = 1;
        break;
      case Qt::ForwardButton:
        message = down ? 523 : 524, side = 2;
        break;
      default:
        return;
    }
    mouse.target->post_message(ui::msg::kHookMouse, static_cast<std::uintptr_t>(message), side);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Input reaches a top-level window first and is then handed to its widgets as new events:
    // taking it at the window sees each key and click exactly once.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        key(*static_cast<QKeyEvent*>(event), false);
        break;
      case QEvent::KeyRelease:
        key(*static_cast<QKeyEvent*>(event), true);
        break;
      case QEvent::MouseButtonPress:
      // A double click stands in for the second press, so treating it as a press keeps presses and
      // releases paired.
      case QEvent::MouseButtonDblClick:
        button(*static_cast<QMouseEvent*>(event), true);
        break;
      case QEvent::MouseButtonRelease:
        button(*static_cast<QMouseEvent*>(event), false);
        break;
      case QEvent::Wheel:
        // Only vertical turns are posted, as message 522 with no amount; a purely horizontal
        // scroll posts nothing.
        if (mouse.posting() && static_cast<QWheelEvent*>(event)->angleDelta().y() != 0)
          mouse.target->post_message(ui::msg::kHookMouse, 522, 0);
        break;
      default:
        break;
    }
    // Always false, so every event still reaches its window and widgets.
    return false;
  }
};

WindowInputHook::WindowInputHook(HookAdvice advice) : impl_(std::make_unique<Impl>()), advice_(advice) {}
WindowInputHook::~WindowInputHook() = default;

// Reinstalling a half disables it again, even if it was enabled before.
void WindowInputHook::install_keyboard(ui::Window& target) { impl_->keys = {&target, false}; }
void WindowInputHook::remove_keyboard() { impl_->keys = {}; }
void WindowInputHook::enable_keyboard(bool on) { impl_->keys.enabled = on; }
void WindowInputHook::install_mouse(ui::Window& target) { impl_->mouse = {&target, false}; }
void WindowInputHook::remove_mouse() { impl_->mouse = {}; }
void WindowInputHook::enable_mouse(bool on) { impl_->mouse.enabled = on; }
// Holds only the keys seen while the keyboard half was posting; learn stores nothing for a zero
// virtual key or scan code, and other virtual keys come from the US table.
const ScanCodeLookup& WindowInputHook::scan_codes() const { return impl_->layout; }

}  // namespace tarn
