#pragma once
// What the macro page and the gun page share: the folder list, the item list of the current
// folder, adding, renaming, deleting, importing and exporting folders and items through the name
// dialog, the message box, the two pop-up menus and the file dialogs, and keeping the button
// copies in step with the library. The editor half (actions, bullets) is the page's own.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/library_name_dialog.hpp"
#include "dialogs/modal.hpp"
#include "dialogs/msg_wnd.hpp"
#include "pages/page.hpp"
#include "store/files.hpp"
#include "store/folder_library.hpp"
#include "store/store.hpp"
#include "ui/toolkit.hpp"

namespace tarn {

// The control names, menus, texts and files of one library page.
struct LibraryPageSpec {
  std::string virtual_window;
  std::string folder_combo, item_list, item_name_edit;
  std::string add_folder_btn, delete_folder_btn, folder_menu_btn;
  std::string add_item_btn, delete_item_btn, item_menu_btn;
  std::string folder_menu, item_menu;
  std::string delete_folder_text, delete_item_text;
  // The folder delete's question when buttons carry items of the folder: "%1" is their number.
  std::string delete_folder_used_text;
  std::string rename_folder_cmd, import_folder_cmd, export_folder_cmd, export_pw_folder_cmd;
  std::string rename_item_cmd, import_item_cmd, export_item_cmd, export_pw_item_cmd;
  ui::FileFilter item_filter, folder_filter;
  std::string item_suffix, folder_suffix;
  std::string dialog_name;
};

// The message box with its text filled in: "%1" of the text of `message_key` becomes `count`.
class CountMsgWnd final : public CMsgWnd {
 public:
  CountMsgWnd(std::string message_key, std::size_t count)
      : CMsgWnd("warning_title_text", message_key), key_(std::move(message_key)), count_(count) {}
  void on_init() override {
    CMsgWnd::on_init();
    std::u16string text = ui::Toolkit::text(key_);
    if (const auto at = text.find(u"%1"); at != std::u16string::npos)
      text.replace(at, 2, utf8_to_utf16(std::to_string(count_)));
    auto label = find("label_string");
    label.set_resource_text(false);
    label.set_text(text);
  }

 private:
  std::string key_;
  std::size_t count_;
};

// A protected item's row in the page's list.
inline constexpr const char* kLockImage = "res='skins/lock.png' dest='250,0,280,30'";

template <typename Library, typename NameDlg>
class LibraryPage : public Page {
 public:
  // `library` names the page's library among what the main window gives the pages.
  LibraryPage(LibraryPageSpec spec, Library* PageContext::*library) : spec_(std::move(spec)), library_(library) {}

  std::string virtual_window() const override { return spec_.virtual_window; }

  // Fills the folder list; the first folder is selected, no item is loaded.
  void refresh() override {
    folders_.clear();
    auto combo = control(spec_.folder_combo);
    combo.remove_all_items();
    for (std::size_t i : lib().folders()) {
      folders_.push_back(lib().folder_of(i));
      combo.add_item(folders_.back());
    }
    current_folder_ = -1;
    if (!folders_.empty()) {
      combo.select(0, false);
      select_folder(0);
      show_remembered();
    } else {
      clear_items();
      load_item(-1);
    }
  }

  bool menu_command(const std::string& command) override {
    // Menu items come back in whatever case the menu file spells them.
    std::string name = command;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == spec_.rename_folder_cmd)
      rename_folder();
    else if (name == spec_.import_folder_cmd)
      import_folder();
    else if (name == spec_.export_folder_cmd)
      export_folder(false);
    else if (name == spec_.export_pw_folder_cmd)
      export_folder(true);
    else if (name == spec_.rename_item_cmd)
      rename_item();
    else if (name == spec_.import_item_cmd)
      import_item();
    else if (name == spec_.export_item_cmd)
      export_item(false);
    else if (name == spec_.export_pw_item_cmd)
      export_item(true);
    else
      return false;
    return true;
  }

  // State, for the page's own half and for tests.
  int current_folder() const { return current_folder_; }
  long long current_index() const { return current_index_; }
  const std::vector<std::size_t>& visible_items() const { return visible_; }

