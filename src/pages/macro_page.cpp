/*
 * Runs the macro page: it shows the steps of the selected macro from a working copy in editor_,
 * lets the user edit, reorder, delete or insert steps, and fills steps by key capture or by live
 * recording through the input hook. The handlers registered in the constructor route every
 * notification; edits change editor_, redraw the affected rows and then call save, which stores
 * the copy into the library item only when editable_item gives one. load_item stops any recording
 * before it switches macros, and rebuild_list redraws every row and then selects one. The recorder
 * and the key capture share the keyboard hook, and capturing_ together with recorder_.recording()
 * tells which of them holds it.
 */
#include "pages/macro_page.hpp"

#include <cstdio>

#include "store/decimal.hpp"
#include "store/keys.hpp"

namespace tarn {

namespace {

// Names the controls, menu files, texts, commands and file filters that the shared library page
// logic uses for macros. Single macros use the suffix mbin and folders use mbins.
LibraryPageSpec macro_spec() {
  LibraryPageSpec s;
  s.virtual_window = "MacroPage";
  s.folder_combo = "macro_combo";
  s.item_list = "macro_list";
  s.item_name_edit = "edit_macro_name";
  s.add_folder_btn = "btn_add_macro_floder";
  s.delete_folder_btn = "btn_delete_macro_floder";
  s.folder_menu_btn = "btn_menu_macro_floder";
  s.add_item_btn = "btn_add_macro";
  s.delete_item_btn = "btn_delete_macro";
  s.item_menu_btn = "btn_menu_macro";
  s.folder_menu = "macrodirmenu.xml";
  s.item_menu = "macromenu.xml";
  s.delete_folder_text = "delete_macro_dir_text";
  s.delete_folder_used_text = "delete_macro_dir_used_text";
  s.delete_item_text = "delete_macro_text";
  s.rename_folder_cmd = "rename_macro_dir";
  s.import_folder_cmd = "import_macro_dir";
  s.export_folder_cmd = "export_macro_dir";
  s.export_pw_folder_cmd = "export_pw_macro_dir";
  s.rename_item_cmd = "rename_macro";
  s.import_item_cmd = "import_macro";
  s.export_item_cmd = "export_macro";
  s.export_pw_item_cmd = "export_pw_macro";
  s.item_filter = {"Macro Data", "*.mbin;*.MBIN"};
  s.folder_filter = {"Macro Data", "*.mbins;*.MBINS"};
  s.item_suffix = "mbin";
  s.folder_suffix = "mbins";
  s.dialog_name = "EditMacroName";
  return s;
}

// The layout that rebuild_list builds each action list row from.
constexpr const char* kRowSkin = "macrolistitem.ui";
// The timer id on the action list. In insert mode rebuild_list arms it for 50 ms, and the timer
// handler kills it and then scrolls to scroll_row_, so the scroll is put off rather than done
// right after the rows are added.
constexpr int kScrollTimer = 3;
// The mouse buttons of macro_mouse_action_combo, row = code - 0xF0.
constexpr const char* kMouseButtonKeys[] = {"L_Button", "R_Button", "M_Button", "Backward_Button", "Forward_Button"};

// True for codes from act::kLeftButton to act::kForwardButton inclusive, which are the rows of the
// mouse button combo.
bool is_mouse_button(std::uint8_t code) { return code >= act::kLeftButton && code <= act::kForwardButton; }

std::u16string number_text(long long v) { return utf8_to_utf16(std::to_string(v)); }

// Each int takes at most 11 characters, so the text plus the fixed part stays well under the 40
// bytes.
std::u16string move_text(int x, int y) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "X: %d Y: %d", x, y);
  return utf8_to_utf16(buf);
}

