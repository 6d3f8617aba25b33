#include "app/main_wnd.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dialogs/modal.hpp"
#include "dialogs/msg_wnd.hpp"
#include "dialogs/name_dialog.hpp"
#include "pages/button_page.hpp"
#include "pages/gun_page.hpp"
#include "pages/light_page.hpp"
#include "pages/macro_page.hpp"
#include "pages/performance_page.hpp"
#include "store/files.hpp"
#include "store/text.hpp"

namespace fs = std::filesystem;

namespace tarn {

namespace {

constexpr const char* kOptionWenjian = "option_wenjian_%d";

// Menu command names are ASCII; only A-Z fold.
bool iequal_ascii(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// "btn_edit_wenjian_name_3" -> 3 for a name built from `prefix`; 0 when it is not one of them.
int numbered(const std::string& name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char c = name.back();
  return (c >= '1' && c <= '5') ? c - '0' : 0;
}

const ui::FileFilter kProfileFilter{"Profile Data", "*.pbin;*.PBIN"};

// Timers of the main window, on its "apply_state" label.
constexpr int kTimerEditSave = 1;  // an edit waits this long for the next before it is saved
constexpr int kEditSaveMs = 300;
constexpr int kTimerWritten = 2;  // how long "written to the mouse" shows
constexpr int kWrittenMs = 4000;
constexpr int kTimerStoreCheck = 3;  // how often the store is checked for other programs' changes
constexpr int kStoreCheckMs = 1000;

}  // namespace

// Hands a page its notifications and then lets the window look for an edit to save.
class CMainWnd::PageRelay final : public ui::NotifyTarget {
 public:
  PageRelay(CMainWnd& window, Page& page) : window_(window), page_(page) {}
  void notify(const ui::Notify& n) override {
    page_.notify(n);
    window_.after_page_notify();
  }

