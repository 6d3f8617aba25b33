#pragma once
// What the main window asks of each of its five pages.

#include <string>

#include "ui/notify.hpp"
#include "ui/window.hpp"

namespace tarn {

class Page : public ui::NotifyPump {
 public:
  ~Page() override;
  // The part of the main window's layout the page owns ("ButtonPage", ...).
  virtual std::string virtual_window() const = 0;
  // Given the main window once, before init.
  void attach(ui::Window& main) { main_ = &main; }
  // Looks up the page's controls.
  virtual void init() {}
  // Loads every control from the current configuration.
  virtual void refresh() {}
  // A menu command of this page ("rename_macro", ...); false when the page has no such command.
  virtual bool menu_command(const std::string&) { return false; }

 protected:
  ui::Window& main() const { return *main_; }

 private:
  ui::Window* main_ = nullptr;
};

// A page whose controller is not built yet: it takes nothing and refreshes nothing.
class PlaceholderPage final : public Page {
 public:
  explicit PlaceholderPage(std::string name) : name_(std::move(name)) {}
  std::string virtual_window() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace tarn
