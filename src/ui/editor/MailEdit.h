// The mail editor window: one mail shown read-only (view mode) or written
// (edit mode). Edit mode has the sending account, To, CC and BCC with
// completion from the contacts, the subject, the body in Text, Enriched or
// HTML, extra header lines, the signature, priority, draft and the
// attachments. Saving writes the mail and the attachments added here in one
// change (message/MailEditSave.h), queues a new mail on its account and,
// with "SendAfterSave" on, sends it at once. Answers are formed by
// message/ReplyBuilder.h; the window only shows them.
//
// Threads: GUI thread only.
#pragma once

#include "message/MailBody.h"
#include "message/MailEditSave.h"
#include "message/ReplyBuilder.h"
#include "rules/Rules.h"
#include "ui/contacts/ContactCommands.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFontComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QToolButton;
class QToolBar;

namespace velmor {
class TCfg;
class TDBI;
class TEMailAccount;
}  // namespace velmor

namespace velmor::ui::comm {
class TCommController;
}

namespace velmor::ui::editor {

class TEditAttachments;
class TEWPComboBox;
class TMContactsEditBox;
class TTableCommands;

// The body control: a rich-text edit on a gated document. Pasting into Text
// or Enriched mail inserts plain text; pasted HTML goes through the HTML
// importer, so no picture or file is loaded.
class TMailBodyEdit final : public QTextEdit {
public:
  explicit TMailBodyEdit(QWidget* parent = nullptr);
  bool richPaste = false;  // HTML mail
  // Enter in a quoted line ("> …") starts the new paragraph in normal text
  // ("ColorizeQuotes", Text and Enriched mail).
  bool leaveQuotes = false;

  // Public: pasting and dropping come through here.
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// What a new mail starts with.
struct TNewMailFields {
  std::string to, cc, bcc, subject, body;
  std::vector<std::string> files;
};

class TfrmMailEdit final : public QMainWindow {
  Q_OBJECT
public:
  // comm: the accounts and the transmitter (null: no accounts).
  TfrmMailEdit(TDBI& dbi, TCfg& cfg, comm::TCommController* comm, QWidget* parent = nullptr);
  ~TfrmMailEdit() override;

  // The load operations; each sets the record identity given by the
  // controller. They do not ask the save question (see AskToKeep).
  void LoadNew(int64_t folder, const TNewMailFields& fields);
  void LoadRecord(int64_t key, int64_t folder);
  void LoadAnswer(TAnswerKind kind, int64_t sourceKey, int64_t folder, const std::string& replyTo = {});

  // Before the editor is reused or closed with unsaved changes: "Save changes
  // to this EMail ?"; false when the user cancelled (or saving failed).
  bool AskToKeep();
  // Saves with the checks; true when the mail was written.
  bool SaveRecord();
  void FocusFirstEmptyField();
  // Docked into the main window (set by the controller): the editor's keys
  // then work only while the focus is inside it, and closing it keeps the
  // size stored for editor windows.
  void SetDocked(bool docked);
  // Docked: the editor's "&File" entries go to the top of the main window's
  // first menu and its other menus (view mode's "&EMail", "F&ormat",
  // "&Attachments") before the main window's last one; its own menu bar
  // hides. Unmerging takes them back. An editor that is destroyed takes its
  // entries with it.
  void MergeMenus(QMenuBar& main);
  void UnmergeMenus();

  int64_t Key() const { return key_; }
  int64_t ParentKey() const { return parent_; }
  bool EditMode() const { return editMode_; }
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  int Format() const;  // the store's code the body is written in
  void SetFormat(int format);  // as choosing it in the box
  int Priority() const { return priority_; }
  void SetPriority(int priority);
  bool Draft() const { return draft_; }
  void SetDraft(bool draft);
  void SetSignature(const QString& title);
  // Adds a file of the user's as an attachment.
  void AddFile(const std::string& path);
  const std::vector<TEditAttachment>& Attachments() const;
  // The attachment list, its tab and its commands.
  TEditAttachments& AttachmentPane() const { return *atts_; }

  TMContactsEditBox& ToBox() const { return *to_; }
  TMContactsEditBox& CcBox() const { return *cc_; }
  TMContactsEditBox& BccBox() const { return *bcc_; }
  QLineEdit& SubjectBox() const { return *subject_; }
  TMailBodyEdit& Body() const { return *body_; }
  QComboBox& AccountBox() const { return *account_; }
  QComboBox& FormatBox() const { return *format_; }
  QComboBox& SignatureBox() const { return *sigs_; }
  QPlainTextEdit& HeaderBox() const { return *header_; }
  TEWPComboBox& FontBox() const { return *fontBox_; }
  TEWPComboBox& SizeBox() const { return *sizeBox_; }
  // "&Font...": the font dialog for the selection.
  void ShowFontDialog();
  QLabel& ViewHeader() const { return *viewHeader_; }
  // The body as the mail would store it (without signature).
  std::string BodyText() const;
  // The account chosen in the box, or null.
  std::shared_ptr<TEMailAccount> ChosenAccount() const;

