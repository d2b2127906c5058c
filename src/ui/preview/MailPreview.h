// The preview of the main window, in its preview pane under the mail list:
// the priority bar, the header label with the attachment button (its menu
// lists the attachments; choosing one opens it), and the read-only body.
//
// When it shows what: the focused mail is shown "MSecInPreview" ms after the
// focus moved (at once when that is 0 or less, or after a folder change);
// with "EMailPreviewMarkRead" the shown mail is marked read "MSecAsRead" ms
// later (at once when that is 0 or less). "Hide EMail Preview Panel" hides
// the pane; "Show EMail Preview Panel" shows the selected mail at once.
//
// Also here: "&Get server images", printing the selected mail ("Pr&int")
// and a read-only viewer window for a mail (double-click and Enter in the
// list open the mail editor instead).
//
// Threads: GUI thread only.
#pragma once

#include "ui/preview/ShownMail.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolButton;

namespace velmor {
class TCfg;
}

namespace velmor::ui {
class TMainWindow;
class TStoreSignals;
}  // namespace velmor::ui

namespace velmor::ui::preview {

class TAttachmentSet;
class TEMailHeaderLabel;
class TFrmMailView;
class TMailBodyView;
class TMImageRetriever;

class TMailPreview final : public QWidget {
  Q_OBJECT
public:
  // Puts itself into the window's preview pane. With cfg, the settings are
  // read from it and the header label's forms written back.
  TMailPreview(TMainWindow& window, TStoreSignals& store, TCfg* cfg);
  ~TMailPreview() override;

  // The settings in use; call ApplySettings after changing them.
  TPreviewSettings& Settings() { return settings_; }
  void ApplySettings();

  // The focused mail changed (key -1: none).
  void ShowPreview(int64_t key, bool now);
  void LoadPreview(int64_t key);
  void HidePreview();
  int64_t PreviewedKey() const { return previewedKey_; }

  TEMailHeaderLabel& HeaderLabel() const { return *header_; }
  TMailBodyView& Body() const { return *body_; }
  QLabel& PriorityBar() const { return *priority_; }
  QToolButton& AttachmentButton() const { return *attButton_; }
  // Rebuilt from the store each time the button's menu opens.
  TAttachmentSet& Attachments() const { return *attachments_; }
  QMenu& AttachmentMenu() const { return *attMenu_; }
  void RebuildAttachmentMenu();
  TMImageRetriever& Retriever() const { return *retriever_; }
  QAction& GetServerImagesAction() const { return *getImages_; }
  QAction& PrintAction() const { return *print_; }

  // Prints mail key on printer (as "Pr&int" does for each selected mail).
  bool PrintMailTo(int64_t key, QPrinter& printer);
  void PrintSelectedMail();
  // Opens mail key in a viewer window of its own.
  TFrmMailView* OpenViewer(int64_t key);

  // Shows an error (plain text). Replaceable.
  std::function<void(const QString& text)> ShowError;
  // Asks the printer to use; nullptr cancels. Replaceable (tests print to a file).
  std::function<std::unique_ptr<QPrinter>()> ChoosePrinter;

signals:
  // The header label's commands the editor answers.
  void newMailRequested(const QString& to);
  void replyRequested(int64_t key, const QString& to);

private:
  void FocusChanged(bool now);
  void TimerFired();
  void AfterLoad();
  void MarkPreviewedRead();
  void SaveContacts(const QString& addresses, bool chooseFolder);
  void UpdateActions();
  void Run(const std::function<void()>& command);

  TMainWindow& window_;
  TStoreSignals& store_;
  TCfg* cfg_ = nullptr;
  TPreviewSettings settings_;
  TMImageRetriever* retriever_ = nullptr;
  QLabel* priority_ = nullptr;
  QWidget* headerPanel_ = nullptr;
  TEMailHeaderLabel* header_ = nullptr;
  QToolButton* attButton_ = nullptr;
  QMenu* attMenu_ = nullptr;
  TAttachmentSet* attachments_ = nullptr;
  TMailBodyView* body_ = nullptr;
  QTimer* timer_ = nullptr;
  QAction* getImages_ = nullptr;
  QAction* print_ = nullptr;
  int64_t previewedKey_ = -1;
  int64_t pendingKey_ = -1;
  bool markPhase_ = false;
};

}  // namespace velmor::ui::preview
