/*
 * Lets the user pick contacts into To, CC and BCC boxes of its own and copy them back into a
 * caller's boxes. The search box drives Search, which refills the tree from TContactFinder for the
 * mail folder; each item keeps the contact's key as item data. current_ names the box that
 * AddSelected appends to; it follows focus through eventFilter and is marked by a bold label. Run
 * keeps an order: SetFields copies the caller's text and hides unused lines before OnCreated and
 * exec. Only accept writes the boxes back, so Cancel leaves the caller's boxes untouched.
 */
#include "ui/contacts/ContactsSelector.h"

#include "contacts/ContactFinder.h"
#include "contacts/Contacts.h"
#include "mime/Addresses.h"
#include "ui/DialogButtons.h"
#include "ui/Icons.h"
#include "ui/contacts/ContactEdit.h"
#include "ui/editor/ContactsEditBox.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmor::ui::contacts {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Item data: the contact's key, folder and address.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

}  // namespace

TfrmContactsSelector::TfrmContactsSelector(TStoreDb& db, int64_t mailFolder, QWidget* parent)
    : QDialog(parent), db_(db), mailFolder_(mailFolder), finder_(std::make_unique<TContactFinder>(db)) {
  setObjectName(QStringLiteral("frmContactsSelector"));
  setWindowTitle(tr("Select contacts"));

  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("EdSearch"));
  search_->setPlaceholderText(tr("Search a name or an address"));
  search_->setClearButtonEnabled(true);
  // Every keystroke reruns the search and replaces the whole list, so the previous selection is
  // lost.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { Search(t); });

  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("ContactList"));
  list_->setHeaderLabels({tr("Name"), tr("EMail account")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  list_->header()->resizeSection(0, 200);
  list_->header()->setStretchLastSection(true);
  // A double click adds every selected item, not only the one clicked, to the current field.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });

  auto* newBtn = new QPushButton(tr("&New..."));
  newBtn->setObjectName(QStringLiteral("BtnNewContact"));
  auto* editBtn = new QPushButton(tr("&Edit..."));
  editBtn->setObjectName(QStringLiteral("BtnEditContact"));
  // Without auto-default, focusing these buttons does not make them take Enter away from the
  // dialog's default button.
  for (QPushButton* b : {newBtn, editBtn}) b->setAutoDefault(false);
  connect(newBtn, &QPushButton::clicked, this, [this] { NewContact(); });
  connect(editBtn, &QPushButton::clicked, this, [this] { EditContact(); });
  auto* side = new QVBoxLayout;
  side->addWidget(newBtn);
  side->addWidget(editBtn);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(list_, 1);
  top->addLayout(side);

  add_ = new QToolButton;
  add_->setObjectName(QStringLiteral("BtnAdd"));
  add_->setIcon(ThemeIcon({"go-down", "arrow-down"}, QStyle::SP_ArrowDown));
  add_->setToolTip(tr("Add selected contacts to the current field"));
  add_->setAutoRaise(false);
  connect(add_, &QToolButton::clicked, this, [this] { AddSelected(); });

  auto* fields = new QGridLayout;
  fields->setVerticalSpacing(2);
  const QString names[3] = {tr("&To"), tr("&CC"), tr("&BCC")};
  for (int f = 0; f < 3; ++f) {
    auto* box = new editor::TMContactsEditBox(db_);
    box->setObjectName(QStringLiteral("CEd") + QStringList{"To", "CC", "BCC"}[f]);
    // Each box looks its candidates up for the mail's folder, the same folder the list searches.
    box->SetFolder(mailFolder_);
    // The dialog watches each box's focus, so the box focused last becomes the current field.
    box->installEventFilter(this);
    auto* label = new QLabel(names[f]);
    label->setBuddy(box);
    fields->addWidget(label, f, 0);
    fields->addWidget(box, f, 1);
    boxes_[static_cast<size_t>(f)] = box;
    labels_[static_cast<size_t>(f)] = label;
  }
  fields->setColumnStretch(1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(add_, 0, Qt::AlignTop);
  bottom->addLayout(fields, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  layout->addWidget(OkCancelButtons(*this));
  resize(520, 420);

  EditContactRecord = [this](int64_t key, int64_t folder) {
    return TFrmContactEdit::Edit(db_, key, folder, {}, this);
  };
  // An empty search fills the list with every contact before the dialog is shown.
  Search({});
  SetCurrent(FieldTo);
}

TfrmContactsSelector::~TfrmContactsSelector() = default;

void TfrmContactsSelector::SetFields(editor::TMContactsEditBox* to, editor::TMContactsEditBox* cc,
                                     editor::TMContactsEditBox* bcc, TField current) {
  // The caller pointers are kept only to be read here and written in accept.
  callers_ = {to, cc, bcc};
  for (size_t f = 0; f < 3; ++f) {
    const bool shown = callers_[f] != nullptr;
    boxes_[f]->setText(shown ? callers_[f]->text() : QString());
    boxes_[f]->setVisible(shown);
    labels_[f]->setVisible(shown);
  }
  // When the requested field has no caller box, FieldTo becomes current instead.
  SetCurrent(callers_[current] ? current : FieldTo);
}

void TfrmContactsSelector::SetCurrent(TField field) {
  current_ = field;
  // The current field is marked by its label in bold.
  for (size_t f = 0; f < 3; ++f) {
    QFont font = labels_[f]->font();
    // Every label is rewritten, so the old field loses its bold mark and only the new one keeps
    // it.
    font.setBold(f == static_cast<size_t>(field));
    labels_[f]->setFont(font);
  }
}

bool TfrmContactsSelector::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn)
    for (size_t f = 0; f < 3; ++f)
      if (watched == boxes_[f]) SetCurrent(static_cast<TField>(f));
  return QDialog::eventFilter(watched, event);
}

void TfrmContactsSelector::Search(const QString& text) {
  list_->clear();
  // Each hit keeps its key and folder as item data, while the visible columns show the name and
  // the account.
  for (const TContactHit& hit : finder_->FindContacts(mailFolder_, text.toStdString())) {
    auto* item = new QTreeWidgetItem(list_, {Q(hit.fullName), Q(hit.account)});
    item->setData(0, kKeyRole, static_cast<qlonglong>(hit.key));
    item->setData(0, kFolderRole, static_cast<qlonglong>(hit.folder));
  }
  // An empty result leaves no current item, so EditContact then does nothing.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

void TfrmContactsSelector::Reload(int64_t selectKey) {
  // The current search text is reused, so a saved contact that no longer matches it is not listed
  // and nothing is selected.
  Search(search_->text());
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->data(0, kKeyRole).toLongLong() == selectKey) {
      // The selection is cleared so the saved contact ends up as the current item and the only one
      // selected.
      list_->clearSelection();
      list_->setCurrentItem(list_->topLevelItem(i));
    }
}

void TfrmContactsSelector::AddSelected() {
  QStringList entries;
  // In list order, whatever order they were selected in.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    // Items with a blank account are skipped; the account is trimmed and the name passed as shown
    // before FormatAddress.
    if (!item->isSelected() || item->text(1).trimmed().isEmpty()) continue;
    entries << Q(FormatAddress(item->text(0).toStdString(), item->text(1).trimmed().toStdString()));
  }
  if (entries.isEmpty()) return;
  editor::TMContactsEditBox& box = *boxes_[current_];
  QString text = box.text().trimmed();
  // Example: a box holding "a@x" with two contacts selected becomes "a@x; first; second". A box
  // already ending in ";" or "," gets only the space, and an empty box gets just the entries.
  if (!text.isEmpty() && !text.endsWith(u';') && !text.endsWith(u',')) text += QLatin1Char(';');
  if (!text.isEmpty()) text += QLatin1Char(' ');
  box.setText(text + entries.join(QStringLiteral("; ")));
}

