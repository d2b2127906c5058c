// The folder bar dialog ("Folderbar layout"): the list "Folders in
// Folderbar" in bar order; "&Add..." (or Insert) appends a folder chosen in
// the folder selector "Select a folder" (every kind; the same folder may be
// added twice), "&Delete" (or Delete) removes the selected row, the up and
// down buttons or dragging reorder. OK replaces the bar's records
// (StoreFolderBar); Escape closes without changes.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace velmor {
class TStoreDb;
}

namespace velmor::ui {
class TFolderTreeModel;
}

namespace velmor::ui::folders {

// The folder selector: a tree of every folder; the chosen key, or nothing
// when cancelled.
std::optional<int64_t> SelectFolder(TFolderTreeModel& folders, const QString& caption, QWidget* parent);

class TFolderBarDialog final : public QDialog {
  Q_OBJECT
public:
  TFolderBarDialog(TStoreDb& db, TFolderTreeModel& folders, QWidget* parent = nullptr);

  // Chooses the folder "&Add..." appends. Replaceable (tests choose).
  std::function<std::optional<int64_t>()> ChooseFolder;

  QListWidget& List() const { return *list_; }
  std::vector<int64_t> Folders() const;
  void AddChosen();
  void DeleteSelected();
  void MoveSelected(int by);
  // Stores the rows as the bar (the OK button).
  void accept() override;

private:
  void AddRow(int64_t folder);

  TStoreDb& db_;
  TFolderTreeModel& folders_;
  QListWidget* list_ = nullptr;
};

}  // namespace velmor::ui::folders
