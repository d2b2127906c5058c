/*
 * Panel painting that works inward layer by layer: the border, then the outer bevel, then the
 * inner bevel. Each layer returns the rectangle left inside it, and that rectangle is passed to
 * the next layer; the wallpaper fills what remains. ApplyMargins keeps the contents margins equal
 * to ContentInsets. It runs at construction and in every Realign, so children in a layout sit
 * inside the rectangle that is painted as content. Each setter that changes the frame realigns,
 * while SetDrawLines only repaints.
 */
#include "ui/panels/AdvancedPanel.h"

#include <QLayout>
#include <QPainter>

namespace velmor::ui {

namespace {

// Moves each edge inward by its inset; insets larger than the rectangle leave it empty.
QRect Shrink(const QRect& r, const TInsets& i) { return r.adjusted(i.left, i.top, -i.right, -i.bottom); }

// Draws `width` lines along the chosen sides of r, the top and left ones in
// `topLeft`, the others in `bottomRight`; returns r shrunk by them.
QRect DrawEdges(QPainter& p, QRect r, TPanelSides sides, int width, const QColor& topLeft, const QColor& bottomRight) {
  // Each pass draws one-pixel lines on the chosen sides and then shrinks r by FrameInsets(sides,
  // 1), so the next line lies inside the last. The loop stops early once r is empty.
  for (int k = 0; k < width && r.width() > 0 && r.height() > 0; ++k) {
    if (sides & psTop) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    if (sides & psLeft) p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // QRect's bottom() and right() are the last pixel row and column inside r, so these lines lie
    // within r.
    if (sides & psBottom) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    if (sides & psRight) p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    r = Shrink(r, FrameInsets(sides, 1));
  }
  return r;
}

QRect DrawBorder(QPainter& p, const QRect& r, const TPanelBorder& b, TPanelAlign align, const QPalette& pal) {
  // The sides are resolved against the alignment before anything is drawn; BorderWidth applies
  // only to the flat and round styles.
  const TPanelSides sides = ResolveSides(b.sides, align);
  const int w = BorderWidth(b.style);
  switch (b.style) {
    case TPanelBorderStyle::bsNone: return r;
    case TPanelBorderStyle::bsFlat: return DrawEdges(p, r, sides, w, pal.color(QPalette::Dark), pal.color(QPalette::Dark));
    // Lowered draws two one-pixel rings, Dark over Light outside and Shadow over Midlight inside;
    // raised swaps the colours so the light falls top-left.
    case TPanelBorderStyle::bsLowered: {
      const QRect in = DrawEdges(p, r, sides, 1, pal.color(QPalette::Dark), pal.color(QPalette::Light));
      return DrawEdges(p, in, sides, 1, pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    }
    case TPanelBorderStyle::bsRaised: {
      const QRect in = DrawEdges(p, r, sides, 1, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
      return DrawEdges(p, in, sides, 1, pal.color(QPalette::Midlight), pal.color(QPalette::Dark));
    }
    case TPanelBorderStyle::bsRound: {
      // The ring of width w is first painted in the window colour. The antialiased rounded outline
      // is then drawn 2.5 pixels in, so the one-pixel pen sits on pixel centres. The inside of the
      // cleared ring is returned.
      const QRect in = DrawEdges(p, r, sides, w, pal.color(QPalette::Window), pal.color(QPalette::Window));
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(pal.color(QPalette::Dark));
      p.drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
      p.restore();
      return in;
    }
  }
  // Reached only for a value outside the enumeration; nothing is drawn.
  return r;
}

QRect DrawBevel(QPainter& p, QRect r, const TPanelBevel& b, TPanelAlign align, const QPalette& pal) {
  const TPanelSides sides = ResolveSides(b.sides, align);
  // Depth is at least 1, so every style other than none draws a line. Negative spacings count as
  // 0, so they cannot enlarge the rectangle.
  const int depth = std::max(1, b.depth);
  r = Shrink(r, FrameInsets(sides, std::max(0, b.spaceOuter)));
  const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
  switch (b.style) {
    case TPanelBevelStyle::bvNone: break;
    case TPanelBevelStyle::bvLowered: r = DrawEdges(p, r, sides, depth, dark, light); break;
    case TPanelBevelStyle::bvRaised: r = DrawEdges(p, r, sides, depth, light, dark); break;
    // Groove draws a dark-over-light band with a light-over-dark band inside it; bump draws the
    // same bands the other way round.
    case TPanelBevelStyle::bvGroove: r = DrawEdges(p, DrawEdges(p, r, sides, depth, dark, light), sides, depth, light, dark); break;
    case TPanelBevelStyle::bvBump: r = DrawEdges(p, DrawEdges(p, r, sides, depth, light, dark), sides, depth, dark, light); break;
    case TPanelBevelStyle::bvFlatHiLight: r = DrawEdges(p, r, sides, depth, light, light); break;
    case TPanelBevelStyle::bvFlatShadow: r = DrawEdges(p, r, sides, depth, dark, dark); break;
    case TPanelBevelStyle::bvFlatDkShadow:
      r = DrawEdges(p, r, sides, depth, pal.color(QPalette::Shadow), pal.color(QPalette::Shadow));
      break;
    case TPanelBevelStyle::bvErrange: r = DrawEdges(p, r, sides, depth, pal.color(QPalette::Mid), pal.color(QPalette::Mid)); break;
  }
  // Both spacings apply even for bvNone, so a style-less bevel still reserves its outer and inner
  // space.
  return Shrink(r, FrameInsets(sides, std::max(0, b.spaceInner)));
}

}  // namespace

TCustomSimplePanel::TCustomSimplePanel(QWidget* parent) : QWidget(parent) {}

// The simple panel has no frame of its own.
QRect TCustomSimplePanel::ContentRect() const { return rect(); }

void TCustomSimplePanel::Realign() {
  // Invalidating makes the layout read the contents margins again before the children are placed.
  if (layout()) layout()->invalidate();
  update();
}

void TCustomSimplePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SizeChanged();
}

TCustomAdvancedPanel::TCustomAdvancedPanel(QWidget* parent) : TCustomSimplePanel(parent) { ApplyMargins(); }

void TCustomAdvancedPanel::SetBorder(const TPanelBorder& border) {
  border_ = border;
  Realign();
}
void TCustomAdvancedPanel::SetBevelOuter(const TPanelBevel& bevel) {
  bevelOuter_ = bevel;
  Realign();
}
void TCustomAdvancedPanel::SetBevelInner(const TPanelBevel& bevel) {
  bevelInner_ = bevel;
  Realign();
}
void TCustomAdvancedPanel::SetAlign(TPanelAlign align) {
  align_ = align;
  Realign();
}
void TCustomAdvancedPanel::SetDrawLines(bool on) {
  // The lines do not change the content rectangle, so a repaint is enough.
  drawLines_ = on;
  update();
}
void TCustomAdvancedPanel::SetWallpaper(const QPixmap& bitmap, TPanelWallpaperStyle style) {
  wallpaper_ = bitmap;
  wallpaperStyle_ = style;
  Realign();
}

QRect TCustomAdvancedPanel::ContentRect() const {
  return Shrink(rect(), ContentInsets(border_, bevelOuter_, bevelInner_, align_));
}

void TCustomAdvancedPanel::ApplyMargins() {
  const TInsets i = ContentInsets(border_, bevelOuter_, bevelInner_, align_);
  setContentsMargins(i.left, i.top, i.right, i.bottom);
}

void TCustomAdvancedPanel::Realign() {
  ApplyMargins();
  TCustomSimplePanel::Realign();
}

void TCustomAdvancedPanel::PaintWallpaper(QPainter& p, const QRect& r) const {
  const QColor colour = palette().color(backgroundRole());
  // With no pixmap, every style just fills r with the background colour; stretching needs no clip
  // because the pixmap is scaled to r.
  if (wallpaper_.isNull() || wallpaperStyle_ == TPanelWallpaperStyle::wpStretch) {
    if (wallpaper_.isNull())
      p.fillRect(r, colour);
    else
      p.drawPixmap(r, wallpaper_);
    return;
  }
  p.save();
  p.setClipRect(r);
  switch (wallpaperStyle_) {
    case TPanelWallpaperStyle::wpNone:
      p.fillRect(r, colour);
      p.drawPixmap(r.topLeft(), wallpaper_);
      break;
    case TPanelWallpaperStyle::wpCenter:
      p.fillRect(r, colour);
      // A pixmap larger than r gets a negative offset: for r 100 wide and a pixmap 140 wide, x is
      // r.left() - 20. The clip keeps the overhang out of the frame.
      p.drawPixmap(r.left() + (r.width() - wallpaper_.width()) / 2, r.top() + (r.height() - wallpaper_.height()) / 2,
                   wallpaper_);
      break;
    // The tiles start at r's top-left corner.
    case TPanelWallpaperStyle::wpTile: p.drawTiledPixmap(r, wallpaper_, QPoint(0, 0)); break;
    // Already handled before the switch.
    case TPanelWallpaperStyle::wpStretch: break;
  }
  p.restore();
}

void TCustomAdvancedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = DrawBorder(p, rect(), border_, align_, palette());
  r = DrawBevel(p, r, bevelOuter_, align_, palette());
  r = DrawBevel(p, r, bevelInner_, align_, palette());
  PaintWallpaper(p, r);
  if (drawLines_) {
    // The white lines run from x = 0 to r.right(), so they cross the left frame but stop at the
    // right one.
    p.fillRect(QRect(0, r.top(), r.right() + 1, 1), Qt::white);
    p.fillRect(QRect(0, r.bottom(), r.right() + 1, 1), Qt::white);
  }
}

}  // namespace velmor::ui
