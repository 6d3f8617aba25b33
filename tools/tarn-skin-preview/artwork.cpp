/*
 * Draws the skin's PNG artwork in code rather than loading it from files. draw_artwork holds a
 * table that pairs each output path under the res folder with a pixel size and a drawing function,
 * and writes the entries in table order. For each entry, render makes a transparent, antialiased
 * image of that size and calls the drawing function with the shorter side as s. Each draw_
 * function places its shapes as fractions of s, so one glyph scales to every size it is used at.
 * State variants reuse one function with a different colour: kIcon for normal, kMuted for
 * disabled, kAccent for selected.
 */
#include "artwork.hpp"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>
#include <numbers>

namespace tarn::preview {
namespace {

// The theme's colours; tarn.qss uses the same values.
const QColor kIcon(0xaa, 0xb5, 0xc2);    // icons on dark surfaces
const QColor kAccent(0x1f, 0xc8, 0xb4);  // the accent (glacier teal)
const QColor kInk(0x06, 0x1d, 0x1a);     // marks drawn on the accent
const QColor kMuted(0x5c, 0x67, 0x75);

using Draw = std::function<void(QPainter&, double size)>;

// Passes min(width, height) as s, so a non-square image such as a 24 by 20 page glyph gets a 20 by
// 20 drawing anchored at the top left. The painter is ended before the image is returned so all
// drawing is finished.
QImage render(int width, int height, const Draw& draw) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  draw(p, std::min(width, height));
  p.end();
  return image;
}

// Round caps reach half the pen width past each end point, so a line's visible length is its end
// points plus one pen width.
QPen stroke(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// --- the logo: a mountain tarn, two peaks mirrored in a still lake, on a dark tile ---------------

void draw_logo(QPainter& p, double s, bool small) {
  // Corner radius is 22% of s, and the tile is inset 4% on each side. At s = 256 that gives r ≈
  // 56.3 and a tile from 10.24 to 245.76.
  const double r = s * 0.22;
  const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);

  QLinearGradient body(tile.topLeft(), tile.bottomLeft());
  body.setColorAt(0, QColor(0x1d, 0x25, 0x2f));
  body.setColorAt(1, QColor(0x0b, 0x0e, 0x12));
  QPainterPath tile_path;
  tile_path.addRoundedRect(tile, r, r);
  p.fillPath(tile_path, body);

  // A soft glow of the accent rising behind the peaks.
  QRadialGradient glow(QPointF(s * 0.5, s * 0.58), s * 0.46);
  // The glow is filled over the tile's bounding rectangle, so the clip to the rounded path below
  // keeps it out of the tile's cut corners.
  glow.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
  glow.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  p.save();
  p.setClipPath(tile_path);
  p.fillRect(tile, glow);
  p.restore();

  // The horizon is at 60% of s (153.6 at 256). Both peaks stand on it and the lake begins there.
  const double horizon = s * 0.60;
  QPainterPath back;  // the far peak, left
  back.moveTo(s * 0.16, horizon);
  back.lineTo(s * 0.38, s * 0.32);
  back.lineTo(s * 0.50, s * 0.45);
  back.lineTo(s * 0.60, horizon);
  back.closeSubpath();
  QPainterPath front;  // the near peak, right and higher
  front.moveTo(s * 0.34, horizon);
  front.lineTo(s * 0.60, s * 0.22);
  front.lineTo(s * 0.86, horizon);
  front.closeSubpath();
  QPainterPath snow;  // its snow cap, a notched band below the summit
  snow.moveTo(s * 0.60, s * 0.22);
  snow.lineTo(s * 0.683, s * 0.34);
  snow.lineTo(s * 0.64, s * 0.315);
  snow.lineTo(s * 0.60, s * 0.355);
  snow.lineTo(s * 0.56, s * 0.315);
  snow.lineTo(s * 0.517, s * 0.34);
  snow.closeSubpath();

  QLinearGradient back_fill(0, s * 0.32, 0, horizon);
  back_fill.setColorAt(0, QColor(0x16, 0x8f, 0x83));
  back_fill.setColorAt(1, QColor(0x0b, 0x4a, 0x45));
  QLinearGradient front_fill(0, s * 0.22, 0, horizon);
  front_fill.setColorAt(0, QColor(0x5c, 0xf0, 0xdd));
  front_fill.setColorAt(0.45, kAccent);
  front_fill.setColorAt(1, QColor(0x10, 0x80, 0x74));

  // Shared by the real peaks and their reflection; only the opacity differs. save/restore keep
  // that opacity from leaking into later drawing. The snow cap is left out when small is set,
  // which is the 28-pixel logo.
  auto peaks = [&](QPainter& q, int alpha) {
    q.save();
    q.setOpacity(alpha / 255.0);
    q.fillPath(back, back_fill);
    q.fillPath(front, front_fill);
    if (!small) q.fillPath(snow, QColor(0xe8, 0xff, 0xfb));
    q.restore();
  };
  peaks(p, 255);

  // The lake: the peaks mirrored below the horizon, fading with depth, cut by ripples.
  const QRectF lake(tile.left(), horizon, tile.width(), tile.bottom() - horizon);
  // The mirror has the full device size, not the tile size, so it can be drawn back at 0,0 in the
  // same coordinates as the tile.
  QImage mirror(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
  mirror.fill(Qt::transparent);
  {
    QPainter m(&mirror);
    m.setRenderHint(QPainter::Antialiasing);
    // Translating by 2*horizon and flipping y maps y to 2*horizon − y, reflecting about the
    // horizon. At s = 256 the summit at 56.3 lands at 250.9, below the tile's bottom, and is cut
    // off by the clip when drawn.
    m.translate(0, 2 * horizon);
    m.scale(1, -1);
    peaks(m, 150);
    // The transform is reset so that the fade and ripples below are placed in unflipped
    // coordinates.
    m.resetTransform();
    // DestinationIn keeps the mirror's pixels scaled by the fill's alpha. This makes the
    // reflection fully present at the horizon and gone 0.3·s below it (76.8 pixels at 256).
    m.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, horizon, 0, horizon + s * 0.3);
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    m.fillRect(lake, fade);
    // Clear erases whatever the pen covers whatever its colour, so each ripple is a transparent
    // gap cut through the reflection. On the large logo the three cuts sit 0.065·s apart (about
    // 16.6 pixels at 256); on the small one there are two, 0.09·s apart.
    m.setCompositionMode(QPainter::CompositionMode_Clear);
    const int ripples = small ? 2 : 3;
    for (int i = 0; i < ripples; ++i) {
      const double y = horizon + s * (small ? 0.09 : 0.065) * (i + 1);
      m.setPen(stroke(Qt::black, s * (small ? 0.05 : 0.026)));
      m.drawLine(QPointF(tile.left(), y), QPointF(tile.right(), y));
    }
  }
  // Clipping to the tile path keeps the reflection inside the rounded corners.
  p.save();
  p.setClipPath(tile_path);
  p.drawImage(0, 0, mirror);
  p.restore();

  // The shoreline.
  p.setPen(stroke(QColor(0xe8, 0xff, 0xfb, 200), s * (small ? 0.04 : 0.018)));
  p.drawLine(QPointF(s * 0.14, horizon), QPointF(s * 0.86, horizon));

  // Tile rim: a thin line of the accent, strongest at the top.
  QLinearGradient rim(tile.topLeft(), tile.bottomLeft());
  rim.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 230));
  rim.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
  p.setPen(QPen(QBrush(rim), s * (small ? 0.05 : 0.022)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(tile.adjusted(s * 0.01, s * 0.01, -s * 0.01, -s * 0.01), r, r);
}

// --- title-bar glyphs -------------------------------------------------------------------------

void draw_minimise(QPainter& p, double s) {
  p.setPen(stroke(kIcon, s * 0.1));
  p.drawLine(QPointF(s * 0.25, s * 0.55), QPointF(s * 0.75, s * 0.55));
}

void draw_close(QPainter& p, double s) {
  p.setPen(stroke(kIcon, s * 0.1));
  p.drawLine(QPointF(s * 0.27, s * 0.27), QPointF(s * 0.73, s * 0.73));
  p.drawLine(QPointF(s * 0.73, s * 0.27), QPointF(s * 0.27, s * 0.73));
}

// A disc of radius 0.30·s joined with eight rounded teeth set 45° apart, then with a hole of
// radius 0.13·s removed. Each tooth spans 0.24·s to 0.46·s from the centre, so it overlaps the
// disc and the union is a single outline.
void draw_gear(QPainter& p, double s, const QColor& colour) {
  const QPointF c(s / 2, s / 2);
  QPainterPath gear;
  gear.addEllipse(c, s * 0.30, s * 0.30);
  for (int i = 0; i < 8; ++i) {
    QPainterPath tooth;
    tooth.addRoundedRect(QRectF(-s * 0.075, -s * 0.46, s * 0.15, s * 0.22), s * 0.03, s * 0.03);
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(45.0 * i);
    // The tooth is built around the origin, then rotated and moved to the centre. The order of
    // translate before rotate in QTransform makes it spin about the gear's centre.
    gear = gear.united(t.map(tooth));
  }
  QPainterPath hole;
  hole.addEllipse(c, s * 0.13, s * 0.13);
  p.fillPath(gear.subtracted(hole), colour);
}

void draw_theme(QPainter& p, double s) {
  // Half-filled disc: the usual sign for the look of a program.
  const QRectF disc(s * 0.14, s * 0.14, s * 0.72, s * 0.72);
  p.setPen(stroke(kIcon, s * 0.09));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(disc);
  QPainterPath half;
  half.moveTo(disc.center());
  // Qt angles start at three o'clock and run counter-clockwise. Starting at 90° and sweeping 180°
  // covers the left half. The path starts at the centre, so closing it gives a half disc.
  half.arcTo(disc, 90, 180);
  half.closeSubpath();
  p.fillPath(half, kIcon);
}

// --- profile-bar tools --------------------------------------------------------------------------

void draw_add(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.11));
  p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
  p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
}

