// The attachments of a shown mail: the set (TAttachmentSet) with an icon per
// item, opening and saving them, and its list view (TAttachmentView). The
// preview's attachment button, the mail viewer and the editor use them.
//
// Opening writes an attachment kept in the store into the private attachment
// directory (mode 0600, never executable) and hands the file to the desktop's
// handler (QDesktopServices), never to a shell. Before that the user is
// warned about programs and scripts: the types of the "WarnOnExt" list and
// those of this system, by extension and by their first bytes.
//
// Threads: GUI thread only; the attachments table is the main data thread's.
#pragma once

#include "message/AttachmentItems.h"

#include <QIcon>
#include <QObject>
#include <QTreeWidget>

class QMenu;

#include <functional>
#include <optional>
#include <vector>

namespace velmor {
class TMTable;
}

namespace velmor::ui::preview {

class TAttachmentSet final : public QObject {
  Q_OBJECT
public:
  explicit TAttachmentSet(QObject* parent = nullptr);

  // Returns the new index.
  int Add(const QString& fileName, int64_t size, const QString& contentId, int64_t attachKey, int64_t mailKey,
          const QString& path, int status);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TAttachmentItem& Items(int i) { return items_.at(static_cast<size_t>(i)); }
  const TAttachmentItem& Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  QIcon LargeIcon(int i) const;
  QIcon SmallIcon(int i) const;
  // Views refresh once, at the last EndUpdate.
  void BeginUpdate() { ++updateLock_; }
  void EndUpdate();

  // The attachments of mailKey in key order (under one update lock).
  void Load(TMTable& attachments, int64_t mailKey, bool vcardIsAtt);

  // Where launched attachments are written: configured when it is an
  // existing directory, else the private directory "Attachments" of dataDir.
  void SetLaunchDirectory(const std::string& configured, const std::string& dataDir);
  const std::string& LaunchDirectory() const { return launchDir_; }
  void SetAttachmentsTable(TMTable* table) { table_ = table; }
  void SetWarnOnExt(const std::string& list) { warnOnExt_ = list; }

  // Whether opening item i asks the warning first.
  bool NeedsWarning(int i) const;
  // Opens item i (after the warning where one is due). Returns the opened
  // file, or nullopt when the user said No. EVelmor when its data is gone.
  std::optional<std::string> LaunchAttachment(int i);
  // Writes item i into directory under name (the item's file name when empty).
  std::optional<std::string> SaveAttachmentTo(int i, const std::string& directory, const std::string& name);
  // As SaveAttachmentTo, then the store's bytes of item i are removed
  // (RemoveAttachmentData): the file becomes its home.
  std::optional<std::string> MoveAttachmentTo(int i, const std::string& directory, const std::string& name);
  // Clears the store's bytes of item i ("Delete attachment").
  bool DeleteAttachmentData(int i);

  // Yes/No questions (plain text); true for Yes. Replaceable.
  std::function<bool(const QString& question)> Confirm;
  // Opens a file with the desktop's handler. Replaceable (tests record it).
  std::function<void(const QString& path)> Opener;

signals:
  void changed();

private:
  TAttachmentQuestions Questions();

  std::vector<TAttachmentItem> items_;
  std::vector<QIcon> icons_;
  TMTable* table_ = nullptr;
  std::string launchDir_;
  std::string warnOnExt_ = "exe,com,bat,cmd,pif,reg,lnk,xls,doc,vbs";
  int updateLock_ = 0;
};

// Fills menu with one entry per item of set: its icon and its file name (an
// "&" of the name is shown, not taken as a mnemonic); choosing one calls
// chosen with the item's index.
void FillAttachmentMenu(QMenu& menu, const TAttachmentSet& set, const std::function<void(int)>& chosen);

// The attachments of a set as a list: "Filename", "Size", "Details", rows
// sorted by file name, several rows selectable; with large icons the icons
// are 32 pixels.
class TAttachmentView final : public QTreeWidget {
  Q_OBJECT
public:
  explicit TAttachmentView(QWidget* parent = nullptr);

  void SetAttachmentSet(TAttachmentSet* set);
  TAttachmentSet* AttachmentSet() const { return set_; }
  void SetLargeIcons(bool large);
  bool LargeIcons() const { return large_; }
  // The set's indexes of the selected rows, in row order.
  std::vector<int> SelectedItems() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Refresh();
  void FitColumns();

  TAttachmentSet* set_ = nullptr;
  bool large_ = false;
};

}  // namespace velmor::ui::preview
