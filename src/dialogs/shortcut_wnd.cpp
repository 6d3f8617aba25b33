#include "dialogs/shortcut_wnd.hpp"

#include "store/keys.hpp"
#include "ui/notify.hpp"

namespace tarn {

CShortcutWnd::CShortcutWnd(InputHook& hook, std::uint8_t modifiers, std::uint8_t key) : hook_(hook), key_(key) {
  for (int i = 0; i < 4; ++i) flags_[static_cast<std::size_t>(i)] = (modifiers >> i) & 1;
}

std::uint8_t CShortcutWnd::modifiers() const {
  std::uint8_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (flags_[static_cast<std::size_t>(i)]) bits |= static_cast<std::uint8_t>(1u << i);
  return bits;
}

void CShortcutWnd::on_init() {
  for (int n = 1; n <= 4; ++n) find("check_flag_%d", n).set_selected(flags_[static_cast<std::size_t>(n - 1)], false);
  show_key();
  // Without a hook nothing can be captured: the field shows the key but takes no focus.
  if (hook_.reach() == HookReach::none) find("edit_key").set_enabled(false);
}

void CShortcutWnd::show_key() {
  auto field = find("edit_key");
  field.set_resource_text(true);
  field.set_text(key_name(key_));
}

void CShortcutWnd::capture(bool on) {
  if (hook_.reach() == HookReach::none) return;
  auto field = find("edit_key");
  if (on) {
    capture_.begin();
    if (!hooked_) hook_.install_keyboard(*this);
    hook_.enable_keyboard(true);
    hooked_ = true;
    field.set_capturing(true);
    field.set_resource_text(true);
    field.set_text("shortcut_press_key_text");
  } else {
    const bool was = capture_.active();
    capture_.end();
    if (hooked_) {
      hook_.remove_keyboard();
      hook_.enable_keyboard(false);
    }
    hooked_ = false;
    field.set_capturing(false);
    // Left before any key came: the field shows the key it had.
    if (was) show_key();
  }
}

void CShortcutWnd::on_click(const ui::Notify& n) {
  if (n.sender == "edit_key")
    capture(true);
  else if (n.sender == "ok_btn")
    close(1);
  else if (n.sender == "cancel_btn" || n.sender == "exit_btn")
    close(0);
}

void CShortcutWnd::notify(const ui::Notify& n) {
  if (n.type == "checkclick") {
    for (int i = 1; i <= 4; ++i)
      if (n.sender == "check_flag_" + std::to_string(i)) flags_[static_cast<std::size_t>(i - 1)] = n.wparam != 0;
  } else if (n.sender == "edit_key" && n.type == "killfocus") {
    capture(false);
  } else {
    ui::Window::notify(n);
  }
}

bool CShortcutWnd::handle_custom_message(int message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (message != ui::msg::kHookKeyboard) return false;
  // Events queued after the capture ended, and the release of the key that activated the field,
  // give no key. Within a capture, press or release, the key of the last event wins; modifier
  // keys are keys like any other.
  const auto virtual_key = static_cast<std::uint32_t>(wparam);
  if (!capture_.take(virtual_key, lparam != 0)) return false;
  key_ = key_code_from_virtual_key(virtual_key, hook_.scan_codes()).key_code;
  show_key();
  if (!capture_.active()) capture(false);
  return false;
}

void CShortcutWnd::on_destroy() { capture(false); }

}  // namespace tarn
