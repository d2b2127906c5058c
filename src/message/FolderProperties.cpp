/*
 * Reads and writes one folder record's settings for the properties dialog, and builds the lists
 * the dialog shows. LoadFolderProps fills a TFolderProps from whichever of the four folder record
 * types the key has. StoreFolderProps writes an edited copy back in one transaction, then creates
 * or deletes the owned contacts, rules and bin folders to match its flags. Support folders are
 * found by their Folder column, the lowest RecKey first when there are several. The file also
 * gives a folder's path text, the account choices and a mail's header values.
 */
#include "message/FolderProperties.h"

#include "message/FolderCommands.h"
#include "mime/Addresses.h"
#include "platform/EVelmor.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"
#include "text/TextUtils.h"

#include <set>

namespace velmor {

namespace {

// Case-insensitive for ASCII letters only; texts of different length never match.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  return true;
}

std::optional<int> RecTypeOf(TStoreDb& db, int64_t key) {
  TStoreStatement st(db, "SELECT RecType FROM main.Support WHERE RecKey = ?1 AND RecType BETWEEN 0 AND 3");
  if (!st.Bind(1, key).Step()) return std::nullopt;
  return static_cast<int>(st.Int(0));
}

// The table of one folder's record type with its fields.
std::unique_ptr<TMTable> FolderTable(TStoreDb& db, int recType) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, recType, recType);
  DeclareFolderFields(*t, recType == rtMailFolder ? TFolderFieldSet::MailFolders : TFolderFieldSet::OtherFolders);
  t->OpenUnpositioned();
  return t;
}

}  // namespace

const char* SupportKindText(TSupportKind kind) {
  switch (kind) {
    case TSupportKind::Contacts: return "Contacts folder";
    case TSupportKind::Rules: return "Rules folder";
    case TSupportKind::Bin: return "Recycle bin";
  }
  // Reached only for a value outside the enum.
  return "";
}

int SupportRecType(TSupportKind kind) {
  switch (kind) {
    case TSupportKind::Contacts: return rtContactsFolder;
    case TSupportKind::Rules: return rtRulesFolder;
    case TSupportKind::Bin: return rtBinFolder;
  }
  return rtBinFolder;
}

bool TFolderProps::IsMailFolder() const { return recType == rtMailFolder; }
// The root mail folder never offers bins, contacts or rules folders.
bool TFolderProps::OffersSupportFolders() const { return IsMailFolder() && key != kInFolderKey; }
// Returns a reference to the matching flag, so callers can also set it.
bool& TFolderProps::Has(TSupportKind kind) {
  return kind == TSupportKind::Contacts ? hasContacts : kind == TSupportKind::Rules ? hasRules : hasBin;
}
bool TFolderProps::Has(TSupportKind kind) const { return const_cast<TFolderProps*>(this)->Has(kind); }

int64_t SupportFolderOf(TStoreDb& db, int64_t owner, TSupportKind kind) {
  TStoreStatement st(db, "SELECT RecKey FROM main.Support WHERE RecType = ?1 AND Folder = ?2 ORDER BY RecKey LIMIT 1");
  st.Bind(1, static_cast<int64_t>(SupportRecType(kind))).Bind(2, owner);
  // 0 when the owner has no such folder.
  return st.Step() ? st.Int(0) : 0;
}

std::optional<TFolderProps> LoadFolderProps(TStoreDb& db, int64_t folder) {
  const std::optional<int> recType = RecTypeOf(db, folder);
  if (!recType) return std::nullopt;
  std::unique_ptr<TMTable> t = FolderTable(db, *recType);
  if (!t->Locate(folder)) return std::nullopt;
  TFolderProps p;
  p.key = folder;
  p.recType = *recType;
  p.name = t->FieldByName(fld::FolderName).AsString();
  if (*recType == rtMailFolder) {
    p.defAccount = t->FieldByName(fld::DefAccount).AsString();
    p.defTo = t->FieldByName(fld::DefTo).AsString();
    p.keywords = t->FieldByName(fld::Keywords).AsString();
    p.dontAddToRR = t->FieldByName(fld::DontAddToRR).AsBoolean();
    p.moveSendMail = t->FieldByName(fld::MoveSendMail).AsBoolean();
    p.delKeywords = t->FieldByName(fld::DelKeywords).AsBoolean();
    p.addKeywords = t->FieldByName(fld::AddKeywords).AsBoolean();
    // A folder without a move target loads as 0.
    p.moveToFolder = MoveToFolderKey(*t).value_or(0);
    // The Has flags are filled only where support folders are offered; elsewhere they keep their
    // defaults.
    if (p.OffersSupportFolders())
      for (TSupportKind kind : kSupportKinds) p.Has(kind) = SupportFolderOf(db, folder, kind) != 0;
  } else if (*recType == rtBinFolder) {
    p.emptyTrash = t->FieldByName(fld::EmptyTrash).AsBoolean();
  }
  return p;
}

std::vector<TSupportKind> SupportFoldersToRemove(TStoreDb& db, const TFolderProps& edited) {
  std::vector<TSupportKind> out;
  if (!edited.OffersSupportFolders()) return out;
  for (TSupportKind kind : kSupportKinds)
    if (!edited.Has(kind) && SupportFolderOf(db, edited.key, kind)) out.push_back(kind);
  return out;
}

