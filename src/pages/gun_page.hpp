#pragma once
// The gun page: gun folders, the guns of a folder and the bullets of the selected gun, with a
// plot of the path the pattern pulls the pointer along. Every change is written to gun.bin at
// once and copied into the buttons that carry the gun; nothing here writes to the mouse.

#include <array>
#include <string>

#include "dialogs/edit_gun_name.hpp"
#include "guns/gun_editor.hpp"
#include "guns/gun_library.hpp"
#include "pages/library_page.hpp"

namespace tarn {

class CGunPage final : public LibraryPage<GunLibrary, CEditGunName> {
 public:
  CGunPage();

  void init() override;

  const GunEditor& editor() const { return editor_; }

 protected:
  void load_item(long long index) override;
  void click(const std::string& sender) override;
  void item_select(const ui::Notify& n) override;

 private:
  struct Row {
    ui::Control row, x, y, delay;
  };
  using Field = GunEditor::Field;

  void show_rows(int count);
  void show_bullet(std::size_t j);
  void set_count(int count);
  void step(const std::string& sender);
  void commit(const std::string& sender);
  void filter(const std::string& sender);
  void update_plot(int highlight = -1);
  // Which box a control name is: bullet 1..30 and its field; 0 when it is none.
  int box(const std::string& name, Field* field) const;
  ui::Control& box_control(std::size_t j, Field f);
  void save();

  GunEditor editor_;
  std::array<Row, gunrec::kMaxBullets> rows_{};
  int plot_highlight_ = -1;
};

}  // namespace tarn
