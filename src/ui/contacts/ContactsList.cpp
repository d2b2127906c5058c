/*
 * Builds the contacts list on the shared support list and hooks its callbacks to the contact
 * editor, the mail editors and vCard import. The callbacks capture the main window and the store's
 * TDBI by reference, so both must outlive the list. Imports write through a separately opened
 * contacts table, which is why every import ends with TblContacts.FlushAndReload before the record
 * sets show the new rows.
 */
#include "ui/contacts/ContactsList.h"

#include "import/FileExport.h"
#include "mime/Addresses.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "ui/FolderSelectDialog.h"
#include "ui/Icons.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/contacts/ContactCommands.h"
#include "ui/contacts/ContactEdit.h"
#include "ui/editor/EditController.h"
#include "ui/lists/SupportList.h"
#include "ui/lists/SupportListModel.h"

#include <QAction>
#include <QFileInfo>
#include <QToolBar>

namespace velmor::ui::contacts {

int ImportVCardFiles(TDBI& dbi, int64_t folder, const QStringList& files) {
  // Counted as size_t across all files and narrowed to int only on return.
  size_t cards = 0;
  try {
    const std::unique_ptr<TMTable> contacts = OpenContactsTable(dbi.DTMain.Db());
    for (const QString& file : files) cards += ImportVCardFile(*contacts, folder, file.toStdString());
  } catch (...) {
    // What was stored before the failure shows too.
    dbi.TblContacts.FlushAndReload();
    // The reload runs before rethrowing, so the caller still gets the original exception.
    throw;
  }
  // The contacts were written past the record sets: the lists read them again.
  dbi.TblContacts.FlushAndReload();
  return static_cast<int>(cards);
}

std::string ContactAddresses(TMDataSet& contacts, const std::vector<int64_t>& keys) {
  std::string to;
  for (int64_t key : keys) {
    // Keys of contacts deleted since they were selected are skipped, and no separator is added for
    // them.
    if (!contacts.Locate(key)) continue;
    const std::string address =
        FormatAddress(contacts.FieldByName(fld::FullName).AsString(), contacts.FieldByName(fld::EMailAccount).AsString());
    // A contact whose formatted address is empty is skipped too. Example: keys {5, 9, 12} with 9
    // gone give "first;second", joined by ";" with no space.
    if (address.empty()) continue;
    if (!to.empty()) to += ';';
    to += address;
  }
  return to;
}

lists::TSupportList& AddContactsList(TMainWindow& window, QStackedWidget& stack, TStoreSignals& store) {
  TDBI& dbi = store.Dbi();
  lists::TSupportList::TListSetup setup{TFolderKind::Contacts,
                                  "Contacts",
                                  QObject::tr("Con&tacts"),
                                  QObject::tr("Contacts"),
                                  QObject::tr("&New"),
                                  QObject::tr("Create &new contact"),
                                  QObject::tr("Delete"),
                                  QObject::tr("&Delete selected contacts"),
                                  QObject::tr("this contact"),
                                  QObject::tr("the selected contacts")};
  // The list model reads TblLstContacts, while the callbacks look contacts up and import through
  // TblContacts.
  auto* list = new lists::TSupportList(window, stack, lists::TSupportListModel::Contacts(dbi.TblLstContacts),
                                       dbi.TblContacts, setup);
  list->Edit = [&window, &dbi](int64_t key, int64_t folder) {
    // Key 0 makes the editor create a contact in folder, with no fields prefilled.
    return TFrmContactEdit::Edit(dbi.DTMain.Db(), key, folder, {}, &window);
  };
  list->MailTo = [&window, &dbi](const std::vector<int64_t>& keys, int64_t mailFolder) {
    editor::TNewMailFields fields;
    fields.to = ContactAddresses(dbi.TblContacts, keys);
    // The new mail goes into mailFolder with only its To line filled.
    window.MailEditors().NewRecord(mailFolder, fields);
  };
  list->DropFiles = [&dbi](const QStringList& files, int64_t folder) {
    QStringList cards;
    for (const QString& file : files)
      if (QFileInfo(file).suffix().compare(QStringLiteral("vcf"), Qt::CaseInsensitive) == 0) cards << file;
    return ImportVCardFiles(dbi, folder, cards);
  };

  // "New EMail": a mail folder is chosen, starting at the mail list's.
  auto* newMail = new QAction(ThemeIcon({"mail-message-new", "document-new"}, QStyle::SP_FileIcon), QObject::tr("New EMail"), list);
  newMail->setObjectName(QStringLiteral("ContactsNewMail"));
  list->ToolBar().addSeparator();
  list->ToolBar().addAction(newMail);
  QObject::connect(newMail, &QAction::triggered, list, [list, &window, &store] {
    const std::optional<int64_t> folder =
        TFolderSelectDialog::Choose(store, window.MailModel().Folder(), QObject::tr("Select a folder"), &window);
    // Cancelling the folder choice opens no mail; the addresses come from the selection at the
    // moment of the click.
    if (folder) list->MailTo(list->Selected(), *folder);
  });
  return *list;
}

}  // namespace velmor::ui::contacts