bool StoreFolderProps(TMDataTree& mails, const TFolderProps& edited) {
  // The name checks run before the transaction opens; the length is counted in bytes of the
  // string.
  if (edited.name.empty()) throw EVelmor("The folder needs a name", "A folder name cannot be empty.", "StoreFolderProps");
  if (edited.name.size() > kMaxFolderNameLength)
    throw EVelmor("The folder name is too long", "A folder name holds at most 500 characters.", "StoreFolderProps");
  TStoreDb& db = mails.DataThread()->Db();
  TStoreTransaction t(db);
  const std::optional<int> recType = RecTypeOf(db, edited.key);
  // false means the folder no longer exists, and nothing is written.
  if (!recType) return false;
  std::unique_ptr<TMTable> folders = FolderTable(db, *recType);
  if (!folders->Locate(edited.key)) return false;
  folders->Edit();
  folders->FieldByName(fld::FolderName).SetAsString(edited.name);
  if (*recType == rtMailFolder) {
    folders->FieldByName(fld::Keywords).SetAsString(edited.keywords);
    folders->FieldByName(fld::AddKeywords).SetAsBoolean(edited.addKeywords);
    folders->FieldByName(fld::DelKeywords).SetAsBoolean(edited.delKeywords);
    folders->FieldByName(fld::DefAccount).SetAsString(edited.defAccount);
    folders->FieldByName(fld::DefTo).SetAsString(edited.defTo);
    folders->FieldByName(fld::DontAddToRR).SetAsBoolean(edited.dontAddToRR);
    folders->FieldByName(fld::MoveSendMail).SetAsBoolean(edited.moveSendMail);
    // A target of 0 or less is stored as -1, the "no target" value.
    folders->FieldByName(fld::MoveToFolder).SetAsInteger(edited.moveToFolder > 0 ? edited.moveToFolder : -1);
  } else if (*recType == rtBinFolder) {
    folders->FieldByName(fld::EmptyTrash).SetAsBoolean(edited.emptyTrash);
  }
  folders->Post();

  if (*recType == rtMailFolder && edited.key != kInFolderKey) {
    for (TSupportKind kind : kSupportKinds) {
      const int64_t existing = SupportFolderOf(db, edited.key, kind);
      if (existing && !edited.Has(kind))
        DeleteFolder(mails, existing);
      else if (!existing && edited.Has(kind))
        CreateSupportFolder(db, SupportRecType(kind), edited.name + ": " + SupportKindText(kind), edited.key);
    }
  }
  t.Commit();
  return true;
}

std::string FolderPathText(TStoreDb& db, int64_t folder) {
  // Bins, contacts and rules folders hang below their owner (Folder); mail
  // folders below their parent (ParentKey).
  TStoreStatement st(db, "SELECT RecType, Folder, ParentKey FROM main.Support WHERE RecKey = ?1 AND RecType BETWEEN 0 AND 3");
  std::vector<int64_t> chain;
  std::set<int64_t> seen;
  // Walks up until key 0, a key seen before, or a missing record. Example: bin 12 owned by 5,
  // whose parent is 1, gives the chain 12, 5, 1.
  for (int64_t k = folder; k > 0 && seen.insert(k).second;) {
    st.Reset();
    if (!st.Bind(1, k).Step()) break;
    chain.push_back(k);
    k = st.Int(0) == rtMailFolder ? st.Int(2) : st.Int(1);
  }
  if (chain.empty()) return {};
  std::string path;
  // Built from the top down and joined with backslashes; a record whose properties cannot load
  // adds an empty name.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::optional<TFolderProps> p = LoadFolderProps(db, *it);
    if (!path.empty()) path += '\\';
    path += p ? p->name : std::string();
  }
  return path;
}

std::vector<TAccountChoice> AccountChoices(TStoreDb& db) {
  TMTable accounts(db, TStoreFile::Support, rtAccount, rtAccount);
  DeclareAccountFields(accounts);
  std::vector<TAccountChoice> out;
  for (accounts.Open(); !accounts.Eof(); accounts.Next()) {
    TAccountChoice c;
    c.address = accounts.FieldByName(fld::EMailAccount).AsString();
    const std::string real = accounts.FieldByName(fld::RealName).AsString();
    // Caption "Real Name (address)", or the address alone when there is no real name.
    c.caption = real.empty() ? c.address : real + " (" + c.address + ")";
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<size_t> ChosenAccount(const std::vector<TAccountChoice>& accounts, const std::string& defAccount) {
  if (defAccount.empty()) return std::nullopt;
  // Only the address part of both sides is compared, so display names and case do not matter.
  const std::string address = ParseAddressEntry(defAccount, 0).address;
  if (address.empty()) return std::nullopt;
  for (size_t i = 0; i < accounts.size(); ++i)
    if (SameTextAscii(ParseAddressEntry(accounts[i].address, 0).address, address)) return i;
  return std::nullopt;
}

std::optional<TMailProps> LoadMailProps(TStoreDb& db, int64_t mail) {
  // Type 0 covers every mail record; the table is opened unpositioned and then moved to the mail
  // with Locate.
  TMTable mails(db, TStoreFile::Mail, 0, 0);
  DeclareMailFields(mails);
  mails.OpenUnpositioned();
  if (!mails.Locate(mail)) return std::nullopt;
  TMailProps p;
  p.subject = mails.FieldByName(fld::Subject).AsString();
  p.sender = mails.FieldByName(fld::Sender).AsString();
  p.receiver = mails.FieldByName(fld::Receiver).AsString();
  p.cc = mails.FieldByName(fld::CC).AsString();
  p.bcc = mails.FieldByName(fld::BCC).AsString();
  p.header = mails.FieldByName(fld::Header).AsString();
  p.received = mails.FieldByName(fld::Received).AsBoolean();
  p.sendDateTime = mails.FieldByName(fld::SendDateTime).AsFloat();
  p.createDateTime = mails.FieldByName(fld::CreateDateTime).AsFloat();
  return p;
}

}  // namespace velmor
