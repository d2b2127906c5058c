/*
 * Implements a non-modal search window: two tab pages collect the criteria, Criteria packs them
 * into a TSearchCriteria, and StartSearch hands that to the searcher. The searcher reports each
 * hit through OnFound, which calls AddResult, and the end of the search through OnEnded, which
 * calls SearchEnded. Hits go both into the tree and into the results object, and every removal
 * path updates both. Each row stores the mail's record key under kKeyRole in the subject column,
 * and opening, dropping and store deletions all look rows up by that key. The status line is
 * rebuilt from the row count, the cancel flag and the count of incompletely searched mails.
 */
#include "ui/find/FindWindow.h"

#include "platform/DateTime.h"
#include "search/MailSearch.h"
#include "store/DBI.h"
#include "ui/FolderSelectDialog.h"
#include "ui/Icons.h"
#include "ui/StoreSignals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace velmor::ui {

namespace {

// The role that holds each row's record key, stored on the subject column only.
constexpr int kKeyRole = Qt::UserRole;

// Only the year, month and day go across, so the time of day is dropped in both directions.
TDateTime ToDateTime(const QDate& d) { return EncodeDateTime(TDateParts{d.year(), d.month(), d.day()}); }

QDate ToQDate(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  return QDate(p.year, p.month, p.day);
}

// The hidden sort text of a send date: whole days and the fraction of the day,
// so that sorting by text orders by date.
QString IntSendDateText(TDateTime t) {
  // For example, t = 45000.25 gives whole = 45000. The %.10lld padding makes "0000045000" and the
  // fraction adds "0.25", for "00000450000.25". The fixed-width day part makes text order follow
  // day order. Negative times are treated as 0.
  char buf[64];
  const double days = t < 0 ? 0 : t;
  const auto whole = static_cast<long long>(days);
  std::snprintf(buf, sizeof buf, "%.10lld%.5g", whole, days - static_cast<double>(whole));
  return QString::fromLatin1(buf);
}

// Result rows sort by their texts without regard to case; the date column
// sorts by the hidden day-and-fraction text.
class TResultItem final : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Sorting by the visible date column is redirected to the hidden sort text, because locale short
  // dates don't sort as text. Every other column compares its display text without regard to case.
  bool operator<(const QTreeWidgetItem& other) const override {
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == TFrmFind::colSendDate) column = TFrmFind::colIntSendDate;
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

TFrmFind::TFrmFind(TStoreSignals& store, QWidget* parent) : QWidget(parent, Qt::Window), store_(store) {
  setWindowTitle(tr("Find EMail"));
  setWindowIcon(ThemeIcon({"edit-find", "system-search"}, QStyle::SP_FileDialogContentsView));
  setMinimumSize(492, 350);
  // With delete-on-close off, closing only hides the window, so ShowFindWindow can show the same
  // instance again with its criteria and results kept.
  setAttribute(Qt::WA_DeleteOnClose, false);

  TDBI& dbi = store_.Dbi();
  // The searcher's callbacks call back into this window's members, which is why the destructor
  // stops a running search first.
  searcher_ = std::make_unique<TEMailSearcher>(dbi.Gui(), dbi.DTFind, dbi.TblFindEMail);
  searcher_->OnFound = [this](const TSearchHit& hit) { AddResult(hit); };
  searcher_->OnEnded = [this](const TSearchSummary& summary) { SearchEnded(summary); };
  // The search thread's connection closes with the store: a running search
  // stops first (its hits stay listed).
  connect(&store_, &TStoreSignals::storeClosing, this, [this] { CancelSearch(); });

  pages_ = new QTabWidget;
  pages_->addTab(BuildTextPage(), tr("Text && location"));
  pages_->addTab(BuildTypePage(), tr("Type && date"));

  findNow_ = new QPushButton(tr("&Find now"));
  // As the default button, it takes plain Return in the window; keyPressEvent handles Return
  // itself as well.
  findNow_->setDefault(true);
  findNow_->setIcon(ThemeIcon({"edit-find", "system-search"}, QStyle::SP_FileDialogContentsView));
  cancel_ = new QPushButton(tr("&Cancel"));
  // The Cancel button is enabled only between StartSearch and SearchEnded.
  cancel_->setEnabled(false);
  connect(findNow_, &QPushButton::clicked, this, [this] { StartSearch(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelSearch(); });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(findNow_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);

  auto* top = new QHBoxLayout;
  top->addWidget(pages_, 1);
  top->addLayout(buttons);

  results_ = new QTreeWidget;
  results_->setColumnCount(kColumnCount);
  // The last header label is empty because that column is hidden and only holds the date sort
  // text.
  results_->setHeaderLabels({tr("Subject"), tr("Correspondent"), tr("Date"), tr("Folder"), tr("Found in"), {}});
  results_->setColumnHidden(colIntSendDate, true);
  results_->setRootIsDecorated(false);
  results_->setUniformRowHeights(true);
  results_->setAlternatingRowColors(true);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setSortingEnabled(true);
  // The initial sort uses the hidden column directly, so the newest mail comes first.
  results_->sortByColumn(colIntSendDate, Qt::DescendingOrder);
  results_->header()->setSectionResizeMode(colSubject, QHeaderView::Stretch);
  results_->header()->setStretchLastSection(false);
  results_->header()->resizeSection(colCor, 170);
  results_->header()->resizeSection(colSendDate, 90);
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(results_, &QTreeWidget::itemActivated, this, [this] { OpenSelected(); });

  auto* open = new QAction(tr("&Open EMail"), this);
  open->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // The open shortcut is added to both the tree and the window, and this context lets Ctrl+Return
  // work from anywhere in the window. The delete shortcut below works only while the tree itself
  // has focus, so Delete in the text boxes still edits text.
  open->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(open, &QAction::triggered, this, [this] { OpenSelected(); });
  auto* drop = new QAction(tr("&Delete from results"), this);
  drop->setShortcut(QKeySequence::Delete);
  drop->setShortcutContext(Qt::WidgetShortcut);
  connect(drop, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
  results_->addAction(open);
  results_->addAction(drop);
  addAction(open);
  connect(results_, &QWidget::customContextMenuRequested, this, [this, open, drop](const QPoint& pos) {
    // The menu appears only over a row; a click in empty space shows nothing.
    if (!results_->itemAt(pos)) return;
    QMenu menu(this);
    menu.addAction(open);
    menu.addAction(drop);
    menu.exec(results_->viewport()->mapToGlobal(pos + QPoint(2, 5)));
  });

  status_ = new QLabel;
  status_->setTextFormat(Qt::PlainText);
  auto* bar = new QStatusBar;
  bar->addWidget(status_, 1);
  bar->setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(results_, 1);
  layout->addWidget(bar);
  layout->setContentsMargins(8, 8, 8, 0);

  // Mail deleted anywhere leaves the results.
  connect(&store_, &TStoreSignals::mailDeleted, this, [this](qint64 key) { RemoveResult(key); });

  // This runs after BuildTextPage because it writes to folderButton_. The Update calls bring the
  // column visibility, date boxes and status line in line with the default checkbox states.
  SetStartFolder(1);
  UpdateColumns();
  UpdateDateBoxes();
  UpdateStatus();
  resize(640, 480);
}

TFrmFind::~TFrmFind() {
  // The callback given to Stop pumps the GUI thread's event queue.
  if (searcher_ && searcher_->Running()) searcher_->Stop([] { QCoreApplication::processEvents(); });
}

QWidget* TFrmFind::BuildTextPage() {
  auto* page = new QWidget;
  text_ = new QLineEdit;
  text_->setClearButtonEnabled(true);
  auto* label = new QLabel(tr("&Search for:"));
  label->setBuddy(text_);
  pattern_ = new QCheckBox(tr("Text is a &regular expression"));
  pattern_->setObjectName(QStringLiteral("Pattern"));
  folderButton_ = new QPushButton;
  folderButton_->setIcon(ThemeIcon({"folder"}, QStyle::SP_DirIcon));
  connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  auto* folderLabel = new QLabel(tr("Look &in:"));
  folderLabel->setBuddy(folderButton_);
  subFolders_ = new QCheckBox(tr("Include s&ubfolders"));
  subFolders_->setChecked(true);
  bins_ = new QCheckBox(tr("Include recycle &bins"));

  auto* fields = new QGroupBox(tr("Look for text in"));
  inSubject_ = new QCheckBox(tr("Su&bject"));
  inSubject_->setChecked(true);
  inAddresses_ = new QCheckBox(tr("&To, CC and BCC"));
  inSender_ = new QCheckBox(tr("&From"));
  inSender_->setChecked(true);
  inHeader_ = new QCheckBox(tr("&Header"));
  inAttachNames_ = new QCheckBox(tr("Attachment &names"));
  inText_ = new QCheckBox(tr("Te&xt"));
  auto* grid = new QGridLayout(fields);
  const QCheckBox* order[] = {inSubject_, inAddresses_, inSender_, inHeader_, inAttachNames_, inText_};
  // The index is mapped to the grid with i % 3 as the row and i / 3 as the column, which fills
  // three rows of two columns: subject, addresses and sender on the left, the rest on the right.
  for (int i = 0; i < 6; ++i) grid->addWidget(const_cast<QCheckBox*>(order[i]), i % 3, i / 3);
  // The scope checkboxes are connected too, because UpdateColumns also decides whether the folder
  // column is shown.
  for (QCheckBox* b : {inSubject_, inAddresses_, inSender_, inHeader_, inAttachNames_, inText_, subFolders_, bins_})
    connect(b, &QCheckBox::toggled, this, [this] { UpdateColumns(); });

  auto* form = new QGridLayout;
  form->addWidget(label, 0, 0);
  form->addWidget(text_, 0, 1, 1, 2);
  form->addWidget(pattern_, 1, 1, 1, 2);
  form->addWidget(folderLabel, 2, 0);
  form->addWidget(folderButton_, 2, 1);
  form->setColumnStretch(2, 1);
  auto* scope = new QHBoxLayout;
  scope->addWidget(subFolders_);
  scope->addWidget(bins_);
  scope->addStretch(1);
  form->addLayout(scope, 3, 1, 1, 2);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(fields);
  layout->addStretch(1);
  return page;
}

QWidget* TFrmFind::BuildTypePage() {
  auto* page = new QWidget;
  auto* types = new QGroupBox(tr("Only EMail that is"));
  received_ = new QCheckBox(tr("&Received EMail"));
  sent_ = new QCheckBox(tr("S&end EMail"));
  high_ = new QCheckBox(tr("High &priority"));
  attachments_ = new QCheckBox(tr("Has &attachments"));
  unread_ = new QCheckBox(tr("Marked as &unread"));
  read_ = new QCheckBox(tr("&Marked as read"));
  drafts_ = new QCheckBox(tr("Marked as &Draft"));
  auto* typeGrid = new QGridLayout(types);
  const QCheckBox* boxes[] = {received_, sent_, high_, attachments_, unread_, read_, drafts_};
  // With i % 4 as the row, the first four boxes fill column 0 and the last three go in column 1.
  for (int i = 0; i < 7; ++i) typeGrid->addWidget(const_cast<QCheckBox*>(boxes[i]), i % 4, i / 4);

  auto* dates = new QGroupBox(tr("Date"));
  anyDate_ = new QRadioButton(tr("Any &date"));
  anyDate_->setChecked(true);
  between_ = new QRadioButton(tr("Was send &between"));
  within_ = new QRadioButton(tr("&Was send within last"));
  from_ = new QDateEdit(QDate::currentDate());
  to_ = new QDateEdit(QDate::currentDate());
  for (QDateEdit* d : {from_, to_}) d->setCalendarPopup(true);
  weeks_ = new QLineEdit;
  weeks_->setMaxLength(2);
  // The validator accepts zero to two digits, so the week count runs from empty to 99.
  weeks_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), weeks_));
  weeks_->setMaximumWidth(weeks_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
  for (QRadioButton* r : {anyDate_, between_, within_})
    connect(r, &QRadioButton::toggled, this, [this] { UpdateDateBoxes(); });
  // These two handlers keep from <= to by moving the other date. Setting one can fire the other's
  // handler, but by then the condition no longer holds, so the chain stops.
  connect(from_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (to_->date() < d) to_->setDate(d);
  });
  connect(to_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (from_->date() > d) from_->setDate(d);
  });
  auto* dateGrid = new QGridLayout(dates);
  dateGrid->addWidget(anyDate_, 0, 0);
  dateGrid->addWidget(between_, 1, 0);
  dateGrid->addWidget(from_, 1, 1);
  dateGrid->addWidget(new QLabel(tr("and")), 1, 2);
  dateGrid->addWidget(to_, 1, 3);
  dateGrid->addWidget(within_, 2, 0);
  auto* weeksRow = new QHBoxLayout;
  weeksRow->addWidget(weeks_);
  weeksRow->addWidget(new QLabel(tr("weeks")));
  weeksRow->addStretch(1);
  dateGrid->addLayout(weeksRow, 2, 1, 1, 3);
  dateGrid->setColumnStretch(4, 1);

  correspondents_ = new QLineEdit;
  correspondents_->setPlaceholderText(tr("Names or addresses, separated by commas"));
  auto* corLabel = new QLabel(tr("C&orrespondents:"));
  corLabel->setBuddy(correspondents_);
  auto* corRow = new QHBoxLayout;
  corRow->addWidget(corLabel);
  corRow->addWidget(correspondents_, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(types);
  layout->addWidget(dates);
  layout->addLayout(corRow);
  layout->addStretch(1);
  return page;
}

