// THider: the thin strip with a centred 120-pixel button that hides and shows
// the preview pane. Its arrows point up while IsHidden is set (the pane can
// be brought up) and down otherwise. A click and the hint count only over the
// button.
//
// Threads: GUI thread only.
#pragma once

#include <QWidget>

namespace velmor::ui {

class THider final : public QWidget {
  Q_OBJECT
public:
  explicit THider(QWidget* parent = nullptr);

  bool IsHidden() const { return isHidden_; }
  void SetIsHidden(bool hidden);
  // The button's rectangle in the strip.
  QRect ButtonRect() const;

  QSize sizeHint() const override;

signals:
  void clicked();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void SetOver(bool over);

  bool isHidden_ = false;
  bool over_ = false;
  bool pressed_ = false;
};

}  // namespace velmor::ui