 private:
  CMainWnd& window_;
  Page& page_;
};

CMainWnd::CMainWnd(Options options) : options_(std::move(options)), core_(std::make_unique<AppCore>(options_.app)) {
  pages_.push_back(std::make_unique<CButtonPage>());
  pages_.push_back(std::make_unique<CPerformancePage>());
  pages_.push_back(std::make_unique<CLightPage>());
  pages_.push_back(std::make_unique<CMacroPage>());
  pages_.push_back(std::make_unique<CGunPage>());
}

CMainWnd::~CMainWnd() {
  if (created()) destroy();
}

void CMainWnd::replace_page(std::unique_ptr<Page> replacement) {
  for (auto& p : pages_) {
    if (p->virtual_window() == replacement->virtual_window()) {
      p = std::move(replacement);
      return;
    }
  }
}

InputHook& CMainWnd::input_hook() {
  if (!input_hook_) {
    input_hook_ = options_.make_input_hook ? options_.make_input_hook() : make_input_hook();
    if (!input_hook_) input_hook_ = std::make_unique<NullInputHook>();
    std::fprintf(stderr, "tarn-mouse: input hook: %s\n", input_hook_->backend().c_str());
  }
  return *input_hook_;
}

Page* CMainWnd::page(const std::string& virtual_window) {
  for (auto& p : pages_)
    if (p->virtual_window() == virtual_window) return p.get();
  return nullptr;
}

// ---- start-up ----------------------------------------------------------------------------------

void CMainWnd::on_init() {
  // 1. The pages get the window and their part of the layout.
  const PageContext context{&core_->store,
                            &core_->description,
                            &core_->config_mutex,
                            &core_->macros,
                            &core_->guns,
                            [this]() -> InputHook& { return input_hook(); },
                            [this] { save_configurations(); }};
  for (auto& p : pages_) {
    p->attach(*this, context);
    relays_.push_back(std::make_unique<PageRelay>(*this, *p));
    add_virtual_window(p->virtual_window(), relays_.back().get());
  }
  // 2, 3. Device description and default configuration image.
  core_->read_description(ui::Toolkit::text("profile_text"), ui::Toolkit::text("wenjian_text"));
  // 4. Icon.
  const fs::path logo =
      fs::exists(core_->paths.home / "logo.png") ? core_->paths.home / "logo.png" : core_->paths.res_dir / "logo.png";
  set_icon(logo.string());
  // 5. Title.
  set_title(ui::Toolkit::text("mouse_name_text"));
  // 6. The profile bar keeps its names to 49 characters.
  if (auto e = find("edit_profile_name")) e.set_max_chars(static_cast<int>(kNameMaxChars));
  if (auto r = find("ring_ver")) r.set_visible(false);
  if (auto o = find("disable_window_ver")) o.set_visible(false);
  // 7. Tray icon, where the desktop has a tray.
  if (ui::TrayIcon::available()) {
    tray_ = std::make_unique<ui::TrayIcon>();
    tray_->create(*this, logo.string(), ui::Toolkit::text("mouse_name_text"));
    tray_->show();
  }
  // 8. Pages.
  for (auto& p : pages_) p->init();
  // 10. Transport and monitor; its messages come to the UI thread as window messages.
  core_->bind_transport([this](const DeviceMessage& m) { post_message(m.message, m.wparam, m.lparam); });
  // 9. The write worker, telling the window when each write ends.
  core_->worker().set_on_write_finished([this](const WriteReport& report) {
    for (const auto& m : report.messages) std::fprintf(stderr, "tarn-mouse: %s\n", m.c_str());
    post_message(kMsgWriteDone,
                 (report.written ? kDoneWritten : 0) | (report.saved ? kDoneSaved : 0) |
                     (report.save_refused ? kDoneRefused : 0) | (report.save_changed_on_disk ? kDoneChanged : 0) |
                     ((report.save_changed_on_disk & kSaveConfigurations) ? kDoneChangedConfigurations : 0));
  });
  core_->worker().set_on_save_finished([this](const SaveReport& report) {
    if (!report.saved && !report.refused) std::fprintf(stderr, "tarn-mouse: %s\n", report.error.c_str());
    post_message(kMsgSaveDone,
                 (report.saved ? kDoneSaved : 0) | (report.refused ? kDoneRefused : 0) |
                     (report.changed_on_disk ? kDoneChanged : 0) |
                     ((report.changed_on_disk & kSaveConfigurations) ? kDoneChangedConfigurations : 0),
                 static_cast<std::intptr_t>(report.requests));
  });
  core_->worker().set_on_store_checked([this](bool changed) { post_message(kMsgStoreChecked, changed ? 1 : 0); });
  core_->worker().start();
  // 11. The mouse.
  if (core_->transport()->open_report_device()) {
    core_->events().set_state(ConnectionState::connected);
    core_->link().sync();
    if (core_->description.update && firmware_check()) {
      finished_ = true;
      return;
    }
  } else {
    core_->events().set_state(ConnectionState::absent_at_start);
  }
  // 12. Store files and the profile bar.
  if (!core_->load_store(ui::Toolkit::text("profile_text"), ui::Toolkit::text("wenjian_text"), &store_error_)) {
    std::fprintf(stderr, "tarn-mouse: %s\n", store_error_.c_str());
  }
  fill_profile_bar();
  take_library_stamps();
  // Other programs (tarnctl, a second store writer) may change the store while the window runs.
  if (auto state = find("apply_state")) state.set_timer(kTimerStoreCheck, kStoreCheckMs);
}

bool CMainWnd::firmware_check() {
  const FirmwareVersion v = core_->link().query_version();
  if (!v.read) {
    // An unanswered query says nothing about the firmware: no update is offered for it.
    std::fprintf(stderr, "tarn-mouse: the mouse did not tell its firmware version\n");
    return false;
  }
  if (v.high == core_->description.ver_h && v.low == core_->description.ver_l) return false;
  if (CMsgWnd::show(nullptr, "update_fw_text", false) != 1) return false;
  for (const char* name : {"flashOnLine.exe", "flashOnLine"}) {
    const fs::path updater = core_->paths.update_dir / name;
    if (fs::exists(updater) && ui::open_external(updater.string())) return true;
  }
  return firmware_updater_missing();
}

bool CMainWnd::firmware_updater_missing() {
  // Without the updater the program carries on rather than ending for nothing, and says so.
  std::fprintf(stderr, "tarn-mouse: the firmware updater was not found in %s\n", core_->paths.update_dir.c_str());
  CMsgWnd::show(nullptr, "update_not_found_text", false);
  return false;
}

void CMainWnd::show_at_start() {
  if (finished_) return;
  center();
  const bool no_mouse = connection() != ConnectionState::connected;
  if (!tray_) {
    // Hiding into a tray that is not there would lose the window.
    show();
    if (no_mouse) {
      minimize();
      if (no_device_warning()) show_or_warn();
    }
  } else if (no_mouse || options_.start_hidden) {
    hide();
  } else {
    show();
  }
  store_warning_pending_ = store_problem();
  tell_store_problem();
}

void CMainWnd::tell_store_problem() {
  // Settings that could not be read are worth a word as soon as the window is there.
  if (!store_warning_pending_ || !is_visible()) return;
  store_warning_pending_ = false;
  CMsgWnd::show(this, store_error_.empty() ? "store_damaged_text" : "store_error_text");
}

void CMainWnd::on_destroy() {
  // What the user changed is on disk before the program ends: the worker saves what it was
  // given before it stops.
  if (auto state = find("apply_state")) {
    state.kill_timer(kTimerStoreCheck);
    state.kill_timer(kTimerWritten);
  }
  save_pending_edits();
  core_->worker().stop();
  if (tray_) tray_->hide();
  finished_ = true;
  // The loop ends once the window is gone: asked now, the toolkit would first ask the window to
  // close, which only hides it (into the tray), and the quit would be refused.
  post_message(kMsgEndLoop);
}

void CMainWnd::on_close_request() {
  // Closing never ends the program; it goes on in the tray.
  if (tray_)
    hide();
  else
    minimize();
}

// ---- notifications -----------------------------------------------------------------------------

void CMainWnd::notify(const ui::Notify& n) {
  if (n.type == "click") {
    on_click(n);
  } else if (n.type == "selectchanged") {
    if (const int k = numbered(n.sender, "option_wenjian_"))
      select_onboard_profile(k);
    else
      switch_page(n.sender);
  } else if (n.type == "itemselect" && n.sender == "profile_combo") {
    select_configuration(static_cast<int>(n.wparam));
  } else if (n.type == "killfocus" && n.sender == "edit_profile_name") {
    rename_configuration();
  } else if (n.type == "timer" && n.sender == "apply_state") {
    if (n.wparam == kTimerEditSave) {
      save_pending_edits();
    } else if (n.wparam == kTimerWritten) {
      find("apply_state").kill_timer(kTimerWritten);
      showing_written_ = false;
      update_apply_state();
    } else if (n.wparam == kTimerStoreCheck) {
      check_store();
      check_libraries();
      end_of_background_work();  // one that had to wait for a dialog to close
    }
  }
}

void CMainWnd::on_click(const ui::Notify& n) {
  const std::string& s = n.sender;
  if (s == "min_btn") {
    minimize();
  } else if (s == "exit_btn") {
    on_close_request();
  } else if (s == "btn_add_profile") {
    add_configuration();
  } else if (s == "btn_delete_profile") {
    delete_configuration();
  } else if (s == "btn_menu_profile") {
    open_profile_menu();
  } else if (s == "btn_reset_profile") {
    reset_configuration();
  } else if (s == "btn_apply") {
    request_write();
  } else if (s == "logo_btn") {
    const std::string site = utf16_to_utf8(ui::Toolkit::text("website_text"));
    if (!site.empty() && site != "website_text") ui::open_external(site);
  } else if (const int k = numbered(s, "btn_edit_wenjian_name_")) {
    rename_onboard_profile(k);
  }
}

void CMainWnd::switch_page(const std::string& sender) {
  auto config_tab = find("config_tab");
  auto main_tab = find("main_tab");
  if (sender == "key_btn") {
    config_tab.select_item(0);
    main_tab.select_item(0);
  } else if (sender == "performance_btn") {
    config_tab.select_item(0);
    main_tab.select_item(1);
  } else if (sender == "light_btn") {
    config_tab.select_item(0);
    main_tab.select_item(2);
  } else if (sender == "macro_btn") {
    config_tab.select_item(1);
  } else if (sender == "gun_btn") {
    config_tab.select_item(2);
  }
}

bool CMainWnd::handle_custom_message(int message, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case ui::msg::kTrayIcon:
      if (lparam == ui::msg::kLeftButtonUp)
        show_or_warn();
      else if (lparam == ui::msg::kRightButtonUp)
        tray_menu();
      return false;
    case ui::msg::kMenuCommand:
      if (const ui::MenuCommand* command = menu_command_of(wparam)) menu_command(command->name);
      return false;
    case ui::msg::kShowWindow:
      show_or_warn();
      return true;
    case ui::msg::kRedrawButtons:
      if (auto* p = page("ButtonPage")) p->refresh();
      return true;
    case ui::msg::kHookKeyboard:
    case ui::msg::kHookMouse:
      if (auto* p = page("MacroPage"))
        p->notify({message == ui::msg::kHookKeyboard ? "hookkey" : "hookmouse", "", "",
                   static_cast<std::intptr_t>(wparam), lparam});
      return true;
    case ui::msg::kDeviceEvent:
    case ui::msg::kConnectionEvent:
      device_message(message, wparam, lparam);
      return true;
    case kMsgWriteDone:
      if (writes_pending_ > 0) --writes_pending_;
      if (writes_pending_ == 0) find("ring_ver").set_visible(false);
      // A write that stopped is sent again, whole, when the mouse is back (or on Apply).
      write_failed_ = !(wparam & kDoneWritten);
      if (wparam & kDoneChanged) reload_wanted_ = true;
      if (wparam & kDoneChangedConfigurations) unsaved_refused_ = true;
      if (!(wparam & kDoneWritten))
        tell("write_error_text");
      else if (!(wparam & (kDoneSaved | kDoneRefused | kDoneChanged)))
        tell("save_error_text");
      if (wparam & kDoneWritten) show_written();
      update_apply_state();
      end_of_background_work();
      return true;
    case kMsgSaveDone:
      saves_pending_ = std::max(0, saves_pending_ - static_cast<int>(lparam > 0 ? lparam : 1));
      if (wparam & kDoneChanged) {
        // Nothing of the other program's change was overwritten; it is taken in, and this
        // window's configurations, not on disk, are kept beside it.
        reload_wanted_ = true;
        if (wparam & kDoneChangedConfigurations) unsaved_refused_ = true;
      } else if (!(wparam & (kDoneSaved | kDoneRefused))) {
        tell("save_error_text");
      }
      end_of_background_work();
      return true;
    case kMsgStoreChecked:
      store_check_pending_ = false;
      if (wparam) {
        reload_wanted_ = true;
        end_of_background_work();
      }
      return true;
    case kMsgQuitRequest:
      if (!finished_) destroy();
      return true;
    case kMsgEndLoop:
      ui::Toolkit::quit();
      return true;
    default:
      return false;
  }
}

void CMainWnd::device_message(int message, std::uintptr_t wparam, std::intptr_t lparam) {
  const EventOutcome outcome =
      core_->events().handle({message, static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam)});
  using Kind = EventOutcome::Kind;
  switch (outcome.kind) {
    case Kind::removed:
      // A write under way stops at its next packet: it goes out again when the mouse is back.
      if (writes_pending_ > 0) write_failed_ = true;
      on_close_request();  // into the tray, or down to the task bar where there is none
      break;
    case Kind::arrived:
      // An apply pressed while the mouse was away, or a write the mouse went away from, goes
      // out now, whole: the worker takes it after the arrival it has just been handed, which
      // leaves no last-applied copy to compare with.
      if (apply_pending_ || write_failed_) {
        apply_pending_ = false;
        post_write();
      }
      break;
    case Kind::report_rate:
    case Kind::dpi_level:
      if (auto* p = page("PerformancePage")) p->refresh();
      save_configurations();
      break;
    case Kind::profile:
      find(kOptionWenjian, outcome.value + 1).set_selected(true, false);
      refresh_profile_pages();
      save_configurations();
      break;
    default:
      break;
  }
  update_apply_state();
}

