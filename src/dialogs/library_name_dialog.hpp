#pragma once
// The name dialog of a folder library (macros, guns): a new folder or item, or a new name for
// one. Empty names and names already taken are refused with a message and the dialog stays open;
// the unchanged name (in any letter case) closes it as cancelled.

#include <array>
#include <string>

#include "dialogs/msg_wnd.hpp"
#include "dialogs/name_dialog.hpp"
#include "store/text.hpp"

namespace tarn {

enum class NameMode : int { add_folder = 0, add_item = 1, rename_folder = 2, rename_item = 3 };

// Title and prompt keys, one each per mode.
struct NameDialogKeys {
  std::array<const char*, 4> title;
  std::array<const char*, 4> prompt;
};

template <typename Library>
class LibraryNameDialog : public NameDialog {
 public:
  // `folder` is the folder an item belongs to (item modes); `name` the name to start from
  // (rename modes; the add modes start empty).
  LibraryNameDialog(const NameDialogKeys& keys, NameMode mode, const Library& library, std::u16string folder,
                    std::u16string name)
      : NameDialog(keys.title[static_cast<int>(mode)], keys.prompt[static_cast<int>(mode)],
                   is_rename(mode) ? std::move(name) : std::u16string()),
        mode_(mode),
        library_(library),
        folder_(std::move(folder)) {}
  std::string window_class() const override { return "EditMacroName"; }
  NameMode mode() const { return mode_; }
  // Text to offer in place of the initial name (what the user already typed elsewhere); the
  // initial name still decides what counts as unchanged.
  void set_typed(std::u16string text) { typed_ = std::move(text); }

  void on_init() override {
    NameDialog::on_init();
    if (!typed_.empty()) find("edit_name").set_text(std::u16string(fit_name(typed_)));
  }

 protected:
  int accept(const std::u16string& text) override {
    if (names_equal(text, initial_name())) return 0;
    if (text.empty()) return refuse("no_name_text");
    const bool item = mode_ == NameMode::add_item || mode_ == NameMode::rename_item;
    if (item && library_.item_exists(folder_, text)) return refuse("same_macro_text");
    if (!item && library_.folder_exists(text)) return refuse("same_macro_dir_text");
    return 1;
  }

 private:
  static bool is_rename(NameMode m) { return m == NameMode::rename_folder || m == NameMode::rename_item; }
  int refuse(const std::string& key) {
    CMsgWnd::show(this, key, false);
    return -1;
  }

  NameMode mode_;
  const Library& library_;
  std::u16string folder_;
  std::u16string typed_;
};

}  // namespace tarn
