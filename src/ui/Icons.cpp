/*
 * Picks theme icons with style fallbacks, chooses an installed icon theme when none is set, and
 * paints the mail list's row images. For each row icon number, Build draws a strip that joins each
 * visible column's Part picture at its PartWidth, and it caches both the QImage and the QIcon.
 * Image and Icon are then plain lookups that return null until Build has drawn something.
 */
#include "ui/Icons.h"

#include <QApplication>
#include <QDir>

namespace velmor::ui {

QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
  // Names are tried in order, and the first one the theme resolves wins.
  for (const char* name : names) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon;
  }
  // The style's picture needs a QApplication; under a bare QCoreApplication or with no
  // application, the result is a null icon.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app->style()->standardIcon(fallback);
  return {};
}

QIcon ProgramIcon() {
  return ThemeIcon({"velmor", "mail-client", "internet-mail", "mail-send-receive"}, QStyle::SP_DesktopIcon);
}

void EnsureIconTheme() {
  const QString current = QIcon::themeName();
  // A theme that is already set is kept unless it is hicolor.
  if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
  // The first theme in this order that has a directory under any search path wins; if none is
  // found, the theme name is left unchanged.
  for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango"}) {
    for (const QString& base : QIcon::themeSearchPaths()) {
      if (QDir(base + QLatin1Char('/') + QLatin1String(theme)).exists()) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        return;
      }
    }
  }
}

}  // namespace velmor::ui

#include "ui/lists/ColLayout.h"

#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace velmor::ui {

namespace {

const QColor kRed(0xC8, 0x1E, 0x1E), kBlue(0x1E, 0x50, 0xC8);

// A filled arrow in a w x h box pointing right (dir 0), left (1), up (2) or
// down (3).
void Arrow(QPainter& p, QRectF box, int dir, const QColor& color) {
  QPolygonF shape;
  const double cx = box.center().x(), cy = box.center().y();
  const double w = box.width(), h = box.height();
  if (dir <= 1) {
    // For a right arrow in a 13x16 box: cx 6.5, tip 5.85, head 5.44, neck 0.41 and shaft 2.56, so
    // the tail is at x 0.65, the head's base at 6.91 and the tip at 12.35.
    const double s = dir == 0 ? 1 : -1, shaft = h * 0.16, head = h * 0.34, tip = w * 0.45;
    const double neck = tip - head;
    shape << QPointF(cx - s * tip, cy - shaft) << QPointF(cx + s * neck, cy - shaft) << QPointF(cx + s * neck, cy - head)
          << QPointF(cx + s * tip, cy) << QPointF(cx + s * neck, cy + head) << QPointF(cx + s * neck, cy + shaft)
          << QPointF(cx - s * tip, cy + shaft);
  } else {
    // s is 1 for down, so the tip lies below the centre; in a 9x16 box, shaft is 1.62, head 4.14,
    // tip 5.44 and neck 1.71.
    const double s = dir == 3 ? 1 : -1, shaft = w * 0.18, head = w * 0.46, tip = h * 0.34;
    const double neck = tip - head * 0.9;
    shape << QPointF(cx - shaft, cy - s * tip) << QPointF(cx - shaft, cy + s * neck) << QPointF(cx - head, cy + s * neck)
          << QPointF(cx, cy + s * tip) << QPointF(cx + head, cy + s * neck) << QPointF(cx + shaft, cy + s * neck)
          << QPointF(cx + shaft, cy - s * tip);
  }
  p.setPen(QPen(color.darker(130), 0.8));
  p.setBrush(color);
  p.drawPolygon(shape);
}

void Paperclip(QPainter& p, QRectF box) {
  p.setPen(QPen(QColor(0x55, 0x5D, 0x66), 1.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const double l = box.left() + 2, r = box.right() - 2, t = box.top() + 2, b = box.bottom() - 2;
  QPainterPath path;
  // Outer loop, then the inner wire back up.
  path.moveTo(l + 1.5, t + 6);
  path.lineTo(l + 1.5, b - 2);
  path.arcTo(QRectF(l, b - 4.5, r - l, 4.5), 180, 180);
  path.lineTo(r, t + 2);
  path.arcTo(QRectF(l + 2, t, r - l - 2, 4), 0, 180);
  path.lineTo(l + 2 + 0.0, b - 4);
  p.drawPath(path);
}

void Star(QPainter& p, QRectF box) {
  QPolygonF star;
  const QPointF c = box.center();
  const double outer = std::min(box.width(), box.height()) * 0.48, inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, starting straight up, alternate between the outer and inner
    // radius.
    const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? inner : outer;
    star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
  }
  p.setPen(QPen(QColor(0xB0, 0x78, 0x00), 0.8));
  p.setBrush(QColor(0xFF, 0xC8, 0x1E));
  p.drawPolygon(star);
}

void Page(QPainter& p, QRectF box) {
  // The top-right corner is cut by the fold, and text lines run every 2.5 pixels from 4.5 below
  // the top.
  const double l = box.left() + 1.5, r = box.right() - 1.5, t = box.top() + 2, b = box.bottom() - 2, fold = 3;
  QPolygonF page;
  page << QPointF(l, t) << QPointF(r - fold, t) << QPointF(r, t + fold) << QPointF(r, b) << QPointF(l, b);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 0.8));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.setPen(QPen(QColor(0x6E, 0x8C, 0xB4), 0.8));
  for (double y = t + 4.5; y < b - 1; y += 2.5) p.drawLine(QPointF(l + 1.5, y), QPointF(r - 1.5, y));
}

}  // namespace

