// The "Find EMail" window: gathers the criteria of a mail search on two
// pages, runs the search on its own worker and data thread (TEMailSearcher
// over the data module's DTFind and TblFindEMail), and lists every hit while
// the search goes on. A row opens its mail in the main window (OpenMail) or is
// dropped from the results; mail deleted anywhere leaves the results.
//
// Threads: GUI thread only (hits arrive through the searcher on it).
#pragma once

#include "search/SearchCriteria.h"
#include "search/SearchResults.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmor {
class TEMailSearcher;
struct TSearchHit;
struct TSearchSummary;
}  // namespace velmor

namespace velmor::ui {

class TStoreSignals;

class TFrmFind final : public QWidget {
  Q_OBJECT
public:
  explicit TFrmFind(TStoreSignals& store, QWidget* parent = nullptr);
  ~TFrmFind() override;

  // Shows the window (or brings it forward) on the "Text && location" page
  // with the search text selected; a folder other than -1 becomes the start
  // folder.
  void ShowFindWindow(int64_t folder);

  // Opens a mail of the results in the main window (set by the main window).
  std::function<void(int64_t recKey)> OpenMail;

  // The criteria as the boxes give them.
  TSearchCriteria Criteria() const;
  // The steps a pattern may take in one field of one mail (0: no limit).
  // Mails a pattern ran out of steps in are counted in the status line.
  void SetPatternStepBudget(uint64_t steps) { stepBudget_ = steps; }
  int64_t StartFolder() const { return startFolder_; }
  void SetStartFolder(int64_t folder);

  // "&Find now" and "&Cancel".
  void StartSearch();
  void CancelSearch();
  bool Searching() const;

  // Drops the row of a mail from the results (the mail was deleted).
  void RemoveResult(int64_t recKey);

  QTreeWidget& Results() const { return *results_; }
  QString StatusText() const;
  QLineEdit& SearchText() const { return *text_; }

  // Result columns.
  enum TColumn { colSubject, colCor, colSendDate, colFolder, colFoundIn, colIntSendDate, kColumnCount };

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* BuildTextPage();
  QWidget* BuildTypePage();
  void AddResult(const TSearchHit& hit);
  void SearchEnded(const TSearchSummary& summary);
  void UpdateColumns();
  void UpdateDateBoxes();
  void UpdateStatus();
  void ChooseFolder();
  void OpenSelected();
  void DeleteSelectedRows();

  TStoreSignals& store_;
  std::unique_ptr<TEMailSearcher> searcher_;
  TSearchResults results;  // the rows in the order found (for the status text)
  int64_t startFolder_ = 1;
  bool canceled_ = false;
  uint64_t stepBudget_ = TSearchCriteria{}.PatternStepBudget;
  uint64_t incomplete_ = 0;  // mails of the last search not searched completely

  QTabWidget* pages_ = nullptr;
  QLineEdit* text_ = nullptr;
  QCheckBox* pattern_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QCheckBox *subFolders_ = nullptr, *bins_ = nullptr;
  QCheckBox *inSubject_ = nullptr, *inAddresses_ = nullptr, *inSender_ = nullptr, *inHeader_ = nullptr,
            *inAttachNames_ = nullptr, *inText_ = nullptr;
  QCheckBox *received_ = nullptr, *sent_ = nullptr, *high_ = nullptr, *attachments_ = nullptr, *unread_ = nullptr,
            *read_ = nullptr, *drafts_ = nullptr;
  QRadioButton *anyDate_ = nullptr, *between_ = nullptr, *within_ = nullptr;
  QDateEdit *from_ = nullptr, *to_ = nullptr;
  QLineEdit* weeks_ = nullptr;
  QLineEdit* correspondents_ = nullptr;
  QPushButton *findNow_ = nullptr, *cancel_ = nullptr;
  QTreeWidget* results_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace velmor::ui
