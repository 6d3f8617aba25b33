/*
 * Shows a dialog modally over its owner, with the owner's overlay raised for the whole run, and
 * reduces every outcome to 1 for OK or 0 otherwise.
 */
#include "dialogs/modal.hpp"

namespace tarn {

void show_overlay(ui::Window& owner, bool visible) {
  if (auto o = owner.find("disable_window_ver")) {
    o.set_visible(visible);
  }
}

void set_key_text(ui::Window& window, std::string_view control, const std::string& key) {
  if (auto c = window.find(control)) {
    c.set_resource_text(true);
    c.set_text(key);
  }
}

int run_modal(ui::Window& dialog, ui::Window* owner, std::string_view name, bool overlay) {
  return run_modal(dialog, owner, name, overlay, {});
}

int run_modal(ui::Window& dialog, ui::Window* owner, std::string_view name, bool overlay,
              const std::function<void(ui::Window&)>& prepare) {
  // The overlay is raised before create and lowered after destroy even when create fails, so the
  // owner is never left covered.
  if (overlay && owner) show_overlay(*owner, true);
  int result = 0;
  if (dialog.create(owner, name, ui::WindowKind::dialog)) {
    if (prepare) prepare(dialog);
    dialog.center();
    result = dialog.show_modal();
    dialog.destroy();
  }
  if (overlay && owner) show_overlay(*owner, false);
  // A failed create leaves result at 0, and any other value from show_modal is also reported as 0.
  return result == 1 ? 1 : 0;
}

}  // namespace tarn
