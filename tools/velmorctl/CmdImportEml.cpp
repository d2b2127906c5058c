// velmorctl import-eml FILE... --folder KEY: stores each message file as one
// read mail in the folder.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "mime/FileError.h"
#include "mime/MessageImport.h"
#include "message/MessageStore.h"

#include <cstdio>

namespace velmorctl {
namespace {

// Returns 0 only when every file was stored. A file that fails does not stop the loop over the
// remaining files; it only sets the status to 1.
int RunImportEml(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  std::vector<std::string> files = args.Positionals();
  // Usage errors are thrown as EUsage before the live session is opened.
  if (!folderText || files.empty()) throw EUsage("import-eml needs --folder KEY and at least one FILE");
  int64_t folder = ParseKeyOption(folderText, "--folder");
  TLiveSession live(args);
  // The folder is checked once, before the loop, so an unknown key ends the command with status 1
  // and stores nothing.
  if (!MailFolderExists(live.Db(), folder)) {
    std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(folder));
    return 1;
  }
  // One message store, built with the account addresses read from the store, serves every file of
  // the loop.
  velmor::TMessageStore store(live.Dbi().TblEMail, *live.Dbi().Main.tblAttachments,
                              velmor::ReadAccountAddresses(live.Db()));
  int status = 0;
  for (const std::string& file : files) {
    try {
      int64_t key = velmor::ImportTextFile(store, file, folder);
      // A negative key is how ImportTextFile reports a file it did not store. This counts as a
      // failure, but the remaining files are still tried.
      if (key < 0) {
        std::fprintf(stderr, "velmorctl: %s was not stored: it cannot be interpreted or is marked deleted\n",
                     file.c_str());
        status = 1;
      } else {
        std::printf("%s: stored as mail %lld\n", file.c_str(), static_cast<long long>(key));
      }
    } catch (const velmor::EFileError& e) {
      std::fprintf(stderr, "velmorctl: %s\n", e.what());
      status = 1;
    }
      }
  return status;
}

TCommandRegistration reg("import-eml", "import-eml FILE... --folder KEY",
                         "store message files as mail in a folder", RunImportEml);

}  // namespace
}  // namespace velmorctl
