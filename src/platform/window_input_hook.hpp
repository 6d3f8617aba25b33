#pragma once
// The input hook where no session-wide one can be had (a Wayland session without XWayland, the
// offscreen platform): it sees the keys and mouse buttons that reach this program's own windows
// and reports them as the global hooks do.

#include <memory>
#include <string>

#include "platform/input_hook.hpp"

namespace tarn {

class WindowInputHook final : public InputHook {
 public:
  // `advice`: what would give the session-wide hook that could not be had.
  explicit WindowInputHook(HookAdvice advice = HookAdvice::none);
  ~WindowInputHook() override;

  HookReach reach() const override { return HookReach::own_windows; }
  std::string backend() const override { return "window"; }
  HookAdvice advice() const override { return advice_; }
  void install_keyboard(ui::Window& target) override;
  void remove_keyboard() override;
  void enable_keyboard(bool on) override;
  void install_mouse(ui::Window& target) override;
  void remove_mouse() override;
  void enable_mouse(bool on) override;
  const ScanCodeLookup& scan_codes() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  HookAdvice advice_;
};

}  // namespace tarn