void CMainWnd::menu_command(const std::string& name) {
  if (iequal_ascii(name, "configuration")) {
    show_or_warn();
  } else if (iequal_ascii(name, "exit")) {
    destroy();
    return;
  } else if (iequal_ascii(name, "import_profile")) {
    import_configuration();
  } else if (iequal_ascii(name, "export_profile")) {
    export_configuration();
  } else {
    static constexpr const char* kMacroCommands[] = {"rename_macro_dir",    "import_macro_dir", "export_macro_dir",
                                                     "export_pw_macro_dir", "rename_macro",     "import_macro",
                                                     "export_macro",        "export_pw_macro"};
    static constexpr const char* kGunCommands[] = {"rename_gun_dir",    "import_gun_dir", "export_gun_dir",
                                                   "export_pw_gun_dir", "rename_gun",     "import_gun",
                                                   "export_gun",        "export_pw_gun"};
    auto listed = [&](const auto& list) {
      return std::any_of(std::begin(list), std::end(list), [&](const char* c) { return iequal_ascii(name, c); });
    };
    // Everything else is a function of the button page's menu.
    Page* target = listed(kMacroCommands) ? page("MacroPage")
                   : listed(kGunCommands) ? page("GunPage")
                                          : page("ButtonPage");
    if (!target || !target->menu_command(name))
      std::fprintf(stderr, "tarn-mouse: menu command '%s' has no handler yet\n", name.c_str());
    after_page_notify();
  }
}

