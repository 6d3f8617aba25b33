#pragma once
// The macro page: macro folders, the macros of a folder and the steps of the selected macro,
// typed in, captured key by key or recorded live through the input hook. The page edits a
// working copy and writes it back to macro.bin after every change, refreshing the buttons that
// carry the macro; nothing here writes to the mouse.

#include <string>

#include "dialogs/edit_macro_name.hpp"
#include "dialogs/key_capture.hpp"
#include "macros/macro_editor.hpp"
#include "macros/macro_library.hpp"
#include "macros/macro_recorder.hpp"
#include "pages/library_page.hpp"
#include "platform/input_hook.hpp"

namespace tarn {

class CMacroPage final : public LibraryPage<MacroLibrary, CEditMacroName> {
 public:
  // `clock` times the pauses of recordings (tests give their own).
  explicit CMacroPage(MacroRecorder::Clock clock = &std::chrono::steady_clock::now);

  void init() override;

  const MacroEditor& editor() const { return editor_; }
  bool recording() const { return recorder_.recording(); }

 protected:
  void load_item(long long index) override;
  void click(const std::string& sender) override;
  void item_select(const ui::Notify& n) override;

 private:
  void rebuild_list();
  void draw_row(std::size_t i);
  void show_selected();
  void show_duration();
  void select_row(int row);
  void save();

  void record_check_click();
  void start_recording();
  void stop_recording();
  void hook_event(const HookEvent& e);
  void record_button_hover(bool entered);
  void capture_key(bool on);

  void commit(const std::string& sender);
  void filter(const std::string& sender);
  void insert_move();
  void move(bool up);
  void delete_action();
  void clear_all();
  void mouse_button_chosen(int row);
  void show_reach();
  InputHook& hook();

  MacroEditor editor_;
  MacroRecorder recorder_;
  bool capturing_ = false;         // the keyboard hook is on for key capture
  OneKeyCapture key_capture_;      // the key field's capture, activated by a click, Space or Enter
  bool on_record_button_ = false;  // the pointer is on the record button
  int scroll_row_ = -1;            // the row timer 3 brings into view
};

}  // namespace tarn
