#include "macros/macro_recorder.hpp"

#include <algorithm>

namespace tarn {

namespace {

const UsScanCodeLookup kUsLayout;

using Action = std::pair<std::uint8_t, std::uint8_t>;

std::optional<Action> mouse_action(std::intptr_t message, std::intptr_t side) {
  using namespace hook_mouse;
  switch (message) {
    case kLeftDown:
      return Action{0xF0, act::kPress};
    case kLeftUp:
      return Action{0xF0, act::kRelease};
    case kRightDown:
      return Action{0xF1, act::kPress};
    case kRightUp:
      return Action{0xF1, act::kRelease};
    case kMiddleDown:
      return Action{0xF2, act::kPress};
    case kMiddleUp:
      return Action{0xF2, act::kRelease};
    case kSideDown:
    case kSideUp:
      if (side != 1 && side != 2) return std::nullopt;
      return Action{static_cast<std::uint8_t>(side == 1 ? 0xF3 : 0xF4),
                    message == kSideDown ? act::kPress : act::kRelease};
    default:
      return std::nullopt;  // the wheel and anything else
  }
}

}  // namespace

std::optional<Action> translate_hook_event(const HookEvent& e, const ScanCodeLookup& layout) {
  if (!e.keyboard) return mouse_action(e.first, e.second);
  if (e.first < 0 || e.first > 0xFF) return std::nullopt;
  const KeyConversion k = key_code_from_virtual_key(static_cast<std::uint32_t>(e.first), layout);
  // A key the table does not know would give an action without a key.
  if (!k.found || k.key_code == 0) return std::nullopt;
  return Action{k.key_code, e.second == 0 ? act::kPress : act::kRelease};
}

MacroRecorder::MacroRecorder(MacroEditor& editor, Clock clock) : editor_(editor), clock_(std::move(clock)) {}

bool MacroRecorder::start(std::uint16_t default_delay) {
  if (editor_.full()) return false;
  if (editor_.selected() < 0) {
    editor_.clear();
    editor_.append_mode();
  } else {
    editor_.begin_insertion(editor_.selected());
  }
  default_delay_ = default_delay;
  recording_ = true;
  last_recorded_ = -1;
  last_event_ = clock_();
  return true;
}

void MacroRecorder::stop() { recording_ = false; }

void MacroRecorder::stop_by_click() {
  const bool was_recording = recording_;
  stop();
  if (!was_recording || last_recorded_ < 0 || static_cast<std::size_t>(last_recorded_) >= editor_.count()) return;
  const MacroStep s = editor_.step(static_cast<std::size_t>(last_recorded_));
  if (s.code != act::kLeftButton || s.kind != act::kPress) return;
  const int selected = editor_.selected();
  editor_.select(last_recorded_);
  editor_.remove_selected();
  if (last_recorded_ > 0 && (editor_.insertion_start() < 0 || last_recorded_ > editor_.insertion_start()))
    editor_.action(static_cast<std::size_t>(last_recorded_ - 1)).set(act::delay, MacroEditor::kPlaceholderDelay);
  editor_.select(selected > last_recorded_ ? selected - 1 : std::min(selected, static_cast<int>(editor_.count()) - 1));
  last_recorded_ = -1;
}

std::uint16_t MacroRecorder::pause_since_last_event(std::chrono::steady_clock::time_point now) const {
  switch (option_) {
    case DelayOption::fixed:
      return kFixedDelay;
    case DelayOption::default_delay:
      return default_delay_;
    case DelayOption::measured:
      break;
  }
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now - last_event_).count();
  const long long ms = (std::max(us, 0LL) + 500) / 1000;
  return static_cast<std::uint16_t>(std::min(ms, 65535LL));
}

MacroRecorder::Result MacroRecorder::handle(const HookEvent& e,
                                            std::optional<std::chrono::steady_clock::time_point> at) {
  Result r;
  if (e.keyboard && e.first == kStopKey && (recording_ || stop_key_down_)) {
    // The stop key ends the recording; its release (and a press repeating) is no step either.
    stop_key_down_ = e.second == 0;
    if (recording_ && e.second == 0) {
      stop();
      r.outcome = Outcome::stopped;
    }
    return r;
  }
  if (last_hook_event_ == e) return r;
  last_hook_event_ = e;
  const auto action = translate_hook_event(e, layout_ ? *layout_ : kUsLayout);
  if (!action) return r;
  r.code = action->first;

  if (!recording_) {
    // Key capture: the selected action takes the key and keeps its kind.
    if (!e.keyboard || editor_.selected() < 0) return r;
    editor_.action(static_cast<std::size_t>(editor_.selected())).set(act::code, action->first);
    r.outcome = Outcome::captured;
    return r;
  }
  if (editor_.full()) return r;

  const auto now = at ? *at : clock_();
  const std::uint16_t pause = pause_since_last_event(now);
  // The pause belongs to the step before this one. The time before the first event of a
  // recording is the user getting ready, not a pause of the macro: it is dropped, for a fresh
  // recording and for an insertion alike, so the action before an insertion keeps its delay.
  const int p = editor_.insertion_position();
  if (p < 0) {
    if (editor_.count() > 0) editor_.action(editor_.count() - 1).set(act::delay, pause);
  } else if (p != editor_.insertion_start() && p > 0) {
    editor_.action(static_cast<std::size_t>(p - 1)).set(act::delay, pause);
  }

  MacroStep step;
  step.code = action->first;
  step.kind = action->second;
  // The last recorded step keeps this placeholder until the next event replaces it.
  step.delay = MacroEditor::kPlaceholderDelay;
  editor_.insert(step);
  last_recorded_ = p < 0 ? static_cast<int>(editor_.count()) - 1 : editor_.insertion_position() - 1;
  last_event_ = now;

  r.outcome = Outcome::recorded;
  if (editor_.full()) {
    stop();
    r.outcome = Outcome::full;
  }
  return r;
}

}  // namespace tarn
