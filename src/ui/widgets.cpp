/*
 * Paints and drives the custom widgets that skins name. TarnRing turns its arc while shown.
 * TarnColorPalette keeps one HSV colour: in the field, x gives hue and y gives saturation; in the
 * strip, y gives value. Drags and keys change the colour, emitting colorChanged for each step and
 * colorChosen when a choice completes. TarnPatternPlot fits the path and the origin into the
 * widget with a minimum span, then draws the grid, axes, path and dots. RowImageDelegate paints
 * the styled row, then the image the row names under kRowImageRole.
 */
#include "ui/widgets.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "ui/qt_internal.hpp"

namespace tarn::ui {

TarnRing::TarnRing(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // 12 degrees every 40 ms is one full turn in 30 ticks, i.e. 1.2 seconds.
    angle_ = (angle_ + 12) % 360;
    update();
  });
  // Clicks pass through to whatever lies under the ring.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TarnRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Shrinking by 6 pixels keeps the 3-pixel pen inside; the ring is centred in the largest square
  // that fits.
  const int side = std::min(width(), height()) - 6;
  const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  // The track is the arc's colour, faint, so the theme sets both with one colour.
  QColor faint = palette().color(QPalette::Highlight);
  faint.setAlpha(60);
  QPen track(faint, 3);
  p.setPen(track);
  p.drawEllipse(r);
  QPen arc(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  // Qt arc angles are in sixteenths of a degree and run counter-clockwise, so the negated angle
  // turns the 100-degree arc clockwise.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}

void TarnRing::showEvent(QShowEvent*) { timer_.start(); }
void TarnRing::hideEvent(QHideEvent*) { timer_.stop(); }

TarnColorPalette::TarnColorPalette(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
}

// The field leaves the right 26 pixels: an 8-pixel gap, then the 18-pixel strip.
QRect TarnColorPalette::field() const { return QRect(0, 0, width() - 26, height()); }
QRect TarnColorPalette::strip() const { return QRect(width() - 18, 0, 18, height()); }

void TarnColorPalette::setColor(const QColor& c) {
  color_ = c;
  update();
}

void TarnColorPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect f = field();
  QLinearGradient hue(f.topLeft(), f.topRight());
  // Stops at 0, 60, ... 360 degrees; 360 % 360 makes the last stop red again, so the hue wraps.
  for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
  p.fillRect(f, hue);
  // White fades in downwards: full saturation at the top, white at the bottom.
  QLinearGradient sat(f.topLeft(), f.bottomLeft());
  sat.setColorAt(0, QColor(255, 255, 255, 0));
  sat.setColorAt(1, QColor(255, 255, 255, 255));
  p.fillRect(f, sat);
  const QRect s = strip();
  QLinearGradient val(s.topLeft(), s.bottomLeft());
  // hsvHue is -1 for greys; it is taken as 0 here, in pick and in the key handler.
  val.setColorAt(0, QColor::fromHsv(std::max(color_.hsvHue(), 0), color_.hsvSaturation(), 255));
  val.setColorAt(1, Qt::black);
  p.fillRect(s, val);
  // Markers.
  p.setRenderHint(QPainter::Antialiasing);
  // The marker stays whole at the edges, where the pure colours lie.
  const int hx =
      std::clamp(f.left() + std::max(color_.hsvHue(), 0) * (f.width() - 1) / 359, f.left() + 6, f.right() - 6);
  // Saturation 255 maps to the top, but the marker is clamped 6 pixels inside so its 5-pixel
  // circle is not cut off.
  const int sy =
      std::clamp(f.top() + (255 - color_.hsvSaturation()) * (f.height() - 1) / 255, f.top() + 6, f.bottom() - 6);
  // A white ring over a black one stays visible on both light and dark colours.
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(QPoint(hx, sy), 5, 5);
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(QPoint(hx, sy), 5, 5);
  const int vy = std::clamp(s.top() + (255 - color_.value()) * (s.height() - 1) / 255, s.top() + 1, s.bottom() - 1);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(s.left() - 2, vy, s.right() + 2, vy);
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TarnColorPalette::pick(const QPoint& pos) {
  int h = std::max(color_.hsvHue(), 0), s = color_.hsvSaturation(), v = color_.value();
  if (drag_ == Drag::field) {
    const QRect f = field();
    // With a 214-pixel field, x = 107 gives hue 107 * 359 / 213 = 180. max(1, ...) avoids division
    // by zero when the field is 1 pixel wide or less.
    h = std::clamp((pos.x() - f.left()) * 359 / std::max(1, f.width() - 1), 0, 359);
    s = 255 - std::clamp((pos.y() - f.top()) * 255 / std::max(1, f.height() - 1), 0, 255);
    // Picking in the field from black would keep value 0 and stay black, so value jumps to full.
    if (v == 0) v = 255;
  } else if (drag_ == Drag::strip) {
    const QRect st = strip();
    v = 255 - std::clamp((pos.y() - st.top()) * 255 / std::max(1, st.height() - 1), 0, 255);
  }
  color_ = QColor::fromHsv(h, s, v);
  update();
  emit colorChanged(color_.rgb());
}

void TarnColorPalette::mousePressEvent(QMouseEvent* e) {
  // A press anywhere outside the strip, including the gap, drags the field.
  drag_ = strip().contains(e->pos()) ? Drag::strip : Drag::field;
  pick(e->pos());
}

void TarnColorPalette::mouseMoveEvent(QMouseEvent* e) {
  if (drag_ != Drag::none) pick(e->pos());
}

void TarnColorPalette::mouseReleaseEvent(QMouseEvent* e) {
  if (drag_ == Drag::none) return;
  pick(e->pos());
  drag_ = Drag::none;
  emit colorChosen(color_.rgb());
}

void TarnColorPalette::keyPressEvent(QKeyEvent* e) {
  int h = std::max(color_.hsvHue(), 0), s = color_.hsvSaturation(), v = color_.value();
  switch (e->key()) {
    // Adding 359 modulo 360 steps down without going negative: hue 0 becomes 359.
    case Qt::Key_Left: h = (h + 359) % 360; break;
    case Qt::Key_Right: h = (h + 1) % 360; break;
    case Qt::Key_Up: s = std::min(255, s + 5); break;
    case Qt::Key_Down: s = std::max(0, s - 5); break;
    case Qt::Key_PageUp: v = std::min(255, v + 5); break;
    case Qt::Key_PageDown: v = std::max(0, v - 5); break;
    // Enter only confirms the current colour; nothing changes.
    case Qt::Key_Return:
    case Qt::Key_Enter: emit colorChosen(color_.rgb()); return;
    default: QWidget::keyPressEvent(e); return;
  }
  // Each key step counts as both a change and a choice, while a drag chooses only on release.
  color_ = QColor::fromHsv(h, s, v);
  update();
  emit colorChanged(color_.rgb());
  emit colorChosen(color_.rgb());
}

void RowImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QString spec = index.data(kRowImageRole).toString();
  // Rows without an image spec keep the plain styled look.
  if (spec.isEmpty()) return;
  const ImageSource image = parse_image_source(spec);
  const QPixmap pixmap(resource_file(image.file));
  if (pixmap.isNull()) return;
  // dest is relative to the row's top-left corner; an invalid dest means the whole row.
  QRect dest = image.dest.isValid() ? image.dest.translated(option.rect.topLeft()) : option.rect;
  // A row narrower than the skin's design keeps the image at its right end.
  if (dest.right() > option.rect.right()) dest.moveRight(option.rect.right());
  // The pixmap is scaled to fit dest with its aspect ratio kept, then centred: a 32x32 image in a
  // 20x16 dest is drawn 16x16.
  QRect fitted(QPoint(0, 0), pixmap.size().scaled(dest.size(), Qt::KeepAspectRatio));
  fitted.moveCenter(dest.center());
  // save/restore keeps the smoothing and clip from leaking into the painting of other rows.
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipRect(option.rect);
  painter->drawPixmap(fitted, pixmap);

  painter->restore();
}

