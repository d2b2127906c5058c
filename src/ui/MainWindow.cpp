/*
 * Builds the main mail window and routes user commands to the store. The constructor creates
 * models, views, panels, status bar, actions, menus and helper controllers in an order where later
 * parts use earlier ones. It then wires signals: the current folder drives ShowList; mail
 * selection drives the status text and the enabled commands; and store closing and reopening empty
 * and refill the lists while the selection is kept. Commands read the selection through
 * SelectedMail or FocusedMail and run their store work inside Run, which shows any std::exception
 * in a message box. Thread expansion is mirrored both ways between the view and each mail's stored
 * flag.
 */
#include "ui/MainWindow.h"
#include "ui/MenuLookup.h"
#include "ui/properties/MailPropsDialog.h"
#include "ui/signatures/SignaturesDialog.h"
#include "ui/tips/TipsWindow.h"

#include "message/MailCommands.h"
#include "platform/EVelmor.h"
#include "app/Cfg.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "ui/FolderTreeModel.h"
#include "ui/EditMenu.h"
#include "ui/Icons.h"
#include "ui/MailListModel.h"
#include "ui/MailRowDelegate.h"
#include "ui/StoreSignals.h"
#include "ui/find/FindWindow.h"
#include "ui/import/ImportMenus.h"
#include "ui/panels/ALStatusBar.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/SplitterPanel.h"
#include "ui/panels/WindowMenu.h"
#include "ui/panels/WindowPositions.h"
#include "ui/comm/CommController.h"
#include "ui/editor/EditController.h"
#include "ui/folders/FolderUi.h"
#include "ui/folders/FolderBar.h"
#include "ui/contacts/ContactsList.h"
#include "ui/lists/MailListLayout.h"
#include "ui/lists/SupportList.h"
#include "ui/lists/SupportListModel.h"
#include "ui/panels/Hider.h"
#include "ui/rules/RulesList.h"
#include "ui/lists/RecordTreeView.h"
#include "ui/preview/MailPreview.h"
#include "ui/rules/RuleCommands.h"
#include "ui/prefs/ConfigureMenu.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace velmor::ui {

QString RemoveQuestion(int count, const QString& singular, const QString& plural) {
  // A count of 1 picks the singular wording and any other count the plural; the number itself does
  // not appear in the text.
  return QObject::tr("Are you sure you want to remove %1 from your system ?").arg(count == 1 ? singular : plural);
}

