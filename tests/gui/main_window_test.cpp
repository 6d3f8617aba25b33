#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "gui_input.hpp"
#include "store/files.hpp"

// Last: Qt's keyword macros must not meet the headers above.
#include <QAbstractButton>

namespace tarn {
namespace {

using test::MainWindowFixture;
using test::pump;
using test::pump_until;
using test::TempDir;
using ui::seam::answer_file_dialog;
using ui::seam::answer_modal;
using ui::seam::take_modal_log;

class MainWindowTest : public ::testing::Test, public MainWindowFixture {
 protected:
  ~MainWindowTest() override {
    // Every answer a test gave was taken by the dialog it was meant for.
    EXPECT_FALSE(ui::seam::pending_answers());
    ui::seam::clear_answers();
    take_modal_log();
  }
  void tray_click() {
    window->post_message(ui::msg::kTrayIcon, 0, ui::msg::kLeftButtonUp);
    pump();
  }
  void menu(const std::string& name) {
    window->post_menu_command({name, "", u""});
    pump();
  }
  void confirm_next(const char* button = "ok_btn") {
    answer_modal("MsgWnd", [button](ui::Window& w) { w.find(button).click(); });
  }
  std::vector<std::u16string> combo_items() {
    std::vector<std::u16string> out;
    auto c = find("profile_combo");
    for (int i = 0; i < c.item_count(); ++i) out.push_back(c.item_text(i));
    return out;
  }
  std::vector<std::u16string> store_names() {
    std::vector<std::u16string> out;
    for (const auto& c : store().configurations) out.push_back(c.name());
    return out;
  }
  bool wait_for_write() {
    return pump_until([&] { return !find("ring_ver").visible(); });
  }
};

TEST_F(MainWindowTest, StartsShownWithTheMouseAndFillsTheProfileBar) {
  start();
  EXPECT_TRUE(window->is_visible());
  EXPECT_EQ(window->connection(), ConnectionState::connected);
  EXPECT_EQ(combo_items(), std::vector<std::u16string>{u"Profile 1"});
  EXPECT_EQ(find("edit_profile_name").text(), u"Profile 1");
  EXPECT_EQ(find("option_wenjian_3").text(), u"Onboard 3");
  EXPECT_TRUE(find("option_wenjian_1").selected());
  EXPECT_FALSE(find("ring_ver").visible());
  EXPECT_FALSE(find("disable_window_ver").visible());
  EXPECT_TRUE(take_modal_log().empty());  // the firmware matched: no update offer
}

TEST_F(MainWindowTest, TheCaptionDragAsksTheWindowSystemToMoveTheWindow) {
  start();
  ui::seam::log_system_moves(true);
  const ui::Rect before = window->rect();
  // The offscreen platform, like an X server without a window manager, refuses to move windows
  // itself: then the window follows the pointer.
  test::drag_on(find("caption"), QPoint(10, 10), QPoint(40, 30));
  test::release_on(find("caption"), QPoint(40, 30));
  const auto asked = ui::seam::take_system_move_log();
  ui::seam::log_system_moves(false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].window_class, "Tarn Mouse Driver");
  EXPECT_FALSE(asked[0].taken);
  const ui::Rect after = window->rect();
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  // Anywhere else on the window nothing moves.
  test::drag_on(find("ring_ver"), QPoint(2, 2), QPoint(50, 50));
  EXPECT_EQ(window->rect().left, after.left);
}

TEST_F(MainWindowTest, StartsHiddenWithoutAMouseOrWithAnArgument) {
  // Offscreen there is no system tray: the window must never hide into nothing.
  start(true, true);
  EXPECT_EQ(window->is_visible(), !window->has_tray() || false);
  window.reset();
  start(false);
  EXPECT_EQ(window->connection(), ConnectionState::absent_at_start);
  if (window->has_tray()) {
    EXPECT_FALSE(window->is_visible());
  }
}

TEST_F(MainWindowTest, PageButtonsSwitchTheTabLayouts) {
  start();
  struct Case {
    const char* button;
    int config_tab;
    int main_tab;
  };
  const Case cases[] = {{"light_btn", 0, 2}, {"macro_btn", 1, 2}, {"performance_btn", 0, 1},
                        {"gun_btn", 2, 1},   {"key_btn", 0, 0},   {"macro_btn", 1, 0}};
  for (const auto& c : cases) {
    find(c.button).click();
    pump();
    EXPECT_EQ(find("config_tab").current_item(), c.config_tab) << c.button;
    EXPECT_EQ(find("main_tab").current_item(), c.main_tab) << c.button;
  }
}

TEST_F(MainWindowTest, TrayClickShowsTheWindowWhenTheMouseIsThere) {
  start();
  find("exit_btn").click();
  pump();
  EXPECT_EQ(window->is_visible(), !window->has_tray());
  tray_click();
  EXPECT_TRUE(window->is_visible());
  EXPECT_TRUE(take_modal_log().empty());
}

TEST_F(MainWindowTest, WithoutTheMouseTheWarningShowsOnceHoweverManyClicks) {
  start();
  mouse->unplug();
  pump();
  EXPECT_EQ(window->connection(), ConnectionState::removed);
  // Into the tray; without one, down to the task bar, never out of reach.
  if (window->has_tray()) {
    EXPECT_FALSE(window->is_visible());
  } else {
    EXPECT_TRUE(window->is_minimized());
  }
  answer_modal("MsgWnd", [this](ui::Window& w) {
    // More clicks while the warning is open.
    for (int i = 0; i < 3; ++i) window->send_message(ui::msg::kTrayIcon, 0, ui::msg::kLeftButtonUp);
    window->send_message(ui::msg::kShowWindow);
    w.find("cancel_btn").click();  // not opened without the mouse
  });
  tray_click();
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "no_connect_device_text");
  // Closed: the next attempt warns again.
  tray_click();
  EXPECT_EQ(take_modal_log().size(), 1u);
  // The mouse comes back: the tray shows the window.
  mouse->plug();
  ASSERT_TRUE(pump_until([&] { return window->connection() == ConnectionState::connected; }));
  tray_click();
  EXPECT_TRUE(window->is_visible());
}