void draw_delete(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.085));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
  p.drawLine(QPointF(s * 0.40, s * 0.14), QPointF(s * 0.60, s * 0.14));
  QPainterPath can;
  can.moveTo(s * 0.27, s * 0.34);
  can.lineTo(s * 0.31, s * 0.82);
  can.quadTo(s * 0.32, s * 0.88, s * 0.38, s * 0.88);
  can.lineTo(s * 0.62, s * 0.88);
  can.quadTo(s * 0.68, s * 0.88, s * 0.69, s * 0.82);
  can.lineTo(s * 0.73, s * 0.34);
  p.drawPath(can);
  p.drawLine(QPointF(s * 0.44, s * 0.44), QPointF(s * 0.44, s * 0.76));
  p.drawLine(QPointF(s * 0.56, s * 0.44), QPointF(s * 0.56, s * 0.76));
}

void draw_more(QPainter& p, double s, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(s * (0.22 + 0.28 * i), s * 0.5), s * 0.085, s * 0.085);
}

void draw_reset(QPainter& p, double s, const QColor& c) {
  const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
  p.setPen(stroke(c, s * 0.09));
  p.setBrush(Qt::NoBrush);
  // drawArc takes sixteenths of a degree. The arc starts at 100°, just left of the top, and runs
  // 290° counter-clockwise, leaving a 70° gap.
  p.drawArc(ring, 100 * 16, 290 * 16);
  // Arrow head at the arc's start (top, pointing left along the circle).
  const double a = 100.0 * std::numbers::pi / 180.0;
  const QPointF tip(ring.center().x() + std::cos(a) * ring.width() / 2,
                    ring.center().y() - std::sin(a) * ring.height() / 2);
  QPainterPath head;
  head.moveTo(tip + QPointF(s * 0.16, -s * 0.12));
  head.lineTo(tip + QPointF(-s * 0.05, 0));
  head.lineTo(tip + QPointF(s * 0.14, s * 0.14));
  head.closeSubpath();
  p.setPen(stroke(c, s * 0.04));
  p.setBrush(c);
  p.drawPath(head);
}

