/*
 * Clicking one of the sixteen button controls opens a function menu, and current_ carries that
 * button to assign_function. The chosen item is checked against the active profile's record, may
 * pass through a shortcut, macro or gun dialog, and is then written before the label is redrawn.
 * Hovering swaps the mouse picture, and the two mode options switch between office and game
 * pictures; every record access goes through with_config.
 */
#include "pages/button_page.hpp"

#include <cstdio>

#include "dialogs/modal.hpp"
#include "dialogs/msg_wnd.hpp"
#include "dialogs/select_gun_wnd.hpp"
#include "dialogs/select_macro_wnd.hpp"
#include "dialogs/shortcut_wnd.hpp"
#include "store/button_rules.hpp"
#include "store/functions.hpp"
#include "ui/toolkit.hpp"

namespace tarn {

namespace {

// Format patterns that find fills in with a 1-based number, as in button3_btn.
constexpr const char* kButton = "button%d_btn";
constexpr const char* kModeOption = "button_mode_option_%d";
constexpr const char* kMousePicture = "ver_mouse_pic";
constexpr const char* kPlainMouse = "res='skins/mouse/mouse.png' dest='42,50,340,578'";

// 1..16 for "button%d_btn", else 0.
int button_number(const std::string& name) {
  // Eleven characters is the shortest form, button plus one digit plus _btn; button12_btn gives
  // 12, while button0_btn, button17_btn and button123_btn give 0.
  if (name.size() < 11 || name.compare(0, 6, "button") != 0 || name.compare(name.size() - 4, 4, "_btn") != 0) return 0;
  const std::string digits = name.substr(6, name.size() - 10);
  // At most two digits pass, so stoi never sees text it cannot convert.
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int n = std::stoi(digits);
  return n >= 1 && n <= CButtonPage::kButtons ? n : 0;
}

std::string mouse_picture(int n) {
  char spec[96];
  // The picture of mouse n, such as skins/mouse/mouse_3.png, drawn in the same place as the plain
  // one.
  std::snprintf(spec, sizeof spec, "res='skins/mouse/mouse_%d.png' dest='42,50,340,578'", n);
  return spec;
}

}  // namespace

CButtonPage::CButtonPage() {
  on("click", [this](const ui::Notify& n) {
    if (const int b = button_number(n.sender)) open_menu(b);
  });
  on("selectchanged", [this](const ui::Notify& n) {
    // A zero wparam is ignored, so only a notification with a non-zero wparam switches the picture
    // set.
    if (n.wparam == 0) return;
    for (int option = 1; option <= 2; ++option)
      if (n.sender == "button_mode_option_" + std::to_string(option)) show_picture_set(option);
  });
  on("mouseenter", [this](const ui::Notify& n) {
    if (const int b = button_number(n.sender)) show_mouse_picture(b);
  });
  on("mouseleave", [this](const ui::Notify& n) {
    if (button_number(n.sender)) show_mouse_picture(0);
  });
}

void CButtonPage::init() {
  show_mouse_picture(0);
  main().find(kModeOption, 1).set_selected(true, false);
  show_picture_set(1);
}

void CButtonPage::refresh() {
  for (int b = 0; b < kButtons; ++b) refresh_label(b);
}

bool CButtonPage::menu_command(const std::string& name) {
  // The command always counts as handled, whatever assign_function does with it.
  assign_function(name);
  return true;
}

void CButtonPage::refresh_label(int b) {
  if (b < 0 || b >= kButtons) return;
  auto control = main().find(kButton, b + 1);
  std::uint8_t code = 0;
  std::u16string label;
  with_config([&](const ConfigRecord& c) {
    const ConstView button = c.active_profile().button(static_cast<std::size_t>(b));
    code = button.get(btn::function_code);
    // Only these three functions get a label built from the button's own settings; every other
    // code shows display_key's text.
    if (code == fn::kShortcut || code == fn::kMacro || code == fn::kGun)
      label = function_label(button, [](std::string_view key) { return ui::Toolkit::text(key); });
  });
  if (code == fn::kShortcut || code == fn::kMacro || code == fn::kGun) {
    control.set_resource_text(false);
    control.set_text(label);
  } else {
    control.set_resource_text(true);
    control.set_text(display_key(code));
  }
}

void CButtonPage::open_menu(int n) {
  // The menu number is 1-based; current_ keeps the 0-based button for the menu command that
  // follows.
  current_ = n - 1;
  main().close_menu();
  const ui::Rect window = main().rect();
  const ui::Rect button = main().find(kButton, n).position();
  // The button's position is relative to the window, so the window's corner is added to get screen
  // coordinates just below the button.
  const int x = window.left + button.left;
  const int y = window.top + button.bottom;
  main().popup_menu("buttonmenu.xml", {x, y});
  // Near the bottom of the screen the menu opens above the button.
  const int height = kMenuItemHeight * main().menu_visible_items();
  // Eight visible items make the menu 200 px tall; from y = 900 on a 1080 px screen it would end
  // at 1100, so it moves to 4 px above the button.
  if (y + height >= ui::screen_height()) main().move_menu({x, window.top + button.top - height - 4});
}

void CButtonPage::show_picture_set(int option) {
  const bool office = option == 1;
  main().find("office_mode_left").set_visible(office);
  main().find("office_mode_right").set_visible(office);
  main().find("game_mode_left").set_visible(!office);
  main().find("game_mode_right").set_visible(!office);
  main().find(kModeOption, option).set_selected(true, false);
}

void CButtonPage::show_mouse_picture(int n) {
  main().find(kMousePicture).set_background_image(n == 0 ? kPlainMouse : mouse_picture(n));
}

void CButtonPage::assign_function(const std::string& menu_item) {
  // Nothing happens before a menu has been opened.
  if (current_ < 0 || current_ >= kButtons) return;
  const auto b = static_cast<std::size_t>(current_);
  std::uint8_t code = function_code_from_menu_item(menu_item);
  const AssignCheck check = with_config([&](const ConfigRecord& c) { return check_assignment(c, b, code); });
  // no_left_click shows a message; gun_limit returns without one.
  if (check == AssignCheck::no_left_click) {
    CMsgWnd::show(&main(), "one_left_click_text");
    return;
  }
  if (check == AssignCheck::gun_limit) return;
  // A cancelled dialog returns here with the record untouched; the macro and gun dialogs also
  // replace code with the one their assignment returns.
  if (code == fn::kShortcut && !edit_shortcut(current_)) return;
  if (code == fn::kMacro && !choose_macro(current_, &code)) return;
  if (code == fn::kGun && !choose_gun(current_, &code)) return;
  // The function is written only after every check and dialog has passed.
  with_config([&](ConfigRecord& c) { set_button_function(c, b, code); });
  refresh_label(current_);
}

// The dialogs start from the button's own values only when it already has their function, and
// the record changes only on OK: a macro and a gun share `repeat_mode`, so clearing it before a
// dialog that is then cancelled would take the option from the function the button keeps.

bool CButtonPage::edit_shortcut(int b) {
  std::uint8_t modifiers = 0, key = 0;
  with_config([&](const ConfigRecord& c) {
    const ConstView button = c.active_profile().button(static_cast<std::size_t>(b));
    if (button.get(btn::function_code) != fn::kShortcut) return;
    modifiers = button.get(btn::shortcut_modifiers);
    key = button.get(btn::shortcut_key);
  });
  // Without an input hook, the dialog gets a hook that lives on this stack frame for as long as
  // the modal dialog runs.
  NullInputHook no_hook;
  CShortcutWnd dialog(context().input_hook ? context().input_hook() : no_hook, modifiers, key);
  // Only a result of 1 writes the dialog's key and modifiers back.
  if (run_modal(dialog, &main(), "ShortcutWnd", true) != 1) return false;
  with_config([&](ConfigRecord& c) {
    View button = c.active_profile().button(static_cast<std::size_t>(b));
    button.set(btn::shortcut_key, dialog.key());
    button.set(btn::shortcut_modifiers, dialog.modifiers());
  });
  return true;
}

bool CButtonPage::choose_macro(int b, std::uint8_t* code) {
  // These stay -1 and 0 unless the button already carries a macro.
  std::int32_t index = -1, repeat = 0;
  with_config([&](const ConfigRecord& c) {
    const ConstView button = c.active_profile().button(static_cast<std::size_t>(b));
    if (button.get(btn::function_code) != fn::kMacro) return;
    index = button.get(btn::macro_index);
    repeat = button.get(btn::repeat_mode);
  });
  const MacroLibrary& macros = *context().macros;
  CSelectMacroWnd dialog(macros, index, repeat);
  // Passed to run_modal, so the preselect timer starts on the dialog's list in its window.
  const auto start_timer = [&dialog](ui::Window& w) {
    w.find(dialog.list_name()).set_timer(kPreselectTimer, kPreselectPeriodMs);
  };
  if (run_modal(dialog, &main(), "SelectMacroWnd", true, start_timer) != 1) return false;
  with_config([&](ConfigRecord& c) {
    View button = c.active_profile().button(static_cast<std::size_t>(b));
    *code = assign_macro(button, static_cast<std::size_t>(b), macros, dialog.selected(), dialog.repeat_option());
  });
  return true;
}

bool CButtonPage::choose_gun(int b, std::uint8_t* code) {
  std::int32_t index = -1, repeat = 0;
  // The dialog gets 255 unless the button already carries a gun.
  std::uint32_t colour = 255;
  with_config([&](const ConfigRecord& c) {
    const ConstView button = c.active_profile().button(static_cast<std::size_t>(b));
    if (button.get(btn::function_code) != fn::kGun) return;
    index = button.get(btn::gun_index);
    repeat = button.get(btn::repeat_mode);
    colour = button.get(btn::gun_option);
  });
  const GunLibrary& guns = *context().guns;
  CSelectGunWnd dialog(guns, index, repeat, colour);
  const auto start_timer = [&dialog](ui::Window& w) {
    w.find(dialog.list_name()).set_timer(kPreselectTimer, kPreselectPeriodMs);
  };
  // The selection dialogs share one window name.
  if (run_modal(dialog, &main(), "SelectMacroWnd", true, start_timer) != 1) return false;
  with_config([&](ConfigRecord& c) {
    View button = c.active_profile().button(static_cast<std::size_t>(b));
    *code = assign_gun(button, static_cast<std::size_t>(b), guns, dialog.selected(), dialog.repeat_option(),
                       dialog.colour());
  });
  return true;
}

}  // namespace tarn
