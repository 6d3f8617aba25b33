#pragma once
// The performance page: report rate, DPI levels with their steps and colours, the number of
// levels in use, lift-off distance, key response, X and Y sensitivity and the desktop pointer
// settings of the current profile. It edits the configuration in memory only; the apply button's
// write takes it to the mouse and the desktop.

#include <array>
#include <string>

#include "pages/page.hpp"

namespace tarn {

class CPerformancePage final : public Page {
 public:
  CPerformancePage();
  std::string virtual_window() const override { return "PerformancePage"; }
  void init() override;
  void refresh() override;

 private:
  struct Level {
    ui::Control button, value, slider, row, left, right, swatch;
  };

  void on_select(const ui::Notify& n);
  void on_value(const ui::Notify& n, bool released);
  void on_check(const ui::Notify& n);
  void on_item(const ui::Notify& n);
  void on_click(const ui::Notify& n);
  void on_figure_typed(const ui::Notify& n);
  void on_figure_left(const ui::Notify& n);

  // The level whose control of that family is `sender`, or -1.
  int level_of(const std::string& sender, ui::Control Level::*member) const;
  void show_rows(int count);
  void show_figure(int level, int step);
  void show_sensitivity(ui::Control slider, ui::Control label, int value);
  bool palette_colours() const;

  std::array<Level, 8> levels_;
  std::array<ui::Control, 4> rates_;
  std::array<bool, 8> typed_{};
  ui::Control max_dpi_combo_, move_speed_, scroll_speed_, double_click_speed_, enhance_pointer_, one_page_;
  ui::Control lift_off_slider_, lift_off_ver_, distance_checkbox_, distance_slider_ver_;
  ui::Control x_slider_, y_slider_, x_value_, y_value_, xy_sync_, key_response_slider_, key_response_label_;
  int sensor_ = -1;
};

}  // namespace tarn
