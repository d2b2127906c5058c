/*
 * Saves a mail's addresses or vCard attachments as contacts in a contacts folder.
 * TargetContactsFolder starts from the folder ContactsFolderOf gives for the mail folder and lets
 * an optional chooser change it. WithTarget opens a fresh contacts table, runs the adding step and
 * has the DBI's contacts table reload, after success and also when the step throws. The result is
 * the number added, 0 when no folder was chosen.
 */
#include "ui/contacts/ContactCommands.h"

#include "contacts/Contacts.h"
#include "store/DBI.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "ui/FolderSelectDialog.h"

namespace velmor::ui::contacts {

namespace {

// Runs add on an open contacts table with the target folder. The contacts
// are written past the record sets, so the contacts lists are told to read
// again afterwards (also after a failure: what was stored before it shows).
int WithTarget(TDBI& dbi, int64_t mailFolder, const TChooseContactsFolder& choose,
               const std::function<int(TMTable& contacts, int64_t folder)>& add) {
  TStoreDb& db = dbi.DTMain.Db();
  const std::optional<int64_t> folder = TargetContactsFolder(db, mailFolder, choose);
  // No folder (the chooser cancelled or gave a key of 0 or less) adds nothing and triggers no
  // reload.
  if (!folder) return 0;
  TMTable contacts(db, TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.Open();
  int added = 0;
  try {
    added = add(contacts, *folder);
  } catch (...) {
    dbi.TblContacts.FlushAndReload();
    throw;
  }
  dbi.TblContacts.FlushAndReload();
  return added;
}

}  // namespace

std::unique_ptr<TMTable> OpenContactsTable(TStoreDb& db) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(*t);
  t->OpenUnpositioned();
  return t;
}

TChooseContactsFolder ContactsFolderChooser(TStoreSignals& store, QWidget* parent) {
  // The chooser holds a reference to store, so store must outlive it.
  return [&store, parent](int64_t current) { return TFolderSelectDialog::ChooseContactsFolder(store, current, parent); };
}

std::optional<int64_t> TargetContactsFolder(TStoreDb& db, int64_t mailFolder, const TChooseContactsFolder& choose) {
  const int64_t serving = ContactsFolderOf(db, mailFolder);
  const std::optional<int64_t> folder = choose ? choose(serving) : std::optional<int64_t>(serving);
  // Without a chooser the folder from ContactsFolderOf is used as it is, so one of 0 or less also
  // yields nullopt.
  if (!folder || *folder <= 0) return std::nullopt;
  return folder;
}

int SaveAddressesAsContacts(TDBI& dbi, int64_t mailFolder, const std::string& addresses,
                            const TChooseContactsFolder& choose) {
  return WithTarget(dbi, mailFolder, choose, [&](TMTable& contacts, int64_t folder) {
    return AddAddressesAsContacts(contacts, folder, addresses);
  });
}

int SaveVCardsAsContacts(TDBI& dbi, TMTable& attachments, int64_t msgKey, int64_t mailFolder,
                         const TChooseContactsFolder& choose) {
  return WithTarget(dbi, mailFolder, choose, [&](TMTable& contacts, int64_t folder) {
    return AddVCardAttachmentsAsContacts(contacts, attachments, msgKey, folder);
  });
}

}  // namespace velmor::ui::contacts