void TFrmFind::ShowFindWindow(int64_t folder) {
  // Passing -1 keeps the current start folder.
  if (folder != -1) SetStartFolder(folder);
  pages_->setCurrentIndex(0);
  show();
  raise();
  activateWindow();
  text_->setFocus();
  text_->selectAll();
}

void TFrmFind::SetStartFolder(int64_t folder) {
  startFolder_ = folder;
  // When FolderName finds no name, the button shows the folder number instead.
  QString name = tr("(folder %1)").arg(folder);
  if (auto found = FolderName(store_, folder)) name = *found;
  folderButton_->setText(name);
}

void TFrmFind::ChooseFolder() {
  // If the dialog is cancelled, it returns no value and the start folder stays as it was.
  if (auto chosen = TFolderSelectDialog::Choose(store_, startFolder_, tr("Look in folder"), this))
    SetStartFolder(*chosen);
}

TSearchCriteria TFrmFind::Criteria() const {
  TSearchCriteria c;
  c.FindText = text_->text().trimmed().toStdString();
  c.UsePattern = pattern_->isChecked();
  c.StartFolder = startFolder_;
  c.WithSubFolders = subFolders_->isChecked();
  c.WithBins = bins_->isChecked();
  c.InSubject = inSubject_->isChecked();
  c.InAddresses = inAddresses_->isChecked();
  c.InSender = inSender_->isChecked();
  c.InHeader = inHeader_->isChecked();
  c.InAttachNames = inAttachNames_->isChecked();
  c.InText = inText_->isChecked();
  c.OnlyReceived = received_->isChecked();
  c.OnlySent = sent_->isChecked();
  c.OnlyHighPriority = high_->isChecked();
  c.OnlyWithAttachments = attachments_->isChecked();
  c.OnlyUnread = unread_->isChecked();
  c.OnlyRead = read_->isChecked();
  c.OnlyDrafts = drafts_->isChecked();
  // If both radio buttons report checked, Between wins over WithinWeeks. The dates and the week
  // count are always filled in, whatever mode is chosen.
  c.DateMode = between_->isChecked() ? TDateMode::Between
               : within_->isChecked() ? TDateMode::WithinWeeks
                                      : TDateMode::None;
  c.FromDate = ToDateTime(from_->date());
  c.ToDate = ToDateTime(to_->date());
  c.Weeks = weeks_->text().toInt();  // 0 when empty: no restriction
  c.Correspondents = correspondents_->text().toStdString();
  c.PatternStepBudget = stepBudget_;
  return c;
}

