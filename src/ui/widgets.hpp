#pragma once
// The toolkit's own widgets that skins can name as custom classes.

#include <QColor>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace tarn::ui {

// The busy indicator: a rotating arc, animated while visible.
class TarnRing : public QWidget {
  Q_OBJECT
 public:
  explicit TarnRing(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

// A colour palette: hue across, saturation down, with a brightness strip on the right. Dragging
// reports each colour; releasing reports the chosen one.
class TarnColorPalette : public QWidget {
  Q_OBJECT
 public:
  explicit TarnColorPalette(QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  QSize sizeHint() const override { return {240, 160}; }

 signals:
  void colorChanged(QRgb argb);
  void colorChosen(QRgb argb);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QRect field() const;
  QRect strip() const;
  void pick(const QPoint& p);
  QColor color_ = QColor(255, 0, 0);
  enum class Drag { none, field, strip } drag_ = Drag::none;
};

// A recoil pattern as the player sees it: the path the pointer is pulled along (the running sum
// of the bullets' moves, from the origin), one dot per bullet, screen axes (Y grows downwards).
// The scale fits the whole path, never closer than a few units, so small patterns stay small.
// Colours come from the theme: qproperty-accentColor, -gridColor, -markColor.
class TarnPatternPlot : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor accentColor MEMBER accent_ DESIGNABLE true)
  Q_PROPERTY(QColor gridColor MEMBER grid_ DESIGNABLE true)
  Q_PROPERTY(QColor markColor MEMBER mark_ DESIGNABLE true)
 public:
  explicit TarnPatternPlot(QWidget* parent = nullptr);
  void setPoints(QVector<QPoint> points, int highlight);
  const QVector<QPoint>& points() const { return points_; }
  int highlight() const { return highlight_; }
  QSize sizeHint() const override { return {120, 300}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVector<QPoint> points_;
  int highlight_ = -1;
  QColor accent_ = QColor(0x1f, 0xc8, 0xb4);
  QColor grid_ = QColor(0x2b, 0x33, 0x3e);
  QColor mark_ = QColor(0xe6, 0xeb, 0xf0);
};

// Paints list rows with the theme and, over a row, the image it names at the place it gives
// within the row (a lock on a locked macro).
class RowImageDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tarn::ui