// "%1 steps, %2" with the step count and the time one play takes.
std::u16string duration_text(std::size_t steps, long long ms) {
  // Below one second the time is shown in whole milliseconds, otherwise in seconds with two
  // decimals: 999 gives "999 ms" and 1500 gives "1.50 s".
  std::u16string text = ui::Toolkit::text("macro_duration_text");
  char time[32];
  if (ms < 1000)
    std::snprintf(time, sizeof time, "%lld ms", ms);
  else
    std::snprintf(time, sizeof time, "%.2f s", static_cast<double>(ms) / 1000.0);
  // Only the first occurrence of a mark is replaced, and a text that lacks the mark is left as it
  // is.
  auto replace = [&](std::u16string_view mark, const std::u16string& with) {
    const auto at = text.find(mark);
    if (at != std::u16string::npos) text.replace(at, mark.size(), with);
  };
  replace(u"%1", number_text(static_cast<long long>(steps)));
  replace(u"%2", utf8_to_utf16(time));
  return text;
}

}  // namespace

// recorder_ is built on editor_, which works because editor_ is declared before recorder_ and so
// is constructed first.
CMacroPage::CMacroPage(MacroRecorder::Clock clock)
    : LibraryPage(macro_spec(), &PageContext::macros), recorder_(editor_, std::move(clock)) {
  wire_library_events();
  on("selectchanged", [this](const ui::Notify& n) {
    // The radio buttons macro_delay_option_1 to _3 map to DelayOption values 0 to 2; init pairs
    // macro_delay_option_2 with DelayOption::default_delay.
    for (int k = 1; k <= 3; ++k)
      if (n.sender == "macro_delay_option_" + std::to_string(k))
        recorder_.set_delay_option(static_cast<DelayOption>(k - 1));
  });
  on("checkclick", [this](const ui::Notify& n) {
    if (n.sender == "btn_record") record_check_click();
  });
  on("mouseenter", [this](const ui::Notify& n) {
    if (n.sender == "btn_record") record_button_hover(true);
  });
  on("mouseleave", [this](const ui::Notify& n) {
    if (n.sender == "btn_record") record_button_hover(false);
  });
  on("timer", [this](const ui::Notify& n) {
    // Only the deferred scroll armed by rebuild_list is handled here, and the timer is killed at
    // once so it fires a single time.
    if (n.sender != "macro_action_list" || n.wparam != kScrollTimer) return;
    auto list = control("macro_action_list");
    list.kill_timer(kScrollTimer);
    // scroll_row_ stays -1 until insert mode gives it a row.
    if (scroll_row_ >= 0) list.scroll_to(scroll_row_);
  });
  on("killfocus", [this](const ui::Notify& n) {
    // Leaving the name field goes to the library page's name handling. Every other field goes to
    // commit, which ignores senders it does not know.
    if (n.sender == spec_.item_name_edit)
      name_edit_left();
    else
      commit(n.sender);
  });
  // Only the move and insert fields are filtered; filter returns at once for every other sender.
  on("textchanged", [this](const ui::Notify& n) { filter(n.sender); });
  // Keyboard events carry true. For a key capture, hook_event passes the event's first field and
  // whether its second field is nonzero to key_capture_.
  on("hookkey", [this](const ui::Notify& n) { hook_event({true, n.wparam, n.lparam}); });
  on("hookmouse", [this](const ui::Notify& n) { hook_event({false, n.wparam, n.lparam}); });
}

void CMacroPage::init() {
  auto combo = control("macro_mouse_action_combo");
  combo.remove_all_items();
  // The combo is filled in the order of kMouseButtonKeys, so row k is the code act::kLeftButton +
  // k.
  for (const char* key : kMouseButtonKeys) combo.add_item(ui::Toolkit::text(key));
  control(spec_.item_name_edit).set_max_chars(static_cast<int>(kNameMaxChars));
  // The default delay of 10 and delay option 2 are set both on screen and in the recorder, so the
  // two agree before the first recording.
  control("edit_default_delay").set_text(u"10");
  control("macro_delay_option_2").set_selected(true, false);
  recorder_.set_delay_option(DelayOption::default_delay);
  auto record = control("btn_record");
  record.set_resource_text(true);
  record.set_text("start_recording_text");
  show_reach();
  // Passing -1 shows no macro: the list is empty and the step editors are hidden.
  load_item(-1);
}

