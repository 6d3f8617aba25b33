#pragma once
// The toolkit as a whole: resources, texts, the message loop, the tray icon, file dialogs, and
// the seams through which tests answer modal dialogs and file dialogs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/language.hpp"

namespace tarn::ui {

class Window;

// The application object; one per process, created before any window.
class Toolkit {
 public:
  Toolkit(int& argc, char** argv);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // The skin folder (res/): skins in skins/, language file in Language/lan.xml.
  static void set_resource_path(const std::filesystem::path& res);
  static const std::filesystem::path& resource_path();
  // Loads Language/lan.xml and the theme; false when the language file cannot be read.
  static bool load_language(const std::string& file = "Language/lan.xml");
  static const Language& language();
  static std::u16string text(std::string_view key);

  static int run_message_loop();
  static void quit();
  // Handles pending events (tests).
  static void process_events();
};

// The tray icon of a window; mouse clicks on it reach the window as message 1025.
class TrayIcon {
 public:
  TrayIcon();
  ~TrayIcon();
  // Whether the desktop has a system tray at all.
  static bool available();
  bool create(Window& owner, const std::string& icon_file, std::u16string_view tooltip);
  void show();
  void hide();
  bool visible() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct FileFilter {
  std::string name;      // "Profile Data"
  std::string patterns;  // "*.pbin;*.PBIN"
};

struct FileDialogRequest {
  bool save = false;
  std::vector<FileFilter> filters;
  std::filesystem::path folder;
  std::string default_suffix;  // save dialogs
};

// A file-open or file-save dialog; nullopt when cancelled.
std::optional<std::filesystem::path> run_file_dialog(Window* owner, const FileDialogRequest& request);

// Opens a URL or a file with the desktop's default handler.
bool open_external(const std::string& url_or_path);

struct ScreenPoint {
  int x = 0, y = 0;
};
// Where the mouse pointer is, and how tall the screen is.
ScreenPoint cursor_position();
int screen_height();

namespace seam {
// The next modal run of a window of this class does not wait for the user: the window is built,
// `act` is called with it (to set texts, click buttons by name...), and the modal result is
// what the window was closed with (0 when `act` did not close it).
void answer_modal(std::string window_class, std::function<void(Window&)> act);
// Every modal run answered by a test is logged: window class and the texts of its labels.
struct ModalRecord {
  std::string window_class;
  std::string title;    // the text of label_title, if any
  std::string message;  // the text of label_string, if any
  int result = 0;
};
std::vector<ModalRecord> take_modal_log();
// In strict mode a modal run without an answer fails the run (returns 0 and logs it) instead of
// waiting for a user who is not there.
void set_strict(bool strict);
bool pending_answers();
// Drops answers no dialog took.
void clear_answers();

// A key pressed as a user would: it reaches the window's focused control first (the window
// itself when nothing has the focus) and goes up from there.
enum class Key { enter, keypad_enter, escape };
void press_key(Window& window, Key key);

// The next file dialog returns this path (or nullopt for cancel) without showing.
void answer_file_dialog(std::optional<std::filesystem::path> path);
// The requests file dialogs were opened with, for tests.
std::vector<FileDialogRequest> take_file_dialog_log();
// A caption drag asks the window system to move the window and moves it itself only where that
// is refused. While logged, each ask is recorded: the window's class and whether it was taken.
struct SystemMoveRecord {
  std::string window_class;
  bool taken = false;
};
void log_system_moves(bool on);
std::vector<SystemMoveRecord> take_system_move_log();
// The URLs that open_external was asked to open while answered by tests.
void capture_external(bool capture);
std::vector<std::string> take_external_log();
}  // namespace seam

}  // namespace tarn::ui
