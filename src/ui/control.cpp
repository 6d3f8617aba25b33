#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include "ui/qt_internal.hpp"
#include "ui/toolkit.hpp"
#include "ui/widgets.hpp"

namespace tarn::ui {

namespace {

QWidget* W(void* p) { return static_cast<QWidget*>(p); }

template <typename T>
T* as(void* p) {
  return qobject_cast<T*>(W(p));
}

}  // namespace

void show_elided(QAbstractButton* b, const QString& text) {
  b->setProperty("fulltext", text);
  b->ensurePolished();
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = text;
  const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width() - 4;
  const QString shown = b->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
  b->setText(shown);
  // A label cut short shows whole in its tooltip.
  const QVariant key = b->property("tooltipkey");
  b->setToolTip(shown != text ? text : key.isValid() ? resolved_text(key.toString()) : QString());
}

namespace {

void show_text(QWidget* w, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w); b && w->property("elide").toBool())
    show_elided(b, text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
  else w->setWindowTitle(text);
}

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
  if (widget_) W(widget_)->setToolTip(qstr8(utf8));
}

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

void Control::select(int i, bool notify) {
  if (auto* c = as<QComboBox>(widget_)) {
    {
      const QSignalBlocker block(c);
      c->setCurrentIndex(i);
    }
    // A combo box reports a user's choice only; a selection made here reports itself.
    if (notify) {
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

void Control::set_background_image(std::string_view spec) {
  auto* label = as<QLabel>(widget_);
  if (!label) return;
  const ImageSource image = parse_image_source(qstr8(spec));
  const QImage source(resource_file(image.file));
  label->setProperty("bkimage", image.file);
  if (source.isNull()) {
    label->clear();
    return;
  }
  QRect dest = image.dest.isValid() ? image.dest : QRect(QPoint(0, 0), label->size());
  // A skin may place a picture for a larger control than ours: then the picture keeps its
  // proportions and fills the control, centred.
  if (!QRect(QPoint(0, 0), label->size()).contains(dest)) {
    QSize fit = dest.size().scaled(label->size(), Qt::KeepAspectRatio);
    dest = QRect(QPoint((label->width() - fit.width()) / 2, (label->height() - fit.height()) / 2), fit);
  }
  const qreal ratio = label->devicePixelRatioF();
  // Scaled once with filtering, so that fine lines stay smooth at any size.
  QImage scaled = source.scaled(dest.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  QPixmap canvas(label->size() * ratio);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.drawImage(dest.topLeft(), scaled);
  p.end();
  label->setPixmap(canvas);
}

void Control::set_background_color(std::uint32_t argb) {
  if (!widget_) return;
  const QColor c = QColor::fromRgba(argb);
  W(widget_)->setStyleSheet(QString("background-color: %1;").arg(c.name(QColor::HexRgb)));
  W(widget_)->setProperty("bkcolor", static_cast<uint>(argb));
}

std::uint32_t Control::color() const {
  if (auto* p = as<TarnColorPalette>(widget_)) return p->color().rgba();
  if (widget_ && W(widget_)->property("bkcolor").isValid()) return W(widget_)->property("bkcolor").toUInt();
  return 0;
}

void Control::set_color(std::uint32_t argb) {
  if (auto* p = as<TarnColorPalette>(widget_)) p->setColor(QColor::fromRgba(argb));
  else set_background_color(argb);
}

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
