/*
 * Holds the macro being edited as a 200-slot action array in work_, alongside count_, the
 * selection, the loop count and the insertion point. load and store copy the actions between a
 * library record and that array. insert, insert_move, move_up, move_down and remove_selected edit
 * it by shifting or swapping whole 16-byte slots. begin_insertion or append_mode set the insertion
 * fields that insert then reads, so a caller picks the point first and then inserts one or more
 * steps.
 */
#include "macros/macro_editor.hpp"

#include <algorithm>

namespace tarn {

MacroEditor::MacroEditor() { reset(); }

void MacroEditor::reset() {
  work_ = MacroRecord();
  count_ = 0;
  selected_ = -1;
  loop_count_ = 1;
  insertion_start_ = -1;
  insertion_position_ = -1;
  insert_mode_ = false;
}

void MacroEditor::load(const MacroRecord& macro) {
  reset();
  const ConstView v = macro.view();
  if (v.get(mac::locked) == 1) return;
  const ConstBytes from = v.bytes(mac::actions);
  const Bytes to = work_.view().bytes(mac::actions);
  std::copy(from.begin(), from.end(), to.begin());
  // A count beyond the slots would make every loop below read past them.
  count_ = std::min<std::size_t>(v.get(mac::action_count), kMaxActions);
  // The loop count is taken as stored, without the 1..255 clamp of set_loop_count.
  loop_count_ = v.get(mac::loop_count);
}

void MacroEditor::store(MacroRecord& macro) const {
  View v = macro.view();
  const ConstBytes from = work_.view().bytes(mac::actions);
  std::copy(from.begin(), from.end(), v.bytes(mac::actions).begin());
  v.set(mac::action_count, count_);
  v.set(mac::loop_count, loop_count_);
}

ConstView MacroEditor::action(std::size_t i) const { return macro_action(work_, i); }
View MacroEditor::action(std::size_t i) { return macro_action(work_, i); }

MacroStep MacroEditor::step(std::size_t i) const {
  const ConstView a = action(i);
  return {a.get(act::code), a.get(act::kind), a.get(act::delay), a.get(act::move_x), a.get(act::move_y)};
}

void MacroEditor::select(int i) { selected_ = (i >= 0 && static_cast<std::size_t>(i) < count_) ? i : -1; }

int MacroEditor::set_loop_count(long long value) {
  loop_count_ = static_cast<int>(std::clamp<long long>(value, kMinLoop, kMaxLoop));
  return loop_count_;
}

void MacroEditor::begin_insertion(int after) {
  insert_mode_ = true;
  // after = 2 puts the next insert at slot 3, and after = -1 puts it at the front.
  insertion_start_ = after + 1;
  insertion_position_ = after + 1;
}

void MacroEditor::append_mode() {
  insert_mode_ = false;
  insertion_start_ = -1;
  insertion_position_ = -1;
}

bool MacroEditor::insert(const MacroStep& s) {
  if (full()) return false;
  // An insertion point left beyond the end (the list shrank since) appends.
  const std::size_t p = insertion_position_ < 0 ? count_ : std::min<std::size_t>(insertion_position_, count_);
  // Shifts slots p..count_-1 up by one, starting from the top so no slot is overwritten before it
  // is copied. The full() check guarantees slot count_ exists.
  for (std::size_t i = count_; i > p; --i) {
    const ConstBytes from = action(i - 1).bytes();
    std::copy(from.begin(), from.end(), action(i).bytes().begin());
  }
  View a = action(p);
  std::fill(a.bytes().begin(), a.bytes().end(), std::uint8_t{0});
  a.set(act::code, s.code);
  a.set(act::kind, s.kind);
  a.set(act::delay, s.delay);
  a.set(act::move_x, s.move_x);
  a.set(act::move_y, s.move_y);
  ++count_;
  // The selection is raised by one whatever it was, so no selection (-1) becomes row 0.
  ++selected_;
  // Only an active insertion point advances; -1 stays -1, so appends keep going to the end.
  if (insertion_position_ >= 0) insertion_position_ = static_cast<int>(p) + 1;
  return true;
}

bool MacroEditor::insert_move(int x, int y) {
  if (count_ >= kMoveInsertLimit) return false;
  // Without a selection the move goes to the end, whatever an earlier insertion left behind.
  if (selected_ >= 0)
    begin_insertion(selected_);
  else
    append_mode();
  MacroStep s;
  s.code = act::kMoveCode;
  s.kind = act::kMove;
  s.delay = kPlaceholderDelay;
  s.move_x = std::clamp(x, kMinMove, kMaxMove);
  s.move_y = std::clamp(y, kMinMove, kMaxMove);
  return insert(s);
}

void MacroEditor::swap(std::size_t a, std::size_t b) {
  const Bytes x = action(a).bytes();
  const Bytes y = action(b).bytes();
  std::swap_ranges(x.begin(), x.end(), y.begin());
}

bool MacroEditor::move_up() {
  if (selected_ < 1) return false;
  swap(static_cast<std::size_t>(selected_), static_cast<std::size_t>(selected_ - 1));
  --selected_;
  return true;
}

bool MacroEditor::move_down() {
  if (selected_ < 0 || static_cast<std::size_t>(selected_) + 1 >= count_) return false;
  swap(static_cast<std::size_t>(selected_), static_cast<std::size_t>(selected_ + 1));
  ++selected_;
  return true;
}

bool MacroEditor::remove_selected() {
  if (selected_ < 0) return false;
  const auto s = static_cast<std::size_t>(selected_);
  for (std::size_t i = s; i + 1 < count_; ++i) {
    const ConstBytes from = action(i + 1).bytes();
    std::copy(from.begin(), from.end(), action(i).bytes().begin());
  }
  --count_;
  // Removing row 4 of 5 leaves 4 actions and selects row 3, the new last one. Removing the only
  // action leaves no selection.
  selected_ = count_ == 0 ? -1 : static_cast<int>(std::min(s, count_ - 1));
  return true;
}

void MacroEditor::clear() {
  // reset also sets the loop count back to 1, so the current value is saved first and restored.
  const int loop = loop_count_;
  reset();
  loop_count_ = loop;
}

long long MacroEditor::total_delay() const {
  long long sum = 0;
  for (std::size_t i = 0; i < count_; ++i) sum += action(i).get(act::delay);
  return sum;
}

}  // namespace tarn