void draw_edit(QPainter& p, double s, const QColor& c) {
  p.save();
  p.translate(s * 0.5, s * 0.5);
  // The pencil is drawn upright about the origin, and translating to the centre and then rotating
  // by 45° tilts the whole shape.
  p.rotate(45);
  p.setPen(stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  // Pencil body along the y axis, tip at the bottom-left after rotation.
  const double w = s * 0.2;
  p.drawRoundedRect(QRectF(-w / 2, -s * 0.42, w, s * 0.56), s * 0.03, s * 0.03);
  p.drawLine(QPointF(-w / 2, -s * 0.27), QPointF(w / 2, -s * 0.27));
  QPainterPath tip;
  tip.moveTo(-w / 2, s * 0.14);
  tip.lineTo(0, s * 0.36);
  tip.lineTo(w / 2, s * 0.14);
  p.drawPath(tip);
  p.restore();
}

// --- page glyphs ---------------------------------------------------------------------------------

void draw_page_buttons(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  const QRectF body(s * 0.26, s * 0.1, s * 0.48, s * 0.8);
  // A corner radius of 0.24·s is half the 0.48·s width, so the top and bottom ends are full
  // semicircles.
  p.drawRoundedRect(body, s * 0.24, s * 0.24);
  p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.42));
  p.drawLine(QPointF(s * 0.26, s * 0.42), QPointF(s * 0.74, s * 0.42));
  p.setPen(stroke(c, s * 0.1));
  p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.3));
}

