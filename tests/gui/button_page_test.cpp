// The button page and its dialogs, driven by control name through the real adapter.

#include "pages/button_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dialogs/modal.hpp"
#include "dialogs/select_macro_wnd.hpp"
#include "dialogs/shortcut_wnd.hpp"
#include "gui_input.hpp"
#include "gui_support.hpp"
#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "store/functions.hpp"

// Qt last: its keywords (slots, emit) are names in the headers above.
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tarn {
namespace {

using test::MainWindowFixture;
using test::pump;
using ui::seam::answer_modal;
using ui::seam::take_modal_log;

// Handles events until `done` holds; generous, for a machine busy with other work.
bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ui::Toolkit::process_events();
  }
  return true;
}

// A click on a key field (which activates it).
void activate(ui::Control field) {
  test::mouse_on(field, QEvent::MouseButtonPress, QPoint(4, 4));
  test::mouse_on(field, QEvent::MouseButtonRelease, QPoint(4, 4));
  pump();
}

class ButtonPageTest : public ::testing::Test, public MainWindowFixture {
 protected:
  ~ButtonPageTest() override {
    EXPECT_FALSE(ui::seam::pending_answers());
    ui::seam::clear_answers();
    take_modal_log();
  }

  // The window with its button page; labels follow the records after refresh().
  void page() { start(); }
  void refresh() { window->refresh_profile_pages(); }

  ConfigRecord& config() { return store().current(); }
  View button(std::size_t b, std::size_t profile = 0) { return config().profile(profile).button(b); }
  int code(std::size_t b, std::size_t profile = 0) { return button(b, profile).get(btn::function_code); }

  // What a user does: click button control n, then a menu item.
  void assign(int n, const char* item) {
    find(("button" + std::to_string(n) + "_btn").c_str()).click();
    pump();
    ASSERT_TRUE(window->menu_open());
    ASSERT_TRUE(window->choose_menu_item(item)) << item;
    pump();
  }
  std::vector<std::string> dialogs_shown() {
    std::vector<std::string> out;
    for (const auto& r : take_modal_log()) out.push_back(r.window_class + (r.message.empty() ? "" : ":" + r.message));
    return out;
  }
};

TEST_F(ButtonPageTest, LabelsShowPlainAndCompoundFunctions) {
  page();
  button(0).set(btn::function_code, fn::kShortcut);
  button(0).set(btn::shortcut_modifiers, 0x05);
  button(0).set(btn::shortcut_key, 6);
  button(1).set(btn::function_code, fn::kMacro);
  button(1).set(btn::item_folder, u"Work");
  button(1).set(btn::item_name, u"Paste twice");
  button(1).set(btn::macro_index, 0);
  button(2).set(btn::function_code, fn::kGun);
  button(2).set(btn::item_folder, u"Rifles");
  button(2).set(btn::item_name, u"AK");
  button(3).set(btn::function_code, 33);
  button(4).set(btn::function_code, 39);  // no menu item: shown as left click
  refresh();
  EXPECT_EQ(find("button1_btn").text(), u"Ctrl+Alt+C");
  // The name first: it tells the buttons apart when the label is cut.
  EXPECT_EQ(find("button2_btn").text(), u"Paste twice (macro, Work)");
  EXPECT_EQ(find("button3_btn").text(), u"⚠ AK (recoil copy, no longer in the library)");
  EXPECT_EQ(find("button4_btn").text(), u"copy_text");
  EXPECT_EQ(find("button5_btn").text(), u"click_text");
  EXPECT_EQ(find("button16_btn").text(), u"scroll_down_text");
}

TEST_F(ButtonPageTest, TheLastLeftClickIsKeptButButtonFourteenNeverCounts) {
  page();
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  assign(1, "menu");
  EXPECT_EQ(dialogs_shown(), std::vector<std::string>{"MsgWnd:one_left_click_text"});
  EXPECT_EQ(code(0), fn::kLeftClick);
  // Buttons 14 and 15 are not among those that keep it: anything may go there.
  assign(15, "menu");
  EXPECT_EQ(code(14), 2);
  button(14).set(btn::function_code, fn::kLeftClick);
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  assign(1, "dpi_up");
  EXPECT_EQ(dialogs_shown(), std::vector<std::string>{"MsgWnd:one_left_click_text"});
  // A gun trigger stands in for the left click.
  button(3).set(btn::function_code, fn::kGunTrigger);
  assign(1, "menu");
  EXPECT_EQ(code(0), 2);
  EXPECT_TRUE(dialogs_shown().empty());
}

