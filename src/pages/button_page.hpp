#pragma once
// The button page: the sixteen buttons of the current profile with the functions they carry, a
// function menu per button, the key combination, macro and gun dialogs, and the picture of the
// mouse that lights the button under the pointer.

#include <cstdint>
#include <string>

#include "pages/page.hpp"

namespace tarn {

class CButtonPage final : public Page {
 public:
  static constexpr int kButtons = 16;
  static constexpr int kMenuItemHeight = 25;

  CButtonPage();
  std::string virtual_window() const override { return "ButtonPage"; }
  void init() override;
  // Every label, from the current profile.
  void refresh() override;
  // A function menu item chosen: every menu command the main window does not handle itself.
  bool menu_command(const std::string& name) override;

  // Sets the label of button b (0..15) from its record.
  void refresh_label(int b);
  // Gives the current button the function of a menu item.
  void assign_function(const std::string& menu_item);
  // The button whose menu was opened last, -1 before the first.
  int current_button() const { return current_; }

 private:
  void open_menu(int n);
  void show_picture_set(int option);
  void show_mouse_picture(int n);
  bool edit_shortcut(int b);
  bool choose_macro(int b, std::uint8_t* code);
  bool choose_gun(int b, std::uint8_t* code);

  int current_ = -1;
};

}  // namespace tarn
