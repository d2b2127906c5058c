// The attachments of the mail in the editor. The list the mail is saved with
// (TEditAttachment) is mirrored into an attachment set and shown by the set's
// view, under the body or, with "AttsOnTab" ("&Use separate tabs"), on the
// "Attachments" tab beside the text. The "&Attachments" menu (also the
// view's own menu) holds the commands: insert (edit mode), launch, save as
// and move to (view mode), delete, large icons and separate tabs. Launching,
// saving, moving and deleting stored attachments are the set's.
//
// Deleting removes the item from the mail in edit mode; in view mode it
// clears the bytes the store keeps (the record stays, marked deleted or moved).
//
// Threads: GUI thread only; the attachments table is the main data thread's.
#pragma once

#include "message/MailEditSave.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QToolButton;
class QWidget;

namespace velmor {
class TCfg;
class TMTable;
}  // namespace velmor

namespace velmor::ui::preview {
class TAttachmentSet;
class TAttachmentView;
}  // namespace velmor::ui::preview

namespace velmor::ui::editor {

class TEditAttachments final : public QObject {
  Q_OBJECT
public:
  // owner: the editor (dialogs, menus); dataDir: where launched attachments
  // are written when "DirLaunchAtt" is not set.
  TEditAttachments(TMTable& table, TCfg& cfg, const std::string& dataDir, QWidget& owner);
  ~TEditAttachments() override;

  // The pages: the text page holds body (and the list when it is not on its
  // own tab). The editor puts the returned widget where the body goes.
  QWidget* Pages(QWidget& body);
  // The "&Attachments" menu's entries, in order.
  const std::vector<QAction*>& Actions() const { return actions_; }
  // View mode's "This EMail has attachments" button: its menu launches one.
  QToolButton& Button() const { return *button_; }

  // The mail the list belongs to (0 before it is stored) and the mode.
  void SetMail(int64_t mailKey, bool editMode);
  void Clear();
  // A file of the user's (status 4 with its path until the mail is saved);
  // one added by reference keeps only its path when saved.
  void AddFile(const std::string& path, bool byReference = false);
  // Taken over from another mail (forward, resend).
  void AddTaken(const TEditAttachment& item);
  // The records of the stored mail (its key from SetMail), vCards included.
  void LoadStored();
  // The list after saving (the saved items have their stored keys).
  void SetItems(std::vector<TEditAttachment> items);
  const std::vector<TEditAttachment>& Items() const { return items_; }

  // Selects the items of the set with these indexes in the view (the
  // commands act on the view's selection).
  void Select(const std::vector<int>& listed);
  // "Insert attachment" and "Insert by reference".
  void Insert(bool byReference);
  void Launch();
  void SaveAs();
  void MoveTo();
  void Delete();
  void SetLargeIcons(bool large);
  void SetOnTab(bool onTab);

  preview::TAttachmentSet& Set() const { return *set_; }
  preview::TAttachmentView& View() const { return *view_; }
  QTabWidget& Tabs() const { return *tabs_; }

  // Replaceable (the editor passes its own): errors, yes/no questions, the
  // file choosers (suggested path in, chosen path out; empty: cancelled).
  std::function<void(const QString& text)> ShowError;
  std::function<bool(const QString& question)> Confirm;
  std::function<QStringList()> ChooseFiles;
  std::function<QString(const QString& suggested)> ChooseSaveFile;

signals:
  // The mail's list changed (an edit of the mail).
  void edited();

private:
  void Rebuild();
  void Place();
  void UpdateActions();
  void FitHeight();
  // The items of items_ behind the selected rows.
  std::vector<int> Selected() const;
  // Save as (move false) or move to.
  void SaveSelected(bool move);

  TMTable& table_;
  TCfg& cfg_;
  QWidget& owner_;
  std::vector<TEditAttachment> items_;
  std::vector<size_t> listed_;  // set index -> items_ index
  int64_t mailKey_ = 0;
  bool editMode_ = true;
  preview::TAttachmentSet* set_ = nullptr;
  preview::TAttachmentView* view_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QWidget* textPage_ = nullptr;
  QWidget* listPage_ = nullptr;
  QToolButton* button_ = nullptr;
  QMenu* buttonMenu_ = nullptr;
  std::vector<QAction*> actions_;
  QAction* insertRef_ = nullptr;
  QAction *insert_ = nullptr, *launch_ = nullptr, *save_ = nullptr, *move_ = nullptr, *delete_ = nullptr;
  QAction *large_ = nullptr, *onTab_ = nullptr;
};

}  // namespace velmor::ui::editor
