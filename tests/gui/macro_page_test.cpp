// The macro page driven by control name: the action list, typed values and their limits,
// protected macros, deletes, and the recorder and key capture through a hook the test drives.

#include "library_pages_support.hpp"
#include "macros/macro_recorder.hpp"

namespace tarn {
namespace {

using test::hook_key;
using test::hook_mouse;
using test::hook_tap;
using test::LibraryPageTest;
using test::pump;
using test::pump_until;

constexpr std::uint32_t kVkA = 0x41, kVkB = 0x42;

class MacroPageTest : public LibraryPageTest {
 protected:
  // Library indices: 0 Games, 1 Jump (A down, A up, a pointer move), 2 Run (n presses of key
  // code 4 + i % 20), 3 Walk (empty), 4 Locked, 5 Secret (protected, two actions).
  void start_with_macros(std::size_t run_actions = 5) {
    MacroLibrary lib(data() / "macro.bin");
    ASSERT_TRUE(lib.load());
    ASSERT_TRUE(lib.add_folder(u"Games").ok());
    for (const char16_t* name : {u"Jump", u"Run", u"Walk"}) ASSERT_TRUE(lib.add_item(u"Games", name).ok());
    ASSERT_TRUE(lib.add_folder(u"Locked").ok());
    ASSERT_TRUE(lib.add_item(u"Locked", u"Secret").ok());
    set_actions(*lib.at(1),
                {{4, act::kPress, 120, 0, 0}, {4, act::kRelease, 30, 0, 0}, {act::kMoveCode, act::kMove, 10, 5, -7}});
    std::vector<MacroStep> run;
    for (std::size_t i = 0; i < run_actions; ++i)
      run.push_back({static_cast<std::uint8_t>(4 + i % 20), act::kPress, 10, 0, 0});
    set_actions(*lib.at(2), run);
    set_actions(*lib.at(5), {{5, act::kPress, 10, 0, 0}, {5, act::kRelease, 10, 0, 0}});
    lib.at(5)->view().set(mac::locked, 1);
    ASSERT_TRUE(lib.save().ok());
    start_on("macro_btn");
  }
  static void set_actions(MacroRecord& m, const std::vector<MacroStep>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      View a = macro_action(m, i);
      a.set(act::code, steps[i].code);
      a.set(act::kind, steps[i].kind);
      a.set(act::delay, steps[i].delay);
      a.set(act::move_x, steps[i].move_x);
      a.set(act::move_y, steps[i].move_y);
    }
    m.view().set(mac::action_count, steps.size());
  }
  MacroLibrary on_disk() {
    MacroLibrary lib(data() / "macro.bin");
    EXPECT_TRUE(lib.load());
    return lib;
  }
  struct Step {
    int code, kind, delay;
    friend bool operator==(const Step&, const Step&) = default;
  };
  std::vector<Step> steps_on_disk(std::size_t index) {
    MacroLibrary lib = on_disk();
    std::vector<Step> out;
    for (std::size_t i = 0; i < lib.at(index)->view().get(mac::action_count); ++i) {
      const ConstView a = macro_action(*lib.at(index), i);
      out.push_back({a.get(act::code), a.get(act::kind), a.get(act::delay)});
    }
    return out;
  }
  ui::Control row(int r, const char* part) { return find("macro_action_list").row_control(r, part); }
  void give_button(std::size_t b, std::int32_t macro) {
    assign_macro(store().current().profile(0).button(b), b, macros(), macro, 0);
  }
  void record_click() { find("btn_record").click(); }
};

TEST_F(MacroPageTest, RowsShowTheirKindKeyAndDelay) {
  start_with_macros();
  EXPECT_EQ(items("macro_list"), (std::vector<std::u16string>{u"Jump", u"Run", u"Walk"}));
  find("macro_list").select(0);
  EXPECT_EQ(find("edit_macro_name").text(), u"Jump");
  ASSERT_EQ(find("macro_action_list").item_count(), 3);
  EXPECT_EQ(row(0, "key").text(), u"key_A");
  EXPECT_EQ(row(0, "key").background_image(), "skins/keyboard_key_action.png");
  EXPECT_EQ(row(0, "action").text(), u"key_down_action");
  EXPECT_EQ(row(0, "action").background_image(), "skins/macro_key_down.png");
  EXPECT_EQ(row(0, "delay").text(), u"120");
  EXPECT_EQ(row(1, "action").text(), u"key_up_action");
  EXPECT_EQ(row(2, "key").text(), u"mouse_move_text");
  EXPECT_EQ(row(2, "key").background_image(), "skins/move.png");
  EXPECT_EQ(row(2, "action").text(), u"X: 5 Y: -7");
  // The last row is selected and shown; the list tells how long one play takes.
  EXPECT_EQ(find("macro_action_list").current_index(), 2);
  EXPECT_TRUE(find("macro_mouse_move_hor").visible());
  EXPECT_FALSE(find("macro_key_hor").visible());
  EXPECT_EQ(find("edit_macro_action_y").text(), u"-7");
  EXPECT_EQ(find("macro_duration_label").text(), u"3 steps · 160 ms");
  find("macro_action_list").select(0);
  EXPECT_TRUE(find("macro_key_hor").visible());
  EXPECT_TRUE(find("edit_macro_action").visible());
  EXPECT_FALSE(find("macro_mouse_action_combo").visible());
  EXPECT_EQ(find("edit_macro_delay").text(), u"120");
}

TEST_F(MacroPageTest, TypedValuesKeepToTheirLimits) {
  start_with_macros();
  find("macro_list").select(0);  // Jump, index 1
  find("macro_action_list").select(0);
  struct Case {
    const char* field;
    const char* typed;
    std::u16string shown;
  };
  const Case cases[] = {{"edit_macro_delay", "5", u"10"}, {"edit_macro_delay", "65536", u"65535"},
                        {"edit_loop_time", "0", u"1"},    {"edit_loop_time", "300", u"255"},
                        {"edit_loop_time", "7", u"7"},    {"edit_default_delay", "70000", u"65535"}};
  for (const auto& c : cases) {
    enter(c.field, c.typed);
    EXPECT_EQ(find(c.field).text(), c.shown) << c.field << " " << c.typed;
  }
  MacroLibrary disk = on_disk();
  EXPECT_EQ(macro_action(*disk.at(1), 0).get(act::delay), 65535);
  EXPECT_EQ(disk.at(1)->view().get(mac::loop_count), 7);
  EXPECT_EQ(row(0, "delay").text(), u"65535");
  // Moves: filtered while typing, held to -127..127.
  find("macro_action_list").select(2);
  type("edit_insert_x", "12a3");
  EXPECT_EQ(find("edit_insert_x").text(), u"123");
  type("edit_insert_x", "1239");
  EXPECT_EQ(find("edit_insert_x").text(), u"127");
  enter("edit_macro_action_x", "-2x00");
  EXPECT_EQ(find("edit_macro_action_x").text(), u"-127");
  EXPECT_EQ(macro_action(*on_disk().at(1), 2).get(act::move_x), -127);
  EXPECT_EQ(row(2, "action").text(), u"X: -127 Y: -7");
}

TEST_F(MacroPageTest, PointerMovesGoAfterTheSelectionUpTo196Actions) {
  start_with_macros(195);
  find("macro_list").select(1);  // Run, index 2
  find("macro_action_list").select(0);
  find("edit_insert_x").set_text(u"3");
  find("edit_insert_y").set_text(u"-4");
  find("btn_insert_move").click();
  MacroLibrary disk = on_disk();
  ASSERT_EQ(disk.at(2)->view().get(mac::action_count), 196);
  EXPECT_EQ(macro_action(*disk.at(2), 1).get(act::code), act::kMoveCode);
  EXPECT_EQ(macro_action(*disk.at(2), 1).get(act::move_y), -4);
  EXPECT_EQ(find("macro_action_list").current_index(), 1);
  find("btn_insert_move").click();
  EXPECT_EQ(on_disk().at(2)->view().get(mac::action_count), 196);
}

TEST_F(MacroPageTest, MovingStopsAtTheEndsAndDeletingKeepsARow) {
  start_with_macros();
  find("macro_list").select(0);
  find("macro_action_list").select(0);
  find("btn_macro_move_up").click();
  find("macro_action_list").select(2);
  find("btn_macro_move_down").click();
  EXPECT_EQ(steps_on_disk(1), (std::vector<Step>{{4, 1, 120}, {4, 2, 30}, {0xF6, 0, 10}}));
  find("btn_macro_move_up").click();
  EXPECT_EQ(find("macro_action_list").current_index(), 1);
  EXPECT_EQ(row(1, "key").text(), u"mouse_move_text");
  EXPECT_EQ(steps_on_disk(1), (std::vector<Step>{{4, 1, 120}, {0xF6, 0, 10}, {4, 2, 30}}));
  find("macro_action_list").select(2);
  find("btn_macro_action_delete").click();
  EXPECT_EQ(find("macro_action_list").current_index(), 1);
  EXPECT_EQ(steps_on_disk(1), (std::vector<Step>{{4, 1, 120}, {0xF6, 0, 10}}));
  find("btn_macro_clear_all").click();
  EXPECT_EQ(find("macro_action_list").item_count(), 0);
  EXPECT_TRUE(steps_on_disk(1).empty());
  EXPECT_FALSE(find("macro_delay_hor").visible());
}

TEST_F(MacroPageTest, ProtectedMacroShowsNothingAndTakesNoEdit) {
  start_with_macros();
  const auto before = read_file(data() / "macro.bin", 64u << 20).bytes;
  find("macro_combo").select(1);
  EXPECT_NE(find("macro_list").item_image(0).find("skins/lock.png"), std::string::npos);
  find("macro_list").select(0);
  EXPECT_EQ(find("macro_action_list").item_count(), 0);
  EXPECT_EQ(find("edit_loop_time").text(), u"1");
  EXPECT_EQ(find("edit_macro_name").text(), u"");
  EXPECT_TRUE(find("macro_locked_label").visible());
  enter("edit_loop_time", "9");
  find("btn_insert_move").click();
  record_click();
  EXPECT_FALSE(find("btn_record").selected());
  EXPECT_EQ(read_file(data() / "macro.bin", 64u << 20).bytes, before);
}

TEST_F(MacroPageTest, DeletingAMacroShowsItsNeighbourAndEditsNoOther) {
  start_with_macros();
  give_button(2, 1);  // Jump, to be deleted
  find("macro_list").select(0);
  confirm_next();
  find("btn_delete_macro").click();
  EXPECT_EQ(items("macro_list"), (std::vector<std::u16string>{u"Run", u"Walk"}));
  EXPECT_EQ(find("macro_list").current_index(), 0);
  EXPECT_EQ(find("edit_macro_name").text(), u"Run");
  EXPECT_EQ(find("macro_action_list").item_count(), 5);
  EXPECT_EQ(button(2).get(btn::function_code), default_function(2));
  // Run is at index 1 now; the loop count reaches it and nothing else.
  enter("edit_loop_time", "4");
  MacroLibrary disk = on_disk();
  EXPECT_EQ(disk.name_of(1), u"Run");
  EXPECT_EQ(disk.at(1)->view().get(mac::loop_count), 4);
  EXPECT_EQ(disk.at(2)->view().get(mac::loop_count), 1);
  // Down to the only macro, then none: the editor empties.
  confirm_next();
  find("btn_delete_macro").click();
  confirm_next();
  find("btn_delete_macro").click();
  EXPECT_TRUE(items("macro_list").empty());
  EXPECT_EQ(find("edit_loop_time").text(), u"1");
  EXPECT_EQ(find("edit_macro_name").text(), u"");
  EXPECT_EQ(find("macro_action_list").item_count(), 0);
  EXPECT_EQ(items("macro_combo"), (std::vector<std::u16string>{u"Games", u"Locked"}));
}

// The page opens again on the macro last edited, in its folder; names no longer in the library
// leave it on the first folder as before.
TEST_F(MacroPageTest, ThePageReopensWithTheMacroLastEdited) {
  start_with_macros();
  find("macro_combo").select(1);  // Locked
  find("macro_combo").select(0);  // Games
  find("macro_list").select(2);   // Walk
  enter("edit_loop_time", "3");
  find("macro_list").select(0);  // only looked at
  window.reset();
  start_on("macro_btn");
  EXPECT_EQ(find("macro_combo").current_index(), 0);
  EXPECT_EQ(find("macro_list").current_index(), 2);
  EXPECT_EQ(find("edit_macro_name").text(), u"Walk");
  EXPECT_EQ(find("edit_loop_time").text(), u"3");
  // Renamed elsewhere: the first folder, nothing loaded.
  {
    MacroLibrary lib(data() / "macro.bin");
    ASSERT_TRUE(lib.load());
    ASSERT_TRUE(lib.rename_item(3, u"Stroll").ok());
  }
  window.reset();
  start_on("macro_btn");
  EXPECT_EQ(find("macro_list").current_index(), -1);
  EXPECT_EQ(find("edit_macro_name").text(), u"");
}

TEST_F(MacroPageTest, EditsReachTheButtonsThatCarryTheMacro) {
  start_with_macros();
  give_button(3, 1);
  find("macro_list").select(0);
  find("macro_action_list").select(1);
  const int redraws_before = redraws;
  enter("edit_macro_delay", "250");
  EXPECT_EQ(button_macro_action(button(3), 1).get(act::delay), 250);
  EXPECT_EQ(redraws, redraws_before + 1);
  // Renamed from the name field: the button's copy follows.
  name_next(u"Hop");
  enter("edit_macro_name", "Hop");
  EXPECT_EQ(button(3).get(btn::item_name), u"Hop");
  EXPECT_EQ(items("macro_list")[0], u"Hop");
}

// ---- the recorder --------------------------------------------------------------------------------

TEST_F(MacroPageTest, RecordingKeysAndClicksAwayFromTheRecordButton) {
  start_with_macros();
  find("macro_list").select(2);          // Walk: empty, index 3
  find("macro_delay_option_1").click();  // every step 10 ms
  record_click();
  ASSERT_TRUE(find("btn_record").selected());
  EXPECT_EQ(find("btn_record").text(), u"stop_recording_text");
  // The pointer is on the record button: clicks there are not recorded.
  pointer("btn_record", true);
  hook_mouse(hook, 513);
  hook_mouse(hook, 514);
  pointer("btn_record", false);
  // Held: the press repeats; the wheel adds nothing.
  for (int i = 0; i < 4; ++i) hook_key(hook, kVkA, false);
  hook_key(hook, kVkA, true);
  hook_mouse(hook, 522);
  hook_mouse(hook, 516);
  hook_mouse(hook, 517);
  pump();
  EXPECT_EQ(find("macro_action_list").item_count(), 4);
  // Stopping: the press of the click on the record button got in before the pointer's arrival
  // there was handled; it is not kept either.
  hook_mouse(hook, 513);
  pump();
  pointer("btn_record", true);
  record_click();
  pump();
  EXPECT_FALSE(find("btn_record").selected());
  EXPECT_EQ(find("btn_record").text(), u"start_recording_text");
  EXPECT_EQ(hook.keyboard, nullptr);
  EXPECT_EQ(hook.mouse, nullptr);
  EXPECT_EQ(steps_on_disk(3), (std::vector<Step>{{4, 1, 10}, {4, 2, 10}, {0xF1, 1, 10}, {0xF1, 2, 10}}));
  // Events still queued after the end change nothing.
  hook.keyboard = window.get();
  hook.keyboard_on = true;
  hook_tap(hook, kVkB);
  pump();
  EXPECT_EQ(steps_on_disk(3).size(), 4u);
}

TEST_F(MacroPageTest, RecordingWithASelectionInsertsAndStopsAtTwoHundred) {
  start_with_macros(199);
  find("macro_list").select(1);  // Run, index 2
  find("macro_action_list").select(3);
  find("edit_default_delay").set_text(u"70000");
  record_click();
  EXPECT_EQ(find("edit_default_delay").text(), u"65535") << "a 16-bit delay must not wrap";
  hook_tap(hook, kVkB);
  ASSERT_TRUE(pump_until([&] { return !find("btn_record").selected(); }));
  const auto steps = steps_on_disk(2);
  ASSERT_EQ(steps.size(), 200u);
  EXPECT_EQ(steps[4], (Step{5, 1, 10}));
  EXPECT_EQ(steps[3].code, 4 + 3) << "the selected action keeps its place and its pause";
  EXPECT_EQ(steps[3].delay, 10);
  // Full: the next recording is refused.
  record_click();
  EXPECT_FALSE(find("btn_record").selected());
}

TEST_F(MacroPageTest, DefaultDelayGoesToEveryStepButTheLast) {
  start_with_macros();
  find("macro_list").select(2);  // Walk
  find("edit_default_delay").set_text(u"70000");
  record_click();
  pointer("btn_record", false);
  hook_tap(hook, kVkA);
  hook_mouse(hook, 516);
  pump();
  record_click();
  EXPECT_EQ(steps_on_disk(3), (std::vector<Step>{{4, 1, 65535}, {4, 2, 65535}, {0xF1, 1, 10}}));
}

TEST_F(MacroPageTest, KeyCaptureGivesTheSelectedActionTheKey) {
  start_with_macros();
  give_button(1, 1);
  find("macro_list").select(0);
  find("macro_action_list").select(1);  // A up
  // The focus alone captures nothing: Tab may pass through the field.
  focus_in("edit_macro_action");
  EXPECT_EQ(hook.keyboard, nullptr);
  // Activated (a click, or Space or Enter on it), it takes one key.
  test::mouse_on(find("edit_macro_action"), QEvent::MouseButtonPress, QPoint(4, 4));
  ASSERT_EQ(hook.keyboard, window.get());
  EXPECT_TRUE(hook.keyboard_on);
  EXPECT_TRUE(find("edit_macro_action").capturing());
  hook_key(hook, 0x20, true);  // the release of a key that activated it: no key
  hook_key(hook, kVkB, false);
  pump();
  EXPECT_EQ(steps_on_disk(1)[1], (Step{5, 2, 30}));
  EXPECT_EQ(find("edit_macro_action").text(), u"B");
  EXPECT_EQ(row(1, "key").text(), u"key_B");
  EXPECT_EQ(button_macro_action(button(1), 1).get(act::code), 5);
  hook_key(hook, kVkB, true);
  pump();
  EXPECT_FALSE(find("edit_macro_action").capturing()) << "one key, then the keyboard is free";
  EXPECT_EQ(hook.keyboard, nullptr);
  hook.keyboard = window.get();  // a Tab still queued: it is no key of the step
  hook.keyboard_on = true;
  hook_tap(hook, 0x09);
  pump();
  EXPECT_EQ(steps_on_disk(1)[1], (Step{5, 2, 30}));
  focus_out("edit_macro_action");
}

// A recording is stopped from the keyboard by the stop key, named beside the record button, which
// is not recorded; the record button keeps the focus and the keys meanwhile.
TEST_F(MacroPageTest, TheStopKeyEndsARecordingWithOnlyTheTypedKeys) {
  start_with_macros();
  find("macro_list").select(2);  // Walk: empty, index 3
  find("macro_delay_option_1").click();
  EXPECT_EQ(find("record_stop_key_label").text(), u"record_stop_key_text");
  record_click();
  ASSERT_TRUE(find("btn_record").selected());
  EXPECT_TRUE(find("btn_record").capturing());
  // Space on the focused record button is a key of the recording, not a click that stops it.
  QTest::keyClick(widget(find("btn_record")), Qt::Key_Space);
  pump();
  EXPECT_TRUE(find("btn_record").selected());
  // A click into a field of the page does not take the keys from the record button.
  window->show();
  ASSERT_TRUE(pump_until([&] { return widget(find("btn_record"))->window()->isActiveWindow(); }));
  find("edit_loop_time").set_focus();
  ASSERT_TRUE(pump_until([&] { return find("btn_record").focused(); }));
  hook_tap(hook, 0x20);
  hook_tap(hook, kVkA);
  hook_key(hook, MacroRecorder::kStopKey, false);
  pump();
  EXPECT_FALSE(find("btn_record").selected());
  EXPECT_FALSE(find("btn_record").capturing());
  EXPECT_EQ(hook.keyboard, nullptr);
  hook.keyboard = window.get();
  hook.keyboard_on = true;
  hook_key(hook, MacroRecorder::kStopKey, true);
  pump();
  EXPECT_EQ(steps_on_disk(3), (std::vector<Step>{{44, 1, 10}, {44, 2, 10}, {4, 1, 10}, {4, 2, 10}}));
}

TEST_F(MacroPageTest, WithoutAGlobalHookThePageSaysWhatItCanRecord) {
  hook.reach = HookReach::own_windows;
  start_with_macros();
  EXPECT_TRUE(find("record_reach_label").visible());
  EXPECT_EQ(find("record_reach_label").text(), u"record_reach_window_text");
  EXPECT_TRUE(find("btn_record").enabled());
  // Where reading the input devices would record every window, the note says how to get there.
  window.reset();
  hook.advice = HookAdvice::join_input_group;
  start();
  EXPECT_EQ(find("record_reach_label").text(), u"record_reach_input_group_text");
  EXPECT_TRUE(find("btn_record").enabled());
  window.reset();
  hook.reach = HookReach::none;
  start();
  EXPECT_EQ(find("record_reach_label").text(), u"record_reach_none_text");
  EXPECT_FALSE(find("btn_record").enabled());
}

TEST_F(MacroPageTest, MenusCarryTheMacroCommands) {
  start_with_macros();
  find("btn_menu_macro_floder").click();
  ASSERT_TRUE(window->menu_open());
  EXPECT_EQ(window->menu_items(), (std::vector<std::string>{"rename_macro_dir", "import_macro_dir", "export_macro_dir",
                                                            "export_pw_macro_dir"}));
  find("btn_menu_macro").click();
  EXPECT_EQ(window->menu_items(),
            (std::vector<std::string>{"rename_macro", "import_macro", "export_macro", "export_pw_macro"}));
  window->close_menu();
  // A folder exported and imported under another name comes back whole.
  const auto file = home.path() / "Old.mbins";
  ui::seam::answer_file_dialog(file);
  menu("export_macro_dir");
  ui::seam::answer_file_dialog(file);
  menu("import_macro_dir");
  EXPECT_EQ(items("macro_combo"), (std::vector<std::u16string>{u"Games", u"Locked", u"Old"}));
  EXPECT_EQ(find("macro_combo").current_index(), 2);
  EXPECT_EQ(items("macro_list"), (std::vector<std::u16string>{u"Jump", u"Run", u"Walk"}));
}

}  // namespace
}  // namespace tarn