// Every use of the hook goes through here, so the recorder has the hook's scan-code layout before
// it handles any event.
InputHook& CMacroPage::hook() {
  InputHook& h = context().input_hook();
  // Keys are stored by where they sit on the keyboard, which the hook's layout tells.
  recorder_.set_layout(&h.scan_codes());
  return h;
}

void CMacroPage::show_reach() {
  // Say plainly what a recording can see where the hook does not see the whole desktop.
  const InputHook& h = hook();
  const HookReach reach = h.reach();
  auto label = control("record_reach_label");
  label.set_resource_text(true);
  if (reach == HookReach::global) {
    label.set_visible(false);
    return;
  }
  // Where the session-wide hook could be had with the user's leave, say how.
  const bool advice = h.advice() == HookAdvice::join_input_group;
  // The own_windows reach shows either the input group hint or the window-only text, depending on
  // the hook's advice; any reach other than global or own_windows shows the none text.
  label.set_text(reach == HookReach::own_windows
                     ? (advice ? "record_reach_input_group_text" : "record_reach_window_text")
                     : "record_reach_none_text");
  label.set_visible(true);
  // With no reach the record button is disabled. record_check_click and capture_key also refuse to
  // start when the reach is none.
  if (reach == HookReach::none) control("btn_record").set_enabled(false);
}

// ---- the macro shown ---------------------------------------------------------------------------

void CMacroPage::load_item(long long index) {
  // A recording belongs to the macro it started in.
  if (recorder_.recording()) stop_recording();
  // An index that is negative, or that lib().is_item rejects, becomes -1, meaning no macro.
  current_index_ = index >= 0 && lib().is_item(static_cast<std::size_t>(index)) ? index : -1;
  const MacroRecord* macro = current_index_ >= 0 ? lib().at(current_index_) : nullptr;
  if (macro)
    editor_.load(*macro);
  else
    editor_.reset();
  // A locked macro still loads its steps into editor_, but its name is not shown and the locked
  // label appears.
  const bool locked = current_locked();
  control(spec_.item_name_edit)
      .set_text(macro && !locked ? lib().name_of(static_cast<std::size_t>(current_index_)) : std::u16string());
  control("edit_loop_time").set_text(number_text(editor_.loop_count()));
  control("macro_locked_label").set_visible(locked);
  rebuild_list();
}

void CMacroPage::save() {
  // Nothing is stored unless editable_item gives a macro. After the store, the duration label is
  // updated to match the new steps.
  MacroRecord* macro = editable_item();
  if (!macro) return;
  editor_.store(*macro);
  save_current();
  show_duration();
}

void CMacroPage::rebuild_list() {
  auto list = control("macro_action_list");
  // Any pending scroll is cancelled first, because its row number refers to the rows being
  // removed.
  list.kill_timer(kScrollTimer);
  list.remove_all_items();
  for (std::size_t i = 0; i < editor_.count(); ++i) {
    list.add_row(kRowSkin);
    draw_row(i);
  }
  show_duration();
  // An empty macro has no row to select, so the selection is cleared and the step editors are
  // hidden directly.
  if (editor_.count() == 0) {
    editor_.select(-1);
    show_selected();
    return;
  }
  if (editor_.insert_mode()) {
    // In insert mode the row before the insertion point is selected, clamped to 0: position 3
    // selects row 2, and position 0 selects row 0. The scroll to that row waits for the timer.
    const int row = std::max(editor_.insertion_position() - 1, 0);
    select_row(row);
    scroll_row_ = row;
    list.set_timer(kScrollTimer, 50);
  } else {
    // Outside insert mode the last row is selected.
    select_row(static_cast<int>(editor_.count()) - 1);
    list.scroll_to(-1);
  }
}

