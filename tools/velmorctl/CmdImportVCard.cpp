// velmorctl import-vcard FILE... --folder KEY: stores every card of each
// vCard file as a contact of the contacts folder (a contact with the same
// name is updated).
#include "LiveSession.h"

#include "import/FileExport.h"
#include "mime/FileError.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

// The key must name a Support record whose type is rtContactsFolder. Step is true only when the
// query yields a row, so a missing key or a folder of another type, such as a mail folder, gives
// false.
bool IsContactsFolder(velmor::TStoreDb& db, int64_t key) {
  velmor::TStoreStatement st(db, "SELECT 1 FROM main.Support WHERE RecKey = ?1 AND RecType = ?2");
  st.Bind(1, key).Bind(2, static_cast<int64_t>(velmor::rtContactsFolder));
  return st.Step();
}

// Returns 0 only when no file raised EFileError. A failing file is reported, and the loop goes on
// with the next one.
int RunImportVCard(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  std::vector<std::string> files = args.Positionals();
  if (!folderText || files.empty()) throw EUsage("import-vcard needs --folder KEY and at least one FILE");
  int64_t folder = ParseKeyOption(folderText, "--folder");
  TLiveSession live(args);
  // The check runs before any table is opened, so a wrong key stores nothing.
  if (!IsContactsFolder(live.Db(), folder)) {
    std::fprintf(stderr, "velmorctl: there is no contacts folder %lld\n", static_cast<long long>(folder));
    return 1;
  }
  // The table lies over the Support file with rtContact as both of its type arguments. The contact
  // fields must be declared on it before Open is called.
  velmor::TMTable contacts(live.Db(), velmor::TStoreFile::Support, velmor::rtContact, velmor::rtContact);
  velmor::DeclareContactFields(contacts);
  contacts.Open();
  int status = 0;
  for (const std::string& file : files) {
    try {
      // n is the count that ImportVCardFile returns for this file, and it is printed per file.
      size_t n = velmor::ImportVCardFile(contacts, folder, file);
      std::printf("%s: %zu cards stored\n", file.c_str(), n);
    } catch (const velmor::EFileError& e) {
      std::fprintf(stderr, "velmorctl: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}

TCommandRegistration reg("import-vcard", "import-vcard FILE... --folder KEY",
                         "store the cards of vCard files as contacts of a contacts folder", RunImportVCard);

}  // namespace
}  // namespace velmorctl