 protected:
  // Shows library item `index` in the editor half, or nothing for -1. Sets current_index_.
  virtual void load_item(long long index) = 0;

  ui::Control control(const std::string& name) const { return main().find(name); }

  // The current item when it is there and unprotected: the only one edits may reach.
  typename Library::Record* editable_item() {
    if (current_index_ < 0 || !lib().is_item(static_cast<std::size_t>(current_index_))) return nullptr;
    if (lib().is_locked(static_cast<std::size_t>(current_index_))) return nullptr;
    return lib().at(current_index_);
  }
  bool current_locked() const {
    return current_index_ >= 0 && lib().is_locked(static_cast<std::size_t>(current_index_));
  }

  // Writes the library after an edit of the current item and brings the buttons carrying it up
  // to date. A failed write is told once, until a write works again.
  void save_current() {
    const LibraryResult saved = lib().save();
    if (!saved.ok()) {
      std::fprintf(stderr, "tarn-mouse: %s\n", saved.error.c_str());
      if (!save_failing_) CMsgWnd::show(&main(), "library_save_error_text");
      save_failing_ = true;
    } else {
      save_failing_ = false;
    }
    refresh_button_copies(current_index_, CopyRefresh::edited);
    remember_current();
  }

  // The buttons carrying item `index` take its new copy; profile.bin is saved when there were any.
  void refresh_button_copies(long long index, CopyRefresh what) {
    bool carried = false;
    bool redraw = false;
    {
      std::lock_guard lock(*context().config_mutex);
      ConfigStore& store = *context().store;
      if (store.configurations.empty()) return;
      for (const ConfigRecord& c : store.configurations)
        for (std::size_t p = 0; p < cfg::kProfiles && !carried; ++p)
          for (std::size_t b = 0; b < prof::kButtons && !carried; ++b) {
            const ConstView button = c.profile(p).button(b);
            carried = button.get(Library::traits_type::button_index) == index &&
                      button.get(btn::function_code) == Library::traits_type::function;
          }
      redraw = refresh_copies(store.configurations, lib(), index, store.selected(), what);
    }
    if (carried && context().save_configurations) context().save_configurations();
    if (redraw) main().send_message(ui::msg::kRedrawButtons);
  }

  // After a removal the buttons of every configuration followed the library (and profile.bin was
  // saved when one changed): the button page redraws when the current configuration's did.
  void buttons_followed(const Removed& removed) {
    if (!removed.save_error.empty()) std::fprintf(stderr, "tarn-mouse: %s\n", removed.save_error.c_str());
    if (removed.current_changed) main().send_message(ui::msg::kRedrawButtons);
  }

  // The name field lost the focus: a changed text asks for the new name.
  void name_edit_left() {
    if (current_index_ < 0) return;
    auto edit = control(spec_.item_name_edit);
    const std::u16string shown = current_locked() ? std::u16string() : lib().name_of(current_index_);
    if (names_equal(edit.text(), shown)) {
      edit.set_text(shown);
      return;
    }
    rename_item(edit.text());
  }

  void wire_library_events() {
    on("click", [this](const ui::Notify& n) { library_click(n.sender); });
    on("itemselect", [this](const ui::Notify& n) {
      if (n.sender == spec_.folder_combo)
        select_folder(static_cast<int>(n.wparam));
      else if (n.sender == spec_.item_list)
        select_item(static_cast<int>(n.wparam));
      else
        item_select(n);
    });
  }
  // What the page's own controls do with "click" and "itemselect".
  virtual void click(const std::string&) {}
  virtual void item_select(const ui::Notify&) {}

  Library& lib() const { return *(context().*library_); }

  LibraryPageSpec spec_;
  std::vector<std::u16string> folders_;
  std::vector<std::size_t> visible_;  // library index of each item row
  int current_folder_ = -1;
  long long current_index_ = -1;