TMainWindow::TMainWindow(TStoreSignals& store, QWidget* parent, TCfg* cfg) : QMainWindow(parent), store_(store) {
  setWindowTitle(QStringLiteral("Velmor"));
  setWindowIcon(ProgramIcon());
  setMinimumSize(590, 220);
  // Confirm is a replaceable function member. This default asks with a plain-text Yes/No box and
  // treats anything but Yes as no.
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };

  folders_ = new TFolderTreeModel(store_, this);
  mails_ = new TMailListModel(store_.Dbi().TblLstEMail, this);
  // The store closes for exclusive work: the list empties (its selection is
  // kept and selected again once every part of the window has followed the
  // reopened store, at the end of this constructor).
  connect(&store_, &TStoreSignals::storeClosing, this, [this] {
    keptMail_ = SelectedMail();
    mails_->Release();
  });
  // Connected before the handler at the end of the constructor. Qt calls slots in connection
  // order, so the list is restored before the kept selection is applied again.
  connect(&store_, &TStoreSignals::storeReopened, mails_, &TMailListModel::Restore);

  folderView_ = new QTreeView;
  folderView_->setModel(folders_);
  folderView_->setHeaderHidden(true);
  folderView_->setColumnHidden(TFolderTreeModel::BelowColumn, true);
  folderView_->header()->setStretchLastSection(false);
  folderView_->header()->setSectionResizeMode(TFolderTreeModel::NameColumn, QHeaderView::Stretch);
  // The counter column is as wide as its largest number: sized from the
  // rows alone (automatic sizing would also fit the hidden header's caption
  // and take the names' room in a narrow pane).
  folderView_->header()->setSectionResizeMode(TFolderTreeModel::UnreadColumn, QHeaderView::Fixed);
  // A minimum of 1 lets a column with only small numbers shrink below the header's default minimum
  // section size.
  folderView_->header()->setMinimumSectionSize(1);
  const auto fitCounters = [this] { folderView_->resizeColumnToContents(TFolderTreeModel::UnreadColumn); };
  // Queued so the fit runs from the event loop after the view has taken in the change; the call
  // below makes the first fit the same way.
  connect(folders_, &QAbstractItemModel::dataChanged, folderView_, fitCounters, Qt::QueuedConnection);
  connect(folders_, &QAbstractItemModel::modelReset, folderView_, fitCounters, Qt::QueuedConnection);
  connect(folders_, &QAbstractItemModel::rowsInserted, folderView_, fitCounters, Qt::QueuedConnection);
  connect(folderView_, &QTreeView::expanded, folderView_, fitCounters, Qt::QueuedConnection);
  QMetaObject::invokeMethod(folderView_, fitCounters, Qt::QueuedConnection);
  folderView_->setAcceptDrops(true);
  // The folder tree only accepts drops; dropped mail keys arrive through the model's mailDropped
  // signal.
  folderView_->setDragDropMode(QAbstractItemView::DropOnly);
  folderView_->setDropIndicatorShown(true);
  folderView_->setTextElideMode(Qt::ElideRight);

  mailView_ = new lists::TRecordTreeView;
  mailView_->setModel(mails_);
  mailView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  mailView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  mailView_->setDragEnabled(true);
  mailView_->setDragDropMode(QAbstractItemView::DragOnly);
  mailView_->setUniformRowHeights(true);
  mailView_->setAlternatingRowColors(true);
  mailView_->setAllColumnsShowFocus(true);
  mailView_->setRootIsDecorated(true);
  mailView_->header()->setStretchLastSection(false);
  mailView_->header()->setSectionResizeMode(TMailListModel::SubjectColumn, QHeaderView::Stretch);
  mailView_->setItemDelegate(new TMailRowDelegate(*mailView_));
  // 180 pixels is only the starting width of the correspondent column.
  mailView_->header()->resizeSection(TMailListModel::CorrespondentColumn, 180);
  // Wide enough for a date and time in the bold of unread rows.
  QFont bold = mailView_->font();
  bold.setBold(true);
  // Under the tag scheme, tag 23 is day first with weekday, an am/pm time and a two-digit year.
  // The sample is measured in bold, and 24 pixels are added for padding.
  const QString sample = QLocale::c().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)),
                                                TMailListModel::DateFormat(23));
  mailView_->header()->resizeSection(TMailListModel::DateColumn, QFontMetrics(bold).horizontalAdvance(sample) + 24);

  listStack_ = new QStackedWidget;
  listStack_->setObjectName(QStringLiteral("ListStack"));
  listStack_->addWidget(mailView_);
  // The panels own the splitters and the preview pane; the window keeps pointers to them.
  panels_ = new TMainPanels(*folderView_, *listStack_, this);
  splitter_ = &panels_->Main();
  listSplitter_ = &panels_->ListArea();
  previewArea_ = &panels_->PreviewPane();
  setCentralWidget(splitter_);

  setStatusBar(new TALStatusBar);
  status_ = new QLabel;
  checkButton_ = new QPushButton(tr("Check && send EMail    F5"));
  checkButton_->setIcon(ThemeIcon({"mail-send-receive", "mail-send"}, QStyle::SP_BrowserReload));
  checkButton_->setFlat(true);
  statusBar()->addWidget(checkButton_);
  statusBar()->addPermanentWidget(status_);

  // BuildActions must follow the check button, whose icon and clicks it uses. BuildMenus must
  // follow BuildActions, because it places those actions.
  BuildActions();
  BuildMenus();
  // The contacts and rules lists, shown in the list pane for their folders.
  contactsList_ = &contacts::AddContactsList(*this, *listStack_, store_);
  rulesList_ = &AddRulesList(*this, *listStack_, store_);
  // Each support list empties and refills with the store like the mail list, and its selection
  // updates the status text.
  for (lists::TSupportList* list : {contactsList_, rulesList_}) {
    connect(list, &lists::TSupportList::selectionChanged, this, [this] { UpdateStatus(); });
    connect(&store_, &TStoreSignals::storeClosing, &list->Model(), &lists::TRecordListModel::Release);
    connect(&store_, &TStoreSignals::storeReopened, &list->Model(), &lists::TRecordListModel::Restore);
  }
  // Created here and found again below with findChild, so it must exist before the editors, the
  // properties command and the import menus that take its settings.
  new comm::TCommController(*this, store_, cfg);  // check and send, progress, tray icon; a child of the window

  // Only the current folder index matters, not the selection, so moving with the keyboard also
  // switches the list.
  connect(folderView_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FolderChanged(); });
  connect(mailView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    UpdateStatus();
    UpdateActions();
  });
  connect(mails_, &QAbstractItemModel::layoutChanged, this, [this] { UpdateStatus(); });
  connect(mails_, &QAbstractItemModel::modelReset, this, [this] { UpdateStatus(); });
  connect(mails_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
    // New rows regain their stored expansion before the status is counted.
    RestoreExpansion(parent, first, last);
    UpdateStatus();
  });
  connect(mails_, &QAbstractItemModel::modelReset, this,
          [this] { RestoreExpansion({}, 0, mails_->rowCount() - 1); });
  connect(mailView_, &QTreeView::expanded, this, [this](const QModelIndex& i) { StoreExpansion(i, true); });
  connect(mailView_, &QTreeView::collapsed, this, [this](const QModelIndex& i) { StoreExpansion(i, false); });
  connect(folders_, &QAbstractItemModel::dataChanged, this, [this] { UpdateStatus(); });
  connect(folders_, &TFolderTreeModel::mailDropped, this,
          [this](const QList<qint64>& keys, qint64 folder) { MoveMail({keys.begin(), keys.end()}, folder); });

  folderView_->expandAll();
  // Falls back to key 1 when the model has no folder. SelectFolder does nothing when no folder has
  // the key.
  SelectFolder(mails_->Folder() > 0 ? mails_->Folder() : 1);
  // The first size fits the screen's free area.
  QSize size(1000, 640);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10).expandedTo(minimumSize());
  resize(size);
  folderUi_ = new folders::TFolderUi(*this, store_);
  if (cfg) {
    // The folder UI is given a callback that saves cfg.
    folderUi_->UseRRSettings(cfg->RR, [cfg] { cfg->Save(); });
    // Stored positions win over the first size.
    KeepPositions(*cfg);
  }
  // The list's layout: per folder, the header's menu and sorting, "&Layout.."
  // in the folder menu and on the folder bar's tabs.
  listLayout_ = new lists::TMailListLayout(*mailView_, *mails_, store_.Dbi().TblLstEMail);
  auto* layout = new QAction(ThemeIcon({"view-list-details", "preferences-desktop"}, QStyle::SP_FileDialogDetailedView),
                             tr("&Layout.."), this);
  layout->setObjectName(QStringLiteral("Layout"));
  addAction(layout);
  // CurrentLayout is evaluated on each trigger, so one action edits the layout of whichever list
  // is shown.
  connect(layout, &QAction::triggered, this, [this] { CurrentLayout().EditLayout(); });
  folderUi_->FolderMenu().addAction(layout);
  // "Sort by" offers the sort orders of the list shown.
  QMenu* sortBy = folderUi_->FolderMenu().addMenu(tr("Sort by"));
  sortBy->setObjectName(QStringLiteral("SortByMenu"));
  // The submenu is refilled each time before it opens, from the list shown at that moment.
  connect(sortBy, &QMenu::aboutToShow, this, [this, sortBy] { CurrentLayout().FillSortMenu(*sortBy); });
  connect(&folderUi_->FolderBar(), &folders::TFolderBar::layoutRequested, this, [this](qint64 folder) {
    // The tab's folder is selected first, so the layout editor works on that folder's list.
    SelectFolder(folder);
    CurrentLayout().EditLayout();
  });
  // This finds the controller created earlier in this constructor; its settings serve the editors
  // and the commands below.
  auto* commController = findChild<comm::TCommController*>();
  mailEditors_ = new editor::TEMailEditController(*this, store_, commController->Cfg(), commController,
                                                  windowMenu_);
  mailEditors_->SetDockHost(panels_);
  connect(mailView_, &QAbstractItemView::activated, this, [this](const QModelIndex& i) {
    const int64_t key = mails_->KeyOf(i);
    // Keys of 0 or less are ignored. The mail opens in the context of the current folder.
    if (key > 0) mailEditors_->OpenRecord(key, CurrentFolder());
  });
  preview_ = new preview::TMailPreview(*this, store_, cfg);
  // The header label's address commands and mailto links of the preview.
  connect(preview_, &preview::TMailPreview::newMailRequested, this, [this](const QString& to) {
    editor::TNewMailFields fields;
    fields.to = to.toStdString();
    mailEditors_->NewRecord(CurrentFolder(), fields);
  });
  connect(preview_, &preview::TMailPreview::replyRequested, this, [this](int64_t key, const QString& to) {
    if (key > 0) mailEditors_->Reply(key, CurrentFolder(), to.toStdString());
  });
  // The wizards: a new rule for the shown folder, the analysis.
  AddRuleCommands(*this, store_, folderUi_->FolderMenu());
  // The first menu bar entry is the File menu added first by BuildMenus; the analysis command goes
  // there when it exists.
  if (QMenu* file = menuBar()->actions().value(0) ? menuBar()->actions().value(0)->menu() : nullptr)
    AddAnalyzeCommand(*this, store_, *file);
  // "&Configure": preferences, change password, users.
  new prefs::TConfigureMenu(*this, store_, cfg);
  // "&Properties...": the properties of the focused mail, in the mail menu.
  auto* mailProps = new QAction(ThemeIcon({"document-properties"}, QStyle::SP_FileDialogInfoView), tr("&Properties..."), this);
  mailProps->setObjectName(QStringLiteral("MailProperties"));
  addAction(mailProps);
  connect(mailProps, &QAction::triggered, this, [this, commController] {
    // Properties need exactly one selected mail; FocusedMail gives 0 otherwise and nothing opens.
    if (const int64_t key = FocusedMail())
      TfrmEMailProps::ShowMailProperties(store_.Dbi().DTMain.Db(), key, &commController->Cfg(), this);
  });
  MenuNamed(*this, tr("E&Mail")).addSeparator();
  MenuNamed(*this, tr("E&Mail")).addAction(mailProps);
  AddSignaturesCommand(*this, commController->Cfg(), store_.Dbi().DTMain.Directory());
  AddTipsCommand(*this, commController->Cfg(), store_.Dbi().DTMain.Directory());
  // "&Import" and "Expo&rt" at the top of the file menu.
  new TImportExportMenus(*this, store_, commController->Cfg(), MenuNamed(*this, tr("&File")));
  // Connected after every other storeReopened handler, so the models are restored before the kept
  // keys are selected again. The kept keys are then dropped.
  connect(&store_, &TStoreSignals::storeReopened, this, [this] {
    SelectMail(keptMail_);
    keptMail_.clear();
    UpdateStatus();
    UpdateActions();
  });
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::KeepPositions(TCfg& cfg) { new TMainWindowPositions(*this, *panels_, cfg); }