TEST_F(ButtonPageTest, ProfileSwitchesReachAllFiveProfilesOtherFunctionsOnlyTheCurrentOne) {
  page();
  find("option_wenjian_3").click();
  pump();
  assign(6, "wenjian_up");
  for (std::size_t p = 0; p < 5; ++p) EXPECT_EQ(code(5, p), fn::kProfileUp) << p;
  EXPECT_EQ(find("button6_btn").text(), u"wenjian_up_text");
  assign(7, "mode_switch");
  for (std::size_t p = 0; p < 5; ++p) EXPECT_EQ(code(6, p), p == 2 ? fn::kModeSwitch : 50) << p;
  assign(8, "copy");
  EXPECT_EQ(code(7, 2), 33);
  EXPECT_EQ(code(7, 0), fn::kOff);
}

TEST_F(ButtonPageTest, AProfileSwitchMayNotTakeAnotherProfilesLastLeftClick) {
  page();
  // Profile 4 clicks left with button 5 only.
  button(0, 3).set(btn::function_code, 2);
  button(5, 3).set(btn::function_code, fn::kLeftClick);
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  assign(6, "wenjian_cycle");
  EXPECT_EQ(dialogs_shown(), std::vector<std::string>{"MsgWnd:one_left_click_text"});
  for (std::size_t p = 0; p < 5; ++p) EXPECT_NE(code(5, p), fn::kProfileCycle) << p;
}

TEST_F(ButtonPageTest, AFourthGunIsRefusedWithoutAWordAButtonWithAGunReopensTheDialog) {
  page();
  button(7, 0).set(btn::function_code, fn::kGun);
  button(8, 0).set(btn::function_code, fn::kGun);
  button(9, 3).set(btn::function_code, fn::kGun);
  assign(11, "select_gun");
  EXPECT_TRUE(dialogs_shown().empty());  // strict mode would log any dialog
  EXPECT_EQ(code(10), fn::kOff);
  answer_modal("SelectGunWnd", [](ui::Window& w) { w.find("cancel_btn").click(); });
  assign(8, "select_gun");
  EXPECT_EQ(dialogs_shown(), std::vector<std::string>{"SelectGunWnd"});
  EXPECT_EQ(code(7), fn::kGun);
}

TEST_F(ButtonPageTest, TheMenuOpensBelowAButtonOrAboveItNearTheScreensBottom) {
  page();
  const ui::Rect w = window->rect();
  for (int n : {1, 10}) {
    find(("button" + std::to_string(n) + "_btn").c_str()).click();
    pump();
    ASSERT_TRUE(window->menu_open());
    const ui::Rect b = find(("button" + std::to_string(n) + "_btn").c_str()).position();
    const int height = CButtonPage::kMenuItemHeight * window->menu_visible_items();
    EXPECT_EQ(window->menu_visible_items(), 10);
    const bool room_below = w.top + b.bottom + height < ui::screen_height();
    EXPECT_EQ(window->menu_rect().left, w.left + b.left) << n;
    EXPECT_EQ(window->menu_rect().top, room_below ? w.top + b.bottom : w.top + b.top - height - 4) << n;
    EXPECT_EQ(room_below, n == 1) << "screen height " << ui::screen_height();
    window->close_menu();
  }
}

// ---- macros and guns ---------------------------------------------------------------------------

class SelectionTest : public ButtonPageTest {
 protected:
  // Three folders; the wanted item is the second of the third folder, and locked.
  template <typename Library>
  std::size_t fill(Library& library) {
    for (const char16_t* f : {u"Alpha", u"Beta", u"Gamma"}) EXPECT_TRUE(library.add_folder(f).ok());
    EXPECT_TRUE(library.add_item(u"Alpha", u"one").ok());
    EXPECT_TRUE(library.add_item(u"gamma", u"two").ok());
    const std::size_t wanted = library.add_item(u"Gamma", u"three").index;
    library.records()[wanted].view().set(Library::traits_type::locked, 1);
    EXPECT_TRUE(library.save().ok());
    return wanted;
  }
};

