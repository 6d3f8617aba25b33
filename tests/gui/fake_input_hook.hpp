#pragma once
// An input hook the tests drive by hand: it posts what a real hook would post for a key or a
// click, and only while the half in question is installed and enabled, as a real hook does.

#include <cstdint>
#include <string>

#include "platform/input_hook.hpp"
#include "ui/notify.hpp"
#include "ui/window.hpp"

namespace tarn::test {

class FakeInputHook final : public InputHook {
 public:
  struct State {
    HookReach reach = HookReach::global;
    HookAdvice advice = HookAdvice::none;
    ui::Window* keyboard = nullptr;
    ui::Window* mouse = nullptr;
    bool keyboard_on = false;
    bool mouse_on = false;
    int keyboard_installs = 0;
    int mouse_installs = 0;
  };
  // The state lives with the test, which keeps it after the window (and the hook) are gone.
  explicit FakeInputHook(State& s) : s_(s) {}

  HookReach reach() const override { return s_.reach; }
  std::string backend() const override { return "fake"; }
  HookAdvice advice() const override { return s_.advice; }
  void install_keyboard(ui::Window& target) override {
    s_.keyboard = &target;
    ++s_.keyboard_installs;
  }
  void remove_keyboard() override { s_.keyboard = nullptr; }
  void enable_keyboard(bool on) override { s_.keyboard_on = on; }
  void install_mouse(ui::Window& target) override {
    s_.mouse = &target;
    s_.mouse_on = false;  // a fresh mouse half reports nothing until enabled
    ++s_.mouse_installs;
  }
  void remove_mouse() override { s_.mouse = nullptr; }
  void enable_mouse(bool on) override { s_.mouse_on = on; }

 private:
  State& s_;
};

// What the user does, seen through the hook.
inline void hook_key(FakeInputHook::State& s, std::uint32_t virtual_key, bool release) {
  if (s.keyboard && s.keyboard_on) s.keyboard->post_message(ui::msg::kHookKeyboard, virtual_key, release ? 1 : 0);
}
inline void hook_tap(FakeInputHook::State& s, std::uint32_t virtual_key) {
  hook_key(s, virtual_key, false);
  hook_key(s, virtual_key, true);
}
inline void hook_mouse(FakeInputHook::State& s, int message, int side = 0) {
  if (s.mouse && s.mouse_on) s.mouse->post_message(ui::msg::kHookMouse, static_cast<std::uintptr_t>(message), side);
}

}  // namespace tarn::test