void TMainWindow::BuildActions() {
  // Each action gets an object name for Action() and is added to the window so its shortcut works
  // there. A shortcut is set only when one is given.
  auto make = [this](const char* name, const QString& text, QIcon icon, QKeySequence key, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
  };
  markRead_ = make("MarkRead", tr("Mark as &read"), ThemeIcon({"mail-mark-read", "mail-read"}, QStyle::SP_DialogApplyButton),
                   QKeySequence(), [this] { MarkSelected(false); });
  markUnread_ = make("MarkUnread", tr("Mark as &unread"),
                     ThemeIcon({"mail-mark-unread", "mail-unread"}, QStyle::SP_FileIcon), QKeySequence(),
                     [this] { MarkSelected(true); });
  delete_ = make("Delete", tr("&Delete selected EMail"), ThemeIcon({"edit-delete", "user-trash"}, QStyle::SP_TrashIcon),
                 QKeySequence::Delete, [this] { DeleteSelected(); });
  deleteForGood_ = make("DeleteForGood", tr("Delete for &good"), ThemeIcon({"edit-delete-shred", "edit-delete"}, QStyle::SP_TrashIcon),
                        QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] { DeleteSelectedForGood(); });
  checkSend_ = make("CheckSend", tr("Check && send EMail"), checkButton_->icon(), QKeySequence(Qt::Key_F5),
                    [this] { emit checkAndSendRequested(); });
  find_ = make("FindMail", tr("&Find EMail"), ThemeIcon({"edit-find", "system-search"}, QStyle::SP_FileDialogContentsView),
               QKeySequence::Find, [this] { FindWindow().ShowFindWindow(mailView_->hasFocus() ? CurrentFolder() : -1); });
  quit_ = make("Quit", tr("E&xit"), ThemeIcon({"application-exit"}, QStyle::SP_DialogCloseButton), QKeySequence::Quit,
               [this] { close(); });
  // The status bar button and F5 both trigger the same action.
  connect(checkButton_, &QPushButton::clicked, checkSend_, &QAction::trigger);
  newMail_ = make("NewMail", tr("&New"), ThemeIcon({"mail-message-new", "document-new"}, QStyle::SP_FileIcon),
                  QKeySequence(Qt::CTRL | Qt::Key_N), [this] { mailEditors_->NewRecord(CurrentFolder()); });
  reply_ = make("Reply", tr("&Reply"), ThemeIcon({"mail-reply-sender"}, QStyle::SP_ArrowBack),
                QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
                  if (const int64_t key = FocusedMail()) mailEditors_->Reply(key, CurrentFolder());
                });
  replyAll_ = make("ReplyToAll", tr("Reply to a&ll"), ThemeIcon({"mail-reply-all"}, QStyle::SP_ArrowBack),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] {
                     if (const int64_t key = FocusedMail()) mailEditors_->ReplyToAll(key, CurrentFolder());
                   });
  forward_ = make("Forward", tr("For&ward"), ThemeIcon({"mail-forward"}, QStyle::SP_ArrowForward),
                  QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
                    if (const int64_t key = FocusedMail()) mailEditors_->Forward(key, CurrentFolder());
                  });
  resend_ = make("Resend", tr("Re&send"), ThemeIcon({"mail-send"}, QStyle::SP_ArrowRight), QKeySequence(), [this] {
    if (const int64_t key = FocusedMail()) mailEditors_->Resend(key, CurrentFolder());
  });
  // Sets the first enabled state, before any mail is selected.
  UpdateActions();
}

void TMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(quit_);
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("EditMenu"));
  new TEditMenu(*edit);
  QMenu* mail = menuBar()->addMenu(tr("E&Mail"));
  for (QAction* a : {markRead_, markUnread_}) mail->addAction(a);
  mail->addSeparator();
  for (QAction* a : {delete_, deleteForGood_}) mail->addAction(a);
  mail->addSeparator();
  mail->addAction(find_);
  QMenu* comm = menuBar()->addMenu(tr("Commun&icate"));
  comm->addAction(checkSend_);
  // The window menu is created here, before the editors and the find window that register with it.
  windowMenu_ = new TWindowMenu(*menuBar()->addMenu(tr("&Window")), this);

  QToolBar* bar = addToolBar(tr("EMail"));
  bar->setObjectName(QStringLiteral("MailToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(22, 22));
  for (QAction* a : {markRead_, markUnread_, delete_}) bar->addAction(a);
  bar->addSeparator();
  bar->addAction(checkSend_);
  // Writing mail: at the top of the menu and the tool bar.
  const QList<QAction*> mailItems = mail->actions();
  QAction* first = mailItems.isEmpty() ? nullptr : mailItems.first();
  mail->insertActions(first, {newMail_, reply_, replyAll_, forward_, resend_});
  mail->insertSeparator(first);
  const QList<QAction*> barItems = bar->actions();
  QAction* firstTool = barItems.isEmpty() ? nullptr : barItems.first();
  bar->insertActions(firstTool, {newMail_, reply_, replyAll_, forward_});
  bar->insertSeparator(firstTool);
}

QAction& TMainWindow::Action(const char* name) const {
  auto* a = findChild<QAction*>(QString::fromLatin1(name));
  // Throws EVelmor instead of returning null when no action has that object name.
  if (!a) throw EVelmor(std::string("No such action: ") + name, {}, "Action");
  return *a;
}

void TMainWindow::SelectFolder(int64_t key) {
  const QModelIndex i = folders_->IndexOfKey(key);
  // Setting the current index raises currentChanged, which runs FolderChanged. An unknown key
  // leaves the current folder as it is.
  if (i.isValid()) folderView_->setCurrentIndex(i);
}

// Falls back to the mail model's folder while no folder has been made current.
int64_t TMainWindow::CurrentFolder() const { return currentFolder_ > 0 ? currentFolder_ : mails_->Folder(); }

void TMainWindow::FolderChanged() {
  const QModelIndex current = folderView_->currentIndex();
  if (!current.isValid()) return;
  // Docked editors are closed before the list changes.
  if (mailEditors_) mailEditors_->CloseDocked();
  currentFolder_ = folders_->KeyOf(current);
  ShowList(folders_->KindOf(current), currentFolder_);
  UpdateStatus();
  UpdateActions();
}

void TMainWindow::ShowList(TFolderKind kind, int64_t folder) {
  // The bin is shown in the mail list; InBin still tells it apart through the folder model.
  listKind_ = kind == TFolderKind::Bin ? TFolderKind::Mail : kind;
  const bool mail = listKind_ == TFolderKind::Mail;
  for (lists::TSupportList* list : {contactsList_, rulesList_}) {
    if (list->Setup().kind == listKind_)
      list->Show(folder);
    else
      list->Hide();
  }
  if (mail) {
    // SetFolder runs inside Run, so a store error shows as a message and the view still switches.
    Run([&] { mails_->SetFolder(folder); });
    listStack_->setCurrentWidget(mailView_);
    // The control that shows the preview appears only while the preview pane is hidden.
    panels_->HiderShow().setVisible(panels_->PreviewPane().isHidden());
  } else {
    // No mail is shown or previewed while another list is.
    mailView_->selectionModel()->clearSelection();
    panels_->PreviewPane().hide();
    panels_->HiderShow().hide();
    listStack_->setCurrentWidget(listKind_ == TFolderKind::Contacts ? &contactsList_->View() : &rulesList_->View());
  }
  // The mail menu and the mail tool bar show only with the mail list.
  MenuNamed(*this, tr("E&Mail")).menuAction()->setVisible(mail);
  if (auto* bar = findChild<QToolBar*>(QStringLiteral("MailToolBar"))) bar->setVisible(mail);
}

lists::TRecordListLayout& TMainWindow::CurrentLayout() const {
  if (listKind_ == TFolderKind::Contacts) return contactsList_->Layout();
  if (listKind_ == TFolderKind::Rules) return rulesList_->Layout();
  return *listLayout_;
}

bool TMainWindow::InBin() const {
  return folders_->KindOf(folders_->IndexOfKey(CurrentFolder())) == TFolderKind::Bin;
}

std::vector<int64_t> TMainWindow::SelectedMail() const {
  QModelIndexList rows = mailView_->selectionModel()->selectedRows();
  // Sorted by position on screen, so keys come top to bottom rather than in the order the rows
  // were selected.
  std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
    return mailView_->visualRect(a).top() < mailView_->visualRect(b).top();
  });
  return TMailListModel::KeysOf(rows);
}

