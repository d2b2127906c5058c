// The folder selector: a dialog that shows the folder tree and returns the
// folder the user chose (the find window's start folder, the rules' target
// folders). Mail folders and bins can be chosen, or, for the commands that
// write contacts, only contacts folders.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>

class QTreeView;

namespace velmor::ui {

class TFolderTreeModel;
class TStoreSignals;

// Which folders a selector lets the user choose.
enum class TFolderChoice { Mail, Contacts };

class TFolderSelectDialog final : public QDialog {
  Q_OBJECT
public:
  TFolderSelectDialog(TStoreSignals& store, int64_t current, const QString& title, QWidget* parent = nullptr,
                      TFolderChoice choice = TFolderChoice::Mail);

  // The chosen folder; nullopt when nothing chosen can be taken.
  std::optional<int64_t> Chosen() const;
  TFolderTreeModel& Model() const { return *model_; }
  QTreeView& View() const { return *view_; }

  // Runs the dialog; the chosen folder, or nullopt after Cancel.
  static std::optional<int64_t> Choose(TStoreSignals& store, int64_t current, const QString& title, QWidget* parent,
                                       TFolderChoice choice = TFolderChoice::Mail);
  // "Select a Contacts folder": a contacts folder, or nullopt after Cancel.
  static std::optional<int64_t> ChooseContactsFolder(TStoreSignals& store, int64_t current, QWidget* parent);
  static QString ContactsFolderTitle();

private:
  void UpdateOk();
  TFolderTreeModel* model_ = nullptr;
  QTreeView* view_ = nullptr;
  class QPushButton* ok_ = nullptr;
  TFolderChoice choice_;
};

// The name of a folder as the folder tree shows it; nullopt when there is no
// such folder.
std::optional<QString> FolderName(TStoreSignals& store, int64_t folder);

}  // namespace velmor::ui
