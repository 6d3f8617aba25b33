/*
 * Runs the performance page: it binds the controls of eight DPI levels and of the pointer,
 * lift-off, sensitivity and key response settings, fills them from the current configuration in
 * refresh, and writes each change back through with_config. refresh copies the configuration under
 * the lock and then sets the controls from the copy. Each notification handler changes one or two
 * fields of the active profile under the lock, then updates only the controls that depend on them.
 * init must run before refresh, because it looks up every control and sets the slider ranges from
 * the device description and its sensor.
 */
#include "pages/performance_page.hpp"

#include <cstdint>

#include "dialogs/select_color.hpp"
#include "store/sensor.hpp"
#include "store/settings_rules.hpp"

namespace tarn {

namespace {

std::string percent(int v) { return std::to_string(v) + "%"; }
std::string milliseconds(int v) { return std::to_string(v) + " ms"; }

// The DPI figure typed into a value field: its leading digits; nullopt when there are none.
std::optional<int> typed_figure(const std::u16string& text) {
  // Leading spaces are skipped and the number ends at the first non-digit, so " 800dpi" gives 800
  // and "dpi" gives nullopt.
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  long long v = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    digits = true;
    // Digits stop adding once the value reaches 1000000, so the result is at most 9999999 and
    // always fits an int.
    if (v < 1000000) v = v * 10 + (text[i] - u'0');
  }
  if (!digits) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

CPerformancePage::CPerformancePage() {
  on("selectchanged", [this](const ui::Notify& n) { on_select(n); });
  // on_value receives released as true for valuechanged and false for movevaluechanged; some
  // sliders act on both.
  on("valuechanged", [this](const ui::Notify& n) { on_value(n, true); });
  on("movevaluechanged", [this](const ui::Notify& n) { on_value(n, false); });
  on("checkclick", [this](const ui::Notify& n) { on_check(n); });
  on("itemselect", [this](const ui::Notify& n) { on_item(n); });
  on("click", [this](const ui::Notify& n) { on_click(n); });
  on("textchanged", [this](const ui::Notify& n) { on_figure_typed(n); });
  on("killfocus", [this](const ui::Notify& n) { on_figure_left(n); });
}

void CPerformancePage::init() {
  ui::Window& w = main();
  // Level n (1 to 8) takes the controls numbered n and is stored at index n-1.
  for (int n = 1; n <= 8; ++n) {
    Level& l = levels_[static_cast<std::size_t>(n - 1)];
    l.button = w.find("mouse_dpi_btn_%d", n);
    l.value = w.find("mouse_dpi_value_%d", n);
    l.slider = w.find("mouse_dpi%d_slider", n);
    l.row = w.find("dpi_setting_ver_%d", n);
    l.left = w.find("label_dpi_left_%d", n);
    l.right = w.find("label_dpi_right_%d", n);
    l.swatch = w.find("mouse_dpi_color%d", n);
  }
  // Report rate options 1 to 4 sit at indexes 0 to 3, which is the index on_select stores.
  for (int n = 1; n <= 4; ++n) rates_[static_cast<std::size_t>(n - 1)] = w.find("prate_%d_option", n);
  max_dpi_combo_ = w.find("max_dpi_combo");
  move_speed_ = w.find("mouse_move_speed_slider");
  scroll_speed_ = w.find("scroll_speed_slider");
  double_click_speed_ = w.find("double_click_speed_slider");
  enhance_pointer_ = w.find("enhance_pointer_checkbox");
  one_page_ = w.find("one_page_checkbox");
  lift_off_slider_ = w.find("lift_of_distance_slider");
  lift_off_ver_ = w.find("lift_of_distance_ver");
  distance_checkbox_ = w.find("distance_checkbox");
  distance_slider_ver_ = w.find("distance_slider_ver");
  x_slider_ = w.find("mouse_x_slider");
  y_slider_ = w.find("mouse_y_slider");
  x_value_ = w.find("mouse_x_value");
  y_value_ = w.find("mouse_y_value");
  xy_sync_ = w.find("checkbox_xy_sync");
  key_response_slider_ = w.find("key_response_slider");
  key_response_label_ = w.find("label_key_respsonse");

  sensor_ = description().sensor;
  const auto range = sensor_range(sensor_);
  for (Level& l : levels_) {
    // Without a range for the sensor, the sliders and their end labels are left as the layout made
    // them.
    if (range) {
      l.slider.set_range(range->min_step, range->max_step);
      l.left.set_text(std::string_view(range->left_label));
      l.right.set_text(std::string_view(range->right_label));
    }
    // Without figures for the sensor there is nothing to type a figure against.
    l.value.set_enabled(range.has_value());
  }
  lift_off_ver_.set_visible(description().has_lift_off());
  // The lift-off slider's range comes from the device description, not from limits.
  lift_off_slider_.set_range(static_cast<int>(description().distance_min),
                             static_cast<int>(description().distance_max));
  move_speed_.set_range(limits::pointer_speed.min, limits::pointer_speed.max);
  scroll_speed_.set_range(limits::scroll_lines.min, limits::scroll_lines.max);
  double_click_speed_.set_range(limits::double_click_speed.min, limits::double_click_speed.max);
  x_slider_.set_range(limits::sensitivity.min, limits::sensitivity.max);
  y_slider_.set_range(limits::sensitivity.min, limits::sensitivity.max);
  key_response_slider_.set_range(limits::key_response.min, limits::key_response.max);
}

// With dpi_color_type 2, level colours are palette indices held in the configuration rather than
// colours held in the profile.
bool CPerformancePage::palette_colours() const { return description().dpi_color_type == 2; }

void CPerformancePage::refresh() {
  ConfigRecord c;
  // The configuration is copied under the lock so the controls can be set afterwards outside it,
  // because nothing inside with_config may raise a notification.
  with_config([&](ConfigRecord& current) {
    // A palette index the palette does not have is put right in the configuration itself.
    if (palette_colours())
      for (std::size_t i = 0; i < prof::kLevels; ++i)
        if (current.view().get(cfg::dpi_color_index, i) > 7) current.view().set(cfg::dpi_color_index, i, 0);
    c = current;
  });
  const ConstProfileView p = c.active_profile();

  // 1. Levels in use.
  const int count = p.get(prof::dpi_level_count);
  // The combo row is count-1, so 4 levels selects row 3.
  max_dpi_combo_.select(count - 1, false);
  show_rows(count);
  // 2. Report rate and current level. The rate shows what a write sends for it.
  const int rate = index_from_rate_code(rate_code_from_index(p.get(prof::report_rate_index))).value_or(2);
  rates_[static_cast<std::size_t>(rate)].set_selected(true, false);
  const int level = p.get(prof::dpi_level);
  // A stored level outside limits::dpi_level leaves every level button as it was.
  if (limits::dpi_level.contains(level)) levels_[static_cast<std::size_t>(level)].button.set_selected(true, false);
  // 3. Steps, figures and colours.
  for (std::size_t i = 0; i < prof::kLevels; ++i) {
    const int step = p.get(prof::dpi_value, i);
    levels_[i].slider.set_value(step);
    show_figure(static_cast<int>(i), step);
    // On palette devices the colour comes from the configuration's index; otherwise the profile's
    // stored colour is converted to ARGB.
    const std::uint32_t argb = palette_colours() ? palette_colour(c.view().get(cfg::dpi_color_index, i))
                                                 : stored_to_argb(p.get(prof::dpi_color, i));
    levels_[i].swatch.set_background_color(argb);
  }
  // 4. Desktop pointer.
  move_speed_.set_value(p.get(prof::pointer_speed));
  scroll_speed_.set_value(p.get(prof::scroll_lines));
  double_click_speed_.set_value(p.get(prof::double_click_speed));
  enhance_pointer_.set_selected(p.get(prof::enhance_pointer) != 0, false);
  one_page_.set_selected(p.get(prof::scroll_one_page) != 0, false);
  // 5. Lift-off.
  lift_off_slider_.set_value(p.get(prof::lift_off_distance));
  const bool distance = p.get(prof::lift_off_enabled) != 0;
  distance_checkbox_.set_selected(distance, false);
  distance_slider_ver_.set_visible(distance);
  // 6. Sensitivity.
  show_sensitivity(x_slider_, x_value_, p.get(prof::sensitivity_x));
  show_sensitivity(y_slider_, y_value_, p.get(prof::sensitivity_y));
  xy_sync_.set_selected(p.get(prof::xy_sync) != 0, false);
  // 7. Key response.
  key_response_slider_.set_value(p.get(prof::key_response));
  key_response_label_.set_text(milliseconds(p.get(prof::key_response)));
}

void CPerformancePage::show_rows(int count) {
  // Rows below count are shown: count 3 shows rows 0 to 2 and hides rows 3 to 7.
  for (int i = 0; i < 8; ++i) levels_[static_cast<std::size_t>(i)].row.set_visible(i < count);
}

void CPerformancePage::show_figure(int level, int step) {
  // The typed flag is cleared so that on_figure_left does not parse a figure the page wrote
  // itself.
  typed_[static_cast<std::size_t>(level)] = false;
  levels_[static_cast<std::size_t>(level)].value.set_text(dpi_figure_text(sensor_, step));
}

void CPerformancePage::show_sensitivity(ui::Control slider, ui::Control label, int value) {
  slider.set_value(value);
  label.set_text(percent(value));
}

// Finds the level whose control, reached through member, is named sender; unbound controls never
// match, and -1 means no level did.
int CPerformancePage::level_of(const std::string& sender, ui::Control Level::*member) const {
  for (std::size_t i = 0; i < levels_.size(); ++i)
    if ((levels_[i].*member).valid() && (levels_[i].*member).name() == sender) return static_cast<int>(i);
  return -1;
}

void CPerformancePage::on_select(const ui::Notify& n) {
  for (int k = 0; k < 4; ++k) {
    if (rates_[static_cast<std::size_t>(k)].name() == n.sender) {
      // A rate option stores its index 0 to 3; a level button stores its level index.
      with_config([&](ConfigRecord& c) { c.active_profile().set(prof::report_rate_index, k); });
      return;
    }
  }
  if (const int k = level_of(n.sender, &Level::button); k >= 0) {
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::dpi_level, k); });
    return;
  }
  // The page's two views.
  if (n.sender == "perf_dpi_view_btn")
    main().find("perf_view_tab").select_item(0);
  else if (n.sender == "perf_sensor_view_btn")
    main().find("perf_view_tab").select_item(1);
}

