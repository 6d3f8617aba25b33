/*
 * Adds a colour button to the gun selection dialog. The colour stays in stored form and is
 * converted to ARGB only for the button and the picker.
 */
#include "dialogs/select_gun_wnd.hpp"

#include "dialogs/select_color.hpp"

namespace tarn {

template class SelectionDialog<GunLibrary>;

void CSelectGunWnd::on_init() {
  SelectionDialog::on_init();
  find("btn_gun_color").set_color(stored_to_argb(colour_));
}

void CSelectGunWnd::on_click(const ui::Notify& n) {
  if (n.sender != "btn_gun_color") {
    SelectionDialog::on_click(n);
    return;
  }
  if (const auto chosen = CSelectColorWnd::choose(*this, stored_to_argb(colour_))) {
    colour_ = argb_to_stored(*chosen);
    find("btn_gun_color").set_color(stored_to_argb(colour_));
  }
}

}  // namespace tarn