void TfrmContactsSelector::NewContact() {
  const int64_t folder = ContactsFolderOf(db_, mailFolder_);
  // When no contacts folder serves the mail's folder, no editor opens.
  if (folder <= 0) return;
  if (const std::optional<int64_t> key = EditContactRecord(0, folder)) Reload(*key);
}

void TfrmContactsSelector::EditContact() {
  const QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  // Folder 0 is passed because the editor takes a stored contact's folder from the database;
  // Reload then selects the key returned.
  if (const std::optional<int64_t> key = EditContactRecord(item->data(0, kKeyRole).toLongLong(), 0)) Reload(*key);
}

void TfrmContactsSelector::accept() {
  for (size_t f = 0; f < 3; ++f)
    if (callers_[f]) callers_[f]->setText(boxes_[f]->text());
  QDialog::accept();
}

bool TfrmContactsSelector::Run(TStoreDb& db, int64_t mailFolder, editor::TMContactsEditBox* to,
                               editor::TMContactsEditBox* cc, editor::TMContactsEditBox* bcc, TField current,
                               QWidget* parent) {
  TfrmContactsSelector dialog(db, mailFolder, parent);
  dialog.SetFields(to, cc, bcc, current);
  // The hook runs after SetFields, so it sees the boxes already filled from the caller.
  if (OnCreated) OnCreated(dialog);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace velmor::ui::contacts