 private:
  void library_click(const std::string& s) {
    if (s == spec_.add_folder_btn)
      add_folder();
    else if (s == spec_.delete_folder_btn)
      delete_folder();
    else if (s == spec_.folder_menu_btn)
      open_menu(spec_.folder_menu_btn, spec_.folder_menu);
    else if (s == spec_.add_item_btn)
      add_item();
    else if (s == spec_.delete_item_btn)
      delete_item();
    else if (s == spec_.item_menu_btn)
      open_menu(spec_.item_menu_btn, spec_.item_menu);
    else
      click(s);
  }

  // The editor's index keeps naming the record it showed: lower when records before it went,
  // none when it went itself. Nothing reaches a record the editor did not show.
  void follow_removal(const std::vector<std::size_t>& removed) {
    if (current_index_ < 0) return;
    long long below = 0;
    for (std::size_t i : removed) {
      if (static_cast<long long>(i) == current_index_) {
        current_index_ = -1;
        return;
      }
      if (static_cast<long long>(i) < current_index_) ++below;
    }
    current_index_ -= below;
  }

  bool has_folder() const { return current_folder_ >= 0 && current_folder_ < static_cast<int>(folders_.size()); }
  const std::u16string& folder() const { return folders_[static_cast<std::size_t>(current_folder_)]; }

  void clear_items() {
    visible_.clear();
    control(spec_.item_list).remove_all_items();
  }

  void add_item_row(std::size_t index) {
    auto list = control(spec_.item_list);
    visible_.push_back(index);
    list.add_item(lib().name_of(index));
    if (lib().is_locked(index)) list.set_item_image(list.item_count() - 1, kLockImage);
  }

  void select_folder(int row) {
    current_folder_ = row;
    clear_items();
    if (has_folder())
      for (std::size_t i : lib().items(folder())) add_item_row(i);
    load_item(-1);
  }

  void select_item(int row) {
    if (row < 0 || row >= static_cast<int>(visible_.size())) return;
    load_item(static_cast<long long>(visible_[static_cast<std::size_t>(row)]));
  }

  // Selects a row of the item list as a user would (which loads it).
  void choose_item_row(int row) { control(spec_.item_list).select(row); }
  void choose_folder_row(int row) {
    auto combo = control(spec_.folder_combo);
    combo.select(row, false);
    select_folder(row);
  }

