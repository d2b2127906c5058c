// The panes of the main window: the folder pane and the list area side by
// side; in the list area the list pane over the preview pane. The hider
// "Hide EMail Preview Panel" tops the preview pane; while the preview pane is
// hidden, "Show EMail Preview Panel" sits at the bottom of the list pane.
//
// The preview pane keeps its height ("BottomHeight": its height plus the bar)
// when the window is resized; dragging the bar sets a new one. The folder pane
// keeps its width.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>

class QWidget;
class QVBoxLayout;

namespace velmor::ui {

class THider;
class TSplitterPanel;

class TMainPanels final : public QObject {
  Q_OBJECT
public:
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

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FitList();

  TSplitterPanel* main_ = nullptr;
  TSplitterPanel* folderPane_ = nullptr;
  TSplitterPanel* listArea_ = nullptr;
  TSplitterPanel* listPane_ = nullptr;
  TSplitterPanel* previewPane_ = nullptr;
  THider* hiderHide_ = nullptr;
  THider* hiderShow_ = nullptr;
  int bottomHeight_ = 150;
  bool hiddenByUser_ = false;
};

}  // namespace velmor::ui
