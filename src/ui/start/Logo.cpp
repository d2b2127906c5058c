/*
 * Paints the program's envelope with QPainter and wraps it into three ready images: a transparent
 * square pixmap, a tall gradient watermark and a wide banner with the name. Each wrapper fills its
 * background, the watermark and banner add a translucent white disc, and then each calls
 * DrawVelmorLogo into a rectangle.
 */
#include "ui/start/Logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>

namespace velmor::ui {

void DrawVelmorLogo(QPainter& painter, const QRectF& rect) {
  // Drawn on a 64 x 64 grid, as data/velmor.svg.
  const double side = std::min(rect.width(), rect.height());
  // save and restore keep the caller's pen, brush and transform, because the banner goes on
  // drawing text with the same painter afterwards.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The square of side min(width, height) is centred in rect and mapped onto 64 x 64 units. A 96 x
  // 96 rect at the origin gives a scale of 1.5, so the body at (6, 14) lands at (9, 21).
  painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
  painter.scale(side / 64.0, side / 64.0);

  painter.setPen(QPen(QColor(0x20, 0x4a, 0x87), 2));
  painter.setBrush(QColor(0x34, 0x65, 0xa4));
  painter.drawRoundedRect(QRectF(6, 14, 52, 36), 4, 4);

  QPen folds(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(folds);
  painter.drawLine(QPointF(9, 47), QPointF(26, 31));
  painter.drawLine(QPointF(55, 47), QPointF(38, 31));

  QPen flap(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(flap);
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(9, 18);
  path.lineTo(32, 36);
  path.lineTo(55, 18);
  painter.drawPath(path);
  painter.restore();
}

QPixmap VelmorLogo(int size) {
  QPixmap pixmap(size, size);
  // Filled transparent first, because a new QPixmap's contents are undefined.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  DrawVelmorLogo(painter, QRectF(0, 0, size, size));
  return pixmap;
}

QPixmap VelmorWatermark(int width, int height) {
  QPixmap pixmap(width, height);
  QPainter painter(&pixmap);
  QLinearGradient band(0, 0, 0, height);
  band.setColorAt(0, QColor(0x72, 0x9f, 0xcf));
  band.setColorAt(1, QColor(0x20, 0x4a, 0x87));
  painter.fillRect(pixmap.rect(), band);
  // The disc is three fifths of the width plus 6 on each side. For width 150, side is 90 and the
  // plate is 102 wide at x 24, y 31.5.
  const int side = width * 3 / 5;
  QRectF plate((width - side) / 2.0 - 6, width / 4.0 - 6, side + 12, side + 12);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 210));
  painter.drawEllipse(plate);
  DrawVelmorLogo(painter, plate.adjusted(10, 10, -10, -10));
  return pixmap;
}

QImage VelmorBanner() {
  constexpr int kWidth = 480, kHeight = 96;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient band(0, 0, kWidth, 0);
  band.setColorAt(0, QColor(0x20, 0x4a, 0x87));
  band.setColorAt(1, QColor(0x72, 0x9f, 0xcf));
  painter.fillRect(image.rect(), band);
  painter.setRenderHint(QPainter::Antialiasing);
  // An 80-pixel disc, leaving 8 pixels above and below within the 96-pixel height.
  const QRectF plate(16, 8, kHeight - 16, kHeight - 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 210));
  painter.drawEllipse(plate);
  DrawVelmorLogo(painter, plate.adjusted(10, 10, -10, -10));
  QFont font = painter.font();
  font.setPixelSize(40);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(plate.right() + 20, 0, kWidth - plate.right() - 28, kHeight),
                   Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Velmor"));
  return image;
}

}  // namespace velmor::ui