// ---- tray and window ---------------------------------------------------------------------------

void CMainWnd::show_or_warn() {
  // Without the mouse the warning comes first; it offers to open the window all the same, so
  // that a configuration can be prepared before the mouse is there. A window already open that
  // way (shown, not minimised) is simply brought up.
  const bool open = is_visible() && !is_minimized();
  if (connection() != ConnectionState::connected && !open && !no_device_warning()) return;
  if (!is_visible()) show();
  if (is_minimized()) restore();
  bring_to_front();
  tell_store_problem();
}

void CMainWnd::tell(const std::string& key) {
  if (telling_) {
    if (std::find(notices_.begin(), notices_.end(), key) == notices_.end()) notices_.push_back(key);
    return;
  }
  telling_ = true;
  CMsgWnd::show(this, key, false);
  while (!notices_.empty()) {
    const std::string next = notices_.front();
    notices_.erase(notices_.begin());
    CMsgWnd::show(this, next, false);
  }
  telling_ = false;
}

bool CMainWnd::no_device_warning() {
  if (warning_open_) return false;
  warning_open_ = true;
  // A mouse that is plugged in but that this user may not open is no missing mouse: say how to
  // let the user reach it.
  const char* key = core_->transport()->access_denied() ? "no_access_device_text" : "no_connect_device_text";
  if (core_->transport()->access_denied())
    std::fprintf(stderr, "tarn-mouse: %s\n", core_->transport()->last_error().c_str());
  const bool open_anyway = CMsgWnd::show(this, key, false) == 1;
  warning_open_ = false;
  return open_anyway;
}