  // ---- the item last edited, shown again when the page opens next time ---------------------------
  // Kept in the store folder as "<page>=<folder>\t<item>" lines, one per page; a missing or
  // unreadable file, or names no longer in the library, show the first folder as before.
  std::filesystem::path memory_file() const {
    const auto& dir = context().store->data_dir();
    return dir.empty() ? std::filesystem::path() : dir / "pages.ini";
  }
  std::vector<std::string> memory_lines() const {
    std::vector<std::string> lines;
    const auto file = memory_file();
    if (file.empty()) return lines;
    const FileRead r = read_file(file, 64 * 1024);
    if (!r.ok()) return lines;
    std::string line;
    for (std::uint8_t b : r.bytes) {
      if (b == '\n') {
        lines.push_back(std::move(line));
        line.clear();
      } else {
        line += static_cast<char>(b);
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
  void remember_current() {
    if (current_index_ < 0 || !lib().is_item(static_cast<std::size_t>(current_index_))) return;
    const auto index = static_cast<std::size_t>(current_index_);
    const std::string entry =
        spec_.virtual_window + "=" + utf16_to_utf8(lib().folder_of(index)) + "\t" + utf16_to_utf8(lib().name_of(index));
    if (entry == remembered_) return;
    std::string text;
    for (const std::string& line : memory_lines())
      if (line.rfind(spec_.virtual_window + "=", 0) != 0) text += line + "\n";
    text += entry + "\n";
    const auto file = memory_file();
    std::string error;
    if (file.empty()) return;
    if (write_file_atomic(file, ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error))
      remembered_ = entry;
    else
      std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());  // a convenience: nothing else is lost
  }
  void show_remembered() {
    const std::string prefix = spec_.virtual_window + "=";
    for (const std::string& line : memory_lines()) {
      if (line.rfind(prefix, 0) != 0) continue;
      const auto tab = line.find('\t', prefix.size());
      if (tab == std::string::npos) return;
      const std::u16string folder = utf8_to_utf16(line.substr(prefix.size(), tab - prefix.size()));
      const std::u16string item = utf8_to_utf16(line.substr(tab + 1));
      for (std::size_t f = 0; f < folders_.size(); ++f) {
        if (!names_equal(folders_[f], folder)) continue;
        choose_folder_row(static_cast<int>(f));
        for (std::size_t r = 0; r < visible_.size(); ++r)
          if (names_equal(lib().name_of(visible_[r]), item)) {
            choose_item_row(static_cast<int>(r));
            remembered_ = line;
            return;
          }
        return;
      }
      return;
    }
  }

  bool report(const LibraryResult& r, const char* key) {
    if (r.ok()) return true;
    std::fprintf(stderr, "tarn-mouse: %s\n", r.error.c_str());
    CMsgWnd::show(&main(), key);
    return false;
  }

  std::optional<std::u16string> ask_name(NameMode mode, std::u16string folder, std::u16string name,
                                         std::u16string typed = {}) {
    NameDlg dialog(mode, lib(), std::move(folder), std::move(name));
    if (!typed.empty()) dialog.set_typed(std::move(typed));
    if (run_modal(dialog, &main(), spec_.dialog_name, true) != 1) return std::nullopt;
    return dialog.name();
  }

  bool confirm(const std::string& key) { return CMsgWnd::show(&main(), key) == 1; }
  bool confirm_count(const std::string& key, std::size_t count) {
    CountMsgWnd box(key, count);
    return run_modal(box, &main(), "MsgWnd", true) == 1;
  }

  void add_folder() {
    const auto name = ask_name(NameMode::add_folder, {}, {});
    if (!name || !report(lib().add_folder(*name), "library_change_error_text")) return;
    folders_.push_back(*name);
    auto combo = control(spec_.folder_combo);
    combo.add_item(*name);
    choose_folder_row(combo.item_count() - 1);
  }

  void delete_folder() {
    if (!has_folder()) return;
    // Buttons carrying the folder's items keep their copies: the question says how many.
    const std::size_t used = [&] {
      std::lock_guard lock(*context().config_mutex);
      return buttons_using_folder(context().store->configurations, lib(), folder());
    }();
    if (used == 0 ? !confirm(spec_.delete_folder_text) : !confirm_count(spec_.delete_folder_used_text, used)) return;
    const Removed removed = remove_folder(lib(), configurations(), folder());
    if (!report(removed, "library_change_error_text")) return;
    buttons_followed(removed);
    follow_removal(removed.indices);
    folders_.erase(folders_.begin() + current_folder_);
    control(spec_.folder_combo).remove_item(current_folder_);
    if (current_folder_ >= static_cast<int>(folders_.size())) --current_folder_;
    // The deleted items may still be in the editor and the list, under indices that now name
    // other records: show the folder that takes the place, or nothing.
    if (current_folder_ >= 0) {
      choose_folder_row(current_folder_);
    } else {
      clear_items();
      load_item(-1);
    }
  }

  void rename_folder() {
    if (!has_folder()) return;
    const std::u16string old_name = folder();
    const auto name = ask_name(NameMode::rename_folder, {}, old_name);
    if (!name || !report(lib().rename_folder(old_name, *name), "library_change_error_text")) return;
    folders_[static_cast<std::size_t>(current_folder_)] = *name;
    control(spec_.folder_combo).set_item_text(current_folder_, *name);
  }

  void add_item() {
    if (!has_folder()) return;
    const auto name = ask_name(NameMode::add_item, folder(), {});
    if (!name) return;
    const Added added = lib().add_item(folder(), *name);
    if (!report(added, "library_change_error_text")) return;
    add_item_row(added.index);
    choose_item_row(static_cast<int>(visible_.size()) - 1);
    remember_current();
  }

  void delete_item() {
    const int row = control(spec_.item_list).current_index();
    if (row < 0 || row >= static_cast<int>(visible_.size()) || !confirm(spec_.delete_item_text)) return;
    const std::size_t index = visible_[static_cast<std::size_t>(row)];
    const Removed removed = remove_item(lib(), configurations(), index);
    if (!report(removed, "library_change_error_text")) return;
    buttons_followed(removed);
    follow_removal(removed.indices);
    visible_.erase(visible_.begin() + row);
    for (auto& v : visible_)
      if (v > index) --v;
    auto list = control(spec_.item_list);
    list.remove_item(row);
    // The removed record's index now names the next record: the editor must not keep it.
    if (visible_.empty()) {
      load_item(-1);
    } else {
      const int next = std::min(row, static_cast<int>(visible_.size()) - 1);
      list.select(next, false);
      load_item(static_cast<long long>(visible_[static_cast<std::size_t>(next)]));
    }
  }

  void rename_item(std::u16string typed = {}) {
    if (current_index_ < 0 || !lib().is_item(static_cast<std::size_t>(current_index_))) return;
    const auto index = static_cast<std::size_t>(current_index_);
    const auto name = ask_name(NameMode::rename_item, lib().folder_of(index), lib().name_of(index), typed);
    if (name && report(lib().rename_item(index, *name), "library_change_error_text")) {
      // Protected or not, the new name is in the file now and in the buttons that carry it.
      refresh_button_copies(current_index_, CopyRefresh::edited);
      remember_current();
      for (std::size_t r = 0; r < visible_.size(); ++r)
        if (visible_[r] == index) control(spec_.item_list).set_item_text(static_cast<int>(r), *name);
    }
    control(spec_.item_name_edit).set_text(current_locked() ? std::u16string() : lib().name_of(index));
  }

  void open_menu(const std::string& button, const std::string& file) {
    main().close_menu();
    const ui::Rect w = main().rect();
    const ui::Rect b = control(button).position();
    main().popup_menu(file, {w.left + b.left, w.top + b.bottom});
  }

  ui::FileDialogRequest file_request(bool save, bool folder_file) const {
    ui::FileDialogRequest r;
    r.save = save;
    r.filters = {folder_file ? spec_.folder_filter : spec_.item_filter};
    r.folder = context().store->data_dir();
    if (save) r.default_suffix = folder_file ? spec_.folder_suffix : spec_.item_suffix;
    return r;
  }

  void export_item(bool protect) {
    if (current_index_ < 0 || !lib().is_item(static_cast<std::size_t>(current_index_))) return;
    const auto file = ui::run_file_dialog(&main(), file_request(true, false));
    if (!file) return;
    report(lib().export_item(static_cast<std::size_t>(current_index_), *file, protect), "library_export_error_text");
  }

  void export_folder(bool protect) {
    if (!has_folder()) return;
    const auto file = ui::run_file_dialog(&main(), file_request(true, true));
    if (!file) return;
    report(lib().export_folder(folder(), *file, protect), "library_export_error_text");
  }

  void import_item() {
    const auto file = ui::run_file_dialog(&main(), file_request(false, false));
    if (!file) return;
    const Imported r = has_folder() ? lib().import_item(*file, std::u16string_view(folder()))
                                    : lib().import_item(*file, std::nullopt);
    if (!report(r, "library_import_error_text")) return;
    if (!r.new_folder) {
      add_item_row(r.item);
      choose_item_row(static_cast<int>(visible_.size()) - 1);
      return;
    }
    folders_.push_back(r.folder);
    auto combo = control(spec_.folder_combo);
    combo.add_item(r.folder);
    choose_folder_row(combo.item_count() - 1);
    if (!visible_.empty()) choose_item_row(0);
  }

  void import_folder() {
    const auto file = ui::run_file_dialog(&main(), file_request(false, true));
    if (!file) return;
    const Imported r = lib().import_folder(*file);
    if (!report(r, "library_import_error_text")) return;
    folders_.push_back(r.folder);
    auto combo = control(spec_.folder_combo);
    combo.add_item(r.folder);
    choose_folder_row(combo.item_count() - 1);
  }

  Library* PageContext::*library_;
  bool save_failing_ = false;
  std::string remembered_;  // the line of this page in the memory file as last read or written
};

}  // namespace tarn