void CPerformancePage::on_value(const ui::Notify& n, bool released) {
  const int v = static_cast<int>(n.wparam);
  const std::string& s = n.sender;
  // The desktop pointer and the lift-off distance settle when the slider is let go.
  if (s == move_speed_.name() || s == scroll_speed_.name() || s == double_click_speed_.name() ||
      s == lift_off_slider_.name()) {
    // Drag notifications for these four sliders are dropped. The sliders handled below store their
    // value on drag too.
    if (!released) return;
    const auto& field = s == move_speed_.name()        ? prof::pointer_speed
                        : s == scroll_speed_.name()    ? prof::scroll_lines
                        : s == lift_off_slider_.name() ? prof::lift_off_distance
                                                       : prof::double_click_speed;
    with_config([&](ConfigRecord& c) { c.active_profile().set(field, v); });
  } else if (s == key_response_slider_.name()) {
    // Only the low 8 bits are kept, so a value of 300 would be stored and shown as 44.
    const int ms = v & 0xFF;
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::key_response, ms); });
    key_response_label_.set_text(milliseconds(ms));
  } else if (s == x_slider_.name() || s == y_slider_.name()) {
    const bool x = s == x_slider_.name();
    bool sync = false;
    // With xy_sync on, the other axis gets the same value under the same lock, and its slider and
    // label follow after the lock is released.
    with_config([&](ConfigRecord& c) {
      ProfileView p = c.active_profile();
      p.set(x ? prof::sensitivity_x : prof::sensitivity_y, v);
      sync = p.get(prof::xy_sync) != 0;
      if (sync) p.set(x ? prof::sensitivity_y : prof::sensitivity_x, v);
    });
    (x ? x_value_ : y_value_).set_text(percent(v));
    if (sync) show_sensitivity(x ? y_slider_ : x_slider_, x ? y_value_ : x_value_, v);
  } else if (const int i = level_of(s, &Level::slider); i >= 0) {
    // A level slider stores its step, and the figure field then shows that step's DPI.
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::dpi_value, static_cast<std::size_t>(i), v); });
    show_figure(i, v);
  }
}

