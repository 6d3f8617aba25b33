#pragma once
// The main window: pages, profile bar, tray icon and menus, and the device link's events.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/app_core.hpp"
#include "dialogs/skin_change.hpp"
#include "pages/page.hpp"
#include "platform/input_hook.hpp"
#include "ui/toolkit.hpp"
#include "ui/window.hpp"

namespace tarn {

// Posted by the write worker's callbacks: the end of a write (wparam: kDone... bits) and the end
// of a save it was asked for.
inline constexpr int kMsgWriteDone = 1649;
inline constexpr int kMsgSaveDone = 1651;                         // lparam: how many save requests it answers
inline constexpr std::uintptr_t kDoneWritten = 1;                 // every packet went out
inline constexpr std::uintptr_t kDoneSaved = 2;                   // the store files were saved
inline constexpr std::uintptr_t kDoneRefused = 4;                 // the store is kept from saving (told at start-up)
inline constexpr std::uintptr_t kDoneChanged = 8;                 // not saved: another program changed the files
inline constexpr std::uintptr_t kDoneChangedConfigurations = 16;  // ... profile.bin among them
// The write worker's answer to a store check: wparam 1 when another program changed the files.
inline constexpr int kMsgStoreChecked = 1653;
// Asks the window to end as "exit" does, saving what is pending (SIGTERM, SIGINT).
inline constexpr int kMsgQuitRequest = 1654;
inline constexpr int kMsgEndLoop = 1655;  // the window is destroyed: the message loop ends

class CMainWnd : public ui::Window, public ReceiverImpl {
 public:
  struct Options {
    AppOptions app;
    bool start_hidden = false;  // a command-line argument was given
    // Makes the global input hook; empty: the one for the platform the toolkit runs on.
    InputHookFactory make_input_hook;
  };

  explicit CMainWnd(Options options);
  ~CMainWnd() override;

  std::string window_class() const override { return "Tarn Mouse Driver"; }
  std::string skin_file() const override { return "main.ui"; }

  void on_init() override;
  void on_click(const ui::Notify& n) override;
  void notify(const ui::Notify& n) override;
  bool handle_custom_message(int message, std::uintptr_t wparam, std::intptr_t lparam) override;
  void on_destroy() override;
  void on_close_request() override;

  // After create: shows the window, or keeps it hidden in the tray (no mouse, or started with an
  // argument). Without a system tray the window (or the no-device warning) always shows.
  void show_at_start();
  // The main window once destroyed (exit, or the firmware updater started): the program ends.
  bool finished() const { return finished_; }

  // Shows the window when the mouse is connected, else the no-device warning.
  void show_or_warn();
  void request_write();
  void refresh_all();
  void refresh_profile_pages();

  AppCore& core() { return *core_; }
  // The input hook the shortcut dialog and the macro recorder capture with; made on first use.
  InputHook& input_hook();
  // Puts `page` in the place of the page with the same virtual window; before create only.
  void replace_page(std::unique_ptr<Page> page);
  ConnectionState connection() const { return core_->events().state(); }
  bool warning_open() const { return warning_open_; }
  bool has_tray() const { return tray_ != nullptr; }
  bool store_problem() const { return !store_error_.empty() || !core_->store_warnings.empty(); }
  bool apply_pending() const { return apply_pending_; }
  // The Apply button is marked: the mouse may hold something else than the window shows.
  bool mouse_differs() const { return mouse_differs_; }
  // Edits of the current configuration are saved a moment after they are made, on the write
  // worker's thread; this asks for the save now when one is waiting (exit, signals, tests).
  void save_pending_edits();
  // Looks for a change another program made to the store; one it finds is taken in.
  void check_store();

 private:
  // Profile bar.
  // `loaded`: the store was just loaded, and what it holds is the last-applied copy.
  void fill_profile_bar(bool loaded = true);
  void select_configuration(int index);
  void add_configuration();
  void delete_configuration();
  void rename_configuration();
  void select_onboard_profile(int n);
  void rename_onboard_profile(int n);
  void reset_configuration();
  void open_profile_menu();
  void import_configuration();
  void export_configuration();
  // Saves go to the write worker's thread; a failure comes back as message kMsgSaveDone.
  void save_configurations();
  void save_global();
  // After every notification a page handled: an edit of the current configuration is saved
  // shortly (several edits in a row make one save) and the Apply button shows whether the mouse
  // now differs.
  void after_page_notify();
  bool current_edited();  // the current configuration differs from the one last saved
  void take_saved_snapshot();
  void update_apply_state();
  void show_written();
  // Loads the store again after another program changed it. Edits of this window that are not
  // on disk are kept beside the other program's: its configuration as a new one of the list.
  void take_in_store_changes();
  void end_of_background_work();
  // macro.bin and gun.bin are saved on this thread, by the pages: their stamps after each page
  // notification are this window's own; any other is another program's, and the library is
  // loaded again.
  void take_library_stamps();
  void check_libraries();
  bool firmware_updater_missing();
  // Hands a write request to the worker and shows the busy indicator.
  void post_write();
  // A message box for what went wrong in the background; one at a time, never the same twice
  // in a row while it is open.
  void tell(const std::string& key);
  void update_delete_button();

  void switch_page(const std::string& sender);
  void menu_command(const std::string& name);
  void tray_menu();
  // True when the user chose to open the window without the mouse.
  bool no_device_warning();
  bool firmware_check();  // true when the updater was started
  void tell_store_problem();
  void device_message(int message, std::uintptr_t wparam, std::intptr_t lparam);
  Page* page(const std::string& virtual_window);

  Options options_;
  std::unique_ptr<AppCore> core_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::unique_ptr<ui::TrayIcon> tray_;
  std::unique_ptr<InputHook> input_hook_;
  bool force_select_ = false;
  bool warning_open_ = false;
  bool finished_ = false;
  int writes_pending_ = 0;
  std::string store_error_;
  bool store_warning_pending_ = false;
  std::vector<std::string> notices_;  // message keys waiting for the open box to close
  bool telling_ = false;
  bool apply_pending_ = false;  // apply was pressed without the mouse
  bool write_failed_ = false;   // the last write stopped before its end: the arrival sends it again
  bool mouse_differs_ = false;
  bool showing_written_ = false;  // "written to the mouse" shows for a moment after a write
  // The current configuration as last handed to a save, to tell an edit from a look.
  ConfigRecord saved_current_;
  std::size_t saved_index_ = 0;
  bool edit_save_armed_ = false;
  int saves_pending_ = 0;  // save requests not answered yet
  bool store_check_pending_ = false;
  bool reload_wanted_ = false;    // another program changed the store; taken in once saves are done
  bool unsaved_refused_ = false;  // a save of this window's changes was refused over theirs
  FileStamp macro_stamp_;
  FileStamp gun_stamp_;
  class PageRelay;
  std::vector<std::unique_ptr<PageRelay>> relays_;
};

}  // namespace tarn