void draw_page_performance(QPainter& p, double s, const QColor& c) {
  const QRectF dial(s * 0.1, s * 0.14, s * 0.8, s * 0.8);
  p.setPen(stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  // The arc runs from −30° through 240° to 210°, leaving a gap at the bottom. The five ticks at
  // 210°, 150°, 90°, 30° and −30° span exactly that arc, 60° apart.
  p.drawArc(dial, -30 * 16, 240 * 16);
  const QPointF centre = dial.center();
  for (int i = 0; i <= 4; ++i) {
    const double a = (210.0 - 60.0 * i) * std::numbers::pi / 180.0;
    const QPointF out(centre.x() + std::cos(a) * s * 0.40, centre.y() - std::sin(a) * s * 0.40);
    const QPointF in(centre.x() + std::cos(a) * s * 0.30, centre.y() - std::sin(a) * s * 0.30);
    p.setPen(stroke(c, s * 0.05));
    p.drawLine(in, out);
  }
  const double a = 50.0 * std::numbers::pi / 180.0;
  p.setPen(stroke(c, s * 0.08));
  // The needle points at 50°, between the 90° and 30° ticks, and ends 0.3·s from the centre,
  // inside the ticks' inner radius.
  p.drawLine(centre, QPointF(centre.x() + std::cos(a) * s * 0.3, centre.y() - std::sin(a) * s * 0.3));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(centre, s * 0.08, s * 0.08);
}

void draw_page_light(QPainter& p, double s, const QColor& c) {
  const QPointF centre(s / 2, s / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(centre, s * 0.17, s * 0.17);
  p.setPen(stroke(c, s * 0.075));
  // Eight rays 45° apart. Each runs from 0.29·s to 0.41·s, leaving a gap between the rays and the
  // 0.17·s disc.
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    p.drawLine(QPointF(centre.x() + std::cos(a) * s * 0.29, centre.y() + std::sin(a) * s * 0.29),
               QPointF(centre.x() + std::cos(a) * s * 0.41, centre.y() + std::sin(a) * s * 0.41));
  }
}

void draw_page_macro(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(s * 0.06, s * 0.22, s * 0.88, s * 0.58), s * 0.1, s * 0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // Two rows of five keys and a wide bar below them. The key corner radius is a fixed 1 pixel, not
  // a share of s.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 5; ++col)
      p.drawRoundedRect(QRectF(s * (0.17 + 0.14 * col), s * (0.33 + 0.13 * row), s * 0.08, s * 0.07), 1, 1);
  p.drawRoundedRect(QRectF(s * 0.3, s * 0.6, s * 0.4, s * 0.07), 1, 1);
}

void draw_page_gun(QPainter& p, double s, const QColor& c) {
  const QPointF centre(s / 2, s / 2);
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  // Unlike draw_crosshair, this version adds a centre dot, and its inner line ends stop at 0.3·s
  // from the edge instead of 0.32·s.
  p.drawEllipse(centre, s * 0.3, s * 0.3);
  p.drawLine(QPointF(s * 0.5, s * 0.06), QPointF(s * 0.5, s * 0.3));
  p.drawLine(QPointF(s * 0.5, s * 0.7), QPointF(s * 0.5, s * 0.94));
  p.drawLine(QPointF(s * 0.06, s * 0.5), QPointF(s * 0.3, s * 0.5));
  p.drawLine(QPointF(s * 0.7, s * 0.5), QPointF(s * 0.94, s * 0.5));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(centre, s * 0.06, s * 0.06);
}

// --- indicators ---------------------------------------------------------------------------------

void draw_arrow_down(QPainter& p, double s, const QColor& c) {
  // At 12 pixels the pen is 0.14·s = 1.68 pixels wide. All three arrow functions use the same pen
  // and differ only in the direction of the V.
  p.setPen(stroke(c, s * 0.14));
  QPainterPath v;
  v.moveTo(s * 0.22, s * 0.38);
  v.lineTo(s * 0.5, s * 0.64);
  v.lineTo(s * 0.78, s * 0.38);
  p.drawPath(v);
}

void draw_arrow_up(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.14));
  QPainterPath v;
  v.moveTo(s * 0.22, s * 0.62);
  v.lineTo(s * 0.5, s * 0.36);
  v.lineTo(s * 0.78, s * 0.62);
  p.drawPath(v);
}

void draw_arrow_right(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.14));
  QPainterPath v;
  v.moveTo(s * 0.38, s * 0.22);
  v.lineTo(s * 0.64, s * 0.5);
  v.lineTo(s * 0.38, s * 0.78);
  p.drawPath(v);
}

void draw_check(QPainter& p, double s, const QColor& c) {
  // The skin table draws this in kInk for the normal state, the colour for marks on the accent.
  p.setPen(stroke(c, s * 0.14));
  QPainterPath v;
  v.moveTo(s * 0.22, s * 0.52);
  v.lineTo(s * 0.42, s * 0.72);
  v.lineTo(s * 0.78, s * 0.3);
  p.drawPath(v);
}

void draw_dot(QPainter& p, double s, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22);
}

// The message box's sign: an exclamation mark in a ring of the accent.
void draw_notice(QPainter& p, double s) {
  const QPointF c(s / 2, s / 2);
  // A halo fading from alpha 60 to 0 over the full half size, then a dark disc with an accent ring
  // at radius 0.36·s, then the mark's bar and dot.
  QRadialGradient halo(c, s * 0.5);
  halo.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
  halo.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(c, s * 0.5, s * 0.5);
  p.setPen(stroke(kAccent, s * 0.07));
  p.setBrush(QColor(0x10, 0x2a, 0x2a));
  p.drawEllipse(c, s * 0.36, s * 0.36);
  p.setPen(stroke(kAccent, s * 0.09));
  p.drawLine(QPointF(s * 0.5, s * 0.32), QPointF(s * 0.5, s * 0.54));
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(s * 0.5, s * 0.67), s * 0.055, s * 0.055);
}

// --- the button page and its dialogs ------------------------------------------------------------

