/*
 * Runs the gun page on top of LibraryPage: gun_spec names its controls, menus and file types, and
 * the bullet rows' X, Y and delay boxes edit the loaded gun through editor_. Typing is filtered
 * and plotted at once. Leaving a box or pressing a step button passes the value through the
 * editor, shows the kept value, saves the gun and redraws the plot; without an editable gun these
 * paths return early.
 */
#include "pages/gun_page.hpp"

#include <string_view>

#include "store/decimal.hpp"

namespace tarn {

namespace {

LibraryPageSpec gun_spec() {
  LibraryPageSpec s;
  s.virtual_window = "GunPage";
  s.folder_combo = "gun_combo";
  s.item_list = "gun_list";
  s.item_name_edit = "edit_gun_name";
  s.add_folder_btn = "btn_add_gun_floder";
  s.delete_folder_btn = "btn_delete_gun_floder";
  s.folder_menu_btn = "btn_menu_gun_floder";
  s.add_item_btn = "btn_add_gun";
  s.delete_item_btn = "btn_delete_gun";
  s.item_menu_btn = "btn_menu_gun";
  s.folder_menu = "gundirmenu.xml";
  s.item_menu = "gunmenu.xml";
  s.delete_folder_text = "delete_gun_dir_text";
  s.delete_folder_used_text = "delete_gun_dir_used_text";
  s.delete_item_text = "delete_gun_text";
  s.rename_folder_cmd = "rename_gun_dir";
  s.import_folder_cmd = "import_gun_dir";
  s.export_folder_cmd = "export_gun_dir";
  s.export_pw_folder_cmd = "export_pw_gun_dir";
  s.rename_item_cmd = "rename_gun";
  s.import_item_cmd = "import_gun";
  s.export_item_cmd = "export_gun";
  s.export_pw_item_cmd = "export_pw_gun";
  s.item_filter = {"Gun Data", "*.gbin;*.GBIN"};
  s.folder_filter = {"Gun Data", "*.gbins;*.GBINS"};
  s.item_suffix = "gbin";
  s.folder_suffix = "gbins";
  s.dialog_name = "EditGunName";
  return s;
}

// "edit_zidan_x_12" with prefix "edit_zidan_x_" -> 12; 0 when the name is not of the family.
int number_after(std::string_view name, std::string_view prefix) {
  // The name must be longer than the prefix and start with it: edit_zidan_x_12 gives 12, while
  // edit_zidan_x_ and edit_zidan_x_1a give 0.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  int n = 0;
  for (char c : name.substr(prefix.size())) {
    // Stopping once n passes 100 keeps long digit runs from overflowing; such a run gives 0.
    if (c < '0' || c > '9' || n > 100) return 0;
    n = n * 10 + (c - '0');
  }
  // Only row numbers from 1 up to the bullet count name a box.
  return n >= 1 && n <= static_cast<int>(gunrec::kMaxBullets) ? n : 0;
}

std::u16string number_text(long long v) { return utf8_to_utf16(std::to_string(v)); }

}  // namespace

CGunPage::CGunPage() : LibraryPage(gun_spec(), &PageContext::guns) {
  wire_library_events();
  // Any sender other than the name box goes to commit, which ignores names that are not a bullet
  // box.
  on("killfocus", [this](const ui::Notify& n) {
    if (n.sender == spec_.item_name_edit)
      name_edit_left();
    else
      commit(n.sender);
  });
  on("textchanged", [this](const ui::Notify& n) { filter(n.sender); });
  on("setfocus", [this](const ui::Notify& n) {
    Field f;
    // Focusing a box highlights its 0-based row in the plot.
    if (const int b = box(n.sender, &f)) update_plot(b - 1);
  });
}

void CGunPage::init() {
  for (int n = 1; n <= static_cast<int>(gunrec::kMaxBullets); ++n) {
    // Row n's controls are looked up once and kept in rows_[n-1].
    Row& r = rows_[static_cast<std::size_t>(n - 1)];
    r.row = main().find("ver_zidan_num_%d", n);
    r.x = main().find("edit_zidan_x_%d", n);
    r.y = main().find("edit_zidan_y_%d", n);
    r.delay = main().find("edit_zidan_delay_%d", n);
  }
  control(spec_.item_name_edit).set_max_chars(static_cast<int>(kNameMaxChars));
  load_item(-1);
}

ui::Control& CGunPage::box_control(std::size_t j, Field f) {
  Row& r = rows_[j];
  return f == Field::x ? r.x : f == Field::y ? r.y : r.delay;
}

int CGunPage::box(const std::string& name, Field* field) const {
  static constexpr std::pair<const char*, Field> kBoxes[] = {
      {"edit_zidan_x_", Field::x}, {"edit_zidan_y_", Field::y}, {"edit_zidan_delay_", Field::delay}};
  // Returns the 1-based row and sets *field; on a 0 return *field is left as it was, so callers
  // read it only after a non-zero result.
  for (const auto& [prefix, f] : kBoxes) {
    if (const int n = number_after(name, prefix)) {
      *field = f;
      return n;
    }
  }
  return 0;
}

void CGunPage::show_rows(int count) {
  for (int j = 0; j < static_cast<int>(gunrec::kMaxBullets); ++j)
    rows_[static_cast<std::size_t>(j)].row.set_visible(j < count);
}

void CGunPage::show_bullet(std::size_t j) {
  for (Field f : {Field::x, Field::y, Field::delay}) box_control(j, f).set_text(number_text(editor_.value(j, f)));
}

void CGunPage::load_item(long long index) {
  // A negative index, or one that is not an item, leaves nothing selected (-1).
  current_index_ = index >= 0 && lib().is_item(static_cast<std::size_t>(index)) ? index : -1;
  auto combo = control("zidan_combo");
  auto name = control(spec_.item_name_edit);
  const GunRecord* gun = current_index_ >= 0 ? lib().at(current_index_) : nullptr;
  if (!gun || current_locked()) {
    editor_.unload();
    combo.select(-1, false);
    show_rows(0);
    // Without an editable gun, every box shows the placeholder values 0, 0 and 10, and all rows
    // are hidden.
    for (Row& r : rows_) {
      r.x.set_text(u"0");
      r.y.set_text(u"0");
      r.delay.set_text(u"10");
    }
    name.set_text(u"");
  } else {
    editor_.load(*gun);
    show_rows(editor_.count());
    // All boxes are filled, hidden ones too, so rows that a larger count later shows already hold
    // their values.
    for (std::size_t j = 0; j < gunrec::kMaxBullets; ++j) show_bullet(j);
    combo.select(editor_.count() - 1, false);
    name.set_text(lib().name_of(static_cast<std::size_t>(current_index_)));
  }
  // Nothing to edit without a gun, or in a protected one.
  const bool editable = editable_item() != nullptr;
  combo.set_enabled(editable);
  control("gun_locked_label").set_visible(current_locked());
  plot_highlight_ = -1;
  update_plot();
}

void CGunPage::save() {
  GunRecord* gun = editable_item();
  if (!gun) return;
  editor_.store(*gun);
  save_current();
}

void CGunPage::item_select(const ui::Notify& n) {
  // The combo's 0-based entry is the bullet count minus one: entry 4 sets 5 bullets, matching
  // load_item's count-1.
  if (n.sender == "zidan_combo") set_count(static_cast<int>(n.wparam) + 1);
}

void CGunPage::set_count(int count) {
  // A protected gun shows no bullets, and its count is not the page's to change.
  if (!editable_item()) return;
  editor_.set_count(count);
  // The rows follow the editor's count rather than the requested one, and the earlier highlight is
  // kept.
  show_rows(editor_.count());
  save();
  update_plot(plot_highlight_);
}

void CGunPage::click(const std::string& sender) { step(sender); }

void CGunPage::step(const std::string& s) {
  struct Button {
    const char* prefix;
    Field field;
    int delta;
  };
  // The X pair runs the other way from the Y and delay pairs: X "down" adds one.
  static constexpr Button kButtons[] = {
      {"zidan_y_up_btn_", Field::y, 1},         {"zidan_y_down_btn_", Field::y, -1},
      {"zidan_x_down_btn_", Field::x, 1},       {"zidan_x_up_btn_", Field::x, -1},
      {"zidan_delay_up_btn_", Field::delay, 1}, {"zidan_delay_down_btn_", Field::delay, -1},
  };
  // The first matching prefix decides; a sender that matches none does nothing.
  for (const Button& b : kButtons) {
    const int n = number_after(s, b.prefix);
    if (!n) continue;
    if (!editable_item()) return;
    const auto j = static_cast<std::size_t>(n - 1);
    ui::Control& edit = box_control(j, b.field);
    // The box's current text plus the step goes through the editor, and the value it keeps is
    // shown: a box holding 5 with zidan_x_down_btn_3 asks for 6 in row index 2.
    const int kept = editor_.step(j, b.field, decimal_value(edit.text()) + b.delta);
    edit.set_text(number_text(kept));
    save();
    update_plot(n - 1);
    return;
  }
}

void CGunPage::commit(const std::string& sender) {
  Field f;
  const int n = box(sender, &f);
  if (!n || !editable_item()) return;
  const auto j = static_cast<std::size_t>(n - 1);
  ui::Control& edit = box_control(j, f);
  // The editor decides the kept value from the typed text, the box is rewritten with it, and the
  // plot loses its highlight.
  const int kept = editor_.commit(j, f, decimal_value(edit.text()));
  edit.set_text(number_text(kept));
  save();
  update_plot(-1);
}

void CGunPage::filter(const std::string& sender) {
  Field f;
  const int n = box(sender, &f);
  // Delay boxes are not filtered while typing.
  if (!n || f == Field::delay) return;
  ui::Control& edit = box_control(static_cast<std::size_t>(n - 1), f);
  std::u16string text;
  // Only digits and minus signs survive, so 12a becomes 12.
  for (char16_t c : edit.text())
    if ((c >= u'0' && c <= u'9') || c == u'-') text += c;
  const long long v = decimal_value(text);
  // Values past the editor's move limits are replaced by the text 127 or -127.
  if (v > GunEditor::kMaxMove)
    text = u"127";
  else if (v < GunEditor::kMinMove)
    text = u"-127";
  edit.set_text(text);
  // The plot follows the typing before the value is stored.
  if (!editable_item()) return;
  std::vector<std::pair<int, int>> moves;
  // The plot is drawn from the editor's stored moves with the typed row replaced, so nothing is
  // stored until the box loses focus or a step button is used.
  for (int j = 0; j < editor_.count(); ++j) {
    const auto b = static_cast<std::size_t>(j);
    moves.emplace_back(editor_.value(b, Field::x), editor_.value(b, Field::y));
  }
  // A box beyond the current count leaves the path as stored but still names its row as the
  // highlight.
  if (n <= editor_.count()) {
    auto& m = moves[static_cast<std::size_t>(n - 1)];
    (f == Field::x ? m.first : m.second) = static_cast<int>(decimal_value(text));
  }
  std::vector<ui::PlotPoint> points;
  for (const auto& [x, y] : GunEditor::path(moves)) points.push_back({x, y});
  control("gun_plot").set_plot(points, n - 1);
}

void CGunPage::update_plot(int highlight) {
  // The highlight is remembered so that set_count can redraw with the same one.
  plot_highlight_ = highlight;
  std::vector<ui::PlotPoint> points;
  for (const auto& [x, y] : editor_.path()) points.push_back({x, y});
  control("gun_plot").set_plot(points, highlight);
}

}  // namespace tarn