// Redraws row i from editor_.step(i). A press or release shows the key name and the direction, a
// move shows its offsets, and any other kind shows a blank row. Texts are resource keys except a
// move's offset text, which is why the action field turns resource text off for moves.
void CMacroPage::draw_row(std::size_t i) {
  auto list = control("macro_action_list");
  const MacroStep s = editor_.step(i);
  auto key = list.row_control(static_cast<int>(i), "key");
  auto action = list.row_control(static_cast<int>(i), "action");
  auto delay = list.row_control(static_cast<int>(i), "delay");
  key.set_resource_text(true);
  action.set_resource_text(s.kind != act::kMove);
  if (s.kind == act::kPress || s.kind == act::kRelease) {
    key.set_text(key_name(s.code));
    // The icon depends on the code: mouse buttons get the mouse image and every other code gets
    // the keyboard key image.
    key.set_background_image(is_mouse_button(s.code) ? "res='skins/mouse.png' dest='2,2,28,28'"
                                                     : "res='skins/keyboard_key_action.png' dest='5,6,35,24'");
    const bool down = s.kind == act::kPress;
    action.set_text(down ? "key_down_action" : "key_up_action");
    action.set_background_image(down ? "res='skins/macro_key_down.png' dest='5,6,21,24'"
                                     : "res='skins/macro_key_up.png' dest='5,6,21,24'");
  } else if (s.kind == act::kMove) {
    key.set_text("mouse_move_text");
    key.set_background_image("res='skins/move.png' dest='2,2,28,28'");
    action.set_text(move_text(s.move_x, s.move_y));
    action.set_background_image("");
  } else {
    // An action of another kind is shown as an empty row.
    key.set_text("");
    key.set_background_image("");
    action.set_text("");
    action.set_background_image("");
    delay.set_text("");
    return;
  }
  // Only press, release and move rows get this far, so only they show a delay.
  delay.set_text(number_text(s.delay));
}

void CMacroPage::select_row(int row) {
  // The list reports the selection, which shows the action.
  auto list = control("macro_action_list");
  // When the row is already current, the list reports no change, so the editor selection and the
  // step editors are updated here instead.
  if (list.current_index() == row) {
    editor_.select(row);
    show_selected();
  } else {
    // Otherwise the list's selection notification reaches item_select, which does the same work.
    list.select(row);
  }
}

void CMacroPage::show_selected() {
  auto key_hor = control("macro_key_hor");
  auto delay_hor = control("macro_delay_hor");
  auto move_hor = control("macro_mouse_move_hor");
  auto key_edit = control("edit_macro_action");
  auto mouse_combo = control("macro_mouse_action_combo");
  const int s = editor_.selected();
  // With no selection every step editor is hidden, and the combo goes back to row 0 without
  // sending a notification.
  if (s < 0) {
    key_edit.set_text(u"");
    control("edit_macro_delay").set_text(u"");
    key_hor.set_visible(false);
    delay_hor.set_visible(false);
    move_hor.set_visible(false);
    mouse_combo.select(0, false);
    return;
  }
  const MacroStep a = editor_.step(static_cast<std::size_t>(s));
  // A mouse button step uses the combo, the move code uses the X and Y fields, and any other code
  // appears as a key name in the key field.
  if (is_mouse_button(a.code)) {
    key_hor.set_visible(true);
    mouse_combo.set_visible(true);
    // The row is the code minus act::kLeftButton, which matches the order init filled the combo
    // in.
    mouse_combo.select(a.code - act::kLeftButton, false);
    key_edit.set_visible(false);
    move_hor.set_visible(false);
  } else if (a.code == act::kMoveCode) {
    key_hor.set_visible(false);
    move_hor.set_visible(true);
    control("edit_macro_action_x").set_text(number_text(a.move_x));
    control("edit_macro_action_y").set_text(number_text(a.move_y));
  } else {
    key_hor.set_visible(true);
    key_edit.set_visible(true);
    key_edit.set_text(ui::Toolkit::text(key_name(a.code)));
    mouse_combo.set_visible(false);
    move_hor.set_visible(false);
  }
  delay_hor.set_visible(true);
  control("edit_macro_delay").set_text(number_text(a.delay));
}