  // Replaceable (tests answer them): an error box, a notice, the save
  // question (Yes, No or Cancel), a yes/no question, the file choosers.
  std::function<void(const QString& text)> ShowError;
  std::function<void(const QString& text)> Inform;
  std::function<QMessageBox::StandardButton(const QString& question)> AskSave;
  std::function<bool(const QString& question)> Confirm;
  std::function<QStringList()> ChooseFiles;
  std::function<QString(const QString& fileName)> ChooseSaveFile;
  // Set by the controller: the view mode's answer buttons.
  std::function<void(TAnswerKind kind, int64_t key)> Answer;
  // Set by the controller: the folder selector for contacts folders ("S&ave
  // as contact to...") and the rules wizard ("Create new &rule..."; the
  // command is disabled without it).
  contacts::TChooseContactsFolder ChooseContactsFolder;
  TRuleEditor EditRule;
  // The printer dialog; null when cancelled (tests answer it).
  std::function<std::unique_ptr<QPrinter>()> ChoosePrinter;

  // "Select..." beside To (0), CC (1) and BCC (2): the contacts selector on
  // that line.
  void SelectContacts(int field);
  // View mode: the sender or the receivers as contacts, every vCard
  // attachment as a contact; into the contacts folder of the mail's folder
  // or, with choose, a chosen one. Return the number added (cards read).
  int SaveSenderAsContact(bool choose);
  int SaveReceiversAsContacts(bool choose);
  int SaveVCardsAsContacts(bool choose);
  // View mode: the rules wizard with a rule filled from the mail; the new
  // rule's key when it was stored.
  std::optional<int64_t> CreateRule();
  // "Pr&int": the shown mail, or in edit mode the current fields and body.
  void Print();
  bool PrintTo(QPrinter& printer);
  // View mode: the mail has a vCard attachment (the vCard button shows).
  bool HasVCard() const;
  QAction& ViewAction(const char* name) const;

signals:
  void saved(qint64 key);

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void BuildUi();
  void BuildMenus();
  void LoadAccounts();
  void ChooseAccount(const std::string& text, int64_t folder);
  void LoadSignatures();
  void SetEditMode(bool edit);
  void ShowBody(const body::Document& doc);
  body::Document ReadBody() const;
  void FormatChosen(int index);
  void Refresh();
  void UpdateCaption();
  void UpdateFormatBars();
  void FillViewHeader(const TSourceMail& m);
  void LayoutHeaderLines();
  void BuildViewCommands();
  // The contacts folder chooser for a command, or none.
  contacts::TChooseContactsFolder Chooser(bool choose) const;
  TBodyLook Look() const;
  body::TextStyle BaseStyle() const;
  int64_t FolderDefAccountFolder() const { return folder_; }

  TDBI& dbi_;
  TCfg& cfg_;
  comm::TCommController* comm_;
  std::string dataDir_;

  int64_t key_ = 0, parent_ = 0, folder_ = 0;
  bool editMode_ = true;
  bool changed_ = false;
  int storedFormat_ = 3;        // the format loaded (0 stays 0 unless changed)
  bool formatChanged_ = false;
  int priority_ = 0;
  bool draft_ = false;
  bool received_ = false;
  TSourceMail viewMail_;       // view mode: the mail shown
  int64_t viewFolder_ = 0;     // view mode: the folder the mail is in
  std::vector<std::shared_ptr<TEMailAccount>> accounts_;

  QWidget* editPanel_ = nullptr;
  QWidget* viewPanel_ = nullptr;
  QLabel* prio_ = nullptr;
  QLabel* accountLabel_ = nullptr;
  QComboBox* account_ = nullptr;
  TMContactsEditBox *to_ = nullptr, *cc_ = nullptr, *bcc_ = nullptr;
  QLabel* bccLabel_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* sigs_ = nullptr;
  QPlainTextEdit* header_ = nullptr;
  TMailBodyEdit* body_ = nullptr;
  TEditAttachments* atts_ = nullptr;
  QLabel* viewHeader_ = nullptr;
  QLabel* viewPrio_ = nullptr;
  QPushButton *replyBtn_ = nullptr, *replyAllBtn_ = nullptr, *resendBtn_ = nullptr, *forwardBtn_ = nullptr;
  QHBoxLayout* viewButtons_ = nullptr;
  QToolButton* vcardBtn_ = nullptr;
  QPushButton* selectBtns_[3] = {};
  QMenu* viewMenu_ = nullptr;
  QToolBar* fontBar_ = nullptr;
  QToolBar* tableBar_ = nullptr;
  QMenu* tableMenu_ = nullptr;
  TTableCommands* tables_ = nullptr;
  TEWPComboBox *fontBox_ = nullptr, *sizeBox_ = nullptr, *colourBox_ = nullptr;
  QAction* fontDialog_ = nullptr;
  QAction *save_ = nullptr, *draftAction_ = nullptr, *insertAtt_ = nullptr;
  QAction *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr;
  QAction *prioNormal_ = nullptr, *prioHigh_ = nullptr, *prioLow_ = nullptr;
  QMenu* formatMenu_ = nullptr;
  QMenu* sigMenu_ = nullptr;
  bool loading_ = false;
  QPointer<QMenuBar> mergedInto_;
  QPointer<QMenu> mergedFile_;
  std::vector<QAction*> mergedFileActions_, mergedMenus_;
};

}  // namespace velmor::ui::editor