void CPerformancePage::on_check(const ui::Notify& n) {
  const int on = n.wparam ? 1 : 0;
  const std::string& s = n.sender;
  if (s == enhance_pointer_.name()) {
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::enhance_pointer, on); });
  } else if (s == one_page_.name()) {
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::scroll_one_page, on); });
  } else if (s == distance_checkbox_.name()) {
    // A distance the slider cannot show (a fresh profile holds 16, past the usual 0..7) would
    // send the template's byte while the slider sits at its end: the distance shown is taken.
    const int shown = lift_off_slider_.value();
    const bool outside_range = [&] {
      // The stored distance is read under its own lock, before the change below.
      const int stored = with_config([](ConfigRecord& c) { return c.active_profile().get(prof::lift_off_distance); });
      return lift_off_slider_.valid() && (stored < lift_off_slider_.minimum() || stored > lift_off_slider_.maximum());
    }();
    with_config([&](ConfigRecord& c) {
      ProfileView p = c.active_profile();
      p.set(prof::lift_off_enabled, on);
      // The slider's value replaces the stored distance only when enabling and only when the
      // stored distance lies outside the slider's range.
      if (on && outside_range) p.set(prof::lift_off_distance, shown);
    });
    distance_slider_ver_.set_visible(on != 0);
  } else if (s == xy_sync_.name()) {
    std::optional<int> follow;
    with_config([&](ConfigRecord& c) {
      ProfileView p = c.active_profile();
      p.set(prof::xy_sync, on);
      const int x = p.get(prof::sensitivity_x);
      // Turning sync on copies X into Y when they differ; Y's controls are updated after the lock
      // is released.
      if (on && p.get(prof::sensitivity_y) != x) {
        p.set(prof::sensitivity_y, x);
        follow = x;
      }
    });
    if (follow) show_sensitivity(y_slider_, y_value_, *follow);
  }
}