void CMacroPage::show_duration() {
  auto label = control("macro_duration_label");
  // The label is empty when there is no macro or the macro is locked, just as load_item hides a
  // locked macro's name.
  if (current_index_ < 0 || current_locked()) {
    label.set_text(u"");
    return;
  }
  label.set_text(duration_text(editor_.count(), editor_.total_delay()));
}

void CMacroPage::item_select(const ui::Notify& n) {
  if (n.sender == "macro_action_list") {
    // For the action list, wparam is the newly selected row; for the combo, it is the chosen
    // button row.
    editor_.select(static_cast<int>(n.wparam));
    show_selected();
  } else if (n.sender == "macro_mouse_action_combo") {
    mouse_button_chosen(static_cast<int>(n.wparam));
  }
}

void CMacroPage::mouse_button_chosen(int row) {
  const int s = editor_.selected();
  // Rows outside 0 to kForwardButton - kLeftButton are ignored, so the code stored here is always
  // a mouse button code.
  if (s < 0 || row < 0 || row > act::kForwardButton - act::kLeftButton) return;
  editor_.action(static_cast<std::size_t>(s)).set(act::code, act::kLeftButton + row);
  draw_row(static_cast<std::size_t>(s));
  save();
}

// ---- buttons -----------------------------------------------------------------------------------

void CMacroPage::click(const std::string& s) {
  // A click on the key field starts a key capture; the other senders edit the steps of the shown
  // macro.
  if (s == "edit_macro_action")
    capture_key(true);
  else if (s == "btn_macro_move_up")
    move(true);
  else if (s == "btn_macro_move_down")
    move(false);
  else if (s == "btn_macro_action_delete")
    delete_action();
  else if (s == "btn_macro_clear_all")
    clear_all();
  else if (s == "btn_insert_move")
    insert_move();
}

void CMacroPage::move(bool up) {
  const int from = editor_.selected();
  // A false result from the editor leaves the rows and the saved macro as they were.
  if (!(up ? editor_.move_up() : editor_.move_down())) return;
  // from is the old selection and editor_.selected() is now the new one. Both rows are redrawn
  // because the move changed what each of them holds.
  draw_row(static_cast<std::size_t>(from));
  draw_row(static_cast<std::size_t>(editor_.selected()));
  select_row(editor_.selected());
  save();
}

void CMacroPage::delete_action() {
  const int s = editor_.selected();
  if (s < 0 || !editor_.remove_selected()) return;
  auto list = control("macro_action_list");
  // Only the one list row is removed, so the list is not rebuilt.
  list.remove_item(s);
  if (editor_.count() == 0) {
    editor_.select(-1);
    show_selected();
  } else {
    // The row that took the deleted row's place is selected, or the new last row if the last one
    // was deleted: deleting row 4 of 5 selects row 3.
    select_row(std::min(s, static_cast<int>(editor_.count()) - 1));
  }
  save();
  show_duration();
}

void CMacroPage::clear_all() {
  // Clearing needs a macro to be shown; the list is then rebuilt from the now empty editor.
  if (current_index_ < 0) return;
  editor_.clear();
  save();
  rebuild_list();
  show_selected();
}

void CMacroPage::insert_move() {
  if (!editable_item()) return;
  // Typed offsets are clamped to -127..127, so 300 becomes 127 and -500 becomes -127.
  const int x = static_cast<int>(std::clamp<long long>(decimal_value(control("edit_insert_x").text()), -127, 127));
  const int y = static_cast<int>(std::clamp<long long>(decimal_value(control("edit_insert_y").text()), -127, 127));
  if (!editor_.insert_move(x, y)) return;
  save();
  rebuild_list();
  // The editor goes back to appending only after rebuild_list has used insert mode to select the
  // new step and scroll to it.
  editor_.append_mode();
}

// ---- typed values ------------------------------------------------------------------------------