TEST_F(SelectionTest, AMacroIsCopiedIntoTheButtonWithItsRepeatOption) {
  page();
  auto& macros = window->core().macros;
  const std::size_t wanted = fill(macros);
  MacroRecord& m = macros.records()[wanted];
  m.view().set(mac::action_count, 2);
  m.view().set(mac::loop_count, 3);
  macro_action(m, 0).set(act::code, 4);
  macro_action(m, 1).set(act::code, 5);
  answer_modal("SelectMacroWnd", [](ui::Window& w) {
    w.find("macro_combo").select(2);
    EXPECT_EQ(w.find("macro_list").item_count(), 2);
    EXPECT_EQ(w.find("macro_list").item_image(1), kLockImage);
    EXPECT_EQ(w.find("macro_list").item_image(0), "");
    w.find("macro_list").select(1);
    w.find("repeat_3").click();
    w.find("ok_btn").click();
  });
  assign(4, "select_macro");
  EXPECT_EQ(dialogs_shown(), std::vector<std::string>{"SelectMacroWnd"});
  const View b = button(3);
  EXPECT_EQ(b.get(btn::function_code), fn::kMacro);
  EXPECT_EQ(b.get(btn::macro_index), static_cast<std::int32_t>(wanted));
  EXPECT_EQ(b.get(btn::repeat_mode), 2);
  EXPECT_EQ(b.get(btn::item_folder), u"Gamma");
  EXPECT_EQ(b.get(btn::item_name), u"three");
  EXPECT_EQ(b.get(btn::item_count), 2);
  EXPECT_EQ(b.get(btn::item_loop), 3u);
  EXPECT_EQ(button_macro_action(b, 1).get(act::code), 5);
  EXPECT_EQ(find("button4_btn").text(), u"three (macro, Gamma)");
}

TEST_F(SelectionTest, TheGunDialogPreselectsAndAFolderChangeClearsTheChoice) {
  page();
  auto& guns = window->core().guns;
  const std::size_t wanted = fill(guns);
  GunRecord& g = guns.records()[wanted];
  g.view().set(gunrec::bullet_count, 7);
  g.view().set(gunrec::gun_loop, 2);
  gun_bullet(g, 6).set(bullet::move_y, 9);

  // Picked: the gun and its options are copied; the colour comes from the colour picker.
  answer_modal("SelectGunWnd", [](ui::Window& w) {
    EXPECT_EQ(w.find("btn_gun_color").color(), 0xFFFF0000u);  // red, the colour of a new gun button
    w.find("gun_combo").select(2);
    w.find("gun_list").select(1);
    w.find("repeat_2").click();
    answer_modal("SelectColorWnd", [](ui::Window& picker) {
      test::type_text(picker.find("r_edit"), "0");
      test::type_text(picker.find("g_edit"), "255");
      picker.find("ok_btn").click();
    });
    w.find("btn_gun_color").click();
    EXPECT_EQ(w.find("btn_gun_color").color(), 0xFF00FF00u);
    w.find("ok_btn").click();
  });
  assign(5, "select_gun");
  View b = button(4);
  EXPECT_EQ(b.get(btn::function_code), fn::kGun);
  EXPECT_EQ(b.get(btn::gun_index), static_cast<std::int32_t>(wanted));
  EXPECT_EQ(b.get(btn::repeat_mode), 1);
  EXPECT_EQ(b.get(btn::gun_option), 0x00FF00u);
  EXPECT_EQ(b.get(btn::item_count), 7);
  EXPECT_EQ(b.get(btn::item_loop), 2u);
  EXPECT_EQ(button_gun_bullet(b, 6).get(bullet::move_y), 9);

  // Reopened: the timer selects the gun's folder and the gun; another folder clears the choice,
  // and OK without a gun gives the button its default function.
  answer_modal("SelectGunWnd", [&](ui::Window& w) {
    EXPECT_EQ(w.find("repeat_2").selected(), true);
    EXPECT_EQ(w.find("btn_gun_color").color(), 0xFF00FF00u);
    ASSERT_TRUE(wait_until([&] { return w.find("gun_list").current_index() == 1; }));
    EXPECT_EQ(w.find("gun_combo").current_index(), 2);
    w.find("gun_combo").select(1);
    EXPECT_EQ(w.find("gun_list").item_count(), 0);
    w.find("ok_btn").click();
  });
  assign(5, "select_gun");
  EXPECT_EQ(code(4), 5);  // button 4's default: backward
  EXPECT_EQ(button(4).get(btn::gun_index), -1);
  EXPECT_EQ(button(4).get(btn::gun_option), 0x00FF00u);
  EXPECT_EQ(find("button5_btn").text(), u"backward_text");
  take_modal_log();
}

