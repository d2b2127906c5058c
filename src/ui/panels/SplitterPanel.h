// TSplitterPanel: a panel that arranges the splitter panels placed in it side
// by side or one above the other, with a bar between each two that the user
// drags to share the space. The arrangement is decided by the first two
// children: different left edges mean side by side, else different top edges
// mean stacked; it then stays. The last visible pane takes what is left, no
// pane gets less than its MinimumSize, and wanted sizes survive layouts (the
// arithmetic is LayoutSplit in PanelGeometry.h).
//
// A splitter panel without splitter-panel children is a leaf pane: its own
// content (a QLayout) fills its content rectangle.
//
// Threads: GUI thread only.
#pragma once

#include "ui/panels/AdvancedPanel.h"

#include <QPointer>

#include <vector>

namespace velmor::ui {

enum class TSplittBarStyle { spContent, spCheckered, spSolid };

class TSplitterPanel : public TCustomAdvancedPanel {
  Q_OBJECT
public:
  enum class TArrangement { None, Undetermined, SideBySide, Stacked };

  explicit TSplitterPanel(QWidget* parent = nullptr);
  ~TSplitterPanel() override;

  TSplittBarStyle BarStyle() const { return barStyle_; }
  void SetBarStyle(TSplittBarStyle style) { barStyle_ = style; }
  int BarWidth() const { return barWidth_; }
  void SetBarWidth(int width);  // 0..255; lays the panel out again
  int MinimumSize() const { return minimumSize_; }
  void SetMinimumSize(int size);  // lays the parent out
  Qt::CursorShape CursorVert() const { return cursorVert_; }
  Qt::CursorShape CursorHorz() const { return cursorHorz_; }
  void SetCursorVert(Qt::CursorShape c) { cursorVert_ = c; }
  void SetCursorHorz(Qt::CursorShape c) { cursorHorz_ = c; }

  // As a child: the wanted size along the parent's split; lays the parent out.
  void SetWantedSize(int size);
  int WantedSize() const;
  // As a child: the position and size along the parent's split (-1 when the
  // parent is no splitter panel or has no arrangement yet).
  int Position() const;
  int Size() const;

  TArrangement Arrangement();
  // The registered children in position order.
  const std::vector<TSplitterPanel*>& Children();
  // The content length along the split (0 without an arrangement).
  int SplitLength();

  // Lays the visible children out along the split.
  void LayOut();
  void Realign() override;

  // True while a bar is dragged.
  bool Dragging() const { return dragging_; }

signals:
  // The user has finished dragging a bar (the panes have their new sizes).
  void barDragged();

protected:
  bool event(QEvent* event) override;
  void SizeChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Register(TSplitterPanel* child);
  void Unregister(TSplitterPanel* child);
  void FollowParent();
  void LayOutParent();
  bool OverBar(const QPoint& p);
  int OffsetOf(const QPoint& p);
  std::vector<TSplitterPanel*> Counted();
  void ShowDragBar(int end);

  TSplittBarStyle barStyle_ = TSplittBarStyle::spContent;
  int barWidth_ = 3;
  int minimumSize_ = 4;
  Qt::CursorShape cursorVert_ = Qt::SizeHorCursor;
  Qt::CursorShape cursorHorz_ = Qt::SizeVerCursor;

  std::vector<TSplitterPanel*> children_;
  bool sorted_ = true;
  bool destroying_ = false;
  TArrangement arrangement_ = TArrangement::None;
  QPointer<TSplitterPanel> registeredWith_;

  // As a child (unset: -1, read from the geometry).
  int position_ = -1;
  int size_ = -1;
  int wanted_ = -1;

  // Dragging.
  bool dragging_ = false;
  int startOffset_ = 0;
  int currentOffset_ = 0;
  TSplitterPanel* dragChild_ = nullptr;
  int dragChildEnd_ = 0;
  QWidget* dragBar_ = nullptr;  // the drawn bar of spCheckered and spSolid
};

}  // namespace velmor::ui
