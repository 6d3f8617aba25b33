#pragma once
// What the main window asks of each of its five pages.

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "platform/input_hook.hpp"
#include "store/device_description.hpp"
#include "store/store.hpp"
#include "ui/notify.hpp"
#include "ui/window.hpp"

namespace tarn {

// What the pages work on besides their controls; the main window owns all of it. The UI edits
// the configurations only under `config_mutex`, which the write worker copies under.
struct PageContext {
  ConfigStore* store = nullptr;
  const DeviceDescription* description = nullptr;
  std::mutex* config_mutex = nullptr;
  MacroLibrary* macros = nullptr;
  GunLibrary* guns = nullptr;
  // The input hook the key capture and the macro recorder use, made on first use.
  std::function<InputHook&()> input_hook;
  // Asks for profile.bin to be saved; the save runs on the write worker's thread.
  std::function<void()> save_configurations;
};

class Page : public ui::NotifyPump {
 public:
  ~Page() override;
  // The part of the main window's layout the page owns ("ButtonPage", ...).
  virtual std::string virtual_window() const = 0;
  // Given the main window and what the pages work on once, before init.
  void attach(ui::Window& main, PageContext context = {}) {
    main_ = &main;
    context_ = context;
  }
  // Looks up the page's controls.
  virtual void init() {}
  // Loads every control from the current configuration.
  virtual void refresh() {}
  // A menu command of this page ("rename_macro", ...); false when the page has no such command.
  virtual bool menu_command(const std::string&) { return false; }

 protected:
  ui::Window& main() const { return *main_; }
  const PageContext& context() const { return context_; }
  const DeviceDescription& description() const { return *context_.description; }
  // The configurations with their lock and save, as the library removals take them:
  // remove_item(*context().macros, configurations(), index) deletes a macro and makes the buttons
  // of every configuration follow.
  SharedConfigurations configurations() const {
    return {*context_.store, *context_.config_mutex, context_.save_configurations};
  }
  // Runs `edit` on the current configuration under the configuration lock. Nothing in `edit` may
  // raise a notification (it would come back here while the lock is held).
  template <typename F>
  decltype(auto) with_config(F&& edit) const {
    std::lock_guard lock(*context_.config_mutex);
    return std::forward<F>(edit)(context_.store->current());
  }

 private:
  ui::Window* main_ = nullptr;
  PageContext context_;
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