// A mouse that is there but that this user may not open (no udev rule yet) is told as such, with
// the fix, not as a missing mouse.
TEST_F(MainWindowTest, AMouseThisUserMayNotOpenIsToldWithTheFix) {
  struct Denied : emu::InProcessTransport {
    using emu::InProcessTransport::InProcessTransport;
    bool access_denied() const override { return true; }
    std::string last_error() const override { return "hidraw0: Permission denied"; }
  };
  mouse->unplug();
  CMainWnd::Options options;
  options.app.home = home.path();
  options.app.make_transport = [this] { return std::make_unique<Denied>(*mouse); };
  options.make_input_hook = make_input_hook;
  window = std::make_unique<CMainWnd>(options);
  window->create(nullptr, "MainWnd", ui::WindowKind::main);
  window->show_at_start();
  pump();
  take_modal_log();  // where there is no tray the warning came with the start
  window->hide();
  tray_click();
  const auto log = take_modal_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].message, "no_access_device_text");
}

// Without the mouse a configuration can still be prepared: the warning opens the window, an
// apply saves and says the mouse is absent, and the mouse's arrival gets everything.
TEST_F(MainWindowTest, WithoutTheMouseTheWindowOpensFromTheWarningAndTheArrivalGetsEverything) {
  start(false);
  take_modal_log();  // where there is no tray the warning came with the start
  window->hide();
  confirm_next();  // "open the window anyway"
  tray_click();
  ASSERT_TRUE(window->is_visible());
  EXPECT_FALSE(window->is_minimized());
  EXPECT_EQ(take_modal_log().at(0).message, "no_connect_device_text");
  tray_click();  // already open: brought up, no second warning
  EXPECT_TRUE(take_modal_log().empty());

  find("option_wenjian_3").click();
  store().current().profile(2).set(prof::light_mode, 7);
  const auto reports_before = mouse->counters().reports;
  confirm_next();
  find("btn_apply").click();
  pump();
  auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "apply_no_device_text");
  EXPECT_FALSE(find("ring_ver").visible());
  EXPECT_EQ(mouse->counters().reports, reports_before);  // nothing went to the mouse
  // Saved (by the worker, so in a moment).
  EXPECT_TRUE(pump_until([&] {
    const FileRead saved = read_file(home / "Data" / "profile.bin", kMaxConfigurations * cfg::kSize);
    if (saved.bytes.size() != cfg::kSize) return false;
    const ConfigRecord c{ConstBytes(saved.bytes)};
    return c.view().get(cfg::active_profile) == 2 && c.profile(2).get(prof::light_mode) == 7;
  }));

  mouse->plug();
  ASSERT_TRUE(pump_until([&] { return mouse->counters().profile_blocks[0] == 1 && !find("ring_ver").visible(); }));
  const auto counters = mouse->counters();
  EXPECT_EQ(counters.button_blocks, (std::array<std::uint64_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.profile_blocks, (std::array<std::uint64_t, 6>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.malformed(), 0u);
  EXPECT_EQ(mouse->memory().active_profile, 3);
  EXPECT_FALSE(window->apply_pending());
}

TEST_F(MainWindowTest, DeleteIsOfferedOnlyWithMoreThanOneConfiguration) {
  start();
  EXPECT_FALSE(find("btn_delete_profile").enabled());
  find("btn_add_profile").click();
  pump();
  EXPECT_TRUE(find("btn_delete_profile").enabled());
  confirm_next();
  find("btn_delete_profile").click();
  pump();
  EXPECT_EQ(store().configurations.size(), 1u);
  EXPECT_FALSE(find("btn_delete_profile").enabled());
}

TEST_F(MainWindowTest, ALongOnboardNameIsCutAndShownWholeAsATooltip) {
  start();
  const std::u16string long_name(49, u'W');
  answer_modal("EditProfileName", [&](ui::Window& w) {
    w.find("edit_name").set_text(long_name);
    w.find("ok_btn").click();
  });
  find("btn_edit_wenjian_name_2").click();
  pump();
  EXPECT_EQ(store().current().profile(1).get(prof::profile_name), long_name);
  // The control keeps the whole name; it shows as much as fits, and the whole in its tooltip.
  EXPECT_EQ(find("option_wenjian_2").text(), long_name);
  const auto* shown = static_cast<const QAbstractButton*>(find("option_wenjian_2").widget());
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_LT(shown->text().size(), 49);
  EXPECT_EQ(find("option_wenjian_2").tooltip(), long_name);
  // A short name is shown whole, without a tooltip.
  EXPECT_EQ(find("option_wenjian_1").text(), u"Onboard 1");
  EXPECT_TRUE(find("option_wenjian_1").tooltip().empty());
}

TEST_F(MainWindowTest, FileDialogsOpenWhereTheUserLastWas) {
  start();
  TempDir elsewhere;
  answer_file_dialog(elsewhere / "mine.pbin");
  menu("export_profile");
  answer_file_dialog(std::nullopt);
  menu("import_profile");
  const auto requests = ui::seam::take_file_dialog_log();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].folder, elsewhere.path());
}

