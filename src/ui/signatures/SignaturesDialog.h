// The signatures dialog TfrmSignatures ("Signatures"): the list of
// signatures ("Title"), the title field, the signature editor, "&Add",
// "&Delete", "&OK", "&Cancel". The rows and the writing are the core's
// (app/Signatures.h); nothing reaches the disk before "&OK", and "&OK"
// writes nothing while a title cannot name a file.
//
// Threads: GUI thread only.
#pragma once

#include "app/Signatures.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLineEdit;
class QMainWindow;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace velmor {
class TCfg;
}

namespace velmor::ui {

class TfrmSignatures final : public QDialog {
  Q_OBJECT
public:
  // Loads the signatures of dataDir (creating "Sigs" when missing; throws
  // std::system_error when it cannot). The editor uses font.
  TfrmSignatures(const std::string& dataDir, const QFont& font, QWidget* parent = nullptr);
  ~TfrmSignatures() override;

  const TSignatureList& List() const { return *list_; }
  int CurrentRow() const;
  void SelectRow(int row);
  void Add();
  void DeleteCurrent();
  // Writes the editor's text into the current row when it was changed
  // (the editor losing the focus does this too).
  void TakeEditorText();

  // "&OK": checks the titles and writes; stays open on a missing or unusable
  // title.
  void accept() override;

  // Shows an error (plain text). Replaceable (tests record it).
  std::function<void(const QString& text)> ShowError;

  QListWidget* lstTitles = nullptr;
  QLineEdit* edTitle = nullptr;
  QTextEdit* edSignature = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnDelete = nullptr;

  // "&Signatures...": runs the dialog for the user's data directory.
  static void EditSignatures(const std::string& dataDir, const TCfg* cfg, QWidget* parent);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowRow(int row);
  void RefreshTitles();

  std::unique_ptr<TSignatureList> list_;
  bool loading_ = false;
  int shown_ = -1;  // the row the title field and the editor show
};

// Adds "&Signatures..." to the window's "&Tools" menu.
QAction* AddSignaturesCommand(QMainWindow& window, const TCfg& cfg, const std::string& dataDir);

}  // namespace velmor::ui