// searcher_ is created in the constructor and never reset, so this is valid for the window's whole
// life.
bool TFrmFind::Searching() const { return searcher_->Running(); }

void TFrmFind::StartSearch() {
  // A search that is still running is stopped before the lists are cleared, so none of its hits
  // land among the new search's rows.
  if (Searching()) searcher_->Stop([] { QCoreApplication::processEvents(); });
  results_->clear();
  // The tree and the results object are cleared together; the status count is read from the tree.
  results.Clear();
  canceled_ = false;
  incomplete_ = 0;
  UpdateStatus();
  searcher_->Start(Criteria());
  cancel_->setEnabled(true);
  // The busy cursor and the enabled Cancel button last until SearchEnded.
  setCursor(Qt::BusyCursor);
}

void TFrmFind::CancelSearch() {
  if (!Searching()) return;
  searcher_->Stop([] { QCoreApplication::processEvents(); });
  // The flag stays set until the next StartSearch, so the status line keeps reporting the cancel
  // along with the hits found so far.
  canceled_ = true;
  results.SetCanceled(true);
  UpdateStatus();
}

void TFrmFind::SearchEnded(const TSearchSummary& summary) {
  cancel_->setEnabled(false);
  unsetCursor();
  incomplete_ = summary.IncompleteMails;
  // A failed search shows the searcher's error text in place of the count line.
  if (summary.End == TSearchEnd::Failed) status_->setText(QString::fromStdString(summary.Error));
  else
    UpdateStatus();
}

