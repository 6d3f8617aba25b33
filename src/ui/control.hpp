#pragma once
// A control of a window, found by name. Pages and dialogs reach every control through this
// handle; it holds no Qt type in its interface.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::ui {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct PlotPoint {
  int x = 0, y = 0;
};

class Control {
 public:
  Control() = default;
  explicit Control(void* widget) : widget_(widget) {}
  bool valid() const { return widget_ != nullptr; }
  explicit operator bool() const { return valid(); }
  std::string name() const;

  // Texts. In resource-text mode the text is a language key and the control shows its text.
  std::u16string text() const;
  void set_text(std::u16string_view text);
  void set_text(std::string_view utf8);
  std::u16string tooltip() const;
  void set_resource_text(bool on);
  void set_max_chars(int n);
  void set_tooltip(std::string_view utf8);

  bool visible() const;
  void set_visible(bool visible);
  bool enabled() const;
  void set_enabled(bool enabled);
  void set_focus();
  bool focused() const;
  // While on, every key that reaches the control is kept from it and from its window (no Tab,
  // no Enter or Escape for the dialog): a key field capturing its key, the record button while
  // recording. The theme marks it ("capturing").
  void set_capturing(bool on);
  bool capturing() const;
  Rect position() const;  // relative to its window

  // Options and check boxes. With `notify` false the change raises no notification.
  bool selected() const;
  void set_selected(bool selected, bool notify = true);
  // Acts like a user's click (buttons, options, check boxes).
  void click();

  // Tab layouts: the item shown.
  int current_item() const;
  void select_item(int index);

  // Combo boxes and lists.
  int item_count() const;
  void add_item(std::u16string_view text);
  void remove_item(int index);
  void remove_all_items();
  std::u16string item_text(int index) const;
  void set_item_text(int index, std::u16string_view text);
  // A list row's image, "res='skins/x.png' dest='l,t,r,b'" with dest relative to the row.
  void set_item_image(int index, std::string_view spec);
  std::string item_image(int index) const;
  int current_index() const;
  void select(int index, bool notify = true);

  // Sliders.
  int value() const;
  void set_value(int value);
  void set_range(int minimum, int maximum);
  int minimum() const;
  int maximum() const;

  // Lists whose rows are built from a skin (a .ui file of the skin folder): adds a row at the
  // end and returns its index (-1 when the skin cannot be loaded); row_control finds a control
  // inside row `index` by name. remove_item and remove_all_items take rows away as well.
  int add_row(std::string_view skin_file);
  Control row_control(int index, std::string_view name) const;
  // Scrolls a list so that item `index` shows; -1 scrolls to the end.
  void scroll_to(int index);

  // The pattern plot: a path through `points`, one dot each; dot `highlight` stands out (-1: none).
  void set_plot(const std::vector<PlotPoint>& points, int highlight = -1);
  std::vector<PlotPoint> plot() const;

  // "res='skins/x.png' dest='l,t,r,b'" or a plain file name relative to the skin folder. A label
  // with a text shows it over the picture. Empty removes the picture.
  void set_background_image(std::string_view spec);
  std::string background_image() const;  // the image file when it could be shown, else empty
  void set_background_color(std::uint32_t argb);

  // The colour palette control.
  std::uint32_t color() const;
  void set_color(std::uint32_t argb);

  // A per-control timer: "timer" notifications with wparam = id every `ms` milliseconds.
  void set_timer(int id, int ms);
  void kill_timer(int id);

  void* widget() const { return widget_; }

 private:
  void* widget_ = nullptr;
};

}  // namespace tarn::ui