TEST_F(MainWindowTest, MenuCommandsIgnoreCase) {
  start();
  window->hide();
  menu("CONFIGURATION");
  EXPECT_TRUE(window->is_visible());
  menu("rename_macro");  // no macro to rename: nothing happens
  EXPECT_FALSE(window->finished());
  menu("Exit");
  EXPECT_TRUE(window->finished());
}

// A page that remembers the menu commands it was given.
class RecordingPage : public Page {
 public:
  RecordingPage(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string virtual_window() const override { return name_; }
  bool menu_command(const std::string& command) override {
    log_.push_back(name_ + ":" + command);
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST_F(MainWindowTest, MenuCommandsReachTheirPages) {
  std::vector<std::string> log;
  before_create = [&](CMainWnd& w) {
    for (const char* p : {"ButtonPage", "MacroPage", "GunPage"})
      w.replace_page(std::make_unique<RecordingPage>(p, log));
  };
  start();
  for (const char* c : {"select_macro", "EXPORT_PW_MACRO", "rename_macro_dir", "select_gun", "send_gun",
                        "import_gun_dir", "copy", "undo"})
    menu(c);
  EXPECT_EQ(log, (std::vector<std::string>{"ButtonPage:select_macro", "MacroPage:EXPORT_PW_MACRO",
                                           "MacroPage:rename_macro_dir", "ButtonPage:select_gun", "ButtonPage:send_gun",
                                           "GunPage:import_gun_dir", "ButtonPage:copy", "ButtonPage:undo"}));
}

TEST_F(MainWindowTest, AddingNamesTheConfigurationAndTakesASuffixWhenTaken) {
  start();
  find("btn_add_profile").click();
  find("btn_add_profile").click();
  pump();
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 2", u"Profile 3"}));
  EXPECT_EQ(find("profile_combo").current_index(), 2);
  EXPECT_EQ(current_name(), u"Profile 3");
  // Delete the second; the next candidate, "Profile 3", is taken.
  find("profile_combo").select(1);
  confirm_next();
  find("btn_delete_profile").click();
  find("btn_add_profile").click();
  pump();
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 3", u"Profile 3_1"}));
  EXPECT_EQ(combo_items(), store_names());
  // Every change reached profile.bin.
  settle();
  EXPECT_EQ(std::filesystem::file_size(home / "Data" / "profile.bin"), 3 * cfg::kSize);
}

TEST_F(MainWindowTest, DeletingSelectsTheNextOrThePreviousAndNeverTheLast) {
  start();
  for (int i = 0; i < 3; ++i) find("btn_add_profile").click();
  pump();
  // The last: the one before it becomes current.
  confirm_next();
  find("btn_delete_profile").click();
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 2", u"Profile 3"}));
  EXPECT_EQ(find("profile_combo").current_index(), 2);
  EXPECT_EQ(current_name(), u"Profile 3");
  EXPECT_FALSE(window->core().worker().last_applied_valid());
  // The first: the new first becomes current.
  find("profile_combo").select(0);
  confirm_next();
  find("btn_delete_profile").click();
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 2", u"Profile 3"}));
  EXPECT_EQ(find("profile_combo").current_index(), 0);
  EXPECT_EQ(current_name(), u"Profile 2");
  EXPECT_EQ(find("edit_profile_name").text(), u"Profile 2");
  // Declined (the close button counts as cancel): nothing goes.
  confirm_next("exit_btn");
  find("btn_delete_profile").click();
  EXPECT_EQ(store().configurations.size(), 2u);
  EXPECT_FALSE(find("disable_window_ver").visible());
  // Down to one: no question, nothing deleted.
  confirm_next();
  find("btn_delete_profile").click();
  take_modal_log();
  find("btn_delete_profile").click();
  EXPECT_EQ(store().configurations.size(), 1u);
  EXPECT_TRUE(take_modal_log().empty());
}

TEST_F(MainWindowTest, RenamingOnLeavingTheField) {
  start();
  find("btn_add_profile").click();
  pump();
  auto edit = find("edit_profile_name");
  struct Case {
    std::u16string typed;
    std::u16string name;  // afterwards
  };
  const Case cases[] = {
      {u"PROFILE 2", u"Profile 2"},  // the same name in other case: nothing changes
      {u"profile 1", u"Profile 2"},  // taken by another: the old name comes back
      {u"Shooter", u"Shooter"},
      {std::u16string(70, u'z'), std::u16string(49, u'z')},
  };
  for (const auto& c : cases) {
    edit.set_text(c.typed);
    window->notify({"killfocus", "edit_profile_name", "", 0, 0});
    EXPECT_EQ(current_name(), c.name);
    if (c.typed != c.name && c.name != u"Profile 2") {
      EXPECT_EQ(combo_items()[1], c.name);
    }
  }
  EXPECT_EQ(edit.text(), std::u16string(49, u'z'));  // the field takes no more than the record
  settle();
  ConfigStore reloaded(home / "Data");
  reloaded.load(3389, u"Profile ", u"Onboard ", nullptr);
  EXPECT_EQ(reloaded.configurations[1].name(), std::u16string(49, u'z'));
  window->notify({"killfocus", "edit_profile_name", "", 0, 0});
}

TEST_F(MainWindowTest, RenamingToATakenNameRestoresTheOldOne) {
  start();
  find("btn_add_profile").click();
  pump();
  find("edit_profile_name").set_text(u"PROFILE 1");
  window->notify({"killfocus", "edit_profile_name", "", 0, 0});
  EXPECT_EQ(find("edit_profile_name").text(), u"Profile 2");
  EXPECT_EQ(current_name(), u"Profile 2");
}

TEST_F(MainWindowTest, AnEmptyNameRestoresTheOldOne) {
  start();
  auto edit = find("edit_profile_name");
  edit.set_text(u"");
  window->notify({"killfocus", "edit_profile_name", "", 0, 0});
  EXPECT_EQ(edit.text(), u"Profile 1");
  EXPECT_EQ(current_name(), u"Profile 1");
  EXPECT_EQ(find("profile_combo").item_text(0), u"Profile 1");
}

TEST_F(MainWindowTest, SelectingTheSelectedConfigurationDoesNothing) {
  start();
  find("btn_add_profile").click();
  pump();
  window->core().worker().full_write();  // the mouse now has it: the copy is valid
  ASSERT_TRUE(window->core().worker().last_applied_valid());
  find("profile_combo").select(1);
  EXPECT_TRUE(window->core().worker().last_applied_valid());
  find("profile_combo").select(0);
  EXPECT_FALSE(window->core().worker().last_applied_valid());
  EXPECT_EQ(current_name(), u"Profile 1");
}

TEST_F(MainWindowTest, OnboardProfilesAreSelectedAndRenamed) {
  start();
  const auto on_mouse = mouse->memory().active_profile;
  find("option_wenjian_3").click();
  pump();
  EXPECT_EQ(store().current().view().get(cfg::active_profile), 2);
  EXPECT_EQ(mouse->memory().active_profile, on_mouse);  // nothing is written until apply
  answer_modal("EditProfileName", [](ui::Window& w) {
    w.find("edit_name").set_text(u"");
    w.find("ok_btn").click();
  });
  find("btn_edit_wenjian_name_4").click();
  EXPECT_EQ(store().current().profile(3).get(prof::profile_name), u"");
  EXPECT_EQ(find("option_wenjian_4").text(), u"");
  EXPECT_FALSE(find("disable_window_ver").visible());
  answer_modal("EditProfileName", [](ui::Window& w) { w.find("cancel_btn").click(); });
  find("btn_edit_wenjian_name_2").click();
  EXPECT_EQ(store().current().profile(1).get(prof::profile_name), u"Onboard 2");
}

TEST_F(MainWindowTest, ApplyAndResetWriteEverythingToTheMouse) {
  start();
  find("btn_apply").click();
  EXPECT_TRUE(find("ring_ver").visible());
  ASSERT_TRUE(wait_for_write());
  auto counters = mouse->counters();
  EXPECT_EQ(counters.button_blocks, (std::array<std::uint64_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.malformed(), 0u);
  // Reset: confirmed, the configuration keeps its name, everything goes out again.
  store().current().profile(0).set(prof::light_mode, 9);
  confirm_next();
  find("btn_reset_profile").click();
  ASSERT_TRUE(wait_for_write());
  counters = mouse->counters();
  EXPECT_EQ(counters.button_blocks, (std::array<std::uint64_t, 5>{2, 2, 2, 2, 2}));
  EXPECT_EQ(store().current().profile(0).get(prof::light_mode), 5);
  EXPECT_EQ(current_name(), u"Profile 1");
  // Declined: nothing happens.
  store().current().profile(0).set(prof::light_mode, 9);
  confirm_next("cancel_btn");
  find("btn_reset_profile").click();
  EXPECT_EQ(store().current().profile(0).get(prof::light_mode), 9);
  EXPECT_FALSE(find("ring_ver").visible());
}

TEST_F(MainWindowTest, ExportAndImportRoundTrip) {
  start();
  store().current().profile(2).set(prof::dpi_value, 4, 77);
  const auto file = home / "mine.pbin";
  answer_file_dialog(file);
  menu("export_profile");
  ASSERT_EQ(std::filesystem::file_size(file), cfg::kSize);
  const auto requests = ui::seam::take_file_dialog_log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(requests[0].filters[0].patterns, "*.pbin;*.PBIN");
  EXPECT_EQ(requests[0].default_suffix, "pbin");
  EXPECT_EQ(requests[0].folder, home / "Data");

  answer_file_dialog(file);
  menu("import_profile");
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 1_1"}));
  EXPECT_EQ(find("profile_combo").current_index(), 1);
  ConfigRecord expected = store().configurations[0];
  expected.set_name(u"Profile 1_1");
  EXPECT_TRUE(store().current() == expected);
  // Cancelled dialogs change nothing.
  answer_file_dialog(std::nullopt);
  menu("import_profile");
  EXPECT_EQ(store().configurations.size(), 2u);
}

TEST_F(MainWindowTest, AShortImportIsRefused) {
  start();
  const auto file = home / "short.pbin";
  std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  answer_file_dialog(file);
  menu("import_profile");
  EXPECT_EQ(store().configurations.size(), 1u);
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "import_profile_error_text");
}

TEST_F(MainWindowTest, TheMouseButtonsChangeTheConfigurationAndTheFile) {
  start();
  ASSERT_TRUE(mouse->press(emu::OnboardButton::profile));
  pump();
  EXPECT_EQ(store().current().view().get(cfg::active_profile), 1);
  EXPECT_TRUE(find("option_wenjian_2").selected());
  ASSERT_TRUE(mouse->press(emu::OnboardButton::dpi));
  pump();
  settle();
  const auto saved = read_file(home / "Data" / "profile.bin", kMaxConfigurations * cfg::kSize);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(ConfigRecord(ConstBytes(saved.bytes)).view().get(cfg::active_profile), 1);
}

TEST_F(MainWindowTest, AnotherFirmwareIsOfferedTheUpdate) {
  ui::seam::capture_external(true);
  struct Case {
    const char* answer;
    bool updater_there;
    bool ends;
  };
  const Case cases[] = {{"cancel_btn", true, false}, {"ok_btn", false, false}, {"ok_btn", true, true}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(home / "Update");
    if (c.updater_there) {
      std::filesystem::create_directories(home / "Update");
      std::ofstream(home / "Update" / "flashOnLine.exe") << "x";
    }
    use_firmware(1, 3);
    confirm_next(c.answer);
    const bool accepted_without_updater = std::string(c.answer) == "ok_btn" && !c.updater_there;
    if (accepted_without_updater) confirm_next();
    start();
    const auto log = take_modal_log();
    ASSERT_EQ(log.size(), accepted_without_updater ? 2u : 1u);
    EXPECT_EQ(log[0].message, "update_fw_text");
    // Accepted, but there is nothing to start: the user is told, not only standard error.
    if (accepted_without_updater) {
      EXPECT_EQ(log[1].message, "update_not_found_text");
    }
    EXPECT_EQ(window->finished(), c.ends) << c.answer << c.updater_there;
    EXPECT_EQ(ui::seam::take_external_log().size(), c.ends ? 1u : 0u);
    if (!c.ends) {
      EXPECT_TRUE(window->is_visible());
    }
    window.reset();
  }
  ui::seam::capture_external(false);
}

TEST_F(MainWindowTest, AnUnreadableStoreIsNeverOverwritten) {
  std::filesystem::create_directories(home / "Data" / "profile.bin");
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  start();
  EXPECT_TRUE(window->store_problem());
  EXPECT_EQ(store().configurations.size(), 1u);
  find("btn_add_profile").click();
  pump();
  EXPECT_TRUE(std::filesystem::is_directory(home / "Data" / "profile.bin"));
}

// A write the mouse went away from says so, and the next one sends everything: it goes out by
// itself when the mouse is back.
TEST_F(MainWindowTest, AWriteThatFailsIsToldAndTheNextSendsEverything) {
  start();
  find("btn_apply").click();
  ASSERT_TRUE(wait_for_write());
  settle();
  ASSERT_TRUE(window->core().worker().last_applied_valid());
  // The cable goes before the request reaches the mouse; the window has not heard of it yet.
  store().current().profile(1).set(prof::dpi_value, 0, 42);
  mouse->unplug();
  window->core().worker().set_connection(ConnectionState::connected);
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  window->request_write();
  ASSERT_TRUE(wait_for_write());
  settle();
  const auto log = take_modal_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].message, "write_error_text");
  EXPECT_FALSE(window->core().worker().last_applied_valid());
  EXPECT_TRUE(window->mouse_differs());
  mouse->reset_counters();
  mouse->plug();
  ASSERT_TRUE(pump_until([&] { return mouse->counters().profile_blocks[0] == 1 && !find("ring_ver").visible(); }));
  EXPECT_EQ(mouse->counters().button_blocks, (std::array<std::uint64_t, 5>{1, 1, 1, 1, 1}));
  settle();
  EXPECT_FALSE(window->mouse_differs());
}

// A save that fails is told once per failure; the data stays, and the next save writes it.
TEST_F(MainWindowTest, ASaveThatFailsIsToldAndTriedAgain) {
  start();
  std::filesystem::remove(home / "Data" / "profile.bin");
  std::filesystem::create_directories(home / "Data" / "profile.bin" / "in the way");
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  find("btn_add_profile").click();
  settle();
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "save_error_text");
  EXPECT_EQ(store().configurations.size(), 2u);
  std::filesystem::remove_all(home / "Data" / "profile.bin");
  find("btn_add_profile").click();
  settle();
  EXPECT_TRUE(take_modal_log().empty());
  EXPECT_EQ(std::filesystem::file_size(home / "Data" / "profile.bin"), 3 * cfg::kSize);
}

