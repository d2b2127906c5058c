/*
 * Edits one contact in a modal dialog. The constructor loads the stored contact, or takes the
 * given fields for a new one, into four line edits, and accept and reject decide whether
 * SaveRecord writes them back. loaded_ holds the fields as last loaded or saved, so Changed
 * compares the edits against it. card_ carries the stored vCard through to SaveContact. AskSave
 * and ShowError are the only ways the dialog asks or reports; they are plain-text message boxes
 * unless they are replaced.
 */
#include "ui/contacts/ContactEdit.h"
#include "ui/contacts/ContactCommands.h"

#include "platform/EVelmor.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "ui/DialogButtons.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace velmor::ui::contacts {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TFrmContactEdit::TFrmContactEdit(TStoreDb& db, int64_t key, int64_t folder, const TContactFields& fields,
                                 QWidget* parent)
    : QDialog(parent), db_(db), key_(key), folder_(folder), loaded_(fields) {
  setObjectName(QStringLiteral("FrmContactEdit"));
  // For a stored contact the database wins: the folder and the given fields are replaced by what
  // is read. card_ stays default-constructed only for a new contact.
  if (key_ != 0) {
    const std::optional<TStoredContact> stored = ReadContact(*OpenContactsTable(db_), key_);
    if (!stored) throw EVelmor("The contact can no longer be found.", {}, "TFrmContactEdit");
    folder_ = stored->folder;
    loaded_ = stored->fields;
    card_ = stored->card;
  }
  setWindowTitle(key_ != 0 ? tr("Contact") : tr("New contact"));
  auto* form = new QFormLayout;
  auto line = [&](const char* name, const QString& label, const std::string& text) {
    auto* e = new QLineEdit(Q(text));  // plain text: a line edit shows no markup
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(280);
    form->addRow(label, e);
    return e;
  };
  name_ = line("EdName", tr("&Name:"), loaded_.fullName);
  email_ = line("EdEMail", tr("&EMail:"), loaded_.email);
  phone_ = line("EdPhone", tr("&Phone:"), loaded_.phone);
  web_ = line("EdWebSite", tr("&Web site:"), loaded_.webSite);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
  layout->addWidget(OkCancelButtons(*this));

  AskSave = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
  };
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
}

TFrmContactEdit::~TFrmContactEdit() = default;

TContactFields TFrmContactEdit::Fields() const {
  return {S(name_->text()), S(email_->text()), S(phone_->text()), S(web_->text())};
}

// A new contact counts as changed even with nothing typed, so accept always writes it.
bool TFrmContactEdit::Changed() const { return key_ == 0 || Fields() != loaded_; }

bool TFrmContactEdit::SaveRecord() {
  try {
    // The key goes through a copy, so key_ changes only when SaveContact succeeds; for a new
    // contact the key SaveContact leaves there is kept, and later saves use it.
    int64_t key = key_;
    if (!SaveContact(*OpenContactsTable(db_), key, folder_, Fields(), card_))
      throw EVelmor("The contact can no longer be found.", {}, "SaveRecord");
    key_ = key;
    // After a save Changed is false for a stored contact, so closing does not ask again.
    loaded_ = Fields();
    return true;
  } catch (const std::exception& e) {
    ShowError(Q(e.what()));
    return false;
  }
}

void TFrmContactEdit::accept() {
  if (SaveRecord()) QDialog::accept();
}

void TFrmContactEdit::reject() {
  // A new contact the user has typed nothing into is simply dropped.
  const bool untouched = key_ == 0 ? Fields() == loaded_ : !Changed();
  // For a new contact Changed is always true, so only the comparison with the given fields can
  // tell an untouched one apart.
  if (!untouched) {
    switch (AskSave(tr("Save changes to this contact ?"))) {
      case QMessageBox::Yes:
        // Yes saves through accept; if saving fails, the error is shown and the editor stays open.
        accept();
        return;
      case QMessageBox::No: break;
      // Cancel, or any other answer, keeps the editor open without saving.
      default: return;
    }
  }
  QDialog::reject();
}

std::optional<int64_t> TFrmContactEdit::Edit(TStoreDb& db, int64_t key, int64_t folder, const TContactFields& fields,
                                             QWidget* parent) {
  TFrmContactEdit dialog(db, key, folder, fields, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Key is read after exec, so a new contact yields the key that SaveRecord stored.
  return dialog.Key();
}

}  // namespace velmor::ui::contacts
