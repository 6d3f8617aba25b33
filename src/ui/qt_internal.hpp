#pragma once
// What the adapter's parts share inside src/ui: the Qt side of a Window.

#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QListWidgetItem>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/toolkit.hpp"
#include "ui/window.hpp"

namespace tarn::ui {

inline QString qstr(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
inline QString qstr8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::u16string ustr(const QString& s) { return s.toStdU16String(); }
inline std::string ustr8(const QString& s) { return s.toStdString(); }

// A window message posted to the UI thread.
class MessageEvent : public QEvent {
 public:
  static QEvent::Type type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
  }
  MessageEvent(int message, std::uintptr_t w, std::intptr_t l) : QEvent(type()), message(message), wparam(w), lparam(l) {}
  int message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
  // When it was posted on the posting thread, or the time it was posted with (Window::message_time).
  std::chrono::steady_clock::time_point posted = std::chrono::steady_clock::now();
  // A menu command travels inside its event, so it is freed with it whether or not the window
  // is still there to take it.
  std::unique_ptr<MenuCommand> command;
  // Taken by the poster after filling the event and by the receiver before reading it: Qt's own
  // queue orders the two, but a thread sanitizer cannot see into Qt, and this makes the hand-over
  // from another thread visible to it.
  std::mutex handover;
};

// Receives posted messages, control signals and events for one window.
class Bridge : public QObject {
 public:
  explicit Bridge(Window& w) : window_(w) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  // Asks the window system to move the window with the pointer; false where it will not.
  bool start_system_move();

  Window& window_;
  QPoint drag_offset_;
  bool dragging_ = false;
};

struct Window::Impl {
  Window* self = nullptr;
  QPointer<QWidget> root;
  std::unique_ptr<Bridge> bridge;
  std::map<std::string, NotifyTarget*> virtual_windows;
  QPointer<QMenu> menu;
  QEventLoop* modal_loop = nullptr;
  int modal_result = 0;
  bool closed = false;
  std::map<std::pair<QWidget*, int>, QTimer*> timers;
  WindowKind kind = WindowKind::dialog;
  std::chrono::steady_clock::time_point message_time{};
  // Minimised on request where the window system never tells a client its window is minimised
  // (Wayland): it counts as minimised until it is shown again or the user activates it.
  bool minimized_unseen = false;

  void dispatch(QWidget* sender, const std::string& type, std::intptr_t wparam = 0, std::intptr_t lparam = 0);
  void wire(QWidget* root_widget);
};

namespace seam {
bool& system_moves_logged();
std::vector<SystemMoveRecord>& system_move_log();
}  // namespace seam

// The window a widget belongs to (set on the root of every skin).
Window* window_of(const QWidget* widget);

// Resolves a language key for a widget in resource-text mode.
QString resolved_text(const QString& key);

// An image given as "res='skins/x.png' dest='l,t,r,b'" (or a plain file name): the image file
// below the resource folder and the rectangle it is drawn in (invalid: the whole area).
struct ImageSource {
  QString file;
  QRect dest;
};
ImageSource parse_image_source(const QString& spec);
QString resource_file(const QString& file);

// Shows a text on a button with the `elide` property: cut short with an ellipsis where it does
// not fit, whole in the tooltip. The whole text stays the control's text.
void show_elided(QAbstractButton* button, const QString& text);

// The role of a list row's image source (Control::set_item_image).
inline constexpr int kRowImageRole = Qt::UserRole + 7;

// Assistive technology (accessibility.cpp). Installed once with the toolkit: the roles of our
// windows and widgets. A skin's labels are tied to the controls they name when it is wired; every
// change of a control's text, tooltip or colour goes through update_accessible, which renames it
// (and, for a label, what the label names: its buddy, or the list row it sits in).
void install_accessibility();
void link_accessible_labels(QWidget* root);
void mark_list_row(QWidget* row, QListWidgetItem* item);
void update_accessible(QWidget* w);

// Builds a widget from a skin file of the skin folder (list rows); nullptr when it cannot.
QWidget* load_skin_part(const QString& file, QWidget* parent);

}  // namespace tarn::ui