// An import, the selected configuration and the selected on-board profile are there after a
// quit and a new start.
TEST_F(MainWindowTest, AnImportAndTheSelectionsSurviveAQuit) {
  start();
  store().current().profile(2).set(prof::dpi_value, 4, 77);
  const auto file = home / "mine.pbin";
  answer_file_dialog(file);
  menu("export_profile");
  answer_file_dialog(file);
  menu("import_profile");
  ASSERT_EQ(store().configurations.size(), 2u);
  // On disk before any quit: a program killed now keeps the import.
  EXPECT_TRUE(pump_until([&] {
    ConfigStore on_disk(home / "Data");
    return on_disk.load(3389, u"Profile ", u"Onboard ", nullptr) && on_disk.configurations.size() == 2;
  }));
  find("option_wenjian_4").click();
  pump();
  menu("exit");
  ASSERT_TRUE(window->finished());
  window.reset();
  start();
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 1_1"}));
  EXPECT_EQ(find("profile_combo").current_index(), 1);
  EXPECT_EQ(store().current().view().get(cfg::active_profile), 3);
  EXPECT_TRUE(find("option_wenjian_4").selected());
  EXPECT_EQ(store().current().profile(2).get(prof::dpi_value, 4), 77);
}

// An export that cannot be written says so and leaves nothing behind.
TEST_F(MainWindowTest, AnExportThatCannotBeWrittenIsTold) {
  start();
  const auto file = home / "no such folder" / "mine.pbin";
  answer_modal("MsgWnd", [](ui::Window& w) { w.find("ok_btn").click(); });
  answer_file_dialog(file);
  menu("export_profile");
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "export_profile_error_text");
  EXPECT_FALSE(std::filesystem::exists(home / "no such folder"));
}