void TMainWindow::SelectMail(const std::vector<int64_t>& keys) {
  mails_->Select(*mailView_->selectionModel(), keys);
}

void TMainWindow::Run(const std::function<void()>& command) {
  try {
    // Only std::exception is caught; its message is shown as plain text, and other exceptions pass
    // on.
    command();
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdString(e.what()), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void TMainWindow::MarkSelected(bool unread) {
  const std::vector<int64_t> keys = SelectedMail();
  if (keys.empty()) return;
  Run([&] { MarkMail(store_.Dbi().TblEMail, keys, unread); });
}

void TMainWindow::DeleteSelected() {
  const std::vector<int64_t> keys = SelectedMail();
  if (keys.empty()) return;
  // In the bin, Delete becomes delete for good, including its confirmation.
  if (InBin()) {
    DeleteSelectedForGood();
    return;
  }
  Run([&] { DeleteMail(store_.Dbi().TblEMail, keys, TDeleteMode::IntoBin); });
}

void TMainWindow::DeleteSelectedForGood() {
  const std::vector<int64_t> keys = SelectedMail();
  if (keys.empty()) return;
  // The count picks the wording of the question; declining removes nothing.
  if (!Confirm(RemoveQuestion(static_cast<int>(keys.size()), tr("this EMail"), tr("the selected EMail")))) return;
  Run([&] { DeleteMail(store_.Dbi().TblEMail, keys, TDeleteMode::ForGood); });
}

void TMainWindow::MoveMail(const std::vector<int64_t>& keys, int64_t folder) {
  // No keys, or the shown folder as target, does nothing.
  if (keys.empty() || folder == CurrentFolder()) return;
  // velmor:: names the free function; unqualified, the call would resolve to this member.
  Run([&] { velmor::MoveMail(store_.Dbi().TblEMail, keys, folder); });
}

void TMainWindow::RestoreExpansion(const QModelIndex& parent, int first, int last) {
  // The flag makes StoreExpansion ignore the expansions made here.
  restoringExpansion_ = true;
  for (int r = first; r <= last; ++r) {
    const QModelIndex i = mails_->index(r, 0, parent);
    if (mails_->hasChildren(i) &&
        flagbit::IsSet(i.data(TMailListModel::FlagsRole).toLongLong(), flagbit::ShouldExpand)) {
      mailView_->expand(i);
      // Recurses into an expanded row, so nested answers regain their expansion too.
      RestoreExpansion(i, 0, mails_->rowCount(i) - 1);
    }
  }
  restoringExpansion_ = false;
}

void TMainWindow::StoreExpansion(const QModelIndex& index, bool expanded) {
  if (restoringExpansion_) return;
  const int64_t key = mails_->KeyOf(index);
  // Nothing is written when the stored flag already matches the view.
  if (flagbit::IsSet(index.data(TMailListModel::FlagsRole).toLongLong(), flagbit::ShouldExpand) == expanded) return;
  Run([&] {
    TMDataTree& m = store_.Dbi().TblEMail;
    // A mail no longer in the store is left alone.
    if (!m.Locate(key)) return;
    if (expanded)
      m.Expand(false);
    else
      m.Collapse(false);
  });
}

void TMainWindow::UpdateStatus() {
  if (listKind_ != TFolderKind::Mail) {
    // The contacts and rules lists report their own totals and selection; they have no unread
    // count.
    const lists::TSupportList& shown = listKind_ == TFolderKind::Contacts ? *contactsList_ : *rulesList_;
    status_->setText(tr("Total: %1, Selected: %2").arg(shown.Total()).arg(shown.Selected().size()));
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(status_->text()) + 20);
    return;
  }
  TMFolderTree& list = store_.Dbi().TblLstEMail;
  // Total is 0 while the set is inactive or the list is released, so the set is not asked during
  // store closing.
  const int64_t total = list.GetActive() && !mails_->Released() ? list.TotalCount() : 0;
  const qlonglong unread =
      folders_->IndexOfKey(CurrentFolder()).data(TFolderTreeModel::OwnUnreadRole).toLongLong();
  const auto selected = static_cast<qlonglong>(mailView_->selectionModel()->selectedRows().size());
  status_->setText(tr("Total: %1, Unread: %2, Selected: %3").arg(total).arg(unread).arg(selected));
  // The minimum width follows the text plus 20 pixels, so the status bar does not cut it.
  status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(status_->text()) + 20);
}

