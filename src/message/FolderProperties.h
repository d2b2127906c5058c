// The properties of one folder and of one mail, as their windows show and
// store them.
//
// A folder's properties are read once (LoadFolderProps) and written once
// (StoreFolderProps) in one transaction: the name, for a mail folder its
// settings (default account and addressee, keywords, Recently Received,
// where sent mail goes), for a mail folder other than "In" whether it has its
// own contacts folder, rules folder and recycle bin (created or deleted with
// their contents), for a bin "EmptyTrash". Nothing is written when the
// folder has gone, and a failure leaves the store as it was.
//
// Threads: the GUI thread, on the main data thread's connection.
#pragma once

#include "platform/DateTime.h"
#include "store/DataTree.h"
#include "store/StoreDb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

inline constexpr size_t kMaxFolderNameLength = 500;

// The support folders a mail folder may own, in the order they are stored.
enum class TSupportKind { Contacts, Rules, Bin };
inline constexpr TSupportKind kSupportKinds[] = {TSupportKind::Contacts, TSupportKind::Rules, TSupportKind::Bin};
// "Contacts folder", "Rules folder", "Recycle bin".
const char* SupportKindText(TSupportKind kind);
int SupportRecType(TSupportKind kind);

struct TFolderProps {
  int64_t key = 0;
  int recType = 0;  // rtMailFolder, rtBinFolder, rtRulesFolder, rtContactsFolder
  std::string name;
  // Mail folders.
  std::string defAccount, defTo, keywords;
  bool dontAddToRR = false, moveSendMail = false, delKeywords = false, addKeywords = false;
  int64_t moveToFolder = 0;  // 0: none
  // Mail folders other than "In": whether it owns one of each kind.
  bool hasContacts = false, hasRules = false, hasBin = false;
  // Bins.
  bool emptyTrash = false;

  bool IsMailFolder() const;
  // Whether the "Has it's own:" group applies (a mail folder other than "In").
  bool OffersSupportFolders() const;
  bool& Has(TSupportKind kind);
  bool Has(TSupportKind kind) const;
  bool operator==(const TFolderProps&) const = default;
};

// The folder's properties; nullopt when there is no such folder.
std::optional<TFolderProps> LoadFolderProps(TStoreDb& db, int64_t folder);

// The support folder of this kind owned by the mail folder; 0 when none.
int64_t SupportFolderOf(TStoreDb& db, int64_t owner, TSupportKind kind);

// The support folders that edited asks to remove (they exist and their box
// is cleared), in storing order: each is asked about before storing.
std::vector<TSupportKind> SupportFoldersToRemove(TStoreDb& db, const TFolderProps& edited);

// Stores edited over the folder edited.key in one transaction. A support
// folder whose box is cleared is deleted with its contents (mail for good);
// one whose box is ticked and that does not exist is created, named after
// the folder, ": " and the kind's text. Returns false (nothing written) when
// the folder no longer exists. EVelmor for an empty name or one longer than
// kMaxFolderNameLength.
bool StoreFolderProps(TMDataTree& mails, const TFolderProps& edited);

// The folder names from the top of the tree down to the folder, joined with
// "\"; "" when there is no such folder.
std::string FolderPathText(TStoreDb& db, int64_t folder);

// The accounts as the default-account box lists them.
struct TAccountChoice {
  std::string caption;  // "RealName (address)", or the address alone
  std::string address;
};
std::vector<TAccountChoice> AccountChoices(TStoreDb& db);
// The index of the account whose address equals the address part of
// defAccount (ignoring case); nullopt for "[Default]".
std::optional<size_t> ChosenAccount(const std::vector<TAccountChoice>& accounts, const std::string& defAccount);

// What the mail properties window shows.
struct TMailProps {
  std::string subject, sender, receiver, cc, bcc, header;
  bool received = false;
  TDateTime sendDateTime = 0, createDateTime = 0;
};
std::optional<TMailProps> LoadMailProps(TStoreDb& db, int64_t mail);

}  // namespace velmor