void TFrmFind::AddResult(const TSearchHit& hit) {
  results.AddResult(hit);
  auto* item = new TResultItem;
  item->setData(colSubject, kKeyRole, QVariant::fromValue<qint64>(hit.RecKey));
  item->setText(colSubject, QString::fromStdString(hit.Subject));
  item->setText(colCor, QString::fromStdString(hit.Correspondent));
  item->setText(colSendDate, QLocale().toString(ToQDate(hit.SendDateTime), QLocale::ShortFormat));
  item->setText(colFolder, QString::fromStdString(hit.FolderName));
  item->setText(colFoundIn, QString::fromLatin1(FoundInText(hit.FoundIn)));
  item->setText(colIntSendDate, IntSendDateText(hit.SendDateTime));
  if (hit.Unread) {
    QFont bold = results_->font();
    bold.setBold(true);
    // Unread mail is shown bold across every column, the hidden one included.
    for (int c = 0; c < kColumnCount; ++c) item->setFont(c, bold);
  }
  // A priority of 1 takes the icon slot ahead of the attachment icon, so a row shows at most one
  // icon.
  if (hit.Priority == 1) item->setIcon(colSubject, ThemeIcon({"emblem-important"}, QStyle::SP_MessageBoxWarning));
  else if (hit.Attachments)
    item->setIcon(colSubject, ThemeIcon({"mail-attachment"}, QStyle::SP_FileIcon));
  results_->addTopLevelItem(item);
  UpdateStatus();
}

