#pragma once
// The light page: the light mode of the current profile with its brightness, speeds and colour,
// and the fixed colour, cycle colours and colour mode the whole configuration shares.

#include <array>
#include <string>

#include "pages/page.hpp"

namespace tarn {

class CLightPage final : public Page {
 public:
  CLightPage();
  std::string virtual_window() const override { return "LightPage"; }
  void init() override;
  void refresh() override;

 private:
  void on_select(const ui::Notify& n);
  void on_value(const ui::Notify& n);
  void on_palette(bool released);
  void on_text(const ui::Notify& n);
  void on_click(const ui::Notify& n);

  void apply_mode(int mode);
  // The effect colour on the swatch and, when asked, in the three boxes.
  void show_colour(std::uint32_t argb, bool boxes);
  // Makes `argb` the colour the mouse lights (see set_effect_colour in settings_rules) and shows it.
  void set_effect_colour(std::uint32_t argb, bool boxes);
  // Says which colour the mouse lights its one-colour effects in, for colour mode `colour_mode`.
  void show_note(int colour_mode);
  void show_slider_value(const std::string& sender, int v);

  std::array<ui::Control, 12> modes_;
  std::array<ui::Control, 3> speeds_;
  std::array<ui::Control, 3> boxes_;
  std::array<ui::Control, 8> cycle_;
  std::array<ui::Control, 3> colour_modes_;
  ui::Control brightness_ver_, breathing_ver_, color_ver_, brightness_, palette_, current_, fixed_;
  ui::Control note_, brightness_value_, speed_value_;
};

}  // namespace tarn
