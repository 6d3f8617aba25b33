/*
 * Builds Qt windows from skin files and turns their widgets' signals and events into the toolkit's
 * named notifications. Window::create loads a skin through Loader, stores the Window's address on
 * the root widget, and Impl::wire connects each named widget's signals to Impl::dispatch.
 * Impl::dispatch routes a Notify to a registered virtual window or to the Window itself. Bridge
 * filters events on every wired widget for hover, focus, caption dragging, key capture and dialog
 * keys, and it receives posted messages, which it passes to handle_custom_message. The seam
 * functions keep process-wide answer and log lists that let show_modal finish without an event
 * loop, and pop-up menus are read from XML menu files whose chosen item comes back as a posted
 * menu command.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QUiLoader>
#include <QWindow>
#include <QXmlStreamReader>
#include <cstdio>

#include "ui/qt_internal.hpp"
#include "ui/toolkit.hpp"
#include "ui/widgets.hpp"

namespace tarn::ui {

namespace {

// Property set on a window's root widget that holds the owning Window's address as a quintptr;
// window_of walks up the parents until it finds a widget carrying it.
constexpr const char* kWindowProperty = "tarn_window";

class Loader : public QUiLoader {
 public:
  // The three custom class names get their own widget types and keep the object name from the
  // skin; any other class is left to QUiLoader's own factory, which returns null for a name it
  // does not know.
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    QWidget* w = nullptr;
    if (class_name == "TarnRing") w = new TarnRing(parent);
    else if (class_name == "TarnColorPalette") w = new TarnColorPalette(parent);
    else if (class_name == "TarnPatternPlot")
      w = new TarnPatternPlot(parent);
    if (w) {
      w->setObjectName(name);
      return w;
    }
    return QUiLoader::createWidget(class_name, parent, name);
  }
};

// A window that starts at an option starts at the chosen option of its group.
void focus_chosen_option(QWidget* root) {
  // Applies only when the focus is on an unchecked button of a button group that has a checked
  // member; otherwise the focus is left where it is.
  auto* b = qobject_cast<QAbstractButton*>(root->focusWidget());
  if (!b || !b->group() || b->isChecked()) return;
  if (QAbstractButton* chosen = b->group()->checkedButton()) chosen->setFocus(Qt::OtherFocusReason);
}

// An option is a radio button, or a checkable button that carries a "group" property; a check box
// never counts, even with a group property.
bool is_option(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b || qobject_cast<const QCheckBox*>(w)) return false;
  return qobject_cast<const QRadioButton*>(w) || (b->isCheckable() && w->property("group").isValid());
}

// The counterpart of is_option for checkable buttons with no group property. A QCheckBox also
// passes this test, so wire checks for QCheckBox before calling it.
bool is_toggle(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  return b && b->isCheckable() && !qobject_cast<const QRadioButton*>(w) && !w->property("group").isValid();
}

// The page part of the layout a widget lies in.
std::string virtual_window_of(const QWidget* w) {
  // Walks from the widget up through its parents and stops at the first widget that is a window,
  // so a dialog never picks up a page name set on the window that owns it. The first non-empty
  // "virtualwnd" value wins.
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QVariant v = p->property("virtualwnd");
    if (v.isValid() && !v.toString().isEmpty()) return ustr8(v.toString());
    if (p->isWindow()) break;
  }
  return {};
}

// A canned reply for show_modal: the first registered answer whose window_class matches is removed
// and its action is run on the window in place of a modal loop.
struct ModalAnswer {
  std::string window_class;
  std::function<void(Window&)> act;
};

}  // namespace

// Seams live with the windows that use them.
namespace seam {
// Function-local statics: each list and flag is created on first use and shared by every Window in
// the process.
std::vector<ModalAnswer>& modal_answers() {
  static std::vector<ModalAnswer> a;
  return a;
}
std::vector<ModalRecord>& modal_log() {
  static std::vector<ModalRecord> l;
  return l;
}
bool& strict() {
  static bool s = false;
  return s;
}
void press_key(Window& window, Key key) {
  QWidget* root = window.impl().root;
  if (!root) return;
  // Keys go to the focused widget so that they pass through the same event filters as real input;
  // with no focus they go to the root.
  QWidget* target = root->focusWidget() ? root->focusWidget() : root;
  // enter maps to Return, keypad_enter to Enter with the keypad modifier, and any other key to
  // Escape.
  const int code = key == Key::enter ? Qt::Key_Return : key == Key::keypad_enter ? Qt::Key_Enter : Qt::Key_Escape;
  const auto modifiers = key == Key::keypad_enter ? Qt::KeypadModifier : Qt::NoModifier;
  QKeyEvent press(QEvent::KeyPress, code, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, code, modifiers);
  QApplication::sendEvent(target, &release);
}
void answer_modal(std::string window_class, std::function<void(Window&)> act) {
  modal_answers().push_back({std::move(window_class), std::move(act)});
}
std::vector<ModalRecord> take_modal_log() {
  // A moved-from vector is only valid, not known to be empty, so it is cleared explicitly so that
  // the next take starts from nothing.
  auto out = std::move(modal_log());
  modal_log().clear();
  return out;
}
void set_strict(bool s) { strict() = s; }
bool& system_moves_logged() {
  static bool on = false;
  return on;
}
std::vector<SystemMoveRecord>& system_move_log() {
  static std::vector<SystemMoveRecord> l;
  return l;
}
void log_system_moves(bool on) { system_moves_logged() = on; }
std::vector<SystemMoveRecord> take_system_move_log() {
  auto out = std::move(system_move_log());
  system_move_log().clear();
  return out;
}
// True while some registered answer has not yet been consumed by a show_modal.
bool pending_answers() { return !modal_answers().empty(); }
void clear_answers() { modal_answers().clear(); }
}  // namespace seam

Window* window_of(const QWidget* widget) {
  const QWidget* top = widget;
  while (top && !top->property(kWindowProperty).isValid()) top = top->parentWidget();
  if (!top) return nullptr;
  return reinterpret_cast<Window*>(top->property(kWindowProperty).value<quintptr>());
}

QString resolved_text(const QString& key) { return qstr(Toolkit::text(ustr8(key))); }

QWidget* load_skin_part(const QString& file, QWidget* parent) {
  // Rows are made by the hundred: read each skin once.
  static std::map<QString, QByteArray> cache;
  auto it = cache.find(file);
  if (it == cache.end()) {
    QFile f(QString::fromStdString((Toolkit::resource_path() / "skins" / file.toStdString()).string()));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "tarn-mouse: cannot open the skin %s\n", file.toUtf8().constData());
      return nullptr;
    }
    it = cache.emplace(file, f.readAll()).first;
  }
  // Every call parses the cached bytes anew through a fresh buffer and returns a new widget tree
  // owned by parent; the cache holds bytes, not widgets.
  QBuffer buffer(&it->second);
  buffer.open(QIODevice::ReadOnly);
  Loader loader;
  QWidget* w = loader.load(&buffer, parent);
  if (!w)
    std::fprintf(stderr, "tarn-mouse: the skin %s is broken: %s\n", file.toUtf8().constData(),
                 loader.errorString().toUtf8().constData());
  return w;
}

// Builds the Notify from the sender's object name and page. If the sender lies in a page that has
// a non-null target registered with add_virtual_window, only that target is told; otherwise the
// Window's own notify runs. For example, a button inside a widget with virtualwnd "page_a" reaches
// the target registered as "page_a".
void Window::Impl::dispatch(QWidget* sender, const std::string& type, std::intptr_t wparam, std::intptr_t lparam) {
  Notify n;
  n.type = type;
  n.sender = ustr8(sender->objectName());
  n.virtual_window = virtual_window_of(sender);
  n.wparam = wparam;
  n.lparam = lparam;
  if (!n.virtual_window.empty()) {
    const auto it = virtual_windows.find(n.virtual_window);
    if (it != virtual_windows.end() && it->second) {
      it->second->notify(n);
      return;
    }
  }
  self->notify(n);
}

void Window::Impl::wire(QWidget* top) {
  std::map<QString, QButtonGroup*> groups;
  const auto widgets = top->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    // Unnamed widgets and Qt's internal qt_ children are skipped entirely: they get no texts, no
    // signals and no event filter.
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    // Texts given as language keys.
    if (w->property("resourcetext").toBool()) {
      if (auto* l = qobject_cast<QLabel*>(w)) {
        // The original language key is kept in "textkey" before the visible text is replaced by
        // its resolved form.
        w->setProperty("textkey", l->text());
        l->setText(resolved_text(l->text()));
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        w->setProperty("textkey", b->text());
        b->setText(resolved_text(b->text()));
      }
    }
    if (w->property("tooltipkey").isValid()) w->setToolTip(resolved_text(w->property("tooltipkey").toString()));
    if (w->property("placeholderkey").isValid()) {
      const QString placeholder = resolved_text(w->property("placeholderkey").toString());
      if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setPlaceholderText(placeholder);
      else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setPlaceholderText(placeholder);
    }
    // The order of these branches matters: check boxes are taken before is_toggle, options before
    // plain buttons, and the last button branch catches every remaining push button.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Item views only follow the theme's item rules with a styled delegate.
      combo->setItemDelegate(new QStyledItemDelegate(combo));
      QObject::connect(combo, qOverload<int>(&QComboBox::activated), bridge.get(),
                       [this, combo](int i) { dispatch(combo, "itemselect", i); });
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      QObject::connect(check, &QCheckBox::clicked, bridge.get(),
                       [this, check](bool on) { dispatch(check, "checkclick", on ? 1 : 0); });
    } else if (is_toggle(w)) {
      // A checkable button outside any group is a check box drawn as a button: the whole face
      // takes the click.
      auto* b = qobject_cast<QAbstractButton*>(w);
      QObject::connect(b, &QAbstractButton::clicked, bridge.get(),
                       [this, b](bool on) { dispatch(b, "checkclick", on ? 1 : 0); });
    } else if (is_option(w)) {
      auto* b = qobject_cast<QAbstractButton*>(w);
      const QString group = w->property("group").toString();
      // One exclusive QButtonGroup per distinct group name, owned by the top widget; an option
      // whose group property is empty joins no group.
      if (!group.isEmpty()) {
        auto*& g = groups[group];
        if (!g) {
          g = new QButtonGroup(top);
          g->setExclusive(true);
        }
        g->addButton(b);
      }
      QObject::connect(b, &QAbstractButton::toggled, bridge.get(), [this, b](bool on) {
        // toggled fires for both the button that turns off and the one that turns on. In a group
        // only the one turning on reports, so each change gives one selectchanged with 1; an
        // ungrouped option reports both states.
        if (on || b->property("group").toString().isEmpty()) dispatch(b, "selectchanged", on ? 1 : 0);
      });
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      QObject::connect(button, &QAbstractButton::clicked, bridge.get(), [this, button] { dispatch(button, "click"); });
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
      QObject::connect(slider, &QSlider::sliderMoved, bridge.get(),
                       [this, slider](int v) { dispatch(slider, "movevaluechanged", v); });
      QObject::connect(slider, &QSlider::sliderReleased, bridge.get(),
                       [this, slider] { dispatch(slider, "valuechanged", slider->value()); });
      // Keyboard and wheel changes settle at once.
      QObject::connect(slider, &QSlider::valueChanged, bridge.get(), [this, slider](int v) {
        // While the handle is dragged valueChanged also fires, but isSliderDown suppresses it, so
        // a drag gives movevaluechanged steps and a single valuechanged on release.
        if (!slider->isSliderDown()) dispatch(slider, "valuechanged", v);
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      QObject::connect(edit, &QLineEdit::textEdited, bridge.get(), [this, edit] { dispatch(edit, "textchanged"); });
      // Enter commits like leaving the field does; a field marked `enterkeepsfocus` (a figure
      // the user may want to try again) commits and keeps the focus.
      QObject::connect(edit, &QLineEdit::returnPressed, bridge.get(), [this, edit] {
        // Without the property, clearing the focus causes a FocusOut, which Bridge::eventFilter
        // turns into the same killfocus notification.
        if (edit->property("enterkeepsfocus").toBool())
          dispatch(edit, "killfocus");
        else
          edit->clearFocus();
      });
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      // List rows are drawn through RowImageDelegate, which the list owns; currentRowChanged
      // reports the new row, which Qt gives as -1 when no row is current.
      list->setItemDelegate(new RowImageDelegate(list));
      QObject::connect(list, &QListWidget::currentRowChanged, bridge.get(),
                       [this, list](int row) { dispatch(list, "itemselect", row); });
    } else if (auto* palette = qobject_cast<TarnColorPalette*>(w)) {
      QObject::connect(palette, &TarnColorPalette::colorChanged, bridge.get(),
                       [this, palette](QRgb c) { dispatch(palette, "colorchanged", static_cast<std::intptr_t>(c)); });
      QObject::connect(palette, &TarnColorPalette::colorChosen, bridge.get(), [this, palette](QRgb c) {
        dispatch(palette, "colorchangedbuttonup", static_cast<std::intptr_t>(c));
      });
    }
    // Every wired widget, and the top widget below, sends its events through Bridge::eventFilter.
    w->installEventFilter(bridge.get());
  }
  top->installEventFilter(bridge.get());
  // The options of a group are one stop of the Tab key, the chosen one; the arrow keys move
  // between them (Qt's own way with grouped buttons), so that Tab reads a window choice by choice.
  for (auto& [name, group] : groups) {
    auto keep_stop = [g = group] {
      // The stop is the checked button or, with none checked, the first; only it keeps the
      // TabFocus bit and every other member loses it. A group here always has at least one button
      // because it is created when its first button is added.
      QAbstractButton* stop = g->checkedButton() ? g->checkedButton() : g->buttons().value(0);
      for (QAbstractButton* b : g->buttons()) {
        const Qt::FocusPolicy p = b->focusPolicy();
        b->setFocusPolicy(b == stop ? Qt::FocusPolicy(p | Qt::TabFocus) : Qt::FocusPolicy(p & ~Qt::TabFocus));
      }
    };
    keep_stop();
    // Recomputed on each toggle so that the Tab stop follows the choice.
    QObject::connect(group, &QButtonGroup::buttonToggled, group, keep_stop);
  }
  // Names for assistive technology, once every text of the skin is in place.
  link_accessible_labels(top);
  // The top widget is updated first and then every widget found earlier, including the skipped
  // unnamed ones.
  update_accessible(top);
  for (QWidget* w : widgets) update_accessible(w);
}

bool Bridge::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return false;
  auto& impl = window_.impl();
  switch (event->type()) {
    case QEvent::Enter:
      // Hover is reported only for buttons, and never for the root itself.
      if (w != impl.root && qobject_cast<QAbstractButton*>(w)) impl.dispatch(w, "mouseenter");
      break;
    case QEvent::Leave:
      if (w != impl.root && qobject_cast<QAbstractButton*>(w)) impl.dispatch(w, "mouseleave");
      break;
    case QEvent::FocusIn:
      if (qobject_cast<QLineEdit*>(w)) impl.dispatch(w, "setfocus");
      break;
    case QEvent::FocusOut:
      // Together with the returnPressed handler in wire, this is where leaving an edit field is
      // reported.
      if (qobject_cast<QLineEdit*>(w)) impl.dispatch(w, "killfocus");
      // A capturing button (the record button while recording) keeps the focus within its
      // window, so that keys meant for the recording never land in a field.
      if (qobject_cast<QAbstractButton*>(w) && w->property("capturing").toBool() &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Deferred to the next event-loop turn so that the new focus is settled first; the button
        // takes the focus back only if it is still capturing and the focus stayed in its own
        // window or went nowhere. Losing activation or opening a popup does not trigger this.
        QTimer::singleShot(0, w, [w] {
          QWidget* now = QApplication::focusWidget();
          if (w->property("capturing").toBool() && (!now || now->window() == w->window()))
            w->setFocus(Qt::OtherFocusReason);
        });
      }
      break;
    case QEvent::MouseButtonPress:
      // A click activates a key field: it captures the next key.
      if (w->property("capturekeys").toBool() && !w->property("capturing").toBool() && w->isEnabled())
        impl.dispatch(w, "click");
      // The widget named "caption" acts as the title bar of the frameless window.
      if (w->objectName() == "caption") {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          // The window system moves the window where it can: a Wayland compositor ignores a
          // client's own moves, and X11 window managers then keep their snapping and edges.
          if (start_system_move()) return true;
          // Fallback drag: the offset between the cursor and the frame's top-left is kept. For
          // example, with the cursor at (500,300) and the frame at (400,250) the offset is
          // (100,50), and a later cursor at (600,320) moves the window to (500,270).
          dragging_ = true;
          drag_offset_ = me->globalPosition().toPoint() - impl.root->frameGeometry().topLeft();
          return true;
        }
      } else if (w == impl.root) {
        // A click anywhere on the window's background takes the focus from an edit field, so
        // that renaming by leaving the field works with the mouse too.
        if (QWidget* f = QApplication::focusWidget(); f && qobject_cast<QLineEdit*>(f)) f->clearFocus();
      }
      break;
    case QEvent::MouseMove:
      if (dragging_ && w->objectName() == "caption") {
        auto* me = static_cast<QMouseEvent*>(event);
        // Moves are handled only while the cursor stays over the caption.
        impl.root->move(me->globalPosition().toPoint() - drag_offset_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // Any release during a drag ends it and is swallowed, whichever wired widget receives it.
      if (dragging_) {
        dragging_ = false;
        return true;
      }
      break;
    case QEvent::WindowActivate:
      if (w == impl.root) impl.minimized_unseen = false;  // brought back through the desktop
      break;
    case QEvent::Close:
      if (w == impl.root) {
        // The event is ignored so that Qt neither hides nor closes the root; on_close_request
        // decides what closing means.
        event->ignore();
        window_.on_close_request();
        return true;
      }
      break;
    case QEvent::Resize:
      // Keeps an elided button's text fitted to its new width, using the full text stored in
      // "fulltext".
      if (w->property("elide").toBool() && w->property("fulltext").isValid())
        if (auto* b = qobject_cast<QAbstractButton*>(w)) show_elided(b, w->property("fulltext").toString());
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
      // A capturing control keeps every key (the input hook reports it).
      if (w->property("capturing").toBool()) return true;
      break;
    case QEvent::KeyPress:
      if (w->property("capturing").toBool()) return true;
      // A key field captures only once activated: Space or Enter on it (or a click) starts a
      // capture; Tab, Escape and the rest work as in any field, and typing does not edit it.
      if (w->property("capturekeys").toBool()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
          // Auto-repeats are swallowed without starting another capture, so holding the key starts
          // only one.
          if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) impl.dispatch(w, "click");
          return true;
        }
        // break leaves the switch and returns false, so these keys are delivered normally; every
        // other key is consumed so that it never edits the field.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) break;
        return true;
      }
      // In the main window Enter presses the focused button as Space does, so that a menu opens
      // from the keyboard either way (a dialog answers Enter below).
      if (impl.kind == WindowKind::main && w->hasFocus()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* b = qobject_cast<QPushButton*>(w); b && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
          b->click();
          return true;
        }
      }
      // Keys the focused control left alone come up to the window.
      if (w == impl.root && impl.kind == WindowKind::dialog) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return window_.on_dialog_key(DialogKey::enter);
        if (key == Qt::Key_Escape) return window_.on_dialog_key(DialogKey::escape);
      }
      break;
    default: break;
  }
  return false;
}

bool Bridge::start_system_move() {
  QWindow* handle = window_.impl().root->windowHandle();
  // Returns false when the window has no native handle yet or the platform refuses the move; the
  // log records the window class and that outcome.
  const bool taken = handle && handle->startSystemMove();
  if (seam::system_moves_logged()) seam::system_move_log().push_back({window_.window_class(), taken});
  return taken;
}

void Bridge::customEvent(QEvent* event) {
  if (event->type() != MessageEvent::type()) return;
  auto* m = static_cast<MessageEvent*>(event);
  { std::lock_guard sync(m->handover); }
  // For a menu command, wparam becomes the address of the MenuCommand owned by the event; it is
  // valid only while handle_custom_message runs.
  const std::uintptr_t wparam = m->command ? reinterpret_cast<std::uintptr_t>(m->command.get()) : m->wparam;
  window_.impl().message_time = m->posted;
  window_.handle_custom_message(m->message, wparam, m->lparam);
}

Window::Window() : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  // The bridge is built after self is set, since it reaches the window through impl().
  impl_->bridge = std::make_unique<Bridge>(*this);
}

Window::~Window() {
  // Each is deleted only when it is still set; the menu goes before the root that owns it.
  if (impl_->menu) delete impl_->menu.data();
  if (impl_->root) delete impl_->root.data();
}

bool Window::create(Window* parent, std::string_view name, WindowKind kind) {
  impl_->kind = kind;
  const auto file = Toolkit::resource_path() / "skins" / skin_file();
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarn-mouse: cannot open the skin %s\n", file.string().c_str());
    return false;
  }
  Loader loader;
  // A dialog's root becomes a child widget of the parent's root, but the Dialog flag below keeps
  // it a separate top-level window.
  QWidget* parent_widget = parent ? parent->impl().root.data() : nullptr;
  QWidget* root = loader.load(&f, parent_widget);
  if (!root) {
    std::fprintf(stderr, "tarn-mouse: the skin %s is broken: %s\n", file.string().c_str(),
                 loader.errorString().toUtf8().constData());
    return false;
  }
  impl_->root = root;
  // Must precede wire so that window_of works for any widget as soon as its signals can fire.
  root->setProperty(kWindowProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  root->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  root->setWindowFlags(kind == WindowKind::main ? (Qt::Window | Qt::FramelessWindowHint)
                                                : (Qt::Dialog | Qt::FramelessWindowHint));
  // Keeps the root alive after closing, so that the Window alone decides when its widgets go.
  root->setAttribute(Qt::WA_DeleteOnClose, false);
  // The size the skin gives is fixed: the window cannot be resized.
  root->setFixedSize(root->size());
  impl_->wire(root);
  // Where the keyboard starts, when the reading order does not start at a control to begin with.
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->property("initialfocus").toBool()) w->setFocus(Qt::OtherFocusReason);
  on_init();
  // A dialog is called by its title where the desktop lists windows.
  if (kind == WindowKind::dialog) {
    auto* title = impl_->root->findChild<QLabel*>("label_title");
    // Without a non-empty label_title, the title falls back to the name passed to create.
    impl_->root->setWindowTitle(title && !title->text().isEmpty() ? title->text() : impl_->root->objectName());
  }
  return true;
}

bool Window::created() const { return impl_->root != nullptr; }

void Window::destroy() {
  if (!impl_->root) return;
  // on_destroy runs while the widgets still exist; afterwards the menu, the timers and the root
  // go, and created() turns false.
  on_destroy();
  close_menu();
  for (auto& [key, timer] : impl_->timers) delete timer;
  impl_->timers.clear();
  delete impl_->root.data();
  impl_->root = nullptr;
}

void Window::center() {
  if (!impl_->root) return;
  QWidget* r = impl_->root;
  QRect area;
  // A dialog is centred over its parent window while that parent is visible, otherwise over the
  // primary screen's available area; with neither, the window is not moved. For example, an area
  // centred at (960,540) and a 400x300 window give the position (760,390).
  if (QWidget* p = r->parentWidget(); p && p->isVisible())
    area = p->window()->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  else
    return;
  r->move(area.center() - QPoint(r->width() / 2, r->height() / 2));
}

void Window::show() {
  if (!impl_->root) return;
  focus_chosen_option(impl_->root);
  impl_->root->show();
}
void Window::hide() {
  // Each way of bringing the window back or hiding it clears the Wayland minimised flag that
  // minimize sets.
  impl_->minimized_unseen = false;
  if (impl_->root) impl_->root->hide();
}
bool Window::is_visible() const { return impl_->root && impl_->root->isVisible(); }
bool Window::is_minimized() const {
  return impl_->root && (impl_->root->isMinimized() || impl_->minimized_unseen);
}
void Window::minimize() {
  if (!impl_->root) return;
  impl_->root->showMinimized();
  // A Wayland compositor's next configure of the window carries no minimised state, and Qt then
  // takes the window for a normal one again.
  impl_->minimized_unseen = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
void Window::restore() {
  impl_->minimized_unseen = false;
  if (impl_->root) impl_->root->showNormal();
}
void Window::bring_to_front() {
  if (!impl_->root) return;
  impl_->minimized_unseen = false;
  QWidget* r = impl_->root;
  // A Wayland client can neither raise its window nor take back a minimised one, unless the
  // compositor lends it an activation; mapping the window anew puts it on top like a new one.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && r->isVisible() &&
      !r->isActiveWindow()) {
    // Hiding and showing again happens only on Wayland, and only for a visible window that is not
    // active.
    r->hide();
    r->showNormal();
  }
  r->raise();
  r->activateWindow();
}

Rect Window::rect() const {
  if (!impl_->root) return {};
  const QRect g = impl_->root->geometry();
  // QRect's right and bottom are inclusive, so adding 1 gives exclusive edges: left 100 with width
  // 400 gives right 500.
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

int Window::show_modal() {
  if (!impl_->root) return 0;
  impl_->closed = false;
  impl_->modal_result = 0;
  // Test seam: with a matching answer, or in strict mode, no loop runs and the call is logged
  // instead.
  auto& answers = seam::modal_answers();
  const auto it = std::find_if(answers.begin(), answers.end(),
                               [&](const ModalAnswer& a) { return a.window_class == window_class(); });
  if (it != answers.end() || seam::strict()) {
    seam::ModalRecord record;
    record.window_class = window_class();
    if (auto t = find("label_title")) record.title = ustr8(QString::fromStdU16String(t.text()));
    if (auto m = find("label_string")) record.message = ustr8(QString::fromStdU16String(m.text()));
    if (it != answers.end()) {
      // The action is moved out and erased before it runs, so it can register further answers
      // without invalidating the iterator.
      auto act = std::move(it->act);
      answers.erase(it);
      act(*this);
    }
    // The result counts only if the action called close; otherwise, including strict mode with no
    // answer, it is 0.
    record.result = impl_->closed ? impl_->modal_result : 0;
    seam::modal_log().push_back(record);
    impl_->root->hide();
    return record.result;
  }
  impl_->root->setWindowModality(Qt::ApplicationModal);
  focus_chosen_option(impl_->root);
  center();
  impl_->root->show();
  impl_->root->activateWindow();
  // close may already have run during on_init or activation; the loop then does not start.
  if (!impl_->closed) {
    QEventLoop loop;
    impl_->modal_loop = &loop;
    loop.exec();
    impl_->modal_loop = nullptr;
  }
  // Re-checked because the window may have been destroyed while the loop ran.
  if (impl_->root) impl_->root->hide();
  return impl_->modal_result;
}

void Window::close(int result) {
  impl_->modal_result = result;
  impl_->closed = true;
  // Outside a modal run, a dialog is hidden; a main window only records the result.
  if (impl_->modal_loop) impl_->modal_loop->quit();
  else if (impl_->root && impl_->kind == WindowKind::dialog) impl_->root->hide();
}

Control Window::find(std::string_view name) const {
  if (!impl_->root) return {};
  const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // findChild searches only descendants, so the root is matched by its own name first; an unknown
  // name gives an empty Control.
  if (impl_->root->objectName() == n) return Control(impl_->root.data());
  return Control(impl_->root->findChild<QWidget*>(n));
}

Control Window::find(std::string_view format, int n) const {
  std::string name(format);
  const auto at = name.find("%d");
  // Only the first "%d" is replaced, so "row_%d" with 3 gives "row_3"; a format without it is used
  // as the name unchanged.
  if (at != std::string::npos) name.replace(at, 2, std::to_string(n));
  return find(name);
}

void Window::add_virtual_window(std::string name, NotifyTarget* target) {
  // Registering the same name again replaces its target.
  impl_->virtual_windows[std::move(name)] = target;
}

void Window::post_message(int message, std::uintptr_t wparam, std::intptr_t lparam) {
  post_message(message, wparam, lparam, std::chrono::steady_clock::now());
}

void Window::post_message(int message, std::uintptr_t wparam, std::intptr_t lparam,
                          std::chrono::steady_clock::time_point when) {
  // postEvent takes ownership of the event; it is freed after Bridge::customEvent handles it or
  // when the bridge goes.
  auto* event = new MessageEvent(message, wparam, lparam);
  event->posted = when;
  { std::lock_guard sync(event->handover); }
  QCoreApplication::postEvent(impl_->bridge.get(), event);
}

void Window::post_menu_command(MenuCommand command) {
  // Held by unique_ptr until postEvent takes it over, so that nothing leaks before posting.
  auto event = std::make_unique<MessageEvent>(msg::kMenuCommand, 0, 0);
  event->command = std::make_unique<MenuCommand>(std::move(command));
  { std::lock_guard sync(event->handover); }
  QCoreApplication::postEvent(impl_->bridge.get(), event.release());
}

bool Window::send_message(int message, std::uintptr_t wparam, std::intptr_t lparam) {
  // Handled at once on the calling thread, with no queue; message_time reports the moment of
  // sending.
  impl_->message_time = std::chrono::steady_clock::now();
  return handle_custom_message(message, wparam, lparam);
}

std::chrono::steady_clock::time_point Window::message_time() const { return impl_->message_time; }

void Window::notify(const Notify& n) {
  // Every other notification type is dropped unless a subclass overrides notify.
  if (n.type == "click") on_click(n);
}

bool Window::handle_custom_message(int, std::uintptr_t, std::intptr_t) { return false; }

bool Window::on_dialog_key(DialogKey key) {
  if (!impl_->root) return false;
  auto usable = [](const Control& c) { return c && c.visible() && c.enabled(); };
  if (key == DialogKey::enter) {
    // A button the user moved to with Tab is the one Enter means.
    auto* focused = qobject_cast<QPushButton*>(impl_->root->focusWidget());
    // The focused push button wins over ok_btn; with neither usable, false lets the Enter key go
    // on.
    if (focused && focused->isEnabled() && !focused->isHidden()) {
      focused->click();
      return true;
    }
    if (Control ok = find("ok_btn"); usable(ok)) {
      ok.click();
      return true;
    }
    return false;
  }
  // Escape is always consumed: cancel_btn when usable, otherwise a plain close with 0.
  if (Control cancel = find("cancel_btn"); usable(cancel))
    cancel.click();
  else
    close(0);
  return true;
}

bool Window::set_icon(const std::string& image_file) {
  if (!impl_->root) return false;
  const QIcon icon(QString::fromStdString(image_file));
  // An icon with no available sizes is refused as well as a null one, and the window's icon is
  // left unchanged.
  if (icon.isNull() || icon.availableSizes().isEmpty()) return false;
  impl_->root->setWindowIcon(icon);
  return true;
}

void Window::set_title(std::u16string_view title) {
  if (impl_->root) impl_->root->setWindowTitle(qstr(title));
}

// ---- menus -------------------------------------------------------------------------------------

namespace {

void fill_menu(QMenu* menu, QXmlStreamReader& xml, Window& owner) {
  while (xml.readNextStartElement()) {
    // Elements other than MenuElement are skipped together with all of their children.
    if (xml.name() != u"MenuElement") {
      xml.skipCurrentElement();
      continue;
    }
    const QString name = xml.attributes().value("name").toString();
    const QString text_key = xml.attributes().value("text").toString();
    // With no text attribute, the item's name is resolved as the language key.
    const QString text = resolved_text(text_key.isEmpty() ? name : text_key);
    const QString user_data = xml.attributes().value("userdata").toString();
    // An element with children is a submenu.
    QMenu* sub = nullptr;
    QAction* action = nullptr;
    // An element without a name becomes a submenu filled from its own children; the recursive call
    // reads up to the element's end, so nothing is skipped afterwards.
    if (name.isEmpty()) {
      sub = menu->addMenu(text);
      fill_menu(sub, xml, owner);
      continue;
    }
    action = menu->addAction(text);
    action->setObjectName(name);
    // The connection has the menu as context, so it ends with the menu. The command is posted
    // rather than sent, so it is handled after the menu closes.
    QObject::connect(action, &QAction::triggered, menu, [&owner, name, user_data, text] {
      owner.close_menu();
      owner.post_menu_command({ustr8(name), ustr8(user_data), ustr(text)});
    });
    // Skips any children of an item element along with its end tag.
    xml.skipCurrentElement();
  }
}

}  // namespace

void Window::popup_menu(std::string_view menu_file, Point at) {
  // Any open menu is closed first, even when the new file then fails to open.
  close_menu();
  const auto file = Toolkit::resource_path() / "skins" / std::string(menu_file);
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarn-mouse: cannot open the menu %s\n", file.string().c_str());
    return;
  }
  QXmlStreamReader xml(&f);
  auto* menu = new QMenu(impl_->root);
  menu->setObjectName(QString::fromUtf8(menu_file.data(), static_cast<qsizetype>(menu_file.size())));
  // The menu deletes itself once closed; it is owned by the window's root.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // A file whose first element is not Menu gives an empty menu that still pops up.
  if (xml.readNextStartElement() && xml.name() == u"Menu") fill_menu(menu, xml, *this);
  impl_->menu = menu;
  menu->popup(QPoint(at.x, at.y));
}

void Window::close_menu() {
  // Deferred: this may run inside the menu's own signal.
  if (impl_->menu) {
    impl_->menu->hide();
    // deleteLater rather than delete, because a triggered action may be calling this from inside
    // the menu's own signal.
    impl_->menu->deleteLater();
  }
  impl_->menu = nullptr;
}

bool Window::menu_open() const { return impl_->menu && impl_->menu->isVisible(); }

int Window::menu_visible_items() const {
  if (!impl_->menu) return 0;
  int n = 0;
  // Only top-level actions are counted: a submenu's entry counts as one and separators are left
  // out.
  for (const QAction* a : impl_->menu->actions())
    if (a->isVisible() && !a->isSeparator()) ++n;
  return n;
}

Rect Window::menu_rect() const {
  if (!impl_->menu) return {};
  const QRect g = impl_->menu->geometry();
  return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void Window::move_menu(Point at) {
  if (impl_->menu) impl_->menu->move(at.x, at.y);
}

std::vector<std::string> Window::menu_items() const {
  std::vector<std::string> out;
  if (!impl_->menu) return out;
  // findChildren is recursive, so items in submenus are listed too; actions without a name, such
  // as submenu entries, are left out.
  for (QAction* a : impl_->menu->findChildren<QAction*>())
    if (!a->objectName().isEmpty()) out.push_back(ustr8(a->objectName()));
  return out;
}

bool Window::choose_menu_item(std::string_view name) {
  if (!impl_->menu) return false;
  // Triggers the first action whose name matches, at any depth, exactly as a user's choice would.
  for (QAction* a : impl_->menu->findChildren<QAction*>()) {
    if (a->objectName() == qstr8(name)) {
      a->trigger();
      return true;
    }
  }
  return false;
}

const MenuCommand* Window::menu_command_of(std::uintptr_t wparam) {
  // Valid only for the wparam of a menu-command message, and only while that message is handled,
  // since the command is freed with its event.
  return reinterpret_cast<const MenuCommand*>(wparam);
}

}  // namespace tarn::ui
