#pragma once
// How every dialog of the program is shown: the owner's overlay `disable_window_ver` covers the
// owner while the dialog is open; the dialog is created as a child window of the owner (none for
// the firmware question), centred on it and run modally. 1 means OK, anything else cancel.

#include <functional>
#include <string_view>

#include "ui/window.hpp"

namespace tarn {

int run_modal(ui::Window& dialog, ui::Window* owner, std::string_view name, bool overlay);
// The same, with `prepare` called once the dialog's window is built and before it shows (a
// caller's timer on one of its controls).
int run_modal(ui::Window& dialog, ui::Window* owner, std::string_view name, bool overlay,
              const std::function<void(ui::Window&)>& prepare);

// Shows or hides the owner's overlay.
void show_overlay(ui::Window& owner, bool visible);

// Sets a label to show the language text of `key`.
void set_key_text(ui::Window& window, std::string_view control, const std::string& key);

}  // namespace tarn