void CMainWnd::tray_menu() {
  const auto at = ui::cursor_position();
  popup_menu("traymenu.xml", {at.x, at.y - 50});
}

void CMainWnd::request_write() {
  if (connection() != ConnectionState::connected) {
    // Nothing reaches the mouse now. The edits are saved, and the write goes out, whole, when
    // the mouse arrives (its arrival leaves no last-applied copy to compare with).
    apply_pending_ = true;
    save_configurations();
    save_global();
    update_apply_state();
    tell("apply_no_device_text");
    return;
  }
  post_write();
}

void CMainWnd::post_write() {
  ++writes_pending_;
  find("ring_ver").set_visible(true);
  core_->worker().post_write_request();
}

void CMainWnd::refresh_all() {
  {
    std::lock_guard lock(core_->config_mutex);
    const ConfigRecord& c = core_->store.current();
    for (int n = 1; n <= 5; ++n)
      find(kOptionWenjian, n).set_text(c.profile(static_cast<std::size_t>(n - 1)).get(prof::profile_name));
    find(kOptionWenjian, static_cast<int>(c.active_index()) + 1).set_selected(true, false);
  }
  refresh_profile_pages();
}

void CMainWnd::refresh_profile_pages() {
  for (const char* name : {"ButtonPage", "PerformancePage", "LightPage"})
    if (auto* p = page(name)) p->refresh();
}

// ---- profile bar -------------------------------------------------------------------------------

void CMainWnd::save_configurations() {
  if (edit_save_armed_) {
    edit_save_armed_ = false;
    find("apply_state").kill_timer(kTimerEditSave);
  }
  ++saves_pending_;
  core_->worker().post_save(kSaveConfigurations);
  take_saved_snapshot();
}

void CMainWnd::save_global() {
  ++saves_pending_;
  core_->worker().post_save(kSaveGlobal);
}

void CMainWnd::take_saved_snapshot() {
  std::lock_guard lock(core_->config_mutex);
  if (core_->store.configurations.empty()) return;
  saved_index_ = core_->store.selected();
  saved_current_ = core_->store.current();
}

bool CMainWnd::current_edited() {
  std::lock_guard lock(core_->config_mutex);
  if (core_->store.configurations.empty()) return false;
  return core_->store.selected() != saved_index_ || !(core_->store.current() == saved_current_);
}

