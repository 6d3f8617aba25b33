#pragma once
// The two colour pickers: any colour on a palette or as red, green and blue (CSelectColorWnd), and
// one of the eight DPI palette colours (CSelectDPIColorWnd). Both are run by their caller:
//
//   CSelectColorWnd picker(argb);
//   if (run_modal(picker, &main, "SelectColorWnd", true) == 1) use(picker.color());
//
// or in one call with CSelectColorWnd::choose.

#include <cstdint>
#include <optional>

#include "ui/window.hpp"

namespace tarn {

class CSelectColorWnd : public ui::Window {
 public:
  explicit CSelectColorWnd(std::uint32_t argb = 0xFFFF0000u) : color_(argb | 0xFF000000u) {}
  std::string window_class() const override { return "SelectColorWnd"; }
  std::string skin_file() const override { return "selectcolor.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;
  void notify(const ui::Notify& n) override;

  // The chosen colour (ARGB, alpha 0xFF); read it after a result of 1.
  std::uint32_t color() const { return color_; }

  // Runs the picker over `owner` with its overlay shown; the chosen colour, or nullopt when cancelled.
  static std::optional<std::uint32_t> choose(ui::Window& owner, std::uint32_t argb);

 private:
  void show_color(bool boxes);
  std::uint32_t color_;
};

class CSelectDPIColorWnd : public ui::Window {
 public:
  // `index` is the stored palette index; one outside the palette preselects the first colour.
  explicit CSelectDPIColorWnd(int index = 0);
  std::string window_class() const override { return "SelectDPIColorWnd"; }
  std::string skin_file() const override { return "selectdpicolor.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;
  void notify(const ui::Notify& n) override;

  // The chosen palette index 0..7; read it after a result of 1.
  int index() const { return index_; }

  static std::optional<int> choose(ui::Window& owner, int index);

 private:
  int index_;
};

}  // namespace tarn