// A damaged store is used as far as it goes; the user is told once the window shows, and the
// file as found is kept before the first save over it.
TEST_F(MainWindowTest, ADamagedStoreIsToldAndKeptAsFound) {
  ConfigRecord c;
  initialise_configuration(c, 3389, u"Onboard ");
  c.set_name(u"Mine");
  std::vector<std::uint8_t> bytes(c.bytes().begin(), c.bytes().end());
  bytes.resize(bytes.size() + 1000, 0x41);
  std::filesystem::create_directories(home / "Data");
  std::ofstream(home / "Data" / "profile.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  confirm_next();
  start();
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "store_damaged_text");
  EXPECT_EQ(store().configurations.size(), 2u);
  find("btn_add_profile").click();
  // The save runs on the write worker's thread.
  ASSERT_TRUE(pump_until([&] { return std::filesystem::file_size(home / "Data" / "profile.bin") == 3 * cfg::kSize; }));
  std::size_t copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(home / "Data"))
    if (e.path().filename().string().rfind("profile.bin.damaged-", 0) == 0) {
      ++copies;
      EXPECT_EQ(read_file(e.path(), bytes.size()).bytes, bytes);
    }
  EXPECT_EQ(copies, 1u);
}

// An edit on a page is saved a moment after it is made, without Apply: it is there after Exit
// and a new start. The Apply button is marked while the mouse may hold something else, and says
// "written to the mouse" after a write.
TEST_F(MainWindowTest, AnEditSurvivesExitAndRestartWithoutApply) {
  start();
  find("btn_apply").click();
  ASSERT_TRUE(wait_for_write());
  settle();
  EXPECT_FALSE(window->mouse_differs());
  EXPECT_FALSE(find("apply_mark").visible());
  EXPECT_TRUE(find("apply_state").visible());
  EXPECT_EQ(find("apply_state").text(), u"apply_written_text");

  find("performance_btn").click();
  find("prate_2_option").click();  // 500 Hz
  pump();
  EXPECT_EQ(store().current().active_profile().get(prof::report_rate_index), 1);
  EXPECT_TRUE(window->mouse_differs());
  EXPECT_TRUE(find("apply_mark").visible());
  EXPECT_EQ(find("apply_state").text(), u"apply_pending_text");
  // Exit at once, before the moment the save waits for more edits has passed.
  menu("exit");
  ASSERT_TRUE(window->finished());
  window.reset();
  start();
  EXPECT_EQ(store().current().active_profile().get(prof::report_rate_index), 1);
  find("performance_btn").click();
  EXPECT_TRUE(find("prate_2_option").selected());

  // Without Exit, the edit reaches the disk by itself (a program killed later keeps it).
  find("prate_3_option").click();
  EXPECT_TRUE(pump_until([&] {
    ConfigStore on_disk(home / "Data");
    return on_disk.load(3389, u"Profile ", u"Onboard ", nullptr) &&
           on_disk.current().active_profile().get(prof::report_rate_index) == 2;
  }));
}