void CMainWnd::after_page_notify() {
  if (finished_) return;
  take_library_stamps();
  if (!edit_save_armed_ && current_edited()) {
    // Edits come in runs (a slider, typing): one save a moment after the first of them.
    edit_save_armed_ = true;
    find("apply_state").set_timer(kTimerEditSave, kEditSaveMs);
  }
  update_apply_state();
}

void CMainWnd::save_pending_edits() {
  if (edit_save_armed_ || current_edited()) save_configurations();
}

void CMainWnd::update_apply_state() {
  const bool differs = write_failed_ || apply_pending_ || core_->worker().current_differs_from_mouse();
  mouse_differs_ = differs;
  if (auto mark = find("apply_mark")) mark.set_visible(differs);
  auto state = find("apply_state");
  if (!state) return;
  if (differs) {
    showing_written_ = false;
    state.kill_timer(kTimerWritten);
    state.set_text(std::string_view("apply_pending_text"));
    state.set_visible(true);
  } else if (showing_written_) {
    state.set_text(std::string_view("apply_written_text"));
    state.set_visible(true);
  } else {
    state.set_visible(false);
  }
}

void CMainWnd::show_written() {
  showing_written_ = true;
  find("apply_state").set_timer(kTimerWritten, kWrittenMs);
}

// ---- other programs' changes --------------------------------------------------------------------

void CMainWnd::check_store() {
  // Asked on the write worker's thread, behind the saves it was given: a stat can wait on a slow
  // disk, the UI never does.
  if (store_check_pending_ || core_->store.read_only()) return;
  store_check_pending_ = true;
  core_->worker().post(kMsgCheckStore);
}

void CMainWnd::end_of_background_work() {
  // A reload waits until every save and write of this window has been answered, so that none of
  // them is mistaken for another program's change, and none goes over the reloaded store.
  // Nor while a dialog is open over the window: what it edits is taken in after it closes.
  if (!reload_wanted_ || saves_pending_ > 0 || writes_pending_ > 0 || finished_ || telling_) return;
  if (auto veil = find("disable_window_ver"); veil && veil.visible()) return;
  take_in_store_changes();
}

void CMainWnd::take_library_stamps() {
  macro_stamp_ = file_stamp(resolve_links(core_->macros.file()));
  gun_stamp_ = file_stamp(resolve_links(core_->guns.file()));
}

void CMainWnd::check_libraries() {
  if (finished_ || telling_) return;
  if (auto veil = find("disable_window_ver"); veil && veil.visible()) return;
  const bool macros = file_stamp(resolve_links(core_->macros.file())) != macro_stamp_;
  const bool guns = file_stamp(resolve_links(core_->guns.file())) != gun_stamp_;
  if (!macros && !guns) return;
  std::string error;
  if (macros && !core_->macros.load(&error)) std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());
  if (guns && !core_->guns.load(&error)) std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());
  std::fprintf(stderr, "tarn-mouse: the %s changed by another program; loaded again\n",
               macros && guns ? "macro and recoil libraries were"
               : macros       ? "macro library was"
                              : "recoil library was");
  take_library_stamps();
  for (const char* name : {"MacroPage", "GunPage", "ButtonPage"})
    if (auto* p = page(name)) p->refresh();
}

void CMainWnd::take_in_store_changes() {
  reload_wanted_ = false;
  if (core_->store.read_only()) return;
  // An edit made a moment ago and not yet handed to a save is this window's too.
  const bool unsaved = unsaved_refused_ || edit_save_armed_ || current_edited();
  unsaved_refused_ = false;
  if (edit_save_armed_) {
    edit_save_armed_ = false;
    find("apply_state").kill_timer(kTimerEditSave);
  }
  ConfigRecord mine;
  std::u16string mine_name;
  StoreError error;
  bool loaded = false;
  bool kept_both = false;
  {
    std::lock_guard lock(core_->config_mutex);
    mine = core_->store.current();
    mine_name = mine.name();
    loaded = core_->store.load(core_->description.sensor, ui::Toolkit::text("profile_text"),
                               ui::Toolkit::text("wenjian_text"), &error);
    if (loaded && unsaved) {
      auto& store = core_->store;
      const ConfigRecord* theirs = nullptr;
      for (const auto& c : store.configurations)
        if (names_equal(c.name(), mine_name)) theirs = &c;
      if (!theirs || !(*theirs == mine)) {
        // Both are kept: theirs as they saved it, this window's as a configuration of its own
        // ("%s_%d" when the name is taken), selected, since it is what the window showed.
        if (const auto at = store.add_configuration(mine, mine_name)) {
          store.global.view().set(glob::selected_configuration, static_cast<std::int32_t>(*at));
          kept_both = true;
        }
      }
    }
  }
  if (!loaded) {
    // What is on disk now cannot be read: nothing is saved over it.
    std::fprintf(stderr, "tarn-mouse: %s\n", error.message.c_str());
    core_->store.set_read_only(true);
    tell("store_error_text");
    return;
  }
  for (const std::string& w : core_->store.warnings()) std::fprintf(stderr, "tarn-mouse: %s\n", w.c_str());
  std::fprintf(stderr, "tarn-mouse: the store was changed by another program; loaded again\n");
  fill_profile_bar(false);
  take_saved_snapshot();
  if (kept_both) {
    save_configurations();
    save_global();
    tell("store_kept_both_text");
  }
  update_apply_state();
}

