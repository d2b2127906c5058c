/*
 * Edits the mail accounts as a working copy and writes them back to the account table only on OK.
 * The constructor reads each table record into rows_ and gives each row a dialog-local id, which
 * is also stored in its list item, so rows stay matched to items while the list is reordered by
 * dragging or by the arrow buttons. The form pages edit the current row through the Bind handlers,
 * which are held off by loading_ while ShowCurrent fills them. Save deletes the queued records,
 * writes the rows in list order with descending SortOrder and reloads the account list; accept
 * shows any failure and keeps the dialog open.
 */
#include "ui/comm/AccountsDialog.h"

#include "store/MTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace velmor::ui::comm {

// Leading and trailing spaces are dropped, and any text that is not a whole number, empty text
// included, gives 0, which the field's placeholder calls no limit: " 512 " gives 512, "5k" gives
// 0.
int64_t ParseDownloadSize(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* Entry(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QLineEdit* PasswordEntry(QWidget* parent, const char* name) {
  QLineEdit* e = Entry(parent, name);
  e->setEchoMode(QLineEdit::Password);
  // The hints ask input methods not to predict, capitalise or reveal what is typed.
  e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  return e;
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QCheckBox(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Each item's data is its TSecurity value as an int; ShowCurrent selects an item by that data and
// the Bind handler casts it back, so the handlers do not depend on item positions. implicitPorts
// only fills in the first item's text.
QComboBox* SecurityBox(QWidget* parent, const char* name, const QString& implicitPorts) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->addItem(QObject::tr("TLS required (implicit TLS on port %1, else STARTTLS)").arg(implicitPorts),
             static_cast<int>(TSecurity::Required));
  c->addItem(QObject::tr("Implicit TLS"), static_cast<int>(TSecurity::Implicit));
  c->addItem(QObject::tr("STARTTLS"), static_cast<int>(TSecurity::StartTls));
  c->addItem(QObject::tr("None: plain text (passwords readable on the network)"), static_cast<int>(TSecurity::None));
  return c;
}

// Hands the new form back through form, so each Build method fills the form and returns the page
// for its tab.
QWidget* Page(QFormLayout*& form) {
  auto* page = new QWidget;
  form = new QFormLayout(page);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return page;
}

}  // namespace

TAccountsDialog::TAccountsDialog(TMTable& table, TAccountList& accounts, QWidget* parent)
    : QDialog(parent), table_(table), accounts_(accounts) {
  setObjectName(QStringLiteral("AccountsDialog"));
  setWindowTitle(tr("Configure E-Mail accounts"));
  // Reads every record in the table's order; ids come from nextId_, which only grows, so rows
  // added later never reuse an id.
  for (table_.First(); !table_.Eof(); table_.Next()) rows_.push_back({nextId_++, ReadAccountSettings(table_)});

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("AccountList"));
  list_->setHeaderLabels({tr("Real name"), tr("E-Mail account")});
  list_->setRootIsDecorated(false);
  // InternalMove lets the user reorder accounts by dragging; Rows and Save use that visible order.
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->setMinimumWidth(320);
  add_ = new QPushButton(tr("&Add"), this);
  delete_ = new QPushButton(tr("&Delete"), this);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  up_->setToolTip(tr("Move up"));
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  down_->setToolTip(tr("Move down"));

  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildGeneral(), tr("General"));
  tabs_->addTab(BuildPop3(), tr("Incoming mail (POP3)"));
  tabs_->addTab(BuildSmtp(), tr("Outgoing mail (SMTP)"));
  tabs_->addTab(BuildSecurity(), tr("Security"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAccountsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAccountsDialog::reject);

  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(add_);
  listButtons->addWidget(delete_);
  listButtons->addStretch(1);
  listButtons->addWidget(up_);
  listButtons->addWidget(down_);
  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addLayout(listButtons);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 2);
  body->addWidget(tabs_, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);

  BuildList();
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowCurrent(); });
  connect(add_, &QPushButton::clicked, this, &TAccountsDialog::AddAccount);
  connect(delete_, &QPushButton::clicked, this, &TAccountsDialog::DeleteCurrent);
  connect(up_, &QToolButton::clicked, this, [this] { MoveCurrent(-1); });
  connect(down_, &QToolButton::clicked, this, [this] { MoveCurrent(1); });
  // Selecting the first row fires currentItemChanged and so ShowCurrent; the explicit call after
  // it covers an empty table, where no item becomes current but the empty, disabled form must
  // still be shown.
  if (!rows_.empty()) SelectRow(0);
  ShowCurrent();
  resize(900, 480);
}

