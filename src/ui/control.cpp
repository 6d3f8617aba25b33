/*
 * Implements the Control handle over a Qt widget held as a bare pointer: each method casts the
 * pointer to the widget kind it serves and does nothing, or returns an empty, zero or -1 value,
 * when the handle is empty or the widget is of another kind. Texts pass through show_text and
 * raw_text; in resource-text mode the widget keeps a language key in "textkey" and shows its
 * resolved text, and buttons marked "elide" keep their whole text in "fulltext". Most changes made
 * from code run with the widget's signals blocked, so only user actions notify unless `notify`
 * asks otherwise. Background pictures are scaled once into a cache and shown as a label's pixmap
 * or painted under its text, while timers and list rows go through the owning window's impl.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <map>
#include <tuple>

#include "ui/qt_internal.hpp"
#include "ui/toolkit.hpp"
#include "ui/widgets.hpp"

namespace tarn::ui {

namespace {

// Every method that holds a widget stores a QWidget; the cast only restores that type.
QWidget* W(void* p) { return static_cast<QWidget*>(p); }

// qobject_cast of a null pointer gives null, so methods built on this need no separate check for
// an empty handle.
template <typename T>
T* as(void* p) {
  return qobject_cast<T*>(W(p));
}

}  // namespace

// Stores the whole text first, so raw_text and the accessible name keep it while the button shows
// a shortened one. ensurePolished makes the style's metrics current before they are measured.
void show_elided(QAbstractButton* b, const QString& text) {
  b->setProperty("fulltext", text);
  b->ensurePolished();
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = text;
  option.icon = b->icon();
  option.iconSize = b->iconSize();
  // The room of the label: beside the indicator of an option or check box, inside the padding.
  const auto element = qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                       : qobject_cast<QCheckBox*>(b)  ? QStyle::SE_CheckBoxContents
                                                      : QStyle::SE_PushButtonContents;
  // Example: a contents rect 120 wide leaves 116; a 16-pixel icon takes 20 more, leaving 96 pixels
  // for the text.
  int room = b->style()->subElementRect(element, &option, b).width() - 4;
  if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
  // A chosen option may be drawn bold: measure for that, so that its text never outgrows the room.
  QFont font = b->font();
  if (b->isCheckable()) font.setBold(true);
  // A button narrower than its padding gives a negative room, clamped here to 0 so the text elides
  // to nothing.
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(room, 0));
  b->setText(shown);
  // A label cut short shows whole in its tooltip.
  const QVariant key = b->property("tooltipkey");
  // This replaces any tooltip set before: the whole text when it was cut, else the text of
  // "tooltipkey", else none.
  b->setToolTip(shown != text ? text : key.isValid() ? resolved_text(key.toString()) : QString());
  update_accessible(b);
}

namespace {

// Elided buttons are tested before plain buttons, since both are QAbstractButton; any other widget
// takes the text as its window title.
void show_text(QWidget* w, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w); b && w->property("elide").toBool())
    show_elided(b, text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
  else w->setWindowTitle(text);
  // A field's text is its value, not its name.
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) update_accessible(w);
}

// "fulltext" is checked first so an elided button gives back its whole text, never the shortened
// one.
QString raw_text(const QWidget* w) {
  if (w->property("elide").toBool() && w->property("fulltext").isValid()) return w->property("fulltext").toString();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return w->windowTitle();
}

}  // namespace

std::string Control::name() const { return widget_ ? ustr8(W(widget_)->objectName()) : std::string(); }

std::u16string Control::text() const {
  if (!widget_) return {};
  // In resource-text mode the text read back is the language key, not what the control shows.
  if (W(widget_)->property("resourcetext").toBool()) return ustr(W(widget_)->property("textkey").toString());
  return ustr(raw_text(W(widget_)));
}

void Control::set_text(std::u16string_view text) {
  if (!widget_) return;
  const QString t = qstr(text);
  if (W(widget_)->property("resourcetext").toBool()) {
    W(widget_)->setProperty("textkey", t);
    show_text(W(widget_), resolved_text(t));
  } else {
    show_text(W(widget_), t);
  }
}

void Control::set_text(std::string_view utf8) { set_text(ustr(qstr8(utf8))); }

std::u16string Control::tooltip() const { return widget_ ? ustr(W(widget_)->toolTip()) : std::u16string(); }

// Re-applies the current text under the new mode: turning it on takes the shown text as a key and
// shows that key's text; turning it off shows the stored key as literal text.
void Control::set_resource_text(bool on) {
  if (!widget_) return;
  const bool was = W(widget_)->property("resourcetext").toBool();
  if (was == on) return;
  const std::u16string current = text();
  W(widget_)->setProperty("resourcetext", on);
  set_text(current);
}

void Control::set_max_chars(int n) {
  if (auto* e = as<QLineEdit>(widget_)) e->setMaxLength(n);
}

void Control::set_tooltip(std::string_view utf8) {
  if (!widget_) return;
  W(widget_)->setToolTip(qstr8(utf8));
  update_accessible(W(widget_));
}

// isHidden is true only when the widget itself was hidden, so a control inside a hidden window
// still counts as visible.
bool Control::visible() const { return widget_ && !W(widget_)->isHidden(); }
void Control::set_visible(bool v) {
  if (widget_) W(widget_)->setVisible(v);
}
bool Control::enabled() const { return widget_ && W(widget_)->isEnabled(); }
void Control::set_enabled(bool e) {
  if (widget_) W(widget_)->setEnabled(e);
}
void Control::set_focus() {
  if (widget_) W(widget_)->setFocus(Qt::OtherFocusReason);
}
bool Control::focused() const { return widget_ && W(widget_)->hasFocus(); }
// Without unpolish and polish the theme's rules keyed on "capturing" would keep the old look.
void Control::set_capturing(bool on) {
  if (!widget_) return;
  QWidget* w = W(widget_);
  w->setProperty("capturing", on);
  // The theme's look of the property follows only when the style is applied anew.
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}
bool Control::capturing() const { return widget_ && W(widget_)->property("capturing").toBool(); }

// Right and bottom are exclusive: a 30x5 control at (10,20) in its window gives {10, 20, 40, 25}.
Rect Control::position() const {
  if (!widget_) return {};
  QWidget* w = W(widget_);
  const QPoint tl = w->mapTo(w->window(), QPoint(0, 0));
  return {tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

bool Control::selected() const {
  if (auto* b = as<QAbstractButton>(widget_)) return b->isChecked();
  return false;
}

void Control::set_selected(bool s, bool notify) {
  auto* b = as<QAbstractButton>(widget_);
  if (!b) return;
  // With notify the button emits its usual signals, and the window sees the change as it would a
  // user's.
  if (notify) {
    b->setChecked(s);
    return;
  }
  // Other options of an exclusive group must follow without notifications either.
  const QSignalBlocker block(b);
  b->setChecked(s);
}

void Control::click() {
  if (auto* b = as<QAbstractButton>(widget_)) b->click();
}

// Gives -1 for any widget that is neither a stacked widget nor a tab widget.
int Control::current_item() const {
  if (auto* s = as<QStackedWidget>(widget_)) return s->currentIndex();
  if (auto* t = as<QTabWidget>(widget_)) return t->currentIndex();
  return -1;
}

void Control::select_item(int i) {
  if (auto* s = as<QStackedWidget>(widget_)) s->setCurrentIndex(i);
  else if (auto* t = as<QTabWidget>(widget_)) t->setCurrentIndex(i);
}

int Control::item_count() const {
  if (auto* c = as<QComboBox>(widget_)) return c->count();
  if (auto* l = as<QListWidget>(widget_)) return l->count();
  if (auto* s = as<QStackedWidget>(widget_)) return s->count();
  return 0;
}

// Signals are blocked so that the first item added to an empty combo box or list raises no
// selection notification.
void Control::add_item(std::u16string_view text) {
  if (auto* c = as<QComboBox>(widget_)) {
    const QSignalBlocker block(c);
    c->addItem(qstr(text));
  } else if (auto* l = as<QListWidget>(widget_)) {
    const QSignalBlocker block(l);
    l->addItem(qstr(text));
  }
}

void Control::remove_item(int i) {
  if (auto* c = as<QComboBox>(widget_)) {
    const QSignalBlocker block(c);
    c->removeItem(i);
  } else if (auto* l = as<QListWidget>(widget_)) {
    const QSignalBlocker block(l);
    // takeItem hands the item to the caller, so it is deleted here.
    delete l->takeItem(i);
  }
}

void Control::remove_all_items() {
  if (auto* c = as<QComboBox>(widget_)) {
    const QSignalBlocker block(c);
    c->clear();
  } else if (auto* l = as<QListWidget>(widget_)) {
    const QSignalBlocker block(l);
    l->clear();
  }
}

std::u16string Control::item_text(int i) const {
  if (auto* c = as<QComboBox>(widget_)) return ustr(c->itemText(i));
  if (auto* l = as<QListWidget>(widget_)) return l->item(i) ? ustr(l->item(i)->text()) : std::u16string();
  return {};
}

void Control::set_item_text(int i, std::u16string_view text) {
  if (auto* c = as<QComboBox>(widget_)) c->setItemText(i, qstr(text));
  else if (auto* l = as<QListWidget>(widget_); l && l->item(i)) l->item(i)->setText(qstr(text));
}

void Control::set_item_image(int i, std::string_view spec) {
  if (auto* l = as<QListWidget>(widget_); l && l->item(i)) l->item(i)->setData(kRowImageRole, qstr8(spec));
}

std::string Control::item_image(int i) const {
  if (auto* l = as<QListWidget>(widget_); l && l->item(i)) return ustr8(l->item(i)->data(kRowImageRole).toString());
  return {};
}

int Control::current_index() const {
  if (auto* c = as<QComboBox>(widget_)) return c->currentIndex();
  if (auto* l = as<QListWidget>(widget_)) return l->currentRow();
  return -1;
}

// Out-of-range indexes go to Qt unchanged; for a combo box -1 clears the selection.
void Control::select(int i, bool notify) {
  if (auto* c = as<QComboBox>(widget_)) {
    {
      const QSignalBlocker block(c);
      c->setCurrentIndex(i);
    }
    // A combo box reports a user's choice only; a selection made here reports itself.
    if (notify) {
      // The change itself ran with signals blocked, so with notify the window's dispatch receives
      // "itemselect" with the index directly.
      if (auto* w = window_of(c)) w->impl().dispatch(c, "itemselect", i);
    }
  } else if (auto* l = as<QListWidget>(widget_)) {
    if (notify) {
      l->setCurrentRow(i);
    } else {
      const QSignalBlocker block(l);
      l->setCurrentRow(i);
    }
  }
}

int Control::value() const {
  if (auto* s = as<QSlider>(widget_)) return s->value();
  return 0;
}

// Value and range changes never notify, whatever the slider would emit.
void Control::set_value(int v) {
  if (auto* s = as<QSlider>(widget_)) {
    const QSignalBlocker block(s);
    s->setValue(v);
  }
}

void Control::set_range(int lo, int hi) {
  if (auto* s = as<QSlider>(widget_)) {
    const QSignalBlocker block(s);
    s->setRange(lo, hi);
  }
}

int Control::minimum() const {
  if (auto* s = as<QSlider>(widget_)) return s->minimum();
  return 0;
}

int Control::maximum() const {
  if (auto* s = as<QSlider>(widget_)) return s->maximum();
  return 0;
}

// Without res='…' the whole string is the file name; without dest the rect stays invalid and the
// picture fills the control. Example: "res='skins/a.png' dest='0,0,20,10'" gives skins/a.png and a
// QRect from (0,0) to (19,9), 20x10, since the spec's right and bottom are exclusive and QRect's
// are inclusive.
ImageSource parse_image_source(const QString& s) {
  static const QRegularExpression res_re(R"(res='([^']*)')");
  static const QRegularExpression dest_re(R"(dest='(-?\d+),(-?\d+),(-?\d+),(-?\d+)')");
  ImageSource spec;
  spec.file = s;
  if (const auto m = res_re.match(s); m.hasMatch()) spec.file = m.captured(1);
  if (const auto m = dest_re.match(s); m.hasMatch())
    spec.dest = QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                      QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
  return spec;
}

QString resource_file(const QString& file) {
  return QString::fromStdString((Toolkit::resource_path() / file.toStdString()).string());
}

namespace {

// The picture of `image` for a control of `size`: the image file scaled once, with filtering, into
// its place. A skin may place a picture for a larger control than ours: then the picture keeps
// its proportions and fills the control, centred. List rows draw the same pictures again and
// again, so each is made once.
QPixmap control_picture(const ImageSource& image, QSize size, qreal ratio) {
  // Example: a 100x40 control and dest 0,0,200,40 do not fit, so the 200x40 size scales to 100x20
  // and is centred at (0,10).
  QRect dest = image.dest.isValid() ? image.dest : QRect(QPoint(0, 0), size);
  if (!QRect(QPoint(0, 0), size).contains(dest)) {
    const QSize fit = dest.size().scaled(size, Qt::KeepAspectRatio);
    dest = QRect(QPoint((size.width() - fit.width()) / 2, (size.height() - fit.height()) / 2), fit);
  }
  // The cache lives for the whole program and is never emptied; a file that fails to load is not
  // stored, so it is tried again on each call.
  static std::map<std::tuple<QString, int, int, int, int, int, int, qreal>, QPixmap> made;
  const auto key =
      std::make_tuple(image.file, size.width(), size.height(), dest.x(), dest.y(), dest.width(), dest.height(), ratio);
  if (const auto it = made.find(key); it != made.end()) return it->second;
  const QImage source(resource_file(image.file));
  if (source.isNull()) return {};
  // Scaled to device pixels so the picture stays sharp on high-density screens.
  QImage scaled = source.scaled(dest.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  QPixmap canvas(size * ratio);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.drawImage(dest.topLeft(), scaled);
  p.end();
  return made.emplace(key, canvas).first->second;
}

// Paints a control's picture before the control paints itself, so that its text stays on top.
class PictureUnderlay : public QObject {
 public:
  using QObject::QObject;
  // Always returns false so the label still paints itself, its text over the picture drawn here.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* w = static_cast<QWidget*>(watched);
    const QString spec = w->property("bkspec").toString();
    if (spec.isEmpty()) return false;
    const QPixmap picture = control_picture(parse_image_source(spec), w->size(), w->devicePixelRatioF());
    if (picture.isNull()) return false;
    QPainter p(w);
    p.drawPixmap(0, 0, picture);
    return false;
  }
};

QListWidget* list_of(void* widget) { return qobject_cast<QListWidget*>(static_cast<QWidget*>(widget)); }

}  // namespace

// "bkspec" is cleared first so an underlay installed earlier stops painting unless this call sets
// it again.
void Control::set_background_image(std::string_view spec) {
  auto* label = as<QLabel>(widget_);
  if (!label) return;
  const ImageSource image = parse_image_source(qstr8(spec));
  label->setProperty("bkimage", spec.empty() ? QString() : image.file);
  label->setProperty("bkspec", QString());
  if (spec.empty()) {
    // clear would also erase a text, so only a label without text loses its pixmap this way.
    if (label->text().isEmpty()) label->clear();
    label->update();
    return;
  }
  // The picture is made for the label's size at this moment; a pixmap set below does not follow
  // later resizes.
  const QPixmap picture = control_picture(image, label->size(), label->devicePixelRatioF());
  // background_image reports the file only while this is true.
  label->setProperty("bkloaded", !picture.isNull());
  if (!label->text().isEmpty()) {
    // A label with a text shows both: the picture goes under the text.
    label->setProperty("bkspec", qstr8(spec));
    // The filter is installed once per label, marked by "bkunderlay", and is owned by the label.
    if (!label->property("bkunderlay").toBool()) {
      label->installEventFilter(new PictureUnderlay(label));
      label->setProperty("bkunderlay", true);
    }
    label->update();
    return;
  }
  if (picture.isNull())
    label->clear();
  else
    label->setPixmap(picture);
}

std::string Control::background_image() const {
  if (!widget_ || !W(widget_)->property("bkloaded").toBool()) return {};
  return ustr8(W(widget_)->property("bkimage").toString());
}

// The row is loaded with no parent, given a size hint from its minimum width and height, and set
// as the item's widget with the list's signals blocked. mark_list_row lets accessibility name the
// row from its cells, and the owning window then gets the row through its wire.
int Control::add_row(std::string_view skin_file) {
  auto* l = list_of(widget_);
  if (!l) return -1;
  QWidget* row = load_skin_part(qstr8(skin_file), nullptr);
  if (!row) return -1;
  auto* item = new QListWidgetItem();
  item->setSizeHint(QSize(row->minimumWidth(), row->height()));
  {
    const QSignalBlocker block(l);
    l->addItem(item);
    l->setItemWidget(item, row);
  }
  mark_list_row(row, item);
  if (Window* w = window_of(l)) w->impl().wire(row);
  return l->count() - 1;
}

// The row's top widget may itself carry the name; otherwise findChild searches all its
// descendants.
Control Control::row_control(int index, std::string_view name) const {
  auto* l = list_of(widget_);
  if (!l || !l->item(index)) return {};
  QWidget* row = l->itemWidget(l->item(index));
  if (!row) return {};
  const QString n = qstr8(name);
  if (row->objectName() == n) return Control(row);
  return Control(row->findChild<QWidget*>(n));
}

// Any index outside the list, -1 included, scrolls to the end.
void Control::scroll_to(int index) {
  auto* l = list_of(widget_);
  if (!l) return;
  if (index < 0 || index >= l->count())
    l->scrollToBottom();
  else
    l->scrollToItem(l->item(index));
}

// Converts the points to QPoint one to one, in order, and hands them and the highlight to the plot
// together.
void Control::set_plot(const std::vector<PlotPoint>& points, int highlight) {
  auto* plot = as<TarnPatternPlot>(widget_);
  if (!plot) return;
  QVector<QPoint> q;
  q.reserve(static_cast<qsizetype>(points.size()));
  for (const PlotPoint& p : points) q.push_back(QPoint(p.x, p.y));
  plot->setPoints(std::move(q), highlight);
}

std::vector<PlotPoint> Control::plot() const {
  std::vector<PlotPoint> out;
  if (auto* plot = as<TarnPatternPlot>(widget_))
    for (const QPoint& p : plot->points()) out.push_back({p.x(), p.y()});
  return out;
}

// The style sheet takes only the RGB part and replaces any style sheet the widget had; the full
// ARGB value goes into "bkcolor", which color() returns and the accessible description speaks.
void Control::set_background_color(std::uint32_t argb) {
  if (!widget_) return;
  const QColor c = QColor::fromRgba(argb);
  W(widget_)->setStyleSheet(QString("background-color: %1;").arg(c.name(QColor::HexRgb)));
  W(widget_)->setProperty("bkcolor", static_cast<uint>(argb));
  update_accessible(W(widget_));
}

// A palette gives its chosen colour; any other widget gives the colour last set through
// set_background_color, else 0.
std::uint32_t Control::color() const {
  if (auto* p = as<TarnColorPalette>(widget_)) return p->color().rgba();
  if (widget_ && W(widget_)->property("bkcolor").isValid()) return W(widget_)->property("bkcolor").toUInt();
  return 0;
}

void Control::set_color(std::uint32_t argb) {
  if (auto* p = as<TarnColorPalette>(widget_)) p->setColor(QColor::fromRgba(argb));
  else set_background_color(argb);
}

// Timers live in the window's impl, keyed by widget and id, so one id can serve several controls.
// The timer is made once, parented to the widget, and start restarts it with the new interval.
void Control::set_timer(int id, int ms) {
  if (!widget_) return;
  Window* w = window_of(W(widget_));
  if (!w) return;
  auto& timers = w->impl().timers;
  const auto key = std::make_pair(W(widget_), id);
  QTimer*& t = timers[key];
  if (!t) {
    t = new QTimer(W(widget_));
    QWidget* sender = W(widget_);
    QObject::connect(t, &QTimer::timeout, t, [w, sender, id] { w->impl().dispatch(sender, "timer", id); });
  }
  t->start(ms);
}

// deleteLater rather than delete keeps this safe when it runs inside that timer's own timeout.
void Control::kill_timer(int id) {
  if (!widget_) return;
  Window* w = window_of(W(widget_));
  if (!w) return;
  auto& timers = w->impl().timers;
  const auto it = timers.find(std::make_pair(W(widget_), id));
  if (it == timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers.erase(it);
}

}  // namespace tarn::ui
