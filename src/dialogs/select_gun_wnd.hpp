#pragma once
// Picks a gun (by folder, then gun), a repeat option and a colour for a button.

#include "dialogs/selection_dialog.hpp"
#include "guns/gun_library.hpp"

namespace tarn {

class CSelectGunWnd : public SelectionDialog<GunLibrary> {
 public:
  // `gun_index`, `repeat_mode` and `gun_option` (a colour, red in the lowest byte) of the button.
  CSelectGunWnd(const GunLibrary& library, std::int32_t gun_index, std::int32_t repeat_mode, std::uint32_t gun_colour)
      : SelectionDialog(library, "gun_list", "gun_combo", gun_index, repeat_mode), colour_(gun_colour) {}
  std::string window_class() const override { return "SelectGunWnd"; }
  std::string skin_file() const override { return "selectgun.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;

  // The gun colour in the stored form.
  std::uint32_t colour() const { return colour_; }

 private:
  std::uint32_t colour_;
};

}  // namespace tarn