void CMacroPage::commit(const std::string& sender) {
  auto edit = control(sender);
  // Each field's text is parsed with decimal_value and clamped to its range. The kept value is
  // written back so the field shows it, and is stored in the selected step before the row is
  // redrawn and saved.
  const long long v = decimal_value(edit.text());
  const int s = editor_.selected();
  if (sender == "edit_macro_action") {
    // Leaving the key field ends any key capture that is still waiting.
    capture_key(false);
  } else if (sender == "edit_macro_delay" && s >= 0) {
    // Typed step delays may go no lower than kMinTypedDelay and no higher than kMaxDelay.
    const auto d = std::clamp<long long>(v, MacroEditor::kMinTypedDelay, MacroEditor::kMaxDelay);
    edit.set_text(number_text(d));
    editor_.action(static_cast<std::size_t>(s)).set(act::delay, d);
    draw_row(static_cast<std::size_t>(s));
    save();
  } else if (sender == "edit_loop_time") {
    // set_loop_count returns the value it kept, and the field shows that value.
    edit.set_text(number_text(editor_.set_loop_count(v)));
    save();
  } else if ((sender == "edit_macro_action_x" || sender == "edit_macro_action_y") && s >= 0) {
    const auto m = std::clamp<long long>(v, MacroEditor::kMinMove, MacroEditor::kMaxMove);
    edit.set_text(number_text(m));
    editor_.action(static_cast<std::size_t>(s)).set(sender == "edit_macro_action_x" ? act::move_x : act::move_y, m);
    draw_row(static_cast<std::size_t>(s));
    save();
  } else if (sender == "edit_default_delay") {
    // The delay is kept in 16 bits: a larger value must not wrap into a short one.
    edit.set_text(number_text(std::clamp<long long>(v, 0, MacroEditor::kMaxDelay)));
  }
}

void CMacroPage::filter(const std::string& sender) {
  if (sender != "edit_macro_action_x" && sender != "edit_macro_action_y" && sender != "edit_insert_x" &&
      sender != "edit_insert_y")
    return;
  auto edit = control(sender);
  std::u16string text;
  for (char16_t c : edit.text())
    if ((c >= u'0' && c <= u'9') || c == u'-') text += c;
  const long long v = decimal_value(text);
  // A value past the move range is replaced by the limit's text while typing, and commit clamps it
  // again when the field is left.
  if (v > MacroEditor::kMaxMove)
    text = u"127";
  else if (v < MacroEditor::kMinMove)
    text = u"-127";
  edit.set_text(text);
}

// ---- key capture ---------------------------------------------------------------------------------

void CMacroPage::capture_key(bool on) {
  auto field = control("edit_macro_action");
  if (on) {
    // The selected step's key field, activated: the next key (until it is let go) is its key.
    if (recorder_.recording() || editor_.selected() < 0 || !editable_item() || hook().reach() == HookReach::none)
      return;
    // begin is called even when a capture is already running, which restarts the wait for a key.
    key_capture_.begin();
    // The keyboard hook is installed only when no capture holds it yet; capturing_ records this so
    // the end removes the hook exactly once.
    if (!capturing_) {
      InputHook& h = hook();
      h.install_keyboard(main());
      h.enable_keyboard(true);
    }
    capturing_ = true;
    field.set_capturing(true);
    field.set_text(ui::Toolkit::text("shortcut_press_key_text"));
    return;
  }
  // Whether a key was still awaited must be read before end clears that state.
  const bool waiting = key_capture_.active();
  key_capture_.end();
  if (capturing_) hook().remove_keyboard();
  capturing_ = false;
  field.set_capturing(false);
  if (waiting) show_selected();  // no key came: the step's own key again
}

// ---- the recorder ------------------------------------------------------------------------------

void CMacroPage::record_check_click() {
  auto record = control("btn_record");
  if (recorder_.recording()) {
    // A click on the checked button stops the recording. stop_recording saves, and the list is
    // rebuilt to show the final steps.
    recorder_.stop_by_click();
    stop_recording();
    rebuild_list();
    return;
  }
  // No macro, a protected one or a full one: a refused start only unchecks the button.
  if (!editable_item() || editor_.full() || hook().reach() == HookReach::none) {
    record.set_selected(false, false);
    return;
  }
  start_recording();
}