QWidget* TAccountsDialog::BuildGeneral() {
  QFormLayout* f = nullptr;
  QWidget* page = Page(f);
  realName_ = Entry(page, "RealName");
  address_ = Entry(page, "EMailAccount");
  defSig_ = Entry(page, "DefSig");
  noAuto_ = Box(page, "NoAutoComm", tr("Exclude from automatic check or send EMail"));
  noManual_ = Box(page, "NoManualComm", tr("Exclude from manual check or send EMail"));
  f->addRow(tr("&Real name:"), realName_);
  f->addRow(tr("E-&Mail address:"), address_);
  f->addRow(tr("Default si&gnature:"), defSig_);
  f->addRow(noAuto_);
  f->addRow(noManual_);
  // Each Bind ties one widget to one field of the current row; edits go into rows_ and reach the
  // table only in Save.
  Bind(realName_, &TAccountSettings::RealName);
  Bind(address_, &TAccountSettings::EMailAccount);
  Bind(defSig_, &TAccountSettings::DefSig);
  Bind(noAuto_, &TAccountSettings::NoAutoComm);
  Bind(noManual_, &TAccountSettings::NoManualComm);
  return page;
}

QWidget* TAccountsDialog::BuildPop3() {
  QFormLayout* f = nullptr;
  QWidget* page = Page(f);
  pop3Server_ = Entry(page, "POP3Server");
  pop3Port_ = Entry(page, "POP3Port");
  pop3Port_->setPlaceholderText(tr("pop3 (110), pop3s (995) with implicit TLS"));
  pop3User_ = Entry(page, "POP3UserName");
  pop3Password_ = PasswordEntry(page, "POP3Password");
  pop3Ask_ = Box(page, "POP3AskPassword", tr("Do not &save password"));
  maxSize_ = Entry(page, "MaxDownloadSize");
  maxSize_->setPlaceholderText(tr("0: no limit"));
  leave_ = Box(page, "LeaveMsgsOnServer", tr("&Leave EMail on server"));
  deleteAfter_ = Box(page, "DeleteAfterRemove", tr("&Delete when removed from Recycle bin"));
  noApop_ = Box(page, "DisableAPOPAuth", tr("Log in with USER and PASS only (no APOP)"));
  f->addRow(tr("POP3 &server:"), pop3Server_);
  f->addRow(tr("P&ort:"), pop3Port_);
  f->addRow(tr("&User name:"), pop3User_);
  f->addRow(tr("&Password:"), pop3Password_);
  f->addRow(pop3Ask_);
  f->addRow(tr("Ma&ximum download size (KB):"), maxSize_);
  f->addRow(leave_);
  f->addRow(deleteAfter_);
  f->addRow(noApop_);
  Bind(pop3Server_, &TAccountSettings::POP3Server);
  Bind(pop3Port_, &TAccountSettings::POP3Port);
  Bind(pop3User_, &TAccountSettings::POP3UserName);
  Bind(pop3Password_, &TAccountSettings::POP3Password);
  Bind(pop3Ask_, &TAccountSettings::POP3AskPassword);
  Bind(leave_, &TAccountSettings::LeaveMsgsOnServer);
  Bind(deleteAfter_, &TAccountSettings::DeleteAfterRemove);
  Bind(noApop_, &TAccountSettings::DisableAPOPAuth);
  // The size is numeric, so it has its own handler instead of a string Bind; it refreshes neither
  // the list item nor the enabled states.
  connect(maxSize_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (TRow* r = Current(); r && !loading_) r->s.MaxDownloadSize = ParseDownloadSize(text);
  });
  return page;
}