void CMainWnd::update_delete_button() {
  // The list never goes below one configuration; a button that would do nothing says so.
  find("btn_delete_profile").set_enabled(core_->store.configurations.size() > 1);
}

void CMainWnd::fill_profile_bar(bool loaded) {
  auto combo = find("profile_combo");
  combo.remove_all_items();
  std::u16string name;
  {
    std::lock_guard lock(core_->config_mutex);
    for (const auto& c : core_->store.configurations) combo.add_item(c.name());
    // A selection outside the list reads as the first configuration.
    core_->store.global.view().set(glob::selected_configuration, static_cast<std::int32_t>(core_->store.selected()));
    name = core_->store.current().name();
  }
  combo.select(static_cast<int>(core_->store.selected()), false);
  // The mouse keeps what it holds when the store is loaded again.
  if (loaded) core_->worker().set_last_applied(core_->store.current(), false);
  find("edit_profile_name").set_text(name);
  update_delete_button();
  for (const char* p : {"MacroPage", "GunPage"})
    if (auto* pg = page(p)) pg->refresh();
  refresh_all();
  take_saved_snapshot();
  update_apply_state();
}

void CMainWnd::select_configuration(int index) {
  const int selected = static_cast<int>(core_->store.selected());
  if (index == selected && !force_select_) return;
  force_select_ = false;
  core_->worker().invalidate_last_applied();
  std::u16string name;
  {
    std::lock_guard lock(core_->config_mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= core_->store.configurations.size()) return;
    core_->store.global.view().set(glob::selected_configuration, index);
    name = core_->store.current().name();
  }
  // The selection is still there after a restart, whether or not a write follows.
  save_global();
  find("edit_profile_name").set_text(name);
  refresh_all();
  take_saved_snapshot();
  update_apply_state();
}

void CMainWnd::add_configuration() {
  std::u16string name;
  {
    std::lock_guard lock(core_->config_mutex);
    auto& store = core_->store;
    const auto base =
        append_number(ui::Toolkit::text("profile_text"), static_cast<long long>(store.configurations.size() + 1));
    const auto at = store.add_configuration(store.default_image, base);
    if (at) name = store.configurations[*at].name();
  }
  if (name.empty()) {
    CMsgWnd::show(this, "profile_limit_text");
    return;
  }
  save_configurations();
  auto combo = find("profile_combo");
  combo.add_item(name);
  update_delete_button();
  combo.select(combo.item_count() - 1);
}

void CMainWnd::delete_configuration() {
  if (core_->store.configurations.size() < 2) return;
  const int at = static_cast<int>(core_->store.selected());
  show_overlay(*this, true);
  if (CMsgWnd::show(this, "delete_profile_text", false) != 1) {
    show_overlay(*this, false);
    return;
  }
  int count = 0;
  {
    std::lock_guard lock(core_->config_mutex);
    auto& list = core_->store.configurations;
    list.erase(list.begin() + at);
    count = static_cast<int>(list.size());
  }
  save_configurations();
  force_select_ = true;
  auto combo = find("profile_combo");
  combo.remove_item(at);
  update_delete_button();
  combo.select(at < count ? at : at - 1);
  show_overlay(*this, false);
}