void TMainWindow::UpdateActions() {
  // The mail commands act only while the mail list shows.
  const bool mail = listKind_ == TFolderKind::Mail;
  // The null checks let this run before the view, its selection model or the actions exist.
  const bool any = mail && mailView_ && mailView_->selectionModel() && mailView_->selectionModel()->hasSelection();
  for (QAction* a : {markRead_, markUnread_, delete_, deleteForGood_})
    if (a) a->setEnabled(any);
  if (newMail_) newMail_->setEnabled(mail);
  // Answers act on exactly one mail: reply for received mail, resend for mail
  // that was not received.
  const QModelIndexList rows =
      mailView_ && mailView_->selectionModel() ? mailView_->selectionModel()->selectedRows() : QModelIndexList();
  const bool one = mail && rows.size() == 1;
  // For example, one selected received mail enables Reply, Reply to all and Forward. One sent mail
  // enables Forward and Resend. Two mails enable none of them.
  const bool received =
      one && flagbit::IsSet(rows.first().data(TMailListModel::FlagsRole).toLongLong(), flagbit::Received);
  if (reply_) {
    reply_->setEnabled(one && received);
    replyAll_->setEnabled(one && received);
    forward_->setEnabled(one);
    resend_->setEnabled(one && !received);
  }
}

int64_t TMainWindow::FocusedMail() const {
  const QModelIndexList rows = mailView_->selectionModel()->selectedRows();
  // Returns 0 unless exactly one row is selected.
  if (rows.size() != 1) return 0;
  return mails_->KeyOf(rows.first());
}

TFrmFind& TMainWindow::FindWindow() {
  // The find window is created once, on first use; opening a result goes through ShowMail, and the
  // window menu tracks it.
  if (!findWindow_) {
    findWindow_ = new TFrmFind(store_, this);
    findWindow_->OpenMail = [this](int64_t key) { ShowMail(key); };
    windowMenu_->Track(*findWindow_, TWindowMenu::TKind::Find);
  }
  return *findWindow_;
}

void TMainWindow::ShowMail(int64_t key) {
  TMDataTree& m = store_.Dbi().TblEMail;
  int64_t folder = 0;
  Run([&] {
    if (m.Locate(key)) folder = m.GetFolderKey();
  });
  // A mail that cannot be located, or a failed lookup, leaves folder 0 and nothing happens.
  if (folder <= 0) return;
  // Switching folder loads its list first, so the mail's row exists when it is selected and
  // scrolled to.
  SelectFolder(folder);
  SelectMail({key});
  const QModelIndex i = mails_->IndexOfKey(key);
  if (i.isValid()) mailView_->scrollTo(i);
  raise();
  activateWindow();
  mailView_->setFocus();
}

}  // namespace velmor::ui