// A padlock: the locked macros and guns of the selection lists.
void draw_lock(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.09));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(s * 0.34, s * 0.48);
  shackle.lineTo(s * 0.34, s * 0.34);
  // The arc rectangle spans x 0.34·s to 0.66·s. Starting at 180° with a −180° sweep runs clockwise
  // over the top and ends at (0.66·s, 0.34·s). The shackle's legs reach 0.48·s, just inside the
  // body that starts at 0.46·s, so their ends are hidden.
  shackle.arcTo(QRectF(s * 0.34, s * 0.18, s * 0.32, s * 0.32), 180, -180);
  shackle.lineTo(s * 0.66, s * 0.48);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(s * 0.24, s * 0.46, s * 0.52, s * 0.38), s * 0.07, s * 0.07);
  // The keyhole is a dark disc with a short slot, painted over the filled body.
  p.setBrush(QColor(0x12, 0x16, 0x1c));
  p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.055, s * 0.055);
  p.drawRect(QRectF(s * 0.48, s * 0.62, s * 0.04, s * 0.12));
}

// The office pictures: a document and a spreadsheet.
void draw_document(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  QPainterPath page;
  page.moveTo(s * 0.22, s * 0.1);
  page.lineTo(s * 0.6, s * 0.1);
  page.lineTo(s * 0.8, s * 0.3);
  page.lineTo(s * 0.8, s * 0.9);
  page.lineTo(s * 0.22, s * 0.9);
  page.closeSubpath();
  p.drawPath(page);
  p.drawLine(QPointF(s * 0.6, s * 0.1), QPointF(s * 0.6, s * 0.3));
  p.drawLine(QPointF(s * 0.6, s * 0.3), QPointF(s * 0.8, s * 0.3));
  for (double y : {0.46, 0.6, 0.74}) p.drawLine(QPointF(s * 0.34, s * y), QPointF(s * 0.68, s * y));
}

void draw_sheet(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(s * 0.12, s * 0.16, s * 0.76, s * 0.68), s * 0.08, s * 0.08);
  p.drawLine(QPointF(s * 0.12, s * 0.39), QPointF(s * 0.88, s * 0.39));
  p.drawLine(QPointF(s * 0.12, s * 0.61), QPointF(s * 0.88, s * 0.61));
  p.drawLine(QPointF(s * 0.38, s * 0.16), QPointF(s * 0.38, s * 0.84));
}

// The game pictures: a crosshair and a gamepad.
void draw_crosshair(QPainter& p, double s, const QColor& c) {
  const QPointF centre(s / 2, s / 2);
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, s * 0.3, s * 0.3);
  p.drawLine(QPointF(s * 0.5, s * 0.06), QPointF(s * 0.5, s * 0.32));
  p.drawLine(QPointF(s * 0.5, s * 0.68), QPointF(s * 0.5, s * 0.94));
  p.drawLine(QPointF(s * 0.06, s * 0.5), QPointF(s * 0.32, s * 0.5));
  p.drawLine(QPointF(s * 0.68, s * 0.5), QPointF(s * 0.94, s * 0.5));
}

void draw_gamepad(QPainter& p, double s, const QColor& c) {
  p.setPen(stroke(c, s * 0.075));
  p.setBrush(Qt::NoBrush);
  QPainterPath pad;
  pad.moveTo(s * 0.3, s * 0.28);
  pad.lineTo(s * 0.7, s * 0.28);
  pad.cubicTo(s * 0.9, s * 0.28, s * 0.98, s * 0.72, s * 0.86, s * 0.78);
  pad.cubicTo(s * 0.76, s * 0.84, s * 0.68, s * 0.64, s * 0.6, s * 0.64);
  pad.lineTo(s * 0.4, s * 0.64);
  pad.cubicTo(s * 0.32, s * 0.64, s * 0.24, s * 0.84, s * 0.14, s * 0.78);
  pad.cubicTo(s * 0.02, s * 0.72, s * 0.1, s * 0.28, s * 0.3, s * 0.28);
  p.drawPath(pad);
  p.drawLine(QPointF(s * 0.22, s * 0.45), QPointF(s * 0.38, s * 0.45));
  p.drawLine(QPointF(s * 0.3, s * 0.37), QPointF(s * 0.3, s * 0.53));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(s * 0.66, s * 0.41), s * 0.045, s * 0.045);
  p.drawEllipse(QPointF(s * 0.74, s * 0.5), s * 0.045, s * 0.045);
}

// --- macro and gun pages --------------------------------------------------------------------------

