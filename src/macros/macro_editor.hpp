#pragma once
// The working copy of the macro shown on the macro page: its actions, loop count, the selected
// action and the insertion point that typed edits and the recorder share. The page shows what it
// holds and writes it back into the library record; nothing here knows about windows.

#include <cstddef>
#include <cstdint>

#include "macros/macro_record.hpp"

namespace tarn {

// One macro action by value, for building new ones.
struct MacroStep {
  std::uint8_t code = 0;
  std::uint8_t kind = act::kPress;
  std::uint16_t delay = 10;
  std::int32_t move_x = 0;
  std::int32_t move_y = 0;
};

class MacroEditor {
 public:
  static constexpr std::size_t kMaxActions = mac::kMaxActions;
  // The insert button refuses a pointer move from this many actions on.
  static constexpr std::size_t kMoveInsertLimit = 196;
  // What a new step waits until something replaces it.
  static constexpr std::uint16_t kPlaceholderDelay = 10;
  static constexpr int kMinLoop = 1;
  static constexpr int kMaxLoop = 255;
  static constexpr int kMinMove = -127;
  static constexpr int kMaxMove = 127;
  static constexpr int kMinTypedDelay = 10;
  static constexpr int kMaxDelay = 65535;

  MacroEditor();

  // The empty state: no actions, loop count 1, nothing selected, no insertion under way.
  void reset();
  // Takes the actions and loop count of `macro`; a locked macro shows nothing and gives the
  // empty state, so its steps never reach the editor.
  void load(const MacroRecord& macro);
  // Writes the working copy into `macro`: actions, action count and loop count.
  void store(MacroRecord& macro) const;

  std::size_t count() const { return count_; }
  bool full() const { return count_ >= kMaxActions; }
  ConstView action(std::size_t i) const;
  View action(std::size_t i);
  MacroStep step(std::size_t i) const;

  int selected() const { return selected_; }
  // Selects action i, or none for anything outside the list.
  void select(int i);

  int loop_count() const { return loop_count_; }
  // Keeps the count within 1..255; returns the value kept.
  int set_loop_count(long long value);

  // The insertion point: -1 appends at the end. Insert mode tells the page to show the row
  // before the insertion point rather than the last one.
  int insertion_start() const { return insertion_start_; }
  int insertion_position() const { return insertion_position_; }
  bool insert_mode() const { return insert_mode_; }
  // New actions go after action `after`, in the order they come.
  void begin_insertion(int after);
  // New actions go to the end.
  void append_mode();
  void leave_insert_mode() { insert_mode_ = false; }

  // Puts `step` at the insertion point; the selection and the insertion point move on with it,
  // so consecutive inserts stay in order. False, and nothing changes, with 200 actions.
  bool insert(const MacroStep& step);
  // A pointer move after the selected action (at the end without one), moves held to -127..127.
  // Refused from 196 actions. The insertion stays set up until append_mode().
  bool insert_move(int x, int y);

  // Swap the selected action with its neighbour; the selection follows. False at the ends.
  bool move_up();
  bool move_down();
  // Removes the selected action; the selection stays at its row, or the new last one.
  bool remove_selected();
  // No actions, no selection, no insertion under way.
  void clear();

  // Sum of all delays in milliseconds: how long one play of the macro takes.
  long long total_delay() const;

 private:
  void swap(std::size_t a, std::size_t b);

  MacroRecord work_;  // only its actions are used: the 200-slot working copy
  std::size_t count_ = 0;
  int selected_ = -1;
  int loop_count_ = 1;
  int insertion_start_ = -1;
  int insertion_position_ = -1;
  bool insert_mode_ = false;
};

}  // namespace tarn