void CMacroPage::start_recording() {
  auto delay_edit = control("edit_default_delay");
  // The typed default delay is clamped to 0..kMaxDelay so it fits the uint16_t the recorder takes,
  // and the field is corrected to the kept value.
  const auto default_delay = std::clamp<long long>(decimal_value(delay_edit.text()), 0, MacroEditor::kMaxDelay);
  delay_edit.set_text(number_text(default_delay));
  // If the recorder refuses to start, the button is unchecked and no hook is installed.
  if (!recorder_.start(static_cast<std::uint16_t>(default_delay))) {
    control("btn_record").set_selected(false, false);
    return;
  }
  auto record = control("btn_record");
  record.set_selected(true, false);
  record.set_text("stop_recording_text");
  InputHook& h = hook();
  // Both hooks are installed, but only the keyboard half is enabled here. The mouse half is
  // switched on by record_button_hover once the pointer leaves the record button.
  h.install_keyboard(main());
  h.install_mouse(main());
  h.enable_keyboard(true);
  // Keys typed while recording go to the recording alone: the record button keeps the focus and
  // every key (Space or Enter must not press it, Tab must not move on); the stop key ends it.
  record.set_capturing(true);
  record.set_focus();
  rebuild_list();
}

void CMacroPage::stop_recording() {
  // Undoes both start_recording and any key capture: it resets the button's text, check state and
  // key capture, removes and disables both hooks, clears capturing_, and finally saves the steps.
  recorder_.stop();
  auto record = control("btn_record");
  record.set_text("start_recording_text");
  record.set_selected(false, false);
  record.set_capturing(false);
  key_capture_.end();
  InputHook& h = hook();
  h.remove_keyboard();
  h.remove_mouse();
  h.enable_mouse(false);
  h.enable_keyboard(false);
  capturing_ = false;
  save();
}

void CMacroPage::record_button_hover(bool entered) {
  // Clicks are recorded only away from the record button, so the click that stops a recording
  // is never part of it.
  on_record_button_ = entered;
  // The mouse half is switched only while recording: off when the pointer enters the button, and
  // back on when it leaves.
  if (recorder_.recording()) hook().enable_mouse(!entered);
}

void CMacroPage::hook_event(const HookEvent& e) {
  // Events still queued when a recording or a capture ended belong to neither; a click the hook
  // saw before the mouse half was switched off on the record button is that button's.
  if (!recorder_.recording() && !capturing_) return;
  if (!e.keyboard && on_record_button_) return;
  // A key capture takes one key: the release of the key that activated the field is none.
  if (!recorder_.recording() && (!e.keyboard || !key_capture_.take(static_cast<std::uint32_t>(e.first), e.second != 0)))
    return;
  // Timed when the hook saw it, not when this thread came round to it.
  const MacroRecorder::Result r = recorder_.handle(e, main().message_time());
  // recorded redraws the list, full and stopped end the recording before redrawing, captured
  // writes the key into the selected step's field and row and saves, and ignored changes nothing.
  switch (r.outcome) {
    case MacroRecorder::Outcome::recorded:
      rebuild_list();
      break;
    case MacroRecorder::Outcome::full:
      stop_recording();
      rebuild_list();
      break;
    case MacroRecorder::Outcome::stopped:
      stop_recording();
      rebuild_list();
      break;
    case MacroRecorder::Outcome::captured: {
      // A capture starts only with a selected step, so selected() is a valid row here.
      const auto s = static_cast<std::size_t>(editor_.selected());
      control("edit_macro_action").set_text(ui::Toolkit::text(key_name(r.code)));
      draw_row(s);
      save();
      break;
    }
    case MacroRecorder::Outcome::ignored:
      break;
  }
  // Once the capture has taken its key, this removes the hook and releases the key field.
  if (capturing_ && !key_capture_.active()) capture_key(false);
}

}  // namespace tarn