// SIGTERM and SIGINT reach the window as a quit request (from another thread): it ends as
// "exit" does, with the edit made a moment before saved.
TEST_F(MainWindowTest, AQuitRequestSavesThePendingEditAndEnds) {
  start();
  find("performance_btn").click();
  find("prate_4_option").click();
  std::thread([&] { window->post_message(kMsgQuitRequest); }).join();
  ASSERT_TRUE(pump_until([&] { return window->finished(); }));
  window.reset();
  ConfigStore on_disk(home / "Data");
  ASSERT_TRUE(on_disk.load(3389, u"Profile ", u"Onboard ", nullptr));
  EXPECT_EQ(on_disk.current().active_profile().get(prof::report_rate_index), 3);
}

// Pulls the cable out of the mouse as the `cut_at`-th packet of a write is sent.
class CuttingTransport : public emu::InProcessTransport {
 public:
  CuttingTransport(emu::VirtualMouse& mouse, std::atomic<int>& cut_at) : InProcessTransport(mouse), cut_at_(cut_at) {}
  bool set_feature(const std::uint8_t* report, std::size_t length) override {
    cut();
    return InProcessTransport::set_feature(report, length);
  }
  bool write(const std::uint8_t* chunk, std::size_t length) override {
    cut();
    return InProcessTransport::write(chunk, length);
  }