// A mouse seen from above with its left button lit: the mouse-button steps.
void draw_mouse(QPainter& p, double s) {
  // At s = 26 the body is 11.96 by 19.76 pixels. A corner radius of 0.23·s is half the width, so
  // the top is a semicircle.
  const QRectF body(s * 0.27, s * 0.12, s * 0.46, s * 0.76);
  QPainterPath shell;
  shell.addRoundedRect(body, s * 0.23, s * 0.23);
  p.fillPath(shell, QColor(0x1d, 0x23, 0x2c));
  // The left button's region: down from the top centre to 42% of the height, across to the left
  // edge, and up to where the corner curve begins. From there a 90° clockwise arc on a width-sized
  // square returns to the top centre. Intersecting with the shell trims it to the rounded outline.
  QPainterPath left;
  left.moveTo(body.center().x(), body.top());
  left.lineTo(body.center().x(), body.top() + body.height() * 0.42);
  left.lineTo(body.left(), body.top() + body.height() * 0.42);
  left.lineTo(body.left(), body.top() + body.width() / 2);
  left.arcTo(QRectF(body.left(), body.top(), body.width(), body.width()), 180, -90);
  left.closeSubpath();
  p.fillPath(left.intersected(shell), QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150));
  p.setPen(stroke(kIcon, s * 0.06));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shell);
  // The divider starts 0.02·s below the top so its round cap does not poke past the outline.
  p.drawLine(QPointF(body.center().x(), body.top() + s * 0.02),
             QPointF(body.center().x(), body.top() + body.height() * 0.42));
  p.drawLine(QPointF(body.left(), body.top() + body.height() * 0.42),
             QPointF(body.right(), body.top() + body.height() * 0.42));
}

// A key cap: the keyboard steps (the key's name is written beside it).
void draw_keycap(QPainter& p, double w, double h) {
  // Works in pixels rather than s; the table passes the image's own 30 by 18. Insetting by 1 keeps
  // the 1-pixel pen inside the image.
  const QRectF cap(1, 1, w - 2, h - 2);
  QLinearGradient face(cap.topLeft(), cap.bottomLeft());
  face.setColorAt(0, QColor(0x2a, 0x32, 0x3d));
  face.setColorAt(1, QColor(0x1b, 0x21, 0x29));
  p.setPen(QPen(QColor(0x45, 0x50, 0x5e), 1));
  p.setBrush(face);
  p.drawRoundedRect(cap, 4, 4);
  p.setPen(QPen(QColor(0x56, 0x62, 0x71), 1));
  p.drawLine(QPointF(cap.left() + 4, cap.bottom() - 3), QPointF(cap.right() - 4, cap.bottom() - 3));
}

// Press and release: an arrow down onto a bar in the accent, an arrow up off it in grey.
void draw_key_arrow(QPainter& p, double w, double h, bool down) {
  // Offsets are fixed pixels chosen for the 16 by 18 images in the table. Both states draw the
  // same bar 2 pixels above the bottom; only the arrow's direction and colour change.
  const QColor c = down ? kAccent : kIcon;
  const double x = w / 2;
  p.setPen(stroke(c, 1.8));
  if (down) {
    p.drawLine(QPointF(x, 2.5), QPointF(x, h - 6));
    p.drawLine(QPointF(x - 4, h - 9.5), QPointF(x, h - 5.5));
    p.drawLine(QPointF(x + 4, h - 9.5), QPointF(x, h - 5.5));
    p.drawLine(QPointF(2, h - 2), QPointF(w - 2, h - 2));
  } else {
    p.drawLine(QPointF(x, h - 6), QPointF(x, 2.5));
    p.drawLine(QPointF(x - 4, 6.5), QPointF(x, 2.5));
    p.drawLine(QPointF(x + 4, 6.5), QPointF(x, 2.5));
    p.drawLine(QPointF(2, h - 2), QPointF(w - 2, h - 2));
  }
}

// Four arrows out of a point: a pointer move.
void draw_move(QPainter& p, double s) {
  const QPointF c(s / 2, s / 2);
  p.setPen(stroke(kAccent, s * 0.07));
  const double r = s * 0.36, head = s * 0.11;
  // One arm is drawn pointing up, then the painter is rotated 90° per turn about the centre. Each
  // arm runs from 0.1·s to 0.36·s, with two head strokes 0.11·s long.
  for (int i = 0; i < 4; ++i) {
    p.save();
    p.translate(c);
    p.rotate(90.0 * i);
    p.drawLine(QPointF(0, -s * 0.1), QPointF(0, -r));
    p.drawLine(QPointF(-head, -r + head), QPointF(0, -r));
    p.drawLine(QPointF(head, -r + head), QPointF(0, -r));
    p.restore();
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kIcon);
  p.drawEllipse(c, s * 0.07, s * 0.07);
}

// Lines struck through: delete every step.
void draw_clear(QPainter& p, double s, const QColor& c) {
  // Three lines at 0.28, 0.48 and 0.68 of s, with an X at the bottom right, from 0.62·s to 0.86·s
  // on both axes.
  p.setPen(stroke(c, s * 0.085));
  for (int i = 0; i < 3; ++i)
    p.drawLine(QPointF(s * 0.16, s * (0.28 + 0.2 * i)), QPointF(s * 0.62, s * (0.28 + 0.2 * i)));
  p.drawLine(QPointF(s * 0.62, s * 0.56), QPointF(s * 0.86, s * 0.80));
  p.drawLine(QPointF(s * 0.86, s * 0.56), QPointF(s * 0.62, s * 0.80));
}

