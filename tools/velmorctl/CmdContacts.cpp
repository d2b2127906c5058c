// velmorctl contacts list|find|import-vcf|export-vcf: the address book.
#include "LiveSession.h"

#include "contacts/ContactFinder.h"
#include "contacts/Contacts.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <cstdio>
#include <system_error>

namespace velmorctl {
namespace {

// The detailed help handed to the registration below; the defaults it states for find and
// import-vcf describe kInFolderKey and kContactsFolderKey, which Find and ImportVcf fall back on,
// so a change to either side needs the other.
const char* const kContactsHelp =
    "  velmorctl contacts list [--folder KEY] [--json]\n"
    "      the contacts (of one contacts folder), in list order: key, folder, name,\n"
    "      e-mail address and phone, separated by tabs\n"
    "  velmorctl contacts find TEXT [--mail-folder KEY]\n"
    "      the candidates the address box offers for TEXT typed in a mail of folder KEY\n"
    "      (default 1, In): '\"Name\" <address>', one a line\n"
    "  velmorctl contacts import-vcf FILE [--folder KEY]\n"
    "      adds every card of FILE to contacts folder KEY (default 3); a card whose name\n"
    "      matches a contact of the folder updates it; prints the key and 'created' or\n"
    "      'updated' for each card\n"
    "  velmorctl contacts export-vcf KEY FILE\n"
    "      writes contact KEY as a vCard to FILE, which must not exist yet\n";

// Read once in RunContacts before dispatch; each subcommand throws EUsage for the options it does
// not use, so an option given to the wrong subcommand is an error rather than ignored.
struct TContactsOptions {
  std::optional<std::string> folder, mailFolder;
  bool json = false;
};

// Covers only contact records of the Support store (lowest and highest record type both
// rtContact); the fields must be declared before Open, and the caller owns the table and filters
// or locates on it.
std::unique_ptr<velmor::TMTable> ContactTable(velmor::TStoreDb& db) {
  auto t = std::make_unique<velmor::TMTable>(db, velmor::TStoreFile::Support, velmor::rtContact, velmor::rtContact);
  velmor::DeclareContactFields(*t);
  t->Open();
  return t;
}

// The named field of the current record, as text.
std::string Field(velmor::TMTable& t, const char* name) { return t.FieldByName(name).AsString(); }

// The keys of every contacts folder, in key order.
std::vector<int64_t> ContactsFolders(velmor::TStoreDb& db) {
  // The record type is bound, not written into the query; an empty result makes List print
  // nothing, or [] with --json.
  velmor::TStoreStatement st(db, "SELECT RecKey FROM main.Support WHERE RecType = ?1 ORDER BY RecKey");
  st.Bind(1, static_cast<int64_t>(velmor::rtContactsFolder));
  std::vector<int64_t> keys;
  while (st.Step()) keys.push_back(st.Int(0));
  return keys;
}

// True only when a Support record has this key and is a contacts folder, so a mail folder key is
// refused even though the record exists.
bool IsContactsFolder(velmor::TStoreDb& db, int64_t key) {
  velmor::TStoreStatement st(db, "SELECT 1 FROM main.Support WHERE RecKey = ?1 AND RecType = ?2");
  st.Bind(1, key).Bind(2, static_cast<int64_t>(velmor::rtContactsFolder));
  return st.Step();
}

// With --folder only that key is listed and it is not checked, so an unknown key gives no rows;
// otherwise every contacts folder is listed in key order.
int List(TArgs& args, const TContactsOptions& o, const std::vector<std::string>& words) {
  if (!words.empty() || o.mailFolder) throw EUsage("contacts list takes only --folder and --json");
  TLiveSession s(args);
  std::vector<int64_t> folders =
      o.folder ? std::vector<int64_t>{ParseKeys({*o.folder}).front()} : ContactsFolders(s.Db());
  std::unique_ptr<velmor::TMTable> t = ContactTable(s.Db());
  std::string all;
  for (int64_t f : folders) {
    // The same table is refiltered for each folder, so contacts come out grouped by folder.
    t->SetFilter(velmor::fld::Folder, f);
    for (t->First(); !t->Eof(); t->Next()) {
      const std::string name = Field(*t, velmor::fld::FullName), mail = Field(*t, velmor::fld::EMailAccount),
                        phone = Field(*t, velmor::fld::Phone);
      // Objects are joined into one string and printed as an array only after the loop, so no
      // match still prints []; only the JSON form carries the web site.
      if (o.json) {
        all += (all.empty() ? "" : ",\n ") + TJsonObject()
                                                 .Int("key", t->RecKey())
                                                 .Int("folder", f)
                                                 .Str("name", name)
                                                 .Str("email", mail)
                                                 .Str("phone", phone)
                                                 .Str("webSite", Field(*t, velmor::fld::WebSite))
                                                 .Text();
      } else {
        std::printf("%lld\t%lld\t%s\t%s\t%s\n", static_cast<long long>(t->RecKey()), static_cast<long long>(f),
                    name.c_str(), mail.c_str(), phone.c_str());
      }
    }
  }
  if (o.json) std::printf("[%s]\n", all.c_str());
  return 0;
}

// The finder gets the mail folder along with the text; without --mail-folder the In folder key is
// used, and candidates print in the order the finder returns them.
int Find(TArgs& args, const TContactsOptions& o, const std::vector<std::string>& words) {
  if (words.size() != 1 || o.folder || o.json) throw EUsage("contacts find needs one TEXT (and --mail-folder)");
  const int64_t mailFolder = o.mailFolder ? ParseKeys({*o.mailFolder}).front() : velmor::kInFolderKey;
  TLiveSession s(args);
  velmor::TContactFinder finder(s.Db());
  velmor::TStringList found;
  finder.FindCandidates(mailFolder, words[0], found);
  for (const std::string& c : found) std::printf("%s\n", c.c_str());
  return 0;
}

// The file is parsed before the session opens, so an unreadable file returns 1 without touching
// the store; only std::system_error is caught here.
int ImportVcf(TArgs& args, const TContactsOptions& o, const std::vector<std::string>& words) {
  if (words.size() != 1 || o.mailFolder || o.json) throw EUsage("contacts import-vcf needs one FILE (and --folder)");
  const int64_t folder = o.folder ? ParseKeys({*o.folder}).front() : velmor::kContactsFolderKey;
  std::vector<velmor::TVCard> cards;
  try {
    cards = velmor::ReadVCardFile(words[0]);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  TLiveSession s(args);
  // Checked once the store is open; the default folder key goes through the same check.
  if (!IsContactsFolder(s.Db(), folder)) throw EUsage("folder " + std::to_string(folder) + " is no contacts folder");
  std::unique_ptr<velmor::TMTable> t = ContactTable(s.Db());
  velmor::TStoreTransaction transaction(s.Db());  // the whole file or nothing
  for (const velmor::TVCard& card : cards) {
    int64_t key = 0;
    // True means a contact of the folder with a matching name was updated; key is set either way.
    // Lines are printed before Commit, so lines for earlier cards may describe changes that are
    // dropped if a later card throws.
    const bool updated = velmor::AddContactFromVCard(*t, folder, card, key, velmor::TVCardOrigin::UserFile);
    std::printf("%lld\t%s\t%s\n", static_cast<long long>(key), updated ? "updated" : "created",
                card.DisplayName().c_str());
  }
  // Reached only when every card went through; an exception from any card leaves the transaction
  // uncommitted.
  transaction.Commit();
  return 0;
}

// KEY is located among all contacts, whatever their folder; a system_error from writing, such as
// the file already existing, becomes status 1.
int ExportVcf(TArgs& args, const TContactsOptions& o, const std::vector<std::string>& words) {
  if (words.size() != 2 || o.folder || o.mailFolder || o.json) throw EUsage("contacts export-vcf needs KEY and FILE");
  const int64_t key = ParseKeys({words[0]}).front();
  TLiveSession s(args);
  std::unique_ptr<velmor::TMTable> t = ContactTable(s.Db());
  if (!t->Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no contact %lld\n", static_cast<long long>(key));
    return 1;
  }
  try {
    velmor::ContactVCardForExport(*t).SaveToNewFile(words[1]);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  return 0;
}

int RunContacts(TArgs& args) {
  TContactsOptions o;
  o.folder = args.Option("--folder");
  o.mailFolder = args.Option("--mail-folder");
  o.json = args.Flag("--json");
  std::vector<std::string> pos = args.Positionals();
  if (pos.empty()) throw EUsage("contacts needs list, find, import-vcf or export-vcf");
  // The first positional picks the subcommand and the rest become its words, e.g. "export-vcf 12
  // out.vcf" gives words {"12", "out.vcf"}.
  const std::vector<std::string> words(pos.begin() + 1, pos.end());
  if (pos[0] == "list") return List(args, o, words);
  if (pos[0] == "find") return Find(args, o, words);
  if (pos[0] == "import-vcf") return ImportVcf(args, o, words);
  if (pos[0] == "export-vcf") return ExportVcf(args, o, words);
  throw EUsage("unknown contacts command '" + pos[0] + "'");
}

// The last argument is the long help the short description points to.
TCommandRegistration reg("contacts", "contacts list|find TEXT|import-vcf FILE|export-vcf KEY FILE",
                         "list, find, import and export contacts (velmorctl help contacts)", RunContacts,
                         kContactsHelp);

}  // namespace
}  // namespace velmorctl