// A macro and a gun share the repeat option: asking a gun button for a macro and cancelling must
// not take the gun's option, nor the other way round; no cancelled dialog touches the record.
TEST_F(ButtonPageTest, ACancelledChoiceLeavesTheButtonAsItWas) {
  page();
  struct Case {
    std::uint8_t function;
    const char* item;
    const char* dialog;
  };
  for (const Case& c : {Case{fn::kGun, "select_macro", "SelectMacroWnd"},
                        Case{fn::kMacro, "select_gun", "SelectGunWnd"}, Case{fn::kMacro, "shortcut", "ShortcutWnd"}}) {
    View b = button(4);
    b.set(btn::function_code, c.function);
    b.set(btn::gun_index, 1);
    b.set(btn::macro_index, 1);
    b.set(btn::repeat_mode, 2);
    b.set(btn::gun_option, 0x00FF00u);
    b.set(btn::shortcut_modifiers, 0x03);
    b.set(btn::shortcut_key, 6);
    const std::vector<std::uint8_t> before(b.bytes().begin(), b.bytes().end());
    answer_modal(c.dialog, [](ui::Window& w) { w.find("cancel_btn").click(); });
    assign(5, c.item);
    EXPECT_EQ(dialogs_shown(), std::vector<std::string>{c.dialog});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b.bytes().begin(), b.bytes().end())) << c.item;
    EXPECT_EQ(b.get(btn::repeat_mode), 2) << c.item;
  }
}

