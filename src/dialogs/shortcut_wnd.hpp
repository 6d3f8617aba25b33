#pragma once
// The key combination dialog: four modifier boxes and a field that captures one key through the
// input hook once activated (a click, or Space or Enter on it), until that key is let go.

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/key_capture.hpp"
#include "platform/input_hook.hpp"
#include "ui/window.hpp"

namespace tarn {

class CShortcutWnd : public ui::Window {
 public:
  // `modifiers`: bit 0 Ctrl, 1 Shift, 2 Alt, 3 Windows key (shortcut_modifiers); `key` a key code.
  CShortcutWnd(InputHook& hook, std::uint8_t modifiers, std::uint8_t key);

  std::string window_class() const override { return "ShortcutWnd"; }
  std::string skin_file() const override { return "shortcut.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;
  void notify(const ui::Notify& n) override;
  bool handle_custom_message(int message, std::uintptr_t wparam, std::intptr_t lparam) override;
  void on_destroy() override;

  // After a result of 1: the flags in the order Ctrl, Shift, Alt, Windows key, as bits, and the key.
  std::uint8_t modifiers() const;
  std::uint8_t key() const { return key_; }

 private:
  void show_key();
  void capture(bool on);

  InputHook& hook_;
  std::array<bool, 4> flags_{};
  std::uint8_t key_ = 0;
  bool hooked_ = false;  // the keyboard half is installed for this dialog
  OneKeyCapture capture_;
};

}  // namespace tarn
