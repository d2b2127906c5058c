// velmorctl export-mbox (--folder KEY | --keys K,K...) FILE: writes the mail
// of a folder (in the order stored) or the mails named, in that order, to a
// new mbox file (mboxrd quoting); an existing file is never replaced.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "import/FileExport.h"
#include "mime/FileError.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunExportMbox(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  std::optional<std::string> keysText = args.Option("--keys");
  std::vector<std::string> files = args.Positionals();
  if (folderText.has_value() == keysText.has_value() || files.size() != 1)
    throw EUsage("export-mbox needs --folder KEY or --keys LIST, and one FILE");
  TLiveSession live(args);
  std::vector<int64_t> keys;
  if (folderText) {
    int64_t folder = ParseKeyOption(folderText, "--folder");
    if (!MailFolderExists(live.Db(), folder)) {
      std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(folder));
      return 1;
    }
    keys = velmor::MailKeysOfFolder(live.Db(), folder);
  } else {
    keys = ParseKeys({*keysText});
  }
  try {
    size_t written =
        velmor::ExportMboxFile(live.Dbi().TblEMail.Table(), *live.Dbi().Main.tblAttachments, keys, files[0]);
    std::printf("%zu messages written to %s\n", written, files[0].c_str());
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  return 0;
}

TCommandRegistration reg("export-mbox", "export-mbox (--folder KEY | --keys LIST) FILE",
                         "write the mail of a folder, or the mails named, to a new mbox file", RunExportMbox);

}  // namespace
}  // namespace velmorctl