TarnPatternPlot::TarnPatternPlot(QWidget* parent) : QWidget(parent) {
  // The theme draws the plot's panel; the path is painted over it.
  setAttribute(Qt::WA_StyledBackground);
}

void TarnPatternPlot::setPoints(QVector<QPoint> points, int highlight) {
  points_ = std::move(points);
  highlight_ = highlight;
  update();
}

void TarnPatternPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double margin = 14;
  const QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
  // A widget no larger than the margins draws nothing.
  if (area.width() <= 0 || area.height() <= 0) return;

  // Bounds of the path and the origin, at least +-12 units around their middle.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The bounds start at 0, so the origin always lies inside them.
  for (const QPoint& pt : points_) {
    x0 = std::min<double>(x0, pt.x());
    x1 = std::max<double>(x1, pt.x());
    y0 = std::min<double>(y0, pt.y());
    y1 = std::max<double>(y1, pt.y());
  }
  const double min_span = 24;
  // Points spanning x from 0 to 4 widen to -10..14 around 2; spans of 24 or more stay as they are.
  auto widen = [&](double& lo, double& hi) {
    if (hi - lo >= min_span) return;
    const double mid = (lo + hi) / 2;
    lo = mid - min_span / 2;
    hi = mid + min_span / 2;
  };
  widen(x0, x1);
  widen(y0, y1);
  // One scale serves both axes so units stay square: an area of 92x272 with spans of 24x60 gives
  // min(3.83, 4.53) = 3.83 pixels per unit.
  const double scale = std::min(area.width() / (x1 - x0), area.height() / (y1 - y0));
  const QPointF centre = area.center();
  const QPointF mid((x0 + x1) / 2, (y0 + y1) / 2);
  auto at = [&](double x, double y) { return centre + QPointF((x - mid.x()) * scale, (y - mid.y()) * scale); };

  // Grid lines at a round number of units, at least 16 pixels apart.
  double step = 1;
  // The first step at least 16 pixels wide wins: at 3.83 px/unit, 1 and 2 give 3.8 and 7.7 pixels,
  // so 5 (19 pixels) is taken; if none reaches 16, the step stays 1000.
  for (const double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
    step = s;
    if (s * scale >= 16) break;
  }
  const QRectF frame = QRectF(rect()).adjusted(4, 4, -4, -4);
  QColor faint = grid_;
  faint.setAlpha(110);
  p.setPen(QPen(faint, 1));
  // The grid spans the frame, 4 pixels in, not just the margined area; these are the units at the
  // frame's edges.
  const double ux0 = mid.x() - frame.width() / 2 / scale, ux1 = mid.x() + frame.width() / 2 / scale;
  const double uy0 = mid.y() - frame.height() / 2 / scale, uy1 = mid.y() + frame.height() / 2 / scale;
  // ceil starts at the first multiple of step inside the frame.
  for (double gx = std::ceil(ux0 / step) * step; gx <= ux1; gx += step)
    p.drawLine(QPointF(at(gx, 0).x(), frame.top()), QPointF(at(gx, 0).x(), frame.bottom()));
  for (double gy = std::ceil(uy0 / step) * step; gy <= uy1; gy += step)
    p.drawLine(QPointF(frame.left(), at(0, gy).y()), QPointF(frame.right(), at(0, gy).y()));
  // The axes through the point of aim.
  p.setPen(QPen(grid_.lighter(150), 1));
  p.drawLine(QPointF(at(0, 0).x(), frame.top()), QPointF(at(0, 0).x(), frame.bottom()));
  p.drawLine(QPointF(frame.left(), at(0, 0).y()), QPointF(frame.right(), at(0, 0).y()));

  QColor ring = mark_;
  ring.setAlpha(150);
  p.setPen(QPen(ring, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(at(0, 0), 5, 5);
  if (points_.isEmpty()) return;

  // The path fades in from the origin so its direction reads at a glance.
  QPointF previous = at(0, 0);
  for (int i = 0; i < points_.size(); ++i) {
    const QPointF next = at(points_[i].x(), points_[i].y());
    QColor c = accent_;
    // Alpha grows from 110 toward 240 along the path: with 4 points the segments get 142, 175, 207
    // and 240.
    c.setAlpha(110 + 130 * (i + 1) / static_cast<int>(points_.size()));
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(previous, next);
    previous = next;
  }
  p.setPen(Qt::NoPen);
  for (int i = 0; i < points_.size(); ++i) {
    // The last dot takes the mark colour so the end of the path stands out.
    p.setBrush(i == points_.size() - 1 ? mark_ : accent_);
    p.drawEllipse(at(points_[i].x(), points_[i].y()), 3, 3);
  }
  // An out-of-range highlight, such as the default -1, draws no ring.
  if (highlight_ >= 0 && highlight_ < points_.size()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mark_, 2));
    p.drawEllipse(at(points_[highlight_].x(), points_[highlight_].y()), 6.5, 6.5);
  }
}

}  // namespace tarn::ui
