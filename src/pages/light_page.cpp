/*
 * Ties the light page's controls to the current configuration. The constructor routes toolkit
 * notifications to the handlers, init finds every control by name and sets the slider ranges, and
 * refresh copies the active profile's light mode, brightness, speeds and effect colour, plus the
 * colour mode and eight cycle colours the configuration shares, into the controls. Each handler
 * writes its one change through with_config and then updates only the controls that change
 * affects. refresh and the handlers use the controls init finds, so init runs first.
 */
#include "pages/light_page.hpp"

#include <cstdint>

#include "dialogs/select_color.hpp"
#include "store/settings_rules.hpp"

namespace tarn {

namespace {

// Same order as boxes_ (r_edit, g_edit, b_edit), so box i edits kComponents[i].
constexpr Component kComponents[] = {Component::red, Component::green, Component::blue};

// Returns the slot of the control named `sender`, or -1; slots whose control is not valid never
// match.
template <std::size_t N>
int index_of(const std::array<ui::Control, N>& controls, const std::string& sender) {
  for (std::size_t i = 0; i < N; ++i)
    if (controls[i].valid() && controls[i].name() == sender) return static_cast<int>(i);
  return -1;
}

}  // namespace

CLightPage::CLightPage() {
  on("selectchanged", [this](const ui::Notify& n) { on_select(n); });
  on("valuechanged", [this](const ui::Notify& n) { on_value(n); });
  // While a slider is dragged only its figure changes; "valuechanged" also stores the value.
  on("movevaluechanged", [this](const ui::Notify& n) { show_slider_value(n.sender, static_cast<int>(n.wparam)); });
  // Dragging on the palette only previews the colour; releasing the button commits it.
  on("colorchanged", [this](const ui::Notify& n) {
    if (n.sender == palette_.name()) on_palette(false);
  });
  on("colorchangedbuttonup", [this](const ui::Notify& n) {
    if (n.sender == palette_.name()) on_palette(true);
  });
  on("textchanged", [this](const ui::Notify& n) { on_text(n); });
  on("click", [this](const ui::Notify& n) { on_click(n); });
}

void CLightPage::init() {
  ui::Window& w = main();
  // Names are numbered from 1 and slots from 0, so light_mode_option_1 is modes_[0] and light mode
  // m selects option m+1.
  for (int n = 1; n <= 12; ++n) modes_[static_cast<std::size_t>(n - 1)] = w.find("light_mode_option_%d", n);
  for (int n = 1; n <= 3; ++n) speeds_[static_cast<std::size_t>(n - 1)] = w.find("frequency_slider_%d", n);
  for (int n = 1; n <= 8; ++n) cycle_[static_cast<std::size_t>(n - 1)] = w.find("btn_cycle_color_%d", n);
  for (int n = 1; n <= 3; ++n) colour_modes_[static_cast<std::size_t>(n - 1)] = w.find("option_color_mode_%d", n);
  boxes_ = {w.find("r_edit"), w.find("g_edit"), w.find("b_edit")};
  brightness_ver_ = w.find("brightness_ver");
  breathing_ver_ = w.find("breathing_ver");
  color_ver_ = w.find("color_ver");
  brightness_ = w.find("brightness_slider");
  palette_ = w.find("select_color_Pallet");
  current_ = w.find("current_color_control");
  fixed_ = w.find("btn_fix_color");
  note_ = w.find("effect_colour_note");
  brightness_value_ = w.find("brightness_value");
  speed_value_ = w.find("speed_value");

  brightness_.set_range(limits::brightness.min, limits::brightness.max);
  speeds_[0].set_range(limits::light_frequency_1.min, limits::light_frequency_1.max);
  speeds_[1].set_range(limits::light_frequency_2.min, limits::light_frequency_2.max);
  speeds_[2].set_range(limits::light_frequency_3.min, limits::light_frequency_3.max);
  // read_component in on_text corrects what a box holds and rewrites it when needed.
  for (auto& box : boxes_) box.set_max_chars(4);
}

void CLightPage::refresh() {
  // Takes a copy of the configuration through with_config; everything below reads only the copy.
  const ConfigRecord c = with_config([](ConfigRecord& current) { return current; });
  const ConstProfileView p = c.active_profile();
  const int mode = p.get(prof::light_mode);
  // 1, 2.
  if (limits::light_mode.contains(mode)) modes_[static_cast<std::size_t>(mode)].set_selected(true, false);
  brightness_.set_value(p.get(prof::light_brightness));
  speeds_[0].set_value(p.get(prof::light_frequency_1));
  speeds_[1].set_value(p.get(prof::light_frequency_2));
  speeds_[2].set_value(p.get(prof::light_frequency_3));
  show_slider_value(brightness_.name(), p.get(prof::light_brightness));
  // 3. The effect colour: the colour the mouse lights, the fixed colour of the colour set.
  const std::uint32_t argb = effect_colour(c);
  palette_.set_color(argb);
  show_colour(argb, true);
  // 4, 5. What the five profiles share.
  const int colour_mode = c.view().get(cfg::color_mode);
  if (limits::color_mode.contains(colour_mode))
    colour_modes_[static_cast<std::size_t>(colour_mode)].set_selected(true, false);
  show_note(colour_mode);
  fixed_.set_background_color(argb);
  for (std::size_t i = 0; i < cycle_.size(); ++i)
    cycle_[i].set_background_color(stored_to_argb(c.view().get(cfg::cycle_color, i)));
  // 6.
  apply_mode(mode);
}

// A mode without a row changes nothing. Rule -1 leaves a control as it is, 1 shows it and any
// other value hides it.
void CLightPage::apply_mode(int mode) {
  const LightModeRow* row = light_mode_row(mode);
  if (!row) return;
  auto apply = [](ui::Control& c, std::int8_t rule) {
    if (rule >= 0) c.set_visible(rule == 1);
  };
  apply(brightness_ver_, row->brightness);
  apply(breathing_ver_, row->breathing);
  apply(color_ver_, row->colour);
  for (std::size_t i = 0; i < speeds_.size(); ++i) apply(speeds_[i], row->speed[i]);
  // The speed figure is the one of the slider the mode shows.
  for (const auto& speed : speeds_)
    if (speed.valid() && speed.visible()) show_slider_value(speed.name(), speed.value());
}

void CLightPage::show_slider_value(const std::string& sender, int v) {
  if (sender == brightness_.name()) {
    // The brightness reads as a share of full: 0..255 is 0..100 %.
    brightness_value_.set_text(std::to_string((v * 100 + 127) / 255) + "%");
  } else if (index_of(speeds_, sender) >= 0) {
    speed_value_.set_text(std::to_string(v));
  }
}

void CLightPage::show_note(int colour_mode) {
  note_.set_resource_text(true);
  note_.set_text(colour_mode == 0 ? "effect_colour_fixed_note_text" : "effect_colour_cycle_note_text");
}

void CLightPage::set_effect_colour(std::uint32_t argb, bool boxes) {
  // The settings rule reports whether it also changed the colour mode; when it did, the fixed-mode
  // option is selected. Either way the note afterwards reads for the fixed colour.
  const bool mode_changed =
      with_config([&](ConfigRecord& c) { return tarn::set_effect_colour(c, c.active_index(), argb); });
  palette_.set_color(argb);
  show_colour(argb, boxes);
  fixed_.set_background_color(argb);
  if (mode_changed) colour_modes_[0].set_selected(true, false);
  show_note(0);
}

void CLightPage::show_colour(std::uint32_t argb, bool boxes) {
  current_.set_background_color(argb);
  if (!boxes) return;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    boxes_[i].set_text(std::to_string(component_of_argb(argb, kComponents[i])));
}

void CLightPage::on_select(const ui::Notify& n) {
  // The light mode belongs to the active profile, while the colour mode below is stored once for
  // the whole configuration.
  if (const int m = index_of(modes_, n.sender); m >= 0) {
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::light_mode, m); });
    apply_mode(m);
  }
  if (const int k = index_of(colour_modes_, n.sender); k >= 0) {
    with_config([&](ConfigRecord& c) { c.view().set(cfg::color_mode, k); });
    show_note(k);
  }
}