// The record button's mark: a red dot, a stop square while recording.
void draw_record(QPainter& p, double s, const QColor& c, bool stop) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // Corners are 0.12·s on a 0.64·s square. The table gives the stop square a lighter red than the
  // dot.
  if (stop)
    p.drawRoundedRect(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), s * 0.12, s * 0.12);
  else
    p.drawEllipse(QPointF(s / 2, s / 2), s * 0.4, s * 0.4);
}

// The small triangles of the bullets' step buttons.
void draw_step(QPainter& p, double w, double h, bool up, const QColor& c) {
  // A fixed 7-pixel-wide, 4-pixel-tall triangle about the centre. For the 14 by 11 images, the up
  // triangle's base is at y 7.3 and its tip at 3.3.
  QPainterPath t;
  const double x = w / 2;
  if (up) {
    t.moveTo(x - 3.5, h / 2 + 1.8);
    t.lineTo(x + 3.5, h / 2 + 1.8);
    t.lineTo(x, h / 2 - 2.2);
  } else {
    t.moveTo(x - 3.5, h / 2 - 1.8);
    t.lineTo(x + 3.5, h / 2 - 1.8);
    t.lineTo(x, h / 2 + 2.2);
  }
  t.closeSubpath();
  p.fillPath(t, c);
}

// One table entry. draw receives s = min(width, height) from render. Entries that draw in fixed
// pixels ignore s and pass their own width and height.
struct Image {
  const char* path;  // below the res folder
  int width;
  int height;
  Draw draw;
};

}  // namespace