QWidget* TAccountsDialog::BuildSmtp() {
  QFormLayout* f = nullptr;
  QWidget* page = Page(f);
  smtpServer_ = Entry(page, "SMTPServer");
  smtpPort_ = Entry(page, "SMTPPort");
  smtpPort_->setPlaceholderText(tr("smtp (25), submissions (465) with implicit TLS"));
  smtpUser_ = Entry(page, "SMTPUserName");
  smtpUser_->setPlaceholderText(tr("empty: the POP3 user name and password"));
  smtpPassword_ = PasswordEntry(page, "SMTPPassword");
  smtpAsk_ = Box(page, "SMTPAskPassword", tr("Do not sa&ve password"));
  checkBefore_ = Box(page, "CheckBeforeSend", tr("&Check for EMail before sending"));
  f->addRow(tr("SMTP &server:"), smtpServer_);
  f->addRow(tr("P&ort:"), smtpPort_);
  f->addRow(tr("&User name:"), smtpUser_);
  f->addRow(tr("&Password:"), smtpPassword_);
  f->addRow(smtpAsk_);
  f->addRow(checkBefore_);
  Bind(smtpServer_, &TAccountSettings::SMTPServer);
  Bind(smtpPort_, &TAccountSettings::SMTPPort);
  Bind(smtpUser_, &TAccountSettings::SMTPUserName);
  Bind(smtpPassword_, &TAccountSettings::SMTPPassword);
  Bind(smtpAsk_, &TAccountSettings::SMTPAskPassword);
  Bind(checkBefore_, &TAccountSettings::CheckBeforeSend);
  return page;
}

QWidget* TAccountsDialog::BuildSecurity() {
  QFormLayout* f = nullptr;
  QWidget* page = Page(f);
  pop3Security_ = SecurityBox(page, "POP3Security", QStringLiteral("995"));
  smtpSecurity_ = SecurityBox(page, "SMTPSecurity", QStringLiteral("465"));
  caFile_ = Entry(page, "CAFile");
  caFile_->setPlaceholderText(tr("empty: the system's certificate authorities only"));
  auto* browse = new QToolButton(page);
  browse->setText(tr("..."));
  browse->setToolTip(tr("Choose a PEM file"));
  auto* caRow = new QHBoxLayout;
  caRow->addWidget(caFile_, 1);
  caRow->addWidget(browse);
  pop3Pin_ = Entry(page, "POP3Fingerprint");
  smtpPin_ = Entry(page, "SMTPFingerprint");
  for (QLineEdit* e : {pop3Pin_, smtpPin_}) e->setPlaceholderText(tr("SHA-256, hex; for a self-signed server"));
  auto* note = new QLabel(tr("Certificates are checked against the system's certificate authorities and the "
                             "server's name. A pinned fingerprint accepts exactly that certificate and no other."),
                          page);
  note->setWordWrap(true);
  f->addRow(tr("&POP3 connection:"), pop3Security_);
  f->addRow(tr("&SMTP connection:"), smtpSecurity_);
  auto* caLabel = new QLabel(tr("Trusted &CA file:"), page);
  caLabel->setBuddy(caFile_);
  f->addRow(caLabel, caRow);
  f->addRow(tr("POP3 certificate &fingerprint:"), pop3Pin_);
  f->addRow(tr("SMTP certificate f&ingerprint:"), smtpPin_);
  f->addRow(note);
  Bind(pop3Security_, &TAccountSettings::POP3Security);
  Bind(smtpSecurity_, &TAccountSettings::SMTPSecurity);
  Bind(caFile_, &TAccountSettings::CAFile);
  Bind(pop3Pin_, &TAccountSettings::POP3Fingerprint);
  Bind(smtpPin_, &TAccountSettings::SMTPFingerprint);
  // setText does not emit textEdited, so the chosen path is also written into the current row
  // here; a cancelled file dialog returns an empty name and changes nothing.
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, tr("Trusted CA file"), caFile_->text(),
                                                      tr("PEM certificates (*.pem *.crt);;All files (*)"));
    if (file.isEmpty()) return;
    caFile_->setText(file);
    if (TRow* r = Current()) r->s.CAFile = file.toStdString();
  });
  return page;
}

// textEdited fires only on typing, never on setText, so ShowCurrent filling the entry does not
// write back. UpdateItem keeps the two list columns in step with the name and address, and
// UpdateEnabled follows the SMTP user name.
void TAccountsDialog::Bind(QLineEdit* edit, std::string TAccountSettings::* field) {
  connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
    TRow* r = Current();
    if (!r || loading_) return;
    r->s.*field = text.toStdString();
    UpdateItem(*r);
    UpdateEnabled();
  });
}

// toggled also fires on setChecked, so the loading_ test is what keeps ShowCurrent's filling from
// being written back into the row.
void TAccountsDialog::Bind(QCheckBox* box, bool TAccountSettings::* field) {
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    TRow* r = Current();
    if (!r || loading_) return;
    r->s.*field = on;
    UpdateEnabled();
  });
}

