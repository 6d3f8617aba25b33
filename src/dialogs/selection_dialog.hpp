#pragma once
// What the macro and gun selection dialogs share: a folder combo box that fills a list of the
// folder's items, a pre-selection run by the caller's timer once the window is there, and three
// repeat options. A folder change made by the user clears the choice; the pre-selection keeps it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "store/text.hpp"
#include "ui/window.hpp"

namespace tarn {

// The timer the caller starts on the item list before showing the dialog.
inline constexpr int kPreselectTimer = 1000;
inline constexpr int kPreselectPeriodMs = 100;
// The image a locked item's row carries.
inline constexpr const char* kLockImage = "res='skins/lock.png' dest='160,0,190,30'";

template <typename Library>
class SelectionDialog : public ui::Window {
 public:
  // The selected item (a library index, -1 for none) and the repeat option (0..2).
  std::int32_t selected() const { return selected_; }
  std::int32_t repeat_option() const { return repeat_; }
  // The control the caller starts the pre-selection timer on.
  const std::string& list_name() const { return list_; }

  void on_init() override {
    if (auto option = find("repeat_%d", repeat_ + 1)) option.set_selected(true, false);
    folders_.clear();
    auto combo = find(combo_);
    combo.remove_all_items();
    for (std::size_t i : library_.folders()) {
      folders_.push_back(library_.folder_of(i));
      combo.add_item(folders_.back());
    }
    // No folder is chosen until the pre-selection or the user picks one.
    combo.select(-1, false);
  }

  void on_click(const ui::Notify& n) override {
    if (n.sender == "ok_btn")
      close(1);
    else if (n.sender == "cancel_btn" || n.sender == "exit_btn")
      close(0);
  }

  void notify(const ui::Notify& n) override {
    if (n.type == "timer" && n.sender == list_ && n.wparam == kPreselectTimer) {
      preselect();
    } else if (n.type == "itemselect" && n.sender == combo_) {
      folder_chosen(static_cast<int>(n.wparam));
    } else if (n.type == "itemselect" && n.sender == list_) {
      const auto row = static_cast<std::size_t>(n.wparam);
      if (n.wparam >= 0 && row < visible_.size()) selected_ = static_cast<std::int32_t>(visible_[row]);
    } else if (n.type == "selectchanged" && n.sender.rfind("repeat_", 0) == 0 && n.wparam != 0) {
      const int option = std::atoi(n.sender.c_str() + 7);
      if (option >= 1 && option <= 3) repeat_ = option - 1;
    } else {
      ui::Window::notify(n);
    }
  }

 protected:
  SelectionDialog(const Library& library, std::string list, std::string combo, std::int32_t selected,
                  std::int32_t repeat)
      : library_(library), list_(std::move(list)), combo_(std::move(combo)), selected_(selected), repeat_(repeat) {}

  const Library& library() const { return library_; }

 private:
  void preselect() {
    find(list_).kill_timer(kPreselectTimer);
    if (selected_ >= 0 && library_.at(selected_)) {
      const std::u16string folder = library_.folder_of(static_cast<std::size_t>(selected_));
      for (std::size_t row = 0; row < folders_.size(); ++row) {
        if (!names_equal(folders_[row], folder)) continue;
        find(combo_).select(static_cast<int>(row));
        for (std::size_t r = 0; r < visible_.size(); ++r)
          if (visible_[r] == static_cast<std::size_t>(selected_)) find(list_).select(static_cast<int>(r));
        break;
      }
    }
    initialised_ = true;
  }

  void folder_chosen(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= folders_.size()) return;
    selected_folder_ = row;
    auto list = find(list_);
    list.remove_all_items();
    visible_ = library_.items(folders_[static_cast<std::size_t>(row)]);
    for (std::size_t i = 0; i < visible_.size(); ++i) {
      list.add_item(library_.name_of(visible_[i]));
      if (library_.is_locked(visible_[i])) list.set_item_image(static_cast<int>(i), kLockImage);
    }
    if (initialised_) selected_ = -1;
  }

  const Library& library_;
  std::string list_;
  std::string combo_;
  std::vector<std::size_t> visible_;
  std::vector<std::u16string> folders_;
  int selected_folder_ = -1;
  std::int32_t selected_ = -1;
  std::int32_t repeat_ = 0;
  bool initialised_ = false;
};

}  // namespace tarn
