// The macro and gun name dialogs: the four modes with their texts, and the checks that refuse
// empty and taken names (ignoring case) while the dialog stays open.

#include <gtest/gtest.h>

#include "dialogs/edit_gun_name.hpp"
#include "dialogs/edit_macro_name.hpp"
#include "dialogs/modal.hpp"
#include "gui_support.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

using ui::seam::answer_modal;
using ui::seam::take_modal_log;

class NameDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macros.set_file(dir.path() / "macro.bin");
    guns.set_file(dir.path() / "gun.bin");
    for (auto* lib : {&macros}) {
      ASSERT_TRUE(lib->add_folder(u"Games").ok());
      ASSERT_TRUE(lib->add_folder(u"Work").ok());
      ASSERT_TRUE(lib->add_item(u"Games", u"Jump").ok());
    }
    ASSERT_TRUE(guns.add_folder(u"Rifles").ok());
    ASSERT_TRUE(guns.add_folder(u"Pistols").ok());
    ASSERT_TRUE(guns.add_item(u"Rifles", u"AK").ok());
  }
  void TearDown() override {
    EXPECT_FALSE(ui::seam::pending_answers());
    ui::seam::clear_answers();
    take_modal_log();
  }

  // Runs `dialog` with `typed` in edit_name; refusals are answered with OK, then the dialog is
  // cancelled. Returns the result and the messages shown, in order.
  template <typename Dialog>
  std::pair<int, std::vector<std::string>> run(Dialog& dialog, std::u16string typed) {
    answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
    answer_modal("EditMacroName", [typed](ui::Window& w) {
      w.find("edit_name").set_text(typed);
      w.find("ok_btn").click();
      // The message box took its answer: the name was refused and the dialog is still open.
      if (!ui::seam::pending_answers()) w.find("cancel_btn").click();
    });
    const int result = run_modal(dialog, nullptr, "EditMacroName", false);
    ui::seam::clear_answers();  // the message box was not needed when nothing was refused
    std::vector<std::string> messages;
    for (const auto& r : take_modal_log())
      if (r.window_class == "MsgWnd") messages.push_back(r.message);
    return {result, messages};
  }

  test::TempDir dir;
  MacroLibrary macros;
  GunLibrary guns;
};

TEST_F(NameDialogTest, ModesShowTheirTextsAndStartName) {
  struct Case {
    NameMode mode;
    const char* title;
    const char* prompt;
    std::u16string shown;
  };
  const Case cases[] = {
      {NameMode::add_folder, "add_macro_dir_text", "input_macro_dir_text", u""},
      {NameMode::add_item, "add_macro_text", "input_macro_text", u""},
      {NameMode::rename_folder, "rename_macro_dir_text", "input_macro_dir_text", u"Jump"},
      {NameMode::rename_item, "rename_macro_text", "input_macro_text", u"Jump"},
  };
  for (const auto& c : cases) {
    CEditMacroName dialog(c.mode, macros, u"Games", u"Jump");
    answer_modal("EditMacroName", [&c](ui::Window& w) {
      EXPECT_EQ(w.find("edit_name").text(), c.shown);
      w.find("exit_btn").click();
    });
    EXPECT_EQ(run_modal(dialog, nullptr, "EditMacroName", false), 0);
    const auto log = take_modal_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, c.title);
    EXPECT_EQ(log[0].message, c.prompt);
  }
  CEditGunName gun(NameMode::rename_item, guns, u"Rifles", u"AK");
  answer_modal("EditMacroName", [](ui::Window& w) { w.find("cancel_btn").click(); });
  run_modal(gun, nullptr, "EditGunName", false);
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, "rename_gun_text");
  EXPECT_EQ(log[0].message, "input_gun_text");
}

TEST_F(NameDialogTest, MacroNamesAreCheckedIgnoringCase) {
  struct Case {
    NameMode mode;
    std::u16string initial;
    std::u16string typed;
    int result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      // Unchanged in any case: as if cancelled, nothing to say.
      {NameMode::rename_item, u"Jump", u"JUMP", 0, {}},
      {NameMode::add_item, u"", u"", 0, {}},
      // A rename cleared is refused.
      {NameMode::rename_item, u"Jump", u"", 0, {"no_name_text"}},
      {NameMode::add_folder, u"", u"games", 0, {"same_macro_dir_text"}},
      {NameMode::rename_folder, u"Games", u"WORK", 0, {"same_macro_dir_text"}},
      {NameMode::add_item, u"", u"jUMP", 0, {"same_macro_text"}},
      {NameMode::add_folder, u"", u"Office", 1, {}},
      {NameMode::add_item, u"", u"Run", 1, {}},
      // Names are cut to what the record holds.
      {NameMode::add_item, u"", std::u16string(60, u'n'), 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    CEditMacroName dialog(c.mode, macros, u"Games", c.initial);
    const auto [result, messages] = run(dialog, c.typed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(messages, c.messages);
    if (result == 1) {
      EXPECT_EQ(dialog.name(), c.typed.substr(0, 49));
    }
  }
  // The same macro name in another folder is free.
  CEditMacroName other(NameMode::add_item, macros, u"Work");
  EXPECT_EQ(run(other, u"Jump").first, 1);
}

TEST_F(NameDialogTest, GunNamesUseTheSameChecksAndMessages) {
  CEditGunName same(NameMode::add_item, guns, u"rifles");
  EXPECT_EQ(run(same, u"ak"), (std::pair<int, std::vector<std::string>>{0, {"same_macro_text"}}));
  CEditGunName elsewhere(NameMode::add_item, guns, u"Pistols");
  EXPECT_EQ(run(elsewhere, u"AK").first, 1);
  CEditGunName folder(NameMode::add_folder, guns);
  EXPECT_EQ(run(folder, u"PISTOLS"), (std::pair<int, std::vector<std::string>>{0, {"same_macro_dir_text"}}));
}

}  // namespace
}  // namespace tarn
