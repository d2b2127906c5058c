// The contact editor: a contact's name, e-mail address, phone number and web
// site. Saving writes them to the contact and into its stored vCard
// (FormattedName, the first e-mail address, the first phone number and the
// first URL; every other property of the card is kept) in one change; a new
// contact is inserted into the given contacts folder. Closing with changes
// asks "Save changes to this contact ?".
//
// Threads: GUI thread only.
#pragma once

#include "contacts/Contacts.h"

#include <QDialog>
#include <QMessageBox>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;

namespace velmor {
class TStoreDb;
}

namespace velmor::ui::contacts {

class TFrmContactEdit final : public QDialog {
  Q_OBJECT
public:
  // key 0: a new contact for the contacts folder `folder`, with the fields
  // given (a name and address taken from a mail); otherwise the stored
  // contact (fields and folder are ignored). Throws EVelmor when the contact
  // can no longer be found.
  TFrmContactEdit(TStoreDb& db, int64_t key, int64_t folder, const TContactFields& fields = {},
                  QWidget* parent = nullptr);
  ~TFrmContactEdit() override;

  // Writes the contact; false (with the error shown) when it failed.
  bool SaveRecord();
  bool Changed() const;
  int64_t Key() const { return key_; }
  TContactFields Fields() const;

  QLineEdit& NameEdit() const { return *name_; }
  QLineEdit& EMailEdit() const { return *email_; }
  QLineEdit& PhoneEdit() const { return *phone_; }
  QLineEdit& WebSiteEdit() const { return *web_; }

  // Replaceable (tests answer them): the save question (Yes, No or Cancel)
  // and the error box.
  std::function<QMessageBox::StandardButton(const QString& question)> AskSave;
  std::function<void(const QString& text)> ShowError;

  // Runs the editor; the contact's key when it was saved.
  static std::optional<int64_t> Edit(TStoreDb& db, int64_t key, int64_t folder, const TContactFields& fields,
                                     QWidget* parent);

  void accept() override;
  void reject() override;

private:
  TStoreDb& db_;
  int64_t key_;
  int64_t folder_;
  TContactFields loaded_;
  TVCard card_;
  QLineEdit *name_ = nullptr, *email_ = nullptr, *phone_ = nullptr, *web_ = nullptr;
};

}  // namespace velmor::ui::contacts
