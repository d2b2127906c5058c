// The mail editor controller: opens mail editors and runs new, open, reply,
// reply to all, forward and resend for the main window. "ShowStyle" of the
// "EmailGUI" section places them: 0 one window per mail (opening a mail that
// has a window brings that window forward), 1 one shared window that is
// reused, 2 one editor docked into the main window's edit pane below the
// list, 3 one docked editor in place of the list (without a dock host the
// docked modes use the shared window). Before a shared or docked editor is
// reused, unsaved changes raise its save question; Cancel abandons the
// command.
//
// Threads: GUI thread only.
#pragma once

#include "message/ReplyBuilder.h"
#include "ui/editor/MailEdit.h"
#include "ui/panels/MainPanels.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace velmor {
class TCfg;
class TDBI;
}  // namespace velmor

namespace velmor::ui {
class TMainWindow;
class TStoreSignals;
class TWindowMenu;
}  // namespace velmor::ui

namespace velmor::ui::editor {

// The common part: where editors appear and how they are reused.
class TEditController : public QObject {
  Q_OBJECT
public:
  TEditController(QWidget& owner, TCfg& cfg, QObject* parent);

  // "ShowStyle" of the section.
  virtual int ShowStyle() const = 0;
  // Every open editor window.
  std::vector<TfrmMailEdit*> Editors() const;
  // Closes every editor (each asks its save question); false when one stayed open.
  bool CloseAll();
  // The panes docked editors go into (modes 2 and 3); null: none.
  void SetDockHost(TMainPanels* panels) { dock_ = panels; }
  // The docked editor, or null.
  TfrmMailEdit* Docked() const;
  // Closes the docked editor (it asks its save question); false when it stayed.
  bool CloseDocked();

  // Called with every editor made (tests answer its questions).
  std::function<void(TfrmMailEdit& editor)> OnEditorCreated;

protected:
  // Closing the owner closes the editors first; one that stays open (Cancel
  // in its save question) keeps the owner open.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // An editor for key (0 for a new mail): in mode 0 the window that shows key
  // already, else a new one; in the other modes the shared one, after its save
  // question (null when the user cancelled).
  TfrmMailEdit* EditorFor(int64_t key);
  // Places the editor as the mode asks (its own window or docked) and shows it.
  void Show(TfrmMailEdit& editor);
  virtual TfrmMailEdit* Make() = 0;

  QWidget& owner_;
  TCfg& cfg_;
  QPointer<TMainPanels> dock_;
  std::vector<QPointer<TfrmMailEdit>> editors_;
};

class TEMailEditController final : public TEditController {
  Q_OBJECT
public:
  // comm: the window's communication (accounts, transmitter); may be null.
  TEMailEditController(QWidget& owner, TStoreSignals& store, TCfg& cfg, comm::TCommController* comm,
                       TWindowMenu* windows);

  int ShowStyle() const override;

  TfrmMailEdit* NewRecord(int64_t folder, const TNewMailFields& fields = {});
  TfrmMailEdit* OpenRecord(int64_t key, int64_t folder);
  TfrmMailEdit* Reply(int64_t key, int64_t folder, const std::string& to = {});
  TfrmMailEdit* ReplyToAll(int64_t key, int64_t folder);
  TfrmMailEdit* Forward(int64_t key, int64_t folder);
  TfrmMailEdit* Resend(int64_t key, int64_t folder);
  TfrmMailEdit* Answer(TAnswerKind kind, int64_t key, int64_t folder, const std::string& to = {});

  // Shows a failure as a plain-text box (replaceable).
  std::function<void(const QString& text)> ShowError;

protected:
  TfrmMailEdit* Make() override;

private:
  TfrmMailEdit* Run(int64_t key, const std::function<void(TfrmMailEdit&)>& load);

  TStoreSignals& store_;
  TDBI& dbi_;
  comm::TCommController* comm_;
  TWindowMenu* windows_;
};

}  // namespace velmor::ui::editor