// Returns false at the first image that cannot be saved; the images written before it stay on
// disk. When error is non-null it receives the failed path.
bool draw_artwork(const QString& res_dir, QString* error) {
  // Captured by reference only by the arrow_right_on entry. The table is used only inside this
  // function, while light is still alive.
  const QColor light(0xe6, 0xeb, 0xf0);
  const std::vector<Image> images = {
      {"logo.png", 256, 256, [](QPainter& p, double s) { draw_logo(p, s, false); }},
      {"skins/images/logo.png", 256, 256, [](QPainter& p, double s) { draw_logo(p, s, false); }},
      {"skins/images/logo_28.png", 28, 28, [](QPainter& p, double s) { draw_logo(p, s, true); }},
      {"skins/images/caption_min.png", 16, 16, draw_minimise},
      {"skins/images/caption_close.png", 16, 16, draw_close},
      {"skins/images/caption_setting.png", 16, 16, [](QPainter& p, double s) { draw_gear(p, s, kIcon); }},
      {"skins/images/caption_skin.png", 16, 16, draw_theme},
      {"skins/images/tool_add.png", 16, 16, [](QPainter& p, double s) { draw_add(p, s, kIcon); }},
      {"skins/images/tool_add_disabled.png", 16, 16, [](QPainter& p, double s) { draw_add(p, s, kMuted); }},
      {"skins/images/tool_delete.png", 16, 16, [](QPainter& p, double s) { draw_delete(p, s, kIcon); }},
      {"skins/images/tool_delete_disabled.png", 16, 16, [](QPainter& p, double s) { draw_delete(p, s, kMuted); }},
      {"skins/images/tool_more.png", 16, 16, [](QPainter& p, double s) { draw_more(p, s, kIcon); }},
      {"skins/images/tool_more_disabled.png", 16, 16, [](QPainter& p, double s) { draw_more(p, s, kMuted); }},
      {"skins/images/tool_reset.png", 16, 16, [](QPainter& p, double s) { draw_reset(p, s, kIcon); }},
      {"skins/images/tool_reset_disabled.png", 16, 16, [](QPainter& p, double s) { draw_reset(p, s, kMuted); }},
      {"skins/images/tool_edit.png", 14, 14, [](QPainter& p, double s) { draw_edit(p, s, kIcon); }},
      {"skins/images/tool_edit_disabled.png", 14, 14, [](QPainter& p, double s) { draw_edit(p, s, kMuted); }},
      // Page glyphs are drawn in the left 20 pixels; the 4 to their right part them from the text.
      {"skins/images/page_buttons.png", 24, 20, [](QPainter& p, double s) { draw_page_buttons(p, s, kIcon); }},
      {"skins/images/page_buttons_on.png", 24, 20, [](QPainter& p, double s) { draw_page_buttons(p, s, kAccent); }},
      {"skins/images/page_performance.png", 24, 20, [](QPainter& p, double s) { draw_page_performance(p, s, kIcon); }},
      {"skins/images/page_performance_on.png", 24, 20,
       [](QPainter& p, double s) { draw_page_performance(p, s, kAccent); }},
      {"skins/images/page_light.png", 24, 20, [](QPainter& p, double s) { draw_page_light(p, s, kIcon); }},
      {"skins/images/page_light_on.png", 24, 20, [](QPainter& p, double s) { draw_page_light(p, s, kAccent); }},
      {"skins/images/page_macro.png", 24, 20, [](QPainter& p, double s) { draw_page_macro(p, s, kIcon); }},
      {"skins/images/page_macro_on.png", 24, 20, [](QPainter& p, double s) { draw_page_macro(p, s, kAccent); }},
      {"skins/images/page_gun.png", 24, 20, [](QPainter& p, double s) { draw_page_gun(p, s, kIcon); }},
      {"skins/images/page_gun_on.png", 24, 20, [](QPainter& p, double s) { draw_page_gun(p, s, kAccent); }},
      {"skins/images/notice.png", 40, 40, draw_notice},
      {"skins/images/arrow_down.png", 12, 12, [](QPainter& p, double s) { draw_arrow_down(p, s, kIcon); }},
      {"skins/images/arrow_down_disabled.png", 12, 12, [](QPainter& p, double s) { draw_arrow_down(p, s, kMuted); }},
      {"skins/images/arrow_up.png", 12, 12, [](QPainter& p, double s) { draw_arrow_up(p, s, kIcon); }},
      {"skins/images/arrow_up_disabled.png", 12, 12, [](QPainter& p, double s) { draw_arrow_up(p, s, kMuted); }},
      {"skins/images/arrow_right.png", 12, 12, [](QPainter& p, double s) { draw_arrow_right(p, s, kIcon); }},
      {"skins/images/arrow_right_on.png", 12, 12, [&](QPainter& p, double s) { draw_arrow_right(p, s, light); }},
      {"skins/images/check.png", 16, 16, [](QPainter& p, double s) { draw_check(p, s, kInk); }},
      {"skins/images/check_disabled.png", 16, 16, [](QPainter& p, double s) { draw_check(p, s, kMuted); }},
      {"skins/images/radio_dot.png", 16, 16, [](QPainter& p, double s) { draw_dot(p, s, kAccent); }},
      {"skins/images/radio_dot_disabled.png", 16, 16, [](QPainter& p, double s) { draw_dot(p, s, kMuted); }},
      {"skins/lock.png", 30, 30, [](QPainter& p, double s) { draw_lock(p, s, QColor(0xe3, 0xb3, 0x41)); }},
      {"skins/images/mode_office_left.png", 22, 22, [](QPainter& p, double s) { draw_document(p, s, kIcon); }},
      {"skins/images/mode_office_right.png", 22, 22, [](QPainter& p, double s) { draw_sheet(p, s, kIcon); }},
      {"skins/images/mode_game_left.png", 22, 22, [](QPainter& p, double s) { draw_crosshair(p, s, kIcon); }},
      {"skins/images/mode_game_right.png", 22, 22, [](QPainter& p, double s) { draw_gamepad(p, s, kIcon); }},
      // Macro and gun pages. The row images the pages name ("res='skins/...'") live in skins/.
      {"skins/mouse.png", 26, 26, draw_mouse},
      {"skins/keyboard_key_action.png", 30, 18, [](QPainter& p, double) { draw_keycap(p, 30, 18); }},
      {"skins/macro_key_down.png", 16, 18, [](QPainter& p, double) { draw_key_arrow(p, 16, 18, true); }},
      {"skins/macro_key_up.png", 16, 18, [](QPainter& p, double) { draw_key_arrow(p, 16, 18, false); }},
      {"skins/move.png", 26, 26, draw_move},
      {"skins/images/tool_clear.png", 16, 16, [](QPainter& p, double s) { draw_clear(p, s, kIcon); }},
      {"skins/images/tool_clear_disabled.png", 16, 16, [](QPainter& p, double s) { draw_clear(p, s, kMuted); }},
      {"skins/images/record.png", 14, 14,
       [](QPainter& p, double s) { draw_record(p, s, QColor(0xe5, 0x48, 0x4d), false); }},
      {"skins/images/record_stop.png", 14, 14,
       [](QPainter& p, double s) { draw_record(p, s, QColor(0xff, 0x6b, 0x70), true); }},
      {"skins/images/record_disabled.png", 14, 14, [](QPainter& p, double s) { draw_record(p, s, kMuted, false); }},
      {"skins/images/step_up.png", 14, 11, [](QPainter& p, double) { draw_step(p, 14, 11, true, kIcon); }},
      {"skins/images/step_down.png", 14, 11, [](QPainter& p, double) { draw_step(p, 14, 11, false, kIcon); }},
  };
  const QDir res(res_dir);
  // Each image's parent folder is created before saving, because paths reach into nested folders
  // below res.
  for (const Image& image : images) {
    const QString file = res.filePath(QString::fromLatin1(image.path));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!render(image.width, image.height, image.draw).save(file, "PNG")) {
      if (error) *error = QStringLiteral("cannot write %1").arg(file);
      return false;
    }
  }
  return true;
}

}  // namespace tarn::preview
