/*
 * Edits a copy of the users list in a dialog: the rows from LoadUsersForEditing sit in rows_, and
 * each row has one top-level item at the same index in list_. The fields below the list always
 * edit the row numbered shown_. Commit checks the fields with CheckUserRow and writes them back
 * into that row. It runs whenever the selection moves, before a row is added and on OK. The
 * moving_ flag marks selection changes made by the dialog itself so that they skip the commit.
 * accept saves all rows with SaveUsers, and ShowProblem reports any refusal, moving to the row it
 * names.
 */
#include "ui/prefs/UsersDialog.h"

#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui::prefs {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Gives the "T"/"F" text shown in the Users and EMail rights columns.
QString Right(bool on) { return on ? QStringLiteral("T") : QStringLiteral("F"); }

}  // namespace

TFrmUsers::TFrmUsers(std::string usersDir, const TCurrentUser& current, QWidget* parent)
    : QDialog(parent), usersDir_(std::move(usersDir)) {
  setWindowTitle(tr("Configure Users"));
  // Plain text keeps user names and paths containing markup from being rendered as rich text in
  // the message.
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };

  list_ = new QTreeWidget;
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({tr("User name"), tr("Data directory"), tr("Users"), tr("EMail")});
  // Only the data directory column stretches. The rights columns fit their one-letter contents,
  // and the name column starts at 140 px but can be resized.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
  list_->header()->resizeSection(0, 140);
  // Middle elision keeps both the start and the end of a long data directory path visible.
  list_->setTextElideMode(Qt::ElideMiddle);

  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("UserName"));
  dataDir_ = new QLineEdit;
  dataDir_->setObjectName(QStringLiteral("DataDir"));
  canEditUser_ = new QCheckBox(tr("User is allowed to modify &Users"));
  canEditEMail_ = new QCheckBox(tr("User is allowed to modify her/his &EMail accounts"));
  add_ = new QPushButton(tr("&Add"));
  delete_ = new QPushButton(tr("&Delete"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
  // Enter in a field accepts; the list's own buttons never take it.
  add_->setAutoDefault(false);
  delete_->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(list_, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(add_);
  side->addWidget(delete_);
  side->addStretch(1);
  top->addLayout(side);
  layout->addLayout(top, 1);
  auto* form = new QFormLayout;
  auto label = [](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
  };
  form->addRow(label(tr("&User name"), name_), name_);
  form->addRow(label(tr("Da&ta directory"), dataDir_), dataDir_);
  layout->addLayout(form);
  layout->addWidget(canEditUser_);
  layout->addWidget(canEditEMail_);
  layout->addWidget(buttons);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  setTabOrder(list_, name_);
  setTabOrder(name_, dataDir_);
  setTabOrder(dataDir_, canEditUser_);
  setTabOrder(canEditUser_, canEditEMail_);
  setTabOrder(canEditEMail_, add_);
  setTabOrder(add_, delete_);
  resize(560, 380);

  // Each row gets one item appended in order, so item index and row index stay equal; FillRow and
  // indexOfTopLevelItem rely on this.
  rows_ = LoadUsersForEditing(usersDir_, current);
  for (size_t i = 0; i < rows_.size(); ++i) {
    list_->addTopLevelItem(new QTreeWidgetItem);
    FillRow(static_cast<int>(i));
  }

  // If the commit fails, the old item is selected again with moving_ set, so this handler does not
  // run a second time and the error is not shown twice. A null new item gives index -1, and
  // ShowRow then disables the fields.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (moving_) return;
    if (!Commit()) {
      moving_ = true;
      list_->setCurrentItem(before);
      moving_ = false;
      return;
    }
    ShowRow(list_->indexOfTopLevelItem(now));
  });
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Only the row added last follows its name. textEdited fires for typing but not for setText,
    // so ShowRow filling the field never rewrites the directory. When NewUserDataDir gives
    // nothing, the field is left as it is.
    if (shown_ < 0 || shown_ != newRow_) return;
    if (const auto dir = NewUserDataDir(usersDir_, text.toStdString())) dataDir_->setText(Q(*dir));
  });
  connect(add_, &QPushButton::clicked, this, [this] { AddUser(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteUser(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The first row is selected without a commit, since no row is shown yet. An empty list selects
  // null and shows row -1.
  moving_ = true;
  list_->setCurrentItem(list_->topLevelItem(0));
  moving_ = false;
  ShowRow(rows_.empty() ? -1 : 0);
}

void TFrmUsers::FillRow(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  const TUser& u = rows_[static_cast<size_t>(row)];
  // Item texts are never interpreted as markup.
  item->setText(0, Q(u.name));
  item->setText(1, Q(u.dataDir));
  // The tooltip is HTML-escaped because Qt may render tooltip text as rich text, while the item
  // text is always plain.
  item->setToolTip(1, Q(u.dataDir).toHtmlEscaped());
  item->setText(2, Right(u.canEditUser));
  item->setText(3, Right(u.canEditEMail));
}

void TFrmUsers::ShowRow(int row) {
  shown_ = row;
  const bool any = row >= 0 && row < static_cast<int>(rows_.size());
  // An out-of-range row (such as -1) shows an empty default user with all fields disabled.
  const TUser none;
  const TUser& u = any ? rows_[static_cast<size_t>(row)] : none;
  name_->setText(Q(u.name));
  dataDir_->setText(Q(u.dataDir));
  canEditUser_->setChecked(u.canEditUser);
  canEditEMail_->setChecked(u.canEditEMail);
  for (QWidget* w : std::initializer_list<QWidget*>{name_, dataDir_, canEditUser_, canEditEMail_}) w->setEnabled(any);
  UpdateButtons();
}

bool TFrmUsers::Commit() {
  // With no row shown there is nothing to store, so the move goes ahead.
  if (shown_ < 0 || shown_ >= static_cast<int>(rows_.size())) return true;
  TUser edited{name_->text().toStdString(), dataDir_->text().toStdString(), canEditUser_->isChecked(),
               canEditEMail_->isChecked()};
  if (auto problem = CheckUserRow(edited)) {
    // The problem is pinned to the shown row so that ShowProblem keeps the selection where it is.
    problem->row = static_cast<size_t>(shown_);
    ShowProblem(*problem);
    return false;
  }
  rows_[static_cast<size_t>(shown_)] = std::move(edited);
  FillRow(shown_);
  return true;
}

void TFrmUsers::ShowProblem(const TUsersError& e) {
  // Problems from SaveUsers can name another row. The dialog moves there without committing the
  // current fields, then shows the message and focuses the field at fault.
  if (e.row && static_cast<int>(*e.row) != shown_ && *e.row < rows_.size()) {
    moving_ = true;
    list_->setCurrentItem(list_->topLevelItem(static_cast<int>(*e.row)));
    moving_ = false;
    ShowRow(static_cast<int>(*e.row));
  }
  ShowError(Q(e.text));
  if (e.field == TUsersError::TField::Name) name_->setFocus();
  if (e.field == TUsersError::TField::DataDir) dataDir_->setFocus();
}

// For example, with one row Delete stays disabled, because at least one row must remain.
void TFrmUsers::UpdateButtons() { delete_->setEnabled(rows_.size() > 1 && shown_ >= 0); }

void TFrmUsers::AddUser() {
  // The pending edits are committed first so that a row with an empty field is never left behind
  // the new one.
  if (!Commit()) return;
  rows_.push_back(TUser{tr("New user").toStdString(), {}, true, true});
  const int row = static_cast<int>(rows_.size()) - 1;
  list_->addTopLevelItem(new QTreeWidgetItem);
  FillRow(row);
  newRow_ = row;
  moving_ = true;
  // The selection is set with moving_ because the commit already ran. Selecting the name text
  // makes typing replace "New user", and the directory then follows it.
  list_->setCurrentItem(list_->topLevelItem(row));
  moving_ = false;
  ShowRow(row);
  name_->setFocus();
  name_->selectAll();
}

void TFrmUsers::DeleteUser() {
  if (rows_.size() <= 1 || shown_ < 0) return;
  const QString name = Q(rows_[static_cast<size_t>(shown_)].name);
  if (!Confirm(RemoveQuestion(1, tr("the user \"%1\"").arg(name), {}) +
               tr("\nThe user's data directory is kept on disk.")))
    return;
  const int row = shown_;
  rows_.erase(rows_.begin() + row);
  // Rows after the removed one shift down by one. For example, newRow_ 3 with row 1 deleted
  // becomes 2.
  if (newRow_ == row) newRow_ = -1;
  if (newRow_ > row) --newRow_;
  // The guard covers the item removal too, because taking the current item can change the
  // selection while shown_ still names the erased row. Without it, a commit would write the
  // deleted user's fields into another row.
  moving_ = true;
  delete list_->takeTopLevelItem(row);
  // For example, deleting row 4 of 5 selects the new last row 3, and deleting row 1 selects the
  // row that moved into place 1.
  const int next = std::min(row, static_cast<int>(rows_.size()) - 1);
  list_->setCurrentItem(list_->topLevelItem(next));
  moving_ = false;
  ShowRow(next);
}

void TFrmUsers::accept() {
  // An empty field or a failed save leaves the dialog open. Exceptions thrown while saving are
  // shown as plain messages instead of escaping.
  if (!Commit()) return;
  try {
    if (auto problem = SaveUsers(usersDir_, rows_)) {
      ShowProblem(*problem);
      return;
    }
  } catch (const std::exception& e) {
    ShowError(Q(e.what()));
    return;
  }
  QDialog::accept();
}

}  // namespace velmor::ui::prefs