void TFrmFind::RemoveResult(int64_t recKey) {
  results.RemoveResult(recKey);
  // The loop runs backwards because takeTopLevelItem shifts the rows after the one taken; it
  // removes every row with that key, not just the first.
  for (int i = results_->topLevelItemCount() - 1; i >= 0; --i)
    if (results_->topLevelItem(i)->data(colSubject, kKeyRole).toLongLong() == recKey) delete results_->takeTopLevelItem(i);
  UpdateStatus();
}

void TFrmFind::DeleteSelectedRows() {
  for (QTreeWidgetItem* item : results_->selectedItems()) {
    results.RemoveResult(item->data(colSubject, kKeyRole).toLongLong());
    // selectedItems returns a copy of the list, so deleting items while looping over it is fine.
    // Deleting an item also removes it from the tree.
    delete item;
  }
  UpdateStatus();
}

void TFrmFind::OpenSelected() {
  // Only the current row is opened, even when several rows are selected; nothing happens if
  // OpenMail was never set.
  QTreeWidgetItem* item = results_->currentItem();
  if (!item || !OpenMail) return;
  OpenMail(item->data(colSubject, kKeyRole).toLongLong());
}

QString TFrmFind::StatusText() const { return status_->text(); }

void TFrmFind::UpdateStatus() {
  // A mail a pattern ran out of steps in may hold a match nobody saw: say so.
  const QString incomplete =
      incomplete_ ? QStringLiteral("; ") + QString::fromStdString(IncompleteSearchText(incomplete_)) : QString();
  // For example, 3 hits after a cancel with 2 incomplete mails gives "3 found (search was
  // canceled); " followed by IncompleteSearchText(2).
  status_->setText(QString::number(results_->topLevelItemCount()) + tr(" found") +
                   (canceled_ ? tr(" (search was canceled)") : QString()) + incomplete);
}

void TFrmFind::UpdateColumns() {
  // The folder column shows only when the search can span more than one folder, that is when
  // subfolders or recycle bins are included.
  results_->setColumnHidden(colFolder, !(subFolders_->isChecked() || bins_->isChecked()));
  int fields = 0;
  for (QCheckBox* b : {inSubject_, inAddresses_, inSender_, inHeader_, inAttachNames_, inText_}) fields += b->isChecked();
  // The "Found in" column shows only when two or more fields are searched. For example, with only
  // Subject checked, fields = 1 and the column stays hidden.
  results_->setColumnHidden(colFoundIn, fields <= 1);
}

void TFrmFind::UpdateDateBoxes() {
  from_->setEnabled(between_->isChecked());
  to_->setEnabled(between_->isChecked());
  weeks_->setEnabled(within_->isChecked());
}

void TFrmFind::closeEvent(QCloseEvent* event) {
  // Closing stops a running search; because the window only hides, its rows stay listed.
  CancelSearch();
  QWidget::closeEvent(event);
}

void TFrmFind::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Plain Return starts a search, except when the tree has focus, where activating a row opens the
  // mail instead. Ctrl+Return falls through to the open action.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
      !results_->hasFocus()) {
    StartSearch();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace velmor::ui