 private:
  void cut() {
    if (cut_at_ > 0 && --cut_at_ == 0) mouse().unplug();
  }
  std::atomic<int>& cut_at_;
};

// A write cut by an unplug goes out again, whole, when the mouse is back: the mouse then holds
// exactly what a mouse written in one go holds, without a second Apply.
TEST_F(MainWindowTest, AWriteCutByAnUnplugResumesWhenTheMouseReturns) {
  std::atomic<int> cut_at{0};
  start();
  // start() made the window with an in-process transport; this one pulls the cable.
  window.reset();
  CMainWnd::Options options;
  options.app.home = home.path();
  options.app.make_transport = [&] { return std::make_unique<CuttingTransport>(*mouse, cut_at); };
  options.make_input_hook = make_input_hook;
  window = std::make_unique<CMainWnd>(options);
  window->create(nullptr, "MainWnd", ui::WindowKind::main);
  window->show_at_start();
  pump();
  {
    std::lock_guard lock(window->core().config_mutex);
    store().current().profile(1).set(prof::dpi_value, 0, 42);
    store().current().profile(3).set(prof::light_mode, 7);
  }
  cut_at = 20;
  answer_modal("MsgWnd", [](ui::Window& w) {
    EXPECT_FALSE(w.find("cancel_btn").visible());  // nothing to choose: OK only
    w.find("ok_btn").click();
  });
  find("btn_apply").click();
  ASSERT_TRUE(wait_for_write());
  settle();
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "write_error_text");
  EXPECT_EQ(window->connection(), ConnectionState::removed);
  EXPECT_TRUE(window->mouse_differs());

  mouse->reset_counters();
  mouse->plug();
  ASSERT_TRUE(pump_until([&] { return mouse->counters().profile_blocks[0] == 1 && !find("ring_ver").visible(); }));
  settle();
  EXPECT_FALSE(window->mouse_differs());
  const auto counters = mouse->counters();
  EXPECT_EQ(counters.profile_blocks, (std::array<std::uint64_t, 6>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.button_blocks, (std::array<std::uint64_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.malformed(), 0u);

  // The same configuration written in one go to a fresh mouse.
  emu::VirtualMouse reference(description, true);
  emu::InProcessTransport transport(reference);
  DeviceLink link(transport);
  ASSERT_TRUE(link.open());
  ConfigStore copy{{}};
  {
    std::lock_guard lock(window->core().config_mutex);
    copy.configurations = store().configurations;
    copy.global = store().global;
  }
  std::mutex copy_mutex;
  NoPointerSettings pointer;
  DeviceDescription d = window->core().description;
  WriteWorker writer(copy, copy_mutex, d, link, pointer);
  ASSERT_TRUE(writer.full_write().written);
  EXPECT_TRUE(mouse->memory() == reference.memory());
}

// Another program (tarnctl set, an import) changes the store while the window runs: the window
// takes the change in and shows it, and its own next save keeps it.
TEST_F(MainWindowTest, AChangeByAnotherProgramIsShownAndSurvivesTheNextSave) {
  start();
  auto other_program = [&](const std::function<void(ConfigStore&)>& change) {
    StoreWriteLock lock;
    ASSERT_TRUE(lock.acquire(home / "Data", std::chrono::seconds(5), nullptr));
    ConfigStore other(home / "Data");
    ASSERT_TRUE(other.load(3389, u"Profile ", u"Onboard ", nullptr));
    change(other);
    ASSERT_TRUE(other.save_configurations());
  };
  other_program([](ConfigStore& s) { s.configurations[0].profile(1).set(prof::profile_name, u"Sniper"); });
  EXPECT_TRUE(pump_until([&] { return find("option_wenjian_2").text() == u"Sniper"; }));
  // The window's own change goes to disk beside the other program's.
  find("option_wenjian_3").click();
  ASSERT_TRUE(pump_until([&] {
    ConfigStore on_disk(home / "Data");
    return on_disk.load(3389, u"Profile ", u"Onboard ", nullptr) &&
           on_disk.current().view().get(cfg::active_profile) == 2;
  }));
  ConfigStore on_disk(home / "Data");
  ASSERT_TRUE(on_disk.load(3389, u"Profile ", u"Onboard ", nullptr));
  EXPECT_EQ(on_disk.configurations.size(), 1u);
  EXPECT_EQ(on_disk.current().profile(1).get(prof::profile_name), u"Sniper");

  // A change of theirs that meets an edit of this window not yet on disk: both are kept, and
  // the user is told.
  other_program([](ConfigStore& s) { s.configurations[0].profile(0).set(prof::light_mode, 9); });
  find("performance_btn").click();
  find("prate_4_option").click();
  window->save_pending_edits();
  confirm_next();
  settle();
  ASSERT_TRUE(pump_until([&] { return store().configurations.size() == 2; }));
  settle();
  const auto log = take_modal_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "store_kept_both_text");
  EXPECT_EQ(store_names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 1_1"}));
  EXPECT_EQ(combo_items(), store_names());
  EXPECT_EQ(current_name(), u"Profile 1_1");
  EXPECT_EQ(store().configurations[0].profile(0).get(prof::light_mode), 9);
  EXPECT_EQ(store().configurations[1].active_profile().get(prof::report_rate_index), 3);
  ASSERT_TRUE(pump_until([&] {
    ConfigStore disk(home / "Data");
    return disk.load(3389, u"Profile ", u"Onboard ", nullptr) && disk.configurations.size() == 2 &&
           disk.selected() == 1;
  }));
}

// A macro library another program changed (tarnctl macro import) is loaded again: the page
// shows it, and the window's own next change is saved beside it instead of being refused.
TEST_F(MainWindowTest, ALibraryChangedByAnotherProgramIsLoadedAgain) {
  start();
  find("macro_btn").click();
  MacroLibrary other(home / "Data" / "macro.bin");
  ASSERT_TRUE(other.load());
  ASSERT_TRUE(other.add_folder(u"From tarnctl").ok());
  EXPECT_TRUE(pump_until([&] {
    auto combo = find("macro_combo");
    return combo.item_count() == 1 && combo.item_text(0) == u"From tarnctl";
  }));
  EXPECT_TRUE(window->core().macros.add_folder(u"Mine").ok());
  MacroLibrary on_disk(home / "Data" / "macro.bin");
  ASSERT_TRUE(on_disk.load());
  EXPECT_EQ(on_disk.size(), 2u);
}

}  // namespace
}  // namespace tarn
