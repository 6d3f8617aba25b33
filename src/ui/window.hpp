#pragma once
// The window base class: a window built from a skin, with named controls, notifications, its own
// window messages, modal runs and pop-up menus. Windows, pages and dialogs derive from it or
// talk to it; none of them sees Qt.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.hpp"
#include "ui/notify.hpp"

namespace tarn::ui {

struct Point {
  int x = 0, y = 0;
};

// A chosen pop-up menu item, carried by message 1027.
struct MenuCommand {
  std::string name;
  std::string user_data;
  std::u16string text;
};

enum class WindowKind { main, dialog };

// The keys every dialog answers from the keyboard.
enum class DialogKey { enter, escape };

class Window : public NotifyTarget {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // What the window is.
  virtual std::string window_class() const = 0;
  virtual std::string skin_file() const = 0;

  // Builds the window from its skin (owned by `parent` for dialogs), then calls on_init.
  bool create(Window* parent, std::string_view name, WindowKind kind = WindowKind::dialog);
  bool created() const;
  // Destroys the window: on_destroy runs, the skin's widgets go.
  void destroy();

  void center();
  void show();
  void hide();
  bool is_visible() const;
  bool is_minimized() const;
  void minimize();
  void restore();
  void bring_to_front();
  Rect rect() const;  // on the screen

  // Runs the window modally until close(); returns the value passed to close.
  int show_modal();
  void close(int result = 0);

  Control find(std::string_view name) const;
  // Controls of a numbered family: find(format, n) with "%d" replaced by n.
  Control find(std::string_view format, int n) const;

  // Routes notifications from the page part `name` of the layout to `target`.
  void add_virtual_window(std::string name, NotifyTarget* target);

  // Window messages: posted (any thread; handled later on the UI thread) or sent (now).
  void post_message(int message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
  // Posted with the time the thing it reports happened (an input hook's event time).
  void post_message(int message, std::uintptr_t wparam, std::intptr_t lparam,
                    std::chrono::steady_clock::time_point when);
  bool send_message(int message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
  // While a message is handled: when it was posted, or the time it was posted with (sent: when it
  // was sent). Input hooks post the time of the input, so this times the input, not its handling.
  std::chrono::steady_clock::time_point message_time() const;

  // Opens a pop-up menu from a skin menu file at a screen point (top-left corner); a chosen
  // item comes back as message 1027 (see post_menu_command).
  void popup_menu(std::string_view menu_file, Point at);
  void close_menu();
  bool menu_open() const;
  // The open menu's items at its top level (a submenu counts as one), where it is on the
  // screen, and a move of it.
  int menu_visible_items() const;
  Rect menu_rect() const;
  void move_menu(Point at);
  // The names of the open menu's items, for tests.
  std::vector<std::string> menu_items() const;
  // Chooses an item of the open menu as a user would.
  bool choose_menu_item(std::string_view name);
  // Posts message 1027 carrying `command`. The posted event owns the command; while the message
  // is handled its wparam points at it (menu_command_of), and it is freed with the event, also
  // when the window is gone before the message arrives.
  void post_menu_command(MenuCommand command);
  static const MenuCommand* menu_command_of(std::uintptr_t wparam);

  // Hooks for the window itself.
  virtual void on_init() {}
  virtual void on_click(const Notify&) {}
  // The default routes "click" to on_click.
  void notify(const Notify& n) override;
  virtual bool handle_custom_message(int message, std::uintptr_t wparam, std::intptr_t lparam);
  virtual void on_destroy() {}
  // The close button of the title bar: the default closes a modal window with 0.
  virtual void on_close_request() { close(0); }
  // Enter and Escape in a dialog, wherever the focus is. The default: Enter clicks the focused
  // push button, else `ok_btn` when it is shown and enabled; Escape clicks `cancel_btn` when it
  // is shown and enabled, else closes the dialog with 0. A dialog that takes these keys as
  // input returns false to let them through.
  virtual bool on_dialog_key(DialogKey key);

  // Sets the window's icon from an image file; false when it cannot be read.
  bool set_icon(const std::string& image_file);
  void set_title(std::u16string_view title);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn::ui