int TEMailListImageBuilder::PartWidth(int icon) {
  switch (icon) {
    case lists::miDirection: return 13;
    case lists::miPriority: return 9;
    default: return 11;
  }
}

QImage TEMailListImageBuilder::Part(int icon, int number) {
  QImage image(PartWidth(icon), kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, image.width(), image.height());
  // Bits 3 and 4 give the priority: 1 draws a red up arrow, 2 a blue down arrow, and 0 or 3
  // nothing. For example, 13 gives a blue right arrow (bit 0), a star (bit 2) and priority 1.
  const int priority = (number >> 3) & 3;
  switch (icon) {
    case lists::miDirection:
      if (number & 1)
        Arrow(p, box, 0, kBlue);  // received
      else
        Arrow(p, box, 1, kRed);  // send
      break;
    case lists::miPriority:
      if (priority == 1) Arrow(p, box, 2, kRed);
      if (priority == 2) Arrow(p, box, 3, kBlue);
      break;
    case lists::miAttachments:
      if (number & 2) Paperclip(p, box);
      break;
    case lists::miUnread:
      if (number & 4) Star(p, box);
      break;
    case lists::miDraft:
      if (number & 32) Page(p, box);
      break;
    default: break;
  }
  return image;
}

void TEMailListImageBuilder::Build(const std::vector<std::pair<int, bool>>& icons) {
  std::vector<int> shown;
  for (const auto& [icon, visible] : icons)
    if (visible && icon >= 0 && icon < lists::miCount) shown.push_back(icon);
  // Earlier images are cleared before the early return, so hiding every column leaves only null
  // images.
  empty_ = shown.empty();
  for (QImage& image : images_) image = QImage();
  for (QIcon& icon : icons_) icon = QIcon();
  if (empty_) return;
  int width = 0;
  for (int icon : shown) width += PartWidth(icon);
  // For example, with Direction and Unread shown, each strip is 24 wide and the star is drawn at x
  // 13.
  for (int number = 0; number < lists::kRowIconCount; ++number) {
    QImage image(width, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    int x = 0;
    for (int icon : shown) {
      p.drawImage(x, 0, Part(icon, number));
      x += PartWidth(icon);
    }
    // Painting is finished before the image is turned into a pixmap and moved into images_.
    p.end();
    icons_[static_cast<size_t>(number)] = QIcon(QPixmap::fromImage(image));
    images_[static_cast<size_t>(number)] = std::move(image);
  }
}

const QIcon& TEMailListImageBuilder::Icon(int number) const {
  static const QIcon none;
  // An out-of-range number gets a shared empty icon rather than an index past the array.
  if (number < 0 || number >= lists::kRowIconCount) return none;
  return icons_[static_cast<size_t>(number)];
}

const QImage& TEMailListImageBuilder::Image(int number) const {
  static const QImage none;
  if (number < 0 || number >= lists::kRowIconCount) return none;
  return images_[static_cast<size_t>(number)];
}

}  // namespace velmor::ui
