// The panes of the main window: the folder pane and the list area side by
// side; in the list area the list pane over the preview pane. The hider
// "Hide EMail Preview Panel" tops the preview pane; while the preview pane is
// hidden, "Show EMail Preview Panel" sits at the bottom of the list pane.
//
// The preview pane keeps its height ("BottomHeight": its height plus the bar)
// when the window is resized; dragging the bar sets a new one. The folder pane
// keeps its width.
//
// The edit pane holds a docked editor: below the list in the preview's place
// (the same "BottomHeight", but at least kDockedMinimum), or in place of
// the list. While an editor is
// docked the preview pane stays hidden; when the editor closes the list gets
// its space back and the preview returns as it was.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QVBoxLayout;

namespace velmor::ui {

class THider;
class TSplitterPanel;

class TMainPanels final : public QObject {
  Q_OBJECT
public:
  // The lowest a docked editor below the list gets, whatever "BottomHeight" says.
  static constexpr int kDockedMinimum = 280;

  // Puts the folder view and the list into their panes; the panes belong to
  // Main(), which the window takes as its central widget.
  TMainPanels(QWidget& folderView, QWidget& listView, QObject* parent);

  TSplitterPanel& Main() const { return *main_; }
  TSplitterPanel& FolderPane() const { return *folderPane_; }
  TSplitterPanel& ListArea() const { return *listArea_; }
  TSplitterPanel& ListPane() const { return *listPane_; }
  // The preview pane; its layout holds the hider and then the preview.
  TSplitterPanel& PreviewPane() const { return *previewPane_; }
  THider& HiderHide() const { return *hiderHide_; }
  THider& HiderShow() const { return *hiderShow_; }
  // The pane that holds a docked editor.
  TSplitterPanel& EditPane() const { return *editPane_; }

  // Docks editor into the edit pane, below the list or (inPlaceOfList) in
  // place of it; an editor docked before is taken out first (it is not
  // closed). The pane follows the editor: when it closes, is hidden or is
  // destroyed, the pane is emptied and dockedClosed is emitted.
  void Dock(QWidget& editor, bool inPlaceOfList);
  // Takes the docked editor out (without closing it) and gives the list its
  // space back.
  void Undock();
  QWidget* Docked() const { return docked_; }
  bool DockedInPlaceOfList() const { return docked_ && inPlaceOfList_; }

  int FolderWidth() const;
  void SetFolderWidth(int width);
  // The preview pane's height plus the bar above it.
  int BottomHeight() const { return bottomHeight_; }
  void SetBottomHeight(int height);

  // The user's choice on the hiders ("HideEMailPreview"). Hiding hides the
  // preview pane; clearing it leaves showing to the preview (the hider
  // "Show EMail Preview Panel" clears it and shows the pane).
  bool PreviewHiddenByUser() const { return hiddenByUser_; }
  void SetPreviewHiddenByUser(bool hidden);

signals:
  void previewHiddenByUserChanged(bool hidden);
  // The user has dragged the bar above the preview or the docked editor.
  void bottomHeightChanged(int height);
  // The docked editor has left the edit pane.
  void dockedClosed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FitList();
  void UpdateHiderShow();

  TSplitterPanel* main_ = nullptr;
  TSplitterPanel* folderPane_ = nullptr;
  TSplitterPanel* listArea_ = nullptr;
  TSplitterPanel* listPane_ = nullptr;
  TSplitterPanel* previewPane_ = nullptr;
  THider* hiderHide_ = nullptr;
  THider* hiderShow_ = nullptr;
  TSplitterPanel* editPane_ = nullptr;
  QPointer<QWidget> docked_;
  bool inPlaceOfList_ = false;
  // The preview was showing (or asked to show) while an editor was docked.
  bool previewWanted_ = false;
  int bottomHeight_ = 150;
  bool hiddenByUser_ = false;
};

}  // namespace velmor::ui
