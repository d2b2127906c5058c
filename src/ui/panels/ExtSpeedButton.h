// TExtSpeedButton: a flat tool button that can keep a visible edge. With
// AlwaysBordered on, a flat button that is up (or disabled) draws a line in
// the shadow colour along its bottom edge and up its right edge, so that it
// reads as a button also when the mouse is not over it.
//
// Threads: GUI thread only.
#pragma once

#include <QToolButton>

namespace velmor::ui {

class TExtSpeedButton final : public QToolButton {
  Q_OBJECT
public:
  explicit TExtSpeedButton(QWidget* parent = nullptr);

  bool AlwaysBordered() const { return alwaysBordered_; }
  void SetAlwaysBordered(bool on);
  // Whether the edge is drawn now.
  bool DrawsEdge() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool alwaysBordered_ = false;
};

}  // namespace velmor::ui
