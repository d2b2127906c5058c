// The folder properties window "Folder properties": the name of any folder;
// for a mail folder its default account and addressee, Recently Received,
// where sent mail goes, its keywords and (other than "In") whether it has its
// own contacts folder, recycle bin and rules folder; for a bin whether it is
// emptied on close. Read when the window opens, written only by "&OK" in one
// transaction (message/FolderProperties.h); removing a support folder is
// asked about first.
//
// Threads: GUI thread only.
#pragma once

#include "message/FolderProperties.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor::ui {

class TStoreSignals;
namespace editor {
class TMContactsEditBox;
}

class TFrmFolderProps final : public QDialog {
  Q_OBJECT
public:
  // Reads the folder; Loaded() is false when there is none.
  TFrmFolderProps(TStoreSignals& store, int64_t folder, QWidget* parent = nullptr);

  bool Loaded() const { return loaded_.has_value(); }
  // What the controls now say, over what was read.
  TFolderProps Edited() const;
  int64_t MoveTarget() const { return moveTo_; }

  // Asks a Yes/No question; true for Yes. Replaceable (tests answer it).
  std::function<bool(const QString& question)> Confirm;
  // Chooses the target of sent mail; nullopt keeps it. Replaceable.
  std::function<std::optional<int64_t>(int64_t current)> ChooseFolder;
  // Shows a failure (plain text). Replaceable.
  std::function<void(const QString& text)> ShowError;

  // "&OK": asks about removals, stores, and closes; stays open on failure.
  void accept() override;

  QLineEdit* EdName = nullptr;
  QComboBox* cmbDefAccount = nullptr;
  QLabel* lblDefAccount = nullptr;
  editor::TMContactsEditBox* CEdEditTo = nullptr;
  QCheckBox* chkDontAddToRR = nullptr;
  QCheckBox* chkMoveSendMail = nullptr;
  QPushButton* BtnMoveFolder = nullptr;
  QGroupBox* grpKeywords = nullptr;
  QLineEdit* EdKeywords = nullptr;
  QCheckBox* chkDelKeywords = nullptr;
  QCheckBox* chkAddKeywords = nullptr;
  QGroupBox* grpHasOwn = nullptr;
  QCheckBox* ChkHasContactsFolder = nullptr;
  QCheckBox* ChkHasTrashcan = nullptr;
  QCheckBox* ChkHasRulesFolder = nullptr;
  QCheckBox* chkEmptyTrash = nullptr;

  // Opens the window for the folder and, after "&OK", stores the changes.
  // Returns whether anything was stored.
  static bool ShowFolderProperties(TStoreSignals& store, int64_t folder, QWidget* parent);

private:
  void ShowMoveTarget();

  TStoreSignals& store_;
  std::optional<TFolderProps> loaded_;
  std::vector<TAccountChoice> accounts_;
  int64_t moveTo_ = 0;
};

}  // namespace velmor::ui
