#pragma once
// The macro recorder: turns the input hook's keyboard and mouse events into actions of the macro
// in the editor, with the pause before each event fixed, taken from the default delay or
// measured. The same event path captures one key for the selected action while recording is off.
// The page switches the hook itself; this class sees only the events and a clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "macros/macro_editor.hpp"
#include "store/keys.hpp"

namespace tarn {

enum class DelayOption : int {
  fixed = 0,          // every step waits 10 ms
  default_delay = 1,  // every step waits the default delay
  measured = 2,       // every step waits as long as the user did
};

// Mouse messages of the hook (the Windows message numbers it posts).
namespace hook_mouse {
inline constexpr int kLeftDown = 513;
inline constexpr int kLeftUp = 514;
inline constexpr int kRightDown = 516;
inline constexpr int kRightUp = 517;
inline constexpr int kMiddleDown = 519;
inline constexpr int kMiddleUp = 520;
inline constexpr int kWheel = 522;
inline constexpr int kSideDown = 523;
inline constexpr int kSideUp = 524;
}  // namespace hook_mouse

// An event of the hook: message 1280 (keyboard: virtual key, 0 press / non-zero release) or
// 1281 (mouse: message number, side button).
struct HookEvent {
  bool keyboard = true;
  std::intptr_t first = 0;
  std::intptr_t second = 0;
  friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

// The action an event stands for, if any: (code, kind). Wheel turns, unknown mouse messages and
// keys without a key code stand for none.
std::optional<std::pair<std::uint8_t, std::uint8_t>> translate_hook_event(const HookEvent& e,
                                                                          const ScanCodeLookup& layout);

class MacroRecorder {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::uint16_t kFixedDelay = 10;
  // The key that stops a recording from the keyboard (Escape's virtual key). It is never
  // recorded, nor is its release; a macro step can still be given it by key capture.
  static constexpr std::intptr_t kStopKey = 0x1B;

  explicit MacroRecorder(MacroEditor& editor, Clock clock = &std::chrono::steady_clock::now);

  // The keyboard layout the virtual keys are read in (US positions until set).
  void set_layout(const ScanCodeLookup* layout) { layout_ = layout; }

  DelayOption delay_option() const { return option_; }
  void set_delay_option(DelayOption o) { option_ = o; }

  bool recording() const { return recording_; }

  // Starts a recording with `default_delay` for delay option 1. Without a selected action the
  // recording replaces the macro's steps; with one, the events go after it in the order they
  // come. Refused (false, nothing changes) when the macro already holds 200 actions.
  bool start(std::uint16_t default_delay);
  void stop();
  // Stops a recording ended by a click on the record button: when the press of that click got
  // in before the mouse half was switched off (the release never does), it is taken out again,
  // and the step before it keeps the placeholder pause.
  void stop_by_click();

  enum class Outcome {
    ignored,   // a repeat, a wheel turn, an event without an action, or nothing to do
    recorded,  // a new action is in the editor
    full,      // recorded, and the macro now holds 200 actions: the recording has stopped
    captured,  // recording off: the selected action took the key
    stopped,   // the stop key: the recording has stopped, nothing was recorded
  };
  struct Result {
    Outcome outcome = Outcome::ignored;
    std::uint8_t code = 0;
  };
  // `at` is when the event happened (the hook's posting time); without it, the clock's now.
  Result handle(const HookEvent& e, std::optional<std::chrono::steady_clock::time_point> at = std::nullopt);

 private:
  std::uint16_t pause_since_last_event(std::chrono::steady_clock::time_point now) const;

  MacroEditor& editor_;
  Clock clock_;
  const ScanCodeLookup* layout_ = nullptr;
  DelayOption option_ = DelayOption::default_delay;
  bool recording_ = false;
  std::uint16_t default_delay_ = 10;
  std::chrono::steady_clock::time_point last_event_{};
  int last_recorded_ = -1;  // index of the step the last event made, -1 none
  // Held keys repeat their press; only the first counts. Kept across recordings and captures.
  std::optional<HookEvent> last_hook_event_;
  bool stop_key_down_ = false;  // the stop key ended a recording and is not let go yet
};

}  // namespace tarn