void CPerformancePage::on_item(const ui::Notify& n) {
  if (n.sender != max_dpi_combo_.name()) return;
  DpiLevels d;
  bool moved = false;
  with_config([&](ConfigRecord& c) {
    ProfileView p = c.active_profile();
    const int level = p.get(prof::dpi_level);
    // Combo row 0 means one level. choose_level_count returns the count together with a level that
    // may differ from the current one.
    d = choose_level_count(static_cast<int>(n.wparam) + 1, level);
    p.set(prof::dpi_level_count, d.count);
    p.set(prof::dpi_level, d.level);
    moved = d.level != level;
  });
  // The level button is reselected only when the current level had to change.
  if (moved) levels_[static_cast<std::size_t>(d.level)].button.set_selected(true, false);
  show_rows(d.count);
}

void CPerformancePage::on_click(const ui::Notify& n) {
  const int i = level_of(n.sender, &Level::swatch);
  if (i < 0) return;
  const auto level = static_cast<std::size_t>(i);
  if (palette_colours()) {
    const int index =
        with_config([&](ConfigRecord& c) { return static_cast<int>(c.view().get(cfg::dpi_color_index, level)); });
    // The colour dialogs open outside any lock, since nothing inside with_config may raise a
    // notification.
    const auto chosen = CSelectDPIColorWnd::choose(main(), index);
    if (!chosen) return;
    with_config([&](ConfigRecord& c) { c.view().set(cfg::dpi_color_index, level, *chosen); });
    levels_[level].swatch.set_background_color(palette_colour(*chosen));
  } else {
    const std::uint32_t stored =
        with_config([&](ConfigRecord& c) { return c.active_profile().get(prof::dpi_color, level); });
    const auto chosen = CSelectColorWnd::choose(main(), stored_to_argb(stored));
    if (!chosen) return;
    levels_[level].swatch.set_background_color(*chosen);
    // The swatch shows the chosen ARGB colour, while the profile keeps it in stored form through
    // argb_to_stored.
    with_config([&](ConfigRecord& c) { c.active_profile().set(prof::dpi_color, level, argb_to_stored(*chosen)); });
  }
}

void CPerformancePage::on_figure_typed(const ui::Notify& n) {
  // Marks a value field as edited by the user, so its figure is parsed when the field loses focus.
  if (const int i = level_of(n.sender, &Level::value); i >= 0) typed_[static_cast<std::size_t>(i)] = true;
}

void CPerformancePage::on_figure_left(const ui::Notify& n) {
  const int i = level_of(n.sender, &Level::value);
  // A field that is left without having been typed in keeps its text.
  if (i < 0 || !typed_[static_cast<std::size_t>(i)]) return;
  const auto level = static_cast<std::size_t>(i);
  const auto figure = typed_figure(levels_[level].value.text());
  // The typed figure is mapped to the sensor's nearest step; with no digits or no step, the stored
  // figure is shown again.
  const auto step = figure ? nearest_dpi_step(sensor_, *figure) : std::nullopt;
  if (!step) {
    // Nothing usable was typed: the field shows the level's figure again.
    const int stored = with_config([&](ConfigRecord& c) { return c.active_profile().get(prof::dpi_value, level); });
    show_figure(i, stored);
    return;
  }
  with_config([&](ConfigRecord& c) { c.active_profile().set(prof::dpi_value, level, *step); });
  // The slider is moved to the chosen step, which can differ from the figure that was typed.
  levels_[level].slider.set_value(*step);
  show_figure(i, *step);
}

}  // namespace tarn