void CLightPage::on_value(const ui::Notify& n) {
  const int v = static_cast<int>(n.wparam);
  show_slider_value(n.sender, v);
  if (n.sender == brightness_.name()) {
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::light_brightness, v); });
    return;
  }
  // Same order as speeds_, so slider k stores light frequency k+1.
  static constexpr Scalar<std::int32_t> kSpeeds[] = {prof::light_frequency_1, prof::light_frequency_2,
                                                     prof::light_frequency_3};
  if (const int k = index_of(speeds_, n.sender); k >= 0)
    with_config([&](ConfigRecord& c) { c.active_profile().set(kSpeeds[k], v); });
}

void CLightPage::on_palette(bool released) {
  // The alpha byte is forced to 0xFF so the stored effect colour is always opaque.
  const std::uint32_t argb = palette_.color() | 0xFF000000u;
  // While the pointer moves the colour is only shown; letting go makes it the effect colour.
  if (released)
    set_effect_colour(argb, true);
  else
    show_colour(argb, true);
}

void CLightPage::on_text(const ui::Notify& n) {
  const int i = index_of(boxes_, n.sender);
  if (i < 0) return;
  auto& box = boxes_[static_cast<std::size_t>(i)];
  const ComponentInput in = read_component(box.text());
  // Only the typed box is rewritten, and only when the value was corrected; set_effect_colour gets
  // false so it does not rewrite the boxes while the user is typing.
  if (in.corrected) box.set_text(std::to_string(in.value));
  // Starts from the stored effect colour, so the other two components keep their values.
  const std::uint32_t shown = with_config([](ConfigRecord& c) { return effect_colour(c); });
  set_effect_colour(argb_with_component(shown, kComponents[i], in.value), false);
}

void CLightPage::on_click(const ui::Notify& n) {
  if (n.sender == fixed_.name()) {
    const std::uint32_t shown = with_config([](ConfigRecord& c) { return effect_colour(c); });
    const auto chosen = CSelectColorWnd::choose(main(), shown);
    // The fixed colour is the effect colour: the picker and the boxes follow it.
    if (chosen) set_effect_colour(*chosen | 0xFF000000u, true);
    return;
  }
  const int k = index_of(cycle_, n.sender);
  if (k < 0) return;
  const auto i = static_cast<std::size_t>(k);
  // Cycle colours are kept in stored form and converted to and from ARGB on each side of the
  // colour picker.
  const std::uint32_t stored = with_config([&](ConfigRecord& c) { return c.view().get(cfg::cycle_color, i); });
  const auto chosen = CSelectColorWnd::choose(main(), stored_to_argb(stored));
  if (!chosen) return;
  cycle_[i].set_background_color(*chosen);
  with_config([&](ConfigRecord& c) { c.view().set(cfg::cycle_color, i, argb_to_stored(*chosen)); });
}

}  // namespace tarn
