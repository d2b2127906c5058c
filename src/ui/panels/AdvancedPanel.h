// Panels with a frame: TCustomSimplePanel lays its children out inside its
// content rectangle (the client rectangle less the frame); TCustomAdvancedPanel
// draws a border, two bevels and a wallpaper, and optional white lines along
// the top and bottom of the content rectangle.
//
// Children placed in a layout (QLayout) keep to the content rectangle: the
// panel's contents margins are the frame's widths.
//
// Threads: GUI thread only.
#pragma once

#include "ui/panels/PanelGeometry.h"

#include <QPixmap>
#include <QWidget>

namespace velmor::ui {

class TCustomSimplePanel : public QWidget {
  Q_OBJECT
public:
  explicit TCustomSimplePanel(QWidget* parent = nullptr);

  // The client rectangle less the frame.
  virtual QRect ContentRect() const;
  // Lays the children out again and repaints.
  virtual void Realign();

protected:
  void resizeEvent(QResizeEvent* event) override;
  // Called when the panel's size has changed.
  virtual void SizeChanged() {}
};

enum class TPanelWallpaperStyle { wpNone, wpCenter, wpStretch, wpTile };

class TCustomAdvancedPanel : public TCustomSimplePanel {
  Q_OBJECT
public:
  explicit TCustomAdvancedPanel(QWidget* parent = nullptr);

  const TPanelBorder& Border() const { return border_; }
  const TPanelBevel& BevelOuter() const { return bevelOuter_; }
  const TPanelBevel& BevelInner() const { return bevelInner_; }
  TPanelAlign Align() const { return align_; }
  bool DrawLines() const { return drawLines_; }
  TPanelWallpaperStyle WallpaperStyle() const { return wallpaperStyle_; }

  // Each setter realigns the children and repaints.
  void SetBorder(const TPanelBorder& border);
  void SetBevelOuter(const TPanelBevel& bevel);
  void SetBevelInner(const TPanelBevel& bevel);
  void SetAlign(TPanelAlign align);
  void SetDrawLines(bool on);
  void SetWallpaper(const QPixmap& bitmap, TPanelWallpaperStyle style);

  QRect ContentRect() const override;
  void Realign() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void ApplyMargins();
  void PaintWallpaper(QPainter& p, const QRect& r) const;

  TPanelBorder border_;
  TPanelBevel bevelOuter_{kAllSides, TPanelBevelStyle::bvRaised};
  TPanelBevel bevelInner_;
  TPanelAlign align_ = TPanelAlign::alNone;
  bool drawLines_ = false;
  QPixmap wallpaper_;
  TPanelWallpaperStyle wallpaperStyle_ = TPanelWallpaperStyle::wpNone;
};

}  // namespace velmor::ui