// The value is read from the selected item's data, so it does not depend on the item's position;
// currentIndexChanged also fires while ShowCurrent selects, hence the loading_ test.
void TAccountsDialog::Bind(QComboBox* box, TSecurity TAccountSettings::* field) {
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, field](int) {
    TRow* r = Current();
    if (!r || loading_) return;
    r->s.*field = static_cast<TSecurity>(box->currentData().toInt());
  });
}

// The items do not take drops, so a drag can only place an item between others, never nest one
// under another; Qt::UserRole holds the row id that links item and row.
void TAccountsDialog::BuildList() {
  list_->clear();
  for (const TRow& r : rows_) {
    auto* item = new QTreeWidgetItem(list_);
    item->setData(0, Qt::UserRole, r.id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    UpdateItem(r);
  }
}

// Linear search over the top-level items; returns nullptr when no item carries the id.
QTreeWidgetItem* TAccountsDialog::ItemOf(int id) const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) return list_->topLevelItem(i);
  return nullptr;
}

void TAccountsDialog::UpdateItem(const TRow& row) {
  if (QTreeWidgetItem* item = ItemOf(row.id)) {
    item->setText(0, Q(row.s.RealName));
    item->setText(1, Q(row.s.EMailAccount));
  }
}

// Maps the current item back to its row through the id in Qt::UserRole; returns nullptr when
// nothing is current or no row has that id.
TAccountsDialog::TRow* TAccountsDialog::Current() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return nullptr;
  const int id = item->data(0, Qt::UserRole).toInt();
  auto it = std::find_if(rows_.begin(), rows_.end(), [id](const TRow& r) { return r.id == id; });
  return it == rows_.end() ? nullptr : &*it;
}

void TAccountsDialog::ShowCurrent() {
  const TRow* r = Current();
  // With no current row the form shows default-constructed settings, and the tabs are disabled
  // below so nothing can be typed into them.
  static const TAccountSettings kEmpty;
  const TAccountSettings& s = r ? r->s : kEmpty;
  // Set while the widgets are filled, so the check box and combo box handlers ignore the changes
  // this makes.
  loading_ = true;
  auto set = [](QLineEdit* e, const std::string& v) { e->setText(Q(v)); };
  set(realName_, s.RealName);
  set(address_, s.EMailAccount);
  set(defSig_, s.DefSig);
  noAuto_->setChecked(s.NoAutoComm);
  noManual_->setChecked(s.NoManualComm);
  set(pop3Server_, s.POP3Server);
  set(pop3Port_, s.POP3Port);
  set(pop3User_, s.POP3UserName);
  set(pop3Password_, s.POP3Password);
  pop3Ask_->setChecked(s.POP3AskPassword);
  // The number is always shown, so a stored 0 appears as "0".
  maxSize_->setText(QString::number(s.MaxDownloadSize));
  leave_->setChecked(s.LeaveMsgsOnServer);
  deleteAfter_->setChecked(s.DeleteAfterRemove);
  noApop_->setChecked(s.DisableAPOPAuth);
  set(smtpServer_, s.SMTPServer);
  set(smtpPort_, s.SMTPPort);
  set(smtpUser_, s.SMTPUserName);
  set(smtpPassword_, s.SMTPPassword);
  smtpAsk_->setChecked(s.SMTPAskPassword);
  checkBefore_->setChecked(s.CheckBeforeSend);
  // The item is found by its TSecurity data, matching what SecurityBox stored.
  pop3Security_->setCurrentIndex(pop3Security_->findData(static_cast<int>(s.POP3Security)));
  smtpSecurity_->setCurrentIndex(smtpSecurity_->findData(static_cast<int>(s.SMTPSecurity)));
  set(caFile_, s.CAFile);
  set(pop3Pin_, s.POP3Fingerprint);
  set(smtpPin_, s.SMTPFingerprint);
  loading_ = false;
  // UpdateEnabled runs after loading_ is cleared, because it reads the row just shown.
  tabs_->setEnabled(r != nullptr);
  UpdateEnabled();
}

// The arrows follow the current position: with 3 items and row 2 current, up is enabled and down
// is not (2 + 1 < 3 fails). The rest follows the row: the POP3 password entry only when the
// password is saved, SMTP ask and password only with a separate SMTP user name, and
// delete-after-remove only when mail is left on the server.
void TAccountsDialog::UpdateEnabled() {
  const TRow* r = Current();
  delete_->setEnabled(r != nullptr);
  const int row = CurrentRow();
  up_->setEnabled(row > 0);
  down_->setEnabled(row >= 0 && row + 1 < list_->topLevelItemCount());
  if (!r) return;
  pop3Password_->setEnabled(!r->s.POP3AskPassword);
  const bool smtpUser = !r->s.SMTPUserName.empty();
  smtpAsk_->setEnabled(smtpUser);
  smtpPassword_->setEnabled(smtpUser && !r->s.SMTPAskPassword);
  deleteAfter_->setEnabled(r->s.LeaveMsgsOnServer);
}

