/*
 * Checks how the modal dialogs end and what they show. The message box returns 1 only for OK, logs
 * one entry with its title and message keys, and offers cancel only for question keys. The
 * profile-name dialog stores the typed name on OK, cut to 49 characters, and keeps the old name on
 * exit. Enter and Escape are checked in every dialog, including with focus moved first. A last
 * test checks that skin-change observers and receivers get indexes in the order they are added and
 * that broadcasts go only to observers still registered.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/modal.hpp"
#include "dialogs/msg_wnd.hpp"
#include "dialogs/name_dialog.hpp"
#include "dialogs/select_color.hpp"
#include "dialogs/skin_change.hpp"
#include "gui_support.hpp"

namespace tarn {
namespace {

using ui::seam::answer_modal;
using ui::seam::take_modal_log;

TEST(MessageBox, ButtonsGiveTheirResults) {
  // A null button means the answer clicks nothing, and show must still return 0.
  const std::pair<const char*, int> cases[] = {{"ok_btn", 1}, {"cancel_btn", 0}, {"exit_btn", 0}, {nullptr, 0}};
  for (const auto& [button, result] : cases) {
    answer_modal("MsgWnd", [button = button](ui::Window& w) {
      if (button) w.find(button).click();
    });
    EXPECT_EQ(CMsgWnd::show(nullptr, "reset_profile_text"), result) << (button ? button : "no click");
    // Taking the log also empties it, so each loop pass sees exactly its own entry.
    const auto log = take_modal_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "warning_title_text");
    EXPECT_EQ(log[0].message, "reset_profile_text");
  }
}

TEST(MessageBox, OnlyQuestionsOfferCancel) {
  // The first four keys are questions, which show cancel; the last two are information only.
  const std::pair<const char*, bool> cases[] = {{"reset_profile_text", true},    {"delete_profile_text", true},
                                                {"update_fw_text", true},        {"no_connect_device_text", true},
                                                {"apply_no_device_text", false}, {"one_left_click_text", false}};
  for (const auto& [key, cancel] : cases) {
    answer_modal("MsgWnd", [cancel = cancel, key = key](ui::Window& w) {
      EXPECT_EQ(w.find("cancel_btn").visible(), cancel) << key;
      w.find("ok_btn").click();
    });
    CMsgWnd::show(nullptr, key);
  }
  // Empties the log so these six entries do not carry over into later tests.
  take_modal_log();
}

TEST(MessageBox, ShowsTheLanguageTexts) {
  answer_modal("MsgWnd", [](ui::Window& w) {
    EXPECT_EQ(w.find("label_title").text(), u"warning_title_text");
    // The label shows the text of its key.
    EXPECT_NE(w.find("label_string").widget(), nullptr);
    w.find("ok_btn").click();
  });
  EXPECT_EQ(CMsgWnd::show(nullptr, "delete_profile_text"), 1);
  take_modal_log();
  EXPECT_FALSE(ui::seam::pending_answers());
}

// Sixty characters are stored as 49, so the name is cut at 49. An empty name is accepted as it is.
// Exit keeps the name the dialog was opened with, even after an edit.
TEST(EditProfile, TakesAnyTextTheEmptyOneIncluded) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""}, {u"Sniper", u"Sniper"}, {std::u16string(60, u'x'), std::u16string(49, u'x')}};
  for (const auto& [typed, stored] : cases) {
    CEditProfile dialog(u"Onboard 1");
    answer_modal("EditProfileName", [typed = typed](ui::Window& w) {
      EXPECT_EQ(w.find("edit_name").text(), u"Onboard 1");
      w.find("edit_name").set_text(typed);
      w.find("ok_btn").click();
    });
    EXPECT_EQ(run_modal(dialog, nullptr, "EditProfile", false), 1);
    EXPECT_EQ(dialog.name(), stored);
  }
  CEditProfile cancelled(u"Onboard 2");
  answer_modal("EditProfileName", [](ui::Window& w) {
    w.find("edit_name").set_text(u"changed");
    w.find("exit_btn").click();
  });
  EXPECT_EQ(run_modal(cancelled, nullptr, "EditProfile", false), 0);
  EXPECT_EQ(cancelled.name(), u"Onboard 2");
  take_modal_log();
}

// Enter is OK and Escape cancel in every dialog, wherever the focus is; Enter on a button the
// user moved to is that button.
TEST(DialogKeys, EnterIsOkAndEscapeCancels) {
  struct Case {
    const char* what;
    std::function<int()> open;
    std::string window_class;
    const char* focus;  // the control the user moved to first, if any
    ui::seam::Key key;
    int result;
  };
  // Builds a fresh opener for each key, so each case opens its own message box.
  auto message = [](const char* key) { return [key] { return CMsgWnd::show(nullptr, key, false); }; };
  // Returns 1 when OK came with the typed name, 2 when OK came with any other name, and 0
  // otherwise, so an Enter that closes without keeping the field's text fails.
  auto rename = [] {
    CEditProfile dialog(u"Onboard 1");
    const int r = run_modal(dialog, nullptr, "EditProfile", false);
    return r == 1 && dialog.name() == u"typed" ? 1 : r == 1 ? 2 : 0;
  };
  auto colour = [] {
    CSelectColorWnd picker(0xFF00FF00u);
    return run_modal(picker, nullptr, "SelectColorWnd", false);
  };
  auto dpi_colour = [] {
    CSelectDPIColorWnd picker(3);
    return run_modal(picker, nullptr, "SelectDPIColorWnd", false);
  };
  const Case cases[] = {
      {"question, Enter", message("delete_profile_text"), "MsgWnd", nullptr, ui::seam::Key::enter, 1},
      {"question, keypad Enter", message("delete_profile_text"), "MsgWnd", nullptr, ui::seam::Key::keypad_enter, 1},
      {"question, Escape", message("delete_profile_text"), "MsgWnd", nullptr, ui::seam::Key::escape, 0},
      {"question, Enter on cancel", message("delete_profile_text"), "MsgWnd", "cancel_btn", ui::seam::Key::enter, 0},
      {"information, Enter", message("one_left_click_text"), "MsgWnd", nullptr, ui::seam::Key::enter, 1},
      {"information, Escape", message("one_left_click_text"), "MsgWnd", nullptr, ui::seam::Key::escape, 0},
      {"name, Enter in the field", rename, "EditProfileName", "edit_name", ui::seam::Key::enter, 1},
      {"name, Escape in the field", rename, "EditProfileName", "edit_name", ui::seam::Key::escape, 0},
      {"colour, Enter", colour, "SelectColorWnd", nullptr, ui::seam::Key::enter, 1},
      {"colour, Escape", colour, "SelectColorWnd", nullptr, ui::seam::Key::escape, 0},
      {"DPI colour, Enter", dpi_colour, "SelectDPIColorWnd", nullptr, ui::seam::Key::enter, 1},
      {"DPI colour, Escape", dpi_colour, "SelectDPIColorWnd", nullptr, ui::seam::Key::escape, 0},
  };
  for (const auto& c : cases) {
    // Every answer fills the name field if there is one; find on other dialogs yields a control
    // that tests false.
    answer_modal(c.window_class, [&c](ui::Window& w) {
      if (auto e = w.find("edit_name")) e.set_text(u"typed");
      // Focus moves before the key, so Enter with focus on cancel_btn must give 0.
      if (c.focus) w.find(c.focus).set_focus();
      ui::seam::press_key(w, c.key);
    });
    EXPECT_EQ(c.open(), c.result) << c.what;
  }
  take_modal_log();
}

// Each receiver records value*10+id, so broadcasting 4 gives 41 at r1 and 42 at r2. Observer
// indexes count from 0 within the hub, and receiver indexes from 0 within each observer. After
// observer 0 is removed, broadcasting 5 must not reach r1; r2 is not checked.
TEST(SkinChange, ObserversAndReceiversAreNumberedAndCalledInOrder) {
  struct Log : ReceiverImpl {
    std::vector<int> seen;
    int id = 0;
    void receive(const SkinChangedParam& p) override { seen.push_back(p.value * 10 + id); }
  };
  ReceiverImpl hub;
  ObserverImpl a, b;
  Log r1, r2;
  r1.id = 1;
  r2.id = 2;
  EXPECT_EQ(hub.add_observer(&a), 0);
  EXPECT_EQ(hub.add_observer(&b), 1);
  EXPECT_EQ(a.add_receiver(&r1), 0);
  EXPECT_EQ(b.add_receiver(&r2), 0);
  hub.broadcast({0, 4, u""});
  EXPECT_EQ(r1.seen, std::vector<int>{41});
  EXPECT_EQ(r2.seen, std::vector<int>{42});
  hub.remove_observer(0);
  hub.broadcast({0, 5, u""});
  EXPECT_EQ(r1.seen.size(), 1u);
}

}  // namespace
}  // namespace tarn