void CMainWnd::rename_configuration() {
  auto edit = find("edit_profile_name");
  const std::u16string wanted(fit_name(edit.text()));
  std::u16string old_name;
  bool refused = false;
  {
    std::lock_guard lock(core_->config_mutex);
    auto& store = core_->store;
    old_name = store.current().name();
    if (names_equal(wanted, old_name)) return;
    // An empty name helps nobody find the configuration in the list: the old one comes back.
    refused = wanted.empty();
    for (std::size_t i = 0; i < store.configurations.size(); ++i)
      if (i != store.selected() && names_equal(store.configurations[i].name(), wanted)) refused = true;
    if (!refused) store.current().set_name(wanted);
  }
  if (refused) {
    edit.set_text(old_name);
    return;
  }
  find("profile_combo").set_item_text(static_cast<int>(core_->store.selected()), wanted);
  save_configurations();
}

void CMainWnd::select_onboard_profile(int n) {
  {
    std::lock_guard lock(core_->config_mutex);
    core_->store.current().view().set(cfg::active_profile, n - 1);
  }
  save_configurations();
  refresh_profile_pages();
  update_apply_state();
}

void CMainWnd::rename_onboard_profile(int n) {
  std::u16string name;
  {
    std::lock_guard lock(core_->config_mutex);
    name = core_->store.current().profile(static_cast<std::size_t>(n - 1)).get(prof::profile_name);
  }
  CEditProfile dialog(name);
  if (run_modal(dialog, this, "EditProfile", true) != 1) return;
  {
    std::lock_guard lock(core_->config_mutex);
    core_->store.current().profile(static_cast<std::size_t>(n - 1)).set(prof::profile_name, dialog.name());
  }
  find(kOptionWenjian, n).set_text(fit_name(dialog.name()));
  save_configurations();
}

void CMainWnd::reset_configuration() {
  show_overlay(*this, true);
  if (CMsgWnd::show(this, "reset_profile_text", false) == 1) {
    core_->worker().invalidate_last_applied();
    {
      std::lock_guard lock(core_->config_mutex);
      // The configuration keeps its own name, so the list and the name field stay true.
      ConfigRecord& c = core_->store.current();
      const std::u16string name = c.name();
      c = core_->store.default_image;
      c.set_name(name);
    }
    refresh_all();
    request_write();
  }
  show_overlay(*this, false);
}

void CMainWnd::open_profile_menu() {
  const ui::Rect w = rect();
  const ui::Rect b = find("btn_menu_profile").position();
  popup_menu("profilemenu.xml", {w.left + b.left, w.top + b.bottom});
}

void CMainWnd::import_configuration() {
  ui::FileDialogRequest request;
  request.filters = {kProfileFilter};
  request.folder = core_->paths.data_dir;
  const auto file = ui::run_file_dialog(this, request);
  if (!file) return;
  const FileRead r = read_file_head(*file, cfg::kSize);
  if (!r.ok() || r.bytes.size() < cfg::kSize) {
    if (!r.ok())
      std::fprintf(stderr, "tarn-mouse: %s\n", r.error.c_str());
    else
      std::fprintf(stderr, "tarn-mouse: %s: not a configuration file (%zu bytes, %zu expected)\n", file->c_str(),
                   r.bytes.size(), cfg::kSize);
    CMsgWnd::show(this, "import_profile_error_text");
    return;
  }
  std::u16string name;
  std::optional<std::size_t> at;
  {
    std::lock_guard lock(core_->config_mutex);
    ConfigRecord record(ConstBytes(r.bytes.data(), cfg::kSize));
    std::u16string base = record.name();
    if (base.empty()) base = utf8_to_utf16(file->stem().string());
    at = core_->store.add_configuration(record, base);
    if (at) name = core_->store.configurations[*at].name();
  }
  if (!at) {
    CMsgWnd::show(this, "profile_limit_text");
    return;
  }
  // Like an added one, an imported configuration is on disk at once: quitting does not lose it.
  save_configurations();
  auto combo = find("profile_combo");
  combo.add_item(name);
  update_delete_button();
  combo.select(combo.item_count() - 1);
}

void CMainWnd::export_configuration() {
  ui::FileDialogRequest request;
  request.save = true;
  request.filters = {kProfileFilter};
  request.folder = core_->paths.data_dir;
  request.default_suffix = "pbin";
  const auto file = ui::run_file_dialog(this, request);
  if (!file) return;
  ConfigRecord copy;
  {
    std::lock_guard lock(core_->config_mutex);
    copy = core_->store.current();
  }
  std::string error;
  if (!write_file_atomic(*file, copy.bytes(), &error)) {
    std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());
    CMsgWnd::show(this, "export_profile_error_text");
  }
}

}  // namespace tarn
