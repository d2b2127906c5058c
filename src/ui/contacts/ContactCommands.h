// The commands that save what a mail names as contacts, shared by the
// preview's header and the mail window: the sender or the receivers
// ("&Save as contact", "&Save as contacts") and the mail's vCards, into the
// contacts folder that serves the mail's folder, or ("S&ave as contact
// to...", "S&ave as contacts to...") into a contacts folder the user
// chooses.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace velmor {
class TDBI;
class TMTable;
class TStoreDb;
}  // namespace velmor

namespace velmor::ui {

class TStoreSignals;

namespace contacts {

// An open (unpositioned) table of the contacts of db, every contact field
// declared.
std::unique_ptr<TMTable> OpenContactsTable(TStoreDb& db);

// Asks for a contacts folder, starting at current; nullopt when cancelled.
using TChooseContactsFolder = std::function<std::optional<int64_t>(int64_t current)>;

// The folder selector titled "Select a Contacts folder" on store.
TChooseContactsFolder ContactsFolderChooser(TStoreSignals& store, QWidget* parent);

// The contacts folder a save command of a mail in mailFolder writes into:
// ContactsFolderOf(mailFolder), or, when choose is set, the folder it returns
// starting there. nullopt when the choice was cancelled or there is no folder.
std::optional<int64_t> TargetContactsFolder(TStoreDb& db, int64_t mailFolder, const TChooseContactsFolder& choose);

// AddAddressesAsContacts of addresses into the target folder; the number of
// contacts added (0 when cancelled). The contacts lists of dbi then read
// their folders again, so the new contacts show at once.
int SaveAddressesAsContacts(TDBI& dbi, int64_t mailFolder, const std::string& addresses,
                            const TChooseContactsFolder& choose);

// The cards of every vCard attachment of mail msgKey into the target folder;
// the number of cards read (0 when cancelled); the contacts lists follow as
// above.
int SaveVCardsAsContacts(TDBI& dbi, TMTable& attachments, int64_t msgKey, int64_t mailFolder,
                         const TChooseContactsFolder& choose);

}  // namespace contacts
}  // namespace velmor::ui
