/*
 * Runs the two colour pickers. The free picker keeps one opaque ARGB colour in step across a
 * palette control and three component boxes. The DPI picker tracks which of eight palette buttons
 * is selected. Both close through closes, and choose returns a value only when the run ended with
 * 1.
 */
#include "dialogs/select_color.hpp"

#include <string>

#include "dialogs/modal.hpp"
#include "store/settings_rules.hpp"

namespace tarn {

namespace {

// kBoxes and kComponents pair by position, so box i edits component i.
constexpr const char* kBoxes[] = {"r_edit", "g_edit", "b_edit"};
constexpr Component kComponents[] = {Component::red, Component::green, Component::blue};

int box_of(const std::string& name) {
  for (int i = 0; i < 3; ++i)
    if (name == kBoxes[i]) return i;
  return -1;
}

// Returns whether n came from a closing button: OK closes with 1, cancel or exit with 0.
bool closes(const ui::Notify& n, ui::Window& w) {
  if (n.sender == "ok_btn")
    w.close(1);
  else if (n.sender == "cancel_btn" || n.sender == "exit_btn")
    w.close(0);
  else
    return false;
  return true;
}

}  // namespace

// ---- free colours -------------------------------------------------------------------------------

void CSelectColorWnd::on_init() {
  for (const char* box : kBoxes) find(box).set_max_chars(4);
  show_color(true);
  // Enter takes the colour, Escape leaves it.
  if (auto ok = find("ok_btn")) ok.set_focus();
}

void CSelectColorWnd::show_color(bool boxes) {
  find("color_Pallet").set_color(color_);
  find("current_color_control").set_background_color(color_);
  // Typing in a box passes false, so the boxes are not rewritten from the colour while one of them
  // is being edited.
  if (!boxes) return;
  for (int i = 0; i < 3; ++i) find(kBoxes[i]).set_text(std::to_string(component_of_argb(color_, kComponents[i])));
}

void CSelectColorWnd::on_click(const ui::Notify& n) { closes(n, *this); }

void CSelectColorWnd::notify(const ui::Notify& n) {
  if ((n.type == "colorchanged" || n.type == "colorchangedbuttonup") && n.sender == "color_Pallet") {
    // The palette's value is forced opaque, which keeps the alpha 0xFF that color() promises.
    color_ = find("color_Pallet").color() | 0xFF000000u;
    show_color(true);
  } else if (n.type == "textchanged") {
    const int i = box_of(n.sender);
    if (i < 0) return;
    auto box = find(kBoxes[i]);
    const ComponentInput in = read_component(box.text());
    // When read_component reports a correction, the box shows the value that was actually used.
    if (in.corrected) box.set_text(std::to_string(in.value));
    color_ = argb_with_component(color_, kComponents[i], in.value);
    show_color(false);
  } else {
    Window::notify(n);
  }
}

std::optional<std::uint32_t> CSelectColorWnd::choose(ui::Window& owner, std::uint32_t argb) {
  CSelectColorWnd picker(argb);
  if (run_modal(picker, &owner, "SelectColorWnd", true) != 1) return std::nullopt;
  return picker.color();
}

// ---- DPI palette colours ------------------------------------------------------------------------

CSelectDPIColorWnd::CSelectDPIColorWnd(int index) : index_(palette_index(index)) {}

void CSelectDPIColorWnd::on_init() {
  // The buttons are numbered from 1 while index_ counts from 0, so index 0 selects
  // btn_dpi_color_1.
  find("btn_dpi_color_%d", index_ + 1).set_selected(true);
  if (auto ok = find("ok_btn")) ok.set_focus();
}

void CSelectDPIColorWnd::on_click(const ui::Notify& n) { closes(n, *this); }

void CSelectDPIColorWnd::notify(const ui::Notify& n) {
  if (n.type == "selectchanged") {
    for (int k = 1; k <= 8; ++k)
      if (n.sender == "btn_dpi_color_" + std::to_string(k)) index_ = k - 1;
  } else {
    Window::notify(n);
  }
}

std::optional<int> CSelectDPIColorWnd::choose(ui::Window& owner, int index) {
  CSelectDPIColorWnd picker(index);
  if (run_modal(picker, &owner, "SelectDPIColorWnd", true) != 1) return std::nullopt;
  return picker.index();
}

}  // namespace tarn
