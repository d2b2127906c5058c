// The main window's contacts list (TrContacts): the folder's contacts with
// the columns "Full name" and "EMail account", the menu "Con&tacts" and its
// tool bar with "&New" (the contact editor on a new contact), "Delete" and
// "New EMail" (a new mail in a mail folder the user chooses, addressed to
// the selected contacts). Contacts dragged onto a mail folder open a new
// mail there addressed to them; ".vcf" files dropped onto the list become
// contacts of the folder.
//
// Threads: GUI thread only.
#pragma once

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QStackedWidget;

namespace velmor {
class TDBI;
class TMDataSet;
}

namespace velmor::ui {

class TMainWindow;
class TStoreSignals;

namespace lists {
class TSupportList;
}

namespace contacts {

// Makes the list (its view goes into stack).
lists::TSupportList& AddContactsList(TMainWindow& window, QStackedWidget& stack, TStoreSignals& store);

// Every card of the vCard files stored as contacts of the contacts folder
// (ImportVCardFile); every contacts list reads its contacts again. The number
// of cards stored. A file that cannot be read raises EFileError (the cards
// of the files before it stay).
int ImportVCardFiles(TDBI& dbi, int64_t folder, const QStringList& files);

// The contacts of keys (that still exist) as addresses joined with ";",
// each FormatAddress(full name, e-mail account).
std::string ContactAddresses(TMDataSet& contacts, const std::vector<int64_t>& keys);

}  // namespace contacts
}  // namespace velmor::ui