TEST_F(SelectionTest, ThePreselectionKeepsTheChoiceWhenNothingElseIsPicked) {
  page();
  auto& macros = window->core().macros;
  const std::size_t wanted = fill(macros);
  CSelectMacroWnd dialog(macros, static_cast<std::int32_t>(wanted), 1);
  answer_modal("SelectMacroWnd", [&](ui::Window& w) {
    EXPECT_EQ(w.find("macro_list").item_count(), 0);  // nothing before the timer
    ASSERT_TRUE(wait_until([&] { return w.find("macro_list").current_index() == 1; }));
    EXPECT_EQ(w.find("macro_combo").current_index(), 2);
    w.find("ok_btn").click();
  });
  const int result = run_modal(dialog, window.get(), "SelectMacroWnd", true, [&](ui::Window& w) {
    w.find(dialog.list_name()).set_timer(kPreselectTimer, kPreselectPeriodMs);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.selected(), static_cast<std::int32_t>(wanted));
  EXPECT_EQ(dialog.repeat_option(), 1);
  EXPECT_FALSE(find("disable_window_ver").visible());
}

// ---- folder deletes ------------------------------------------------------------------------------

// A folder delete leaves the buttons carrying its macros and patterns their copies: they keep
// their function, name no library record from then on and say so, and the mouse still gets
// them. The question counted them first.
TEST_F(ButtonPageTest, AFolderDeleteLeavesItsButtonsWorkingCopiesOutsideTheLibrary) {
  {
    MacroLibrary macros(home / "Data" / "macro.bin");
    ASSERT_TRUE(macros.load());
    ASSERT_TRUE(macros.add_folder(u"Work").ok());
    ASSERT_TRUE(macros.add_item(u"Work", u"Paste twice").ok());  // 1
    ASSERT_TRUE(macros.add_folder(u"Games").ok());
    ASSERT_TRUE(macros.add_item(u"Games", u"Jump").ok());  // 3
    View a = macro_action(*macros.at(1), 0);
    a.set(act::code, 6);
    a.set(act::kind, act::kPress);
    a.set(act::delay, 10);
    macros.at(1)->view().set(mac::action_count, 1);
    ASSERT_TRUE(macros.save().ok());
    GunLibrary guns(home / "Data" / "gun.bin");
    ASSERT_TRUE(guns.load());
    ASSERT_TRUE(guns.add_folder(u"Rifles").ok());
    ASSERT_TRUE(guns.add_item(u"Rifles", u"AK").ok());  // 1
    ASSERT_TRUE(guns.save().ok());
  }
  page();
  assign_macro(button(3), 3, window->core().macros, 1, 0);
  assign_macro(button(5), 5, window->core().macros, 3, 0);
  assign_gun(button(4), 4, window->core().guns, 1, 0, 0x0000FF);
  refresh();
  EXPECT_EQ(find("button4_btn").text(), u"Paste twice (macro, Work)");

  std::u16string asked;
  auto delete_first_folder = [&](const char* page_button, const char* delete_button) {
    find(page_button).click();
    pump();
    answer_modal("MsgWnd", [&](ui::Window& w) {
      asked = w.find("label_string").text();
      w.find("ok_btn").click();
    });
    find(delete_button).click();
    pump();
  };
  delete_first_folder("macro_btn", "btn_delete_macro_floder");
  EXPECT_NE(asked.find(u"Buttons using them: 1."), std::u16string::npos) << utf16_to_utf8(asked);
  delete_first_folder("gun_btn", "btn_delete_gun_floder");
  EXPECT_NE(asked.find(u"Buttons using them: 1."), std::u16string::npos) << utf16_to_utf8(asked);
  settle();

  EXPECT_EQ(code(3), fn::kMacro);
  EXPECT_EQ(button(3).get(btn::macro_index), -1);
  EXPECT_EQ(button(3).get(btn::item_name), u"Paste twice");
  EXPECT_EQ(button_macro_action(button(3), 0).get(act::code), 6);
  EXPECT_EQ(code(4), fn::kGun);
  EXPECT_EQ(button(4).get(btn::gun_index), -1);
  EXPECT_EQ(button(5).get(btn::macro_index), 1) << "Jump moved down with the library";
  find("key_btn").click();
  pump();
  EXPECT_EQ(find("button4_btn").text(), u"⚠ Paste twice (macro copy, no longer in the library)");
  EXPECT_EQ(find("button5_btn").text(), u"⚠ AK (recoil copy, no longer in the library)");
  // The stored configuration holds the same.
  ConfigStore on_disk(home / "Data");
  ASSERT_TRUE(on_disk.load(3389, u"P", u"O", nullptr));
  EXPECT_EQ(on_disk.current().profile(0).button(3).get(btn::function_code), fn::kMacro);
  EXPECT_EQ(on_disk.current().profile(0).button(3).get(btn::macro_index), -1);

  // The mouse gets both buttons as before.
  find("btn_apply").click();
  ASSERT_TRUE(wait_until([&] { return !find("ring_ver").visible(); }));
  settle();
  const auto& memory = mouse->memory();
  EXPECT_EQ(memory.buttons[0][4 * 3], 9) << "a macro entry";
  EXPECT_EQ(memory.buttons[0][4 * 4], 11) << "a gun entry";
  EXPECT_EQ(memory.data.count(memory.buttons[0][4 * 3 + 2]), 1u) << "the macro's data block";
}

// ---- key combinations --------------------------------------------------------------------------

TEST_F(ButtonPageTest, TheShortcutDialogShowsTheButtonsCombinationAndCancelKeepsIt) {
  page();
  button(9).set(btn::function_code, fn::kShortcut);
  button(9).set(btn::shortcut_modifiers, 0x03);
  button(9).set(btn::shortcut_key, 6);
  answer_modal("ShortcutWnd", [this](ui::Window& w) {
    EXPECT_TRUE(find("disable_window_ver").visible());
    const bool expected[] = {true, true, false, false};
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(w.find("check_flag_%d", n).selected(), expected[n - 1]) << n;
    EXPECT_EQ(w.find("edit_key").text(), u"key_C");
    w.find("check_flag_3").click();
    w.send_message(ui::msg::kHookKeyboard, 0x41, 0);
    EXPECT_EQ(w.find("edit_key").text(), u"key_C") << "not captured before the field is activated";
    activate(w.find("edit_key"));
    EXPECT_EQ(w.find("edit_key").text(), u"shortcut_press_key_text");
    w.send_message(ui::msg::kHookKeyboard, 0x42, 0);
    EXPECT_EQ(w.find("edit_key").text(), u"key_B");
    w.find("cancel_btn").click();
  });
  assign(10, "shortcut");
  EXPECT_EQ(code(9), fn::kShortcut);
  EXPECT_EQ(button(9).get(btn::shortcut_modifiers), 0x03);
  EXPECT_EQ(button(9).get(btn::shortcut_key), 6);
  EXPECT_FALSE(find("disable_window_ver").visible());
}

TEST_F(ButtonPageTest, TheLastKeyEventWinsAndModifiersComeFromTheBoxes) {
  page();
  struct Event {
    std::uintptr_t vk;  // 0: the field is activated (a click)
    std::intptr_t release;
  };
  constexpr Event kActivate{0, 0};
  const struct {
    std::vector<Event> events;
    int key;
  } cases[] = {
      {{kActivate, {0x41, 0}, {0x42, 0}, {0x42, 1}, {0x41, 1}}, 4},  // A down, B down, B up, A up: A
      // One key per activation: once it is let go, keys go where they would go anyway.
      {{kActivate, {0x41, 0}, {0x41, 1}, {0x42, 0}, {0x42, 1}}, 4},
      {{kActivate, {0x41, 0}, {0x41, 1}, kActivate, {0x42, 0}, {0x42, 1}}, 5},
      // The release of the Space or Enter that activated the field is no key.
      {{kActivate, {0x20, 1}, {0x0D, 1}, {0x43, 0}, {0x43, 1}}, 6},
      {{kActivate, {0x6C, 0}}, 88},  // the separator: keypad Enter
      {{kActivate, {0x0D, 0}}, 40},
      {{kActivate, {0xA2, 0}}, 224},  // left Ctrl is a key like any other
      {{kActivate, {0xAF, 0}}, 0},    // no row: no key
  };
  for (const auto& c : cases) {
    answer_modal("ShortcutWnd", [&](ui::Window& w) {
      w.find("check_flag_4").click();
      for (const Event& e : c.events) {
        if (e.vk == 0)
          activate(w.find("edit_key"));
        else
          w.post_message(ui::msg::kHookKeyboard, e.vk, e.release);
        pump();
      }
      w.find("ok_btn").click();
    });
    assign(9, "shortcut");
    EXPECT_EQ(code(8), fn::kShortcut);
    EXPECT_EQ(button(8).get(btn::shortcut_key), c.key);
    EXPECT_EQ(button(8).get(btn::shortcut_modifiers), kModWin);
    button(8).set(btn::function_code, fn::kOff);  // the next run starts from a cleared combination
  }
  take_modal_log();
}

// From the keyboard alone: Tab passes the key field, Space or Enter on it captures one key (even
// Escape), then Tab leaves it and Enter confirms the dialog. The window's own hook sees the keys.
TEST_F(ButtonPageTest, TheKeyboardAloneGivesAKeyLeavesTheFieldAndConfirms) {
  page();
  ASSERT_EQ(window->input_hook().backend(), "window");
  answer_modal("ShortcutWnd", [](ui::Window& w) {
    w.show();
    w.bring_to_front();
    QWidget* root = static_cast<QWidget*>(w.find("edit_key").widget())->window();
    ASSERT_TRUE(wait_until([&] { return root->isActiveWindow(); }));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
      QTest::keyClick(root->windowHandle(), key, mods);
      pump();
    };
    auto field = w.find("edit_key");
    const std::u16string before = field.text();
    field.set_focus();
    ASSERT_TRUE(wait_until([&] { return field.focused(); }));
    press(Qt::Key_Tab);  // passes the field: no key
    EXPECT_TRUE(w.find("cancel_btn").focused());
    EXPECT_EQ(field.text(), before);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(field.focused());
    press(Qt::Key_Q);  // typed without activation: nothing
    EXPECT_EQ(field.text(), before);
    press(Qt::Key_Space);
    EXPECT_TRUE(field.capturing());
    press(Qt::Key_Escape);  // a key to capture, not a cancel
    ASSERT_TRUE(wait_until([&] { return !field.capturing(); }));
    EXPECT_EQ(field.text(), u"key_Esc");
    press(Qt::Key_Enter);  // on the field again: a new capture, not OK
    EXPECT_TRUE(field.capturing());
    press(Qt::Key_X);
    ASSERT_TRUE(wait_until([&] { return !field.capturing(); }));
    press(Qt::Key_Tab);
    EXPECT_TRUE(w.find("cancel_btn").focused());
    press(Qt::Key_Tab);
    EXPECT_TRUE(w.find("ok_btn").focused());
    press(Qt::Key_Return);
  });
  assign(9, "shortcut");
  EXPECT_EQ(code(8), fn::kShortcut);
  EXPECT_EQ(button(8).get(btn::shortcut_key), 27);
  EXPECT_EQ(find("button9_btn").text(), u"X");
}

}  // namespace
}  // namespace tarn