// Returns the settings in the list's visible order, which can differ from rows_ after moves; each
// item adds the row that carries its id.
std::vector<TAccountSettings> TAccountsDialog::Rows() const {
  std::vector<TAccountSettings> out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const int id = list_->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    for (const TRow& r : rows_)
      if (r.id == id) out.push_back(r.s);
  }
  return out;
}

// Returns -1 when no item is current.
int TAccountsDialog::CurrentRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

void TAccountsDialog::SelectRow(int row) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->setCurrentItem(item);
}

// The new row has default-constructed settings and reaches the table only in Save; making its item
// current fires ShowCurrent, which fills the empty form before the name entry gets the focus.
void TAccountsDialog::AddAccount() {
  rows_.push_back({nextId_++, TAccountSettings{}});
  auto* item = new QTreeWidgetItem(list_);
  item->setData(0, Qt::UserRole, rows_.back().id);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
  list_->setCurrentItem(item);
  tabs_->setCurrentIndex(0);
  realName_->setFocus();
}

// Only rows with a stored key (RecKey above 0) are queued for deletion from the table in Save; a
// row never saved just disappears. Deleting the item can move the current item, and ShowCurrent
// then shows that one, or the empty, disabled form when none is left.
void TAccountsDialog::DeleteCurrent() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  const int id = item->data(0, Qt::UserRole).toInt();
  auto it = std::find_if(rows_.begin(), rows_.end(), [id](const TRow& r) { return r.id == id; });
  if (it != rows_.end()) {
    if (it->s.RecKey > 0) deleted_.push_back(it->s.RecKey);
    rows_.erase(it);
  }
  delete item;
  ShowCurrent();
}

// Moves the current item by delta places (-1 up, 1 down); rows_ stays as it is because Rows reads
// the list order. Moving the first row up gives to = -1, and nothing happens.
void TAccountsDialog::MoveCurrent(int delta) {
  const int row = CurrentRow();
  const int to = row + delta;
  if (row < 0 || to < 0 || to >= list_->topLevelItemCount()) return;
  QTreeWidgetItem* item = list_->takeTopLevelItem(row);
  list_->insertTopLevelItem(to, item);
  list_->setCurrentItem(item);
  UpdateEnabled();
}

// Deletions run first; then each row, in list order, is edited in place when its key is found and
// inserted otherwise.
void TAccountsDialog::Save() {
  for (int64_t key : deleted_)
    if (table_.Locate(key)) table_.Delete();
  deleted_.clear();
  const std::vector<TAccountSettings> rows = Rows();
  const auto n = static_cast<int64_t>(rows.size());
  std::vector<int64_t> keys;
  for (int64_t i = 0; i < n; ++i) {
    TAccountSettings s = rows[static_cast<size_t>(i)];
    // The first row gets the highest SortOrder: with 3 rows the values are 3, 2 and 1.
    s.SortOrder = n - i;
    if (s.RecKey > 0 && table_.Locate(s.RecKey))
      table_.Edit();
    else
      table_.Insert();
    // On failure the open edit or insert is cancelled and the exception goes on to accept; rows
    // posted before it stay written.
    try {
      WriteAccountSettings(table_, s);
      table_.Post();
    } catch (...) {
      table_.Cancel();
      throw;  // the store's error, shown by accept()
    }
    // The keys are collected in the list's order, the same order Rows produced.
    keys.push_back(table_.RecKey());
  }
  // New rows now have their keys: a second Save edits them instead of adding.
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(keys.size()); ++i) {
    const int id = list_->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    for (TRow& r : rows_)
      if (r.id == id) r.s.RecKey = keys[static_cast<size_t>(i)];
  }
  // The caller's account list is rebuilt from the table just written.
  accounts_.ReloadAccounts(table_, false);
}

// Only a Save that does not throw closes the dialog; otherwise the error text is shown as plain
// text and the dialog stays open with the edits.
void TAccountsDialog::accept() {
  try {
    Save();
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), Q(e.what()), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  QDialog::accept();
}

}  // namespace velmor::ui::comm
