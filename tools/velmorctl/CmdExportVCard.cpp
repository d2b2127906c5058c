// velmorctl export-vcard --folder KEY DIR: writes each contact of a contacts
// folder to DIR as its full name (without the characters file names may not
// hold) + ".vcf", filling the card's empty name, first address, first
// telephone number and web address from the contact. Files are created new.
#include "CmdExportNaming.h"
#include "LiveSession.h"

#include "import/FileExport.h"
#include "mime/FileError.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunExportVCard(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  std::vector<std::string> pos = args.Positionals();
  if (!folderText || pos.size() != 1) throw EUsage("export-vcard needs --folder KEY and one DIR");
  int64_t folder = ParseKeyOption(folderText, "--folder");
  TLiveSession live(args);
  velmor::TMTable contacts(live.Db(), velmor::TStoreFile::Support, velmor::rtContact, velmor::rtContact);
  velmor::DeclareContactFields(contacts);
  contacts.Open();
  contacts.SetFilter(velmor::fld::Folder, folder);
  velmor::TExportNaming naming = CommandLineNaming(pos[0], ".vcf");
  size_t written = 0;
  try {
    for (contacts.First(); !contacts.Eof(); contacts.Next()) {
      std::optional<std::string> file = naming.Next(contacts.FieldByName(velmor::fld::FullName).AsString());
      if (!file) {
        std::fprintf(stderr, "velmorctl: no free file name\n");
        return 1;
      }
      velmor::ExportContactVCard(contacts, *file);
      std::printf("%s\n", file->c_str());
      ++written;
    }
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  std::printf("%zu contacts written\n", written);
  return 0;
}

TCommandRegistration reg("export-vcard", "export-vcard --folder KEY DIR",
                         "write the contacts of a contacts folder to new vCard files", RunExportVCard);

}  // namespace
}  // namespace velmorctl
