// velmorctl export-mbox --folder KEY FILE: writes every mail of a folder, in
// the order stored, to an mbox file (mboxrd quoting).
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "mime/FileError.h"
#include "message/MessageExport.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunExportMbox(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  std::vector<std::string> files = args.Positionals();
  if (!folderText || files.size() != 1) throw EUsage("export-mbox needs --folder KEY and one FILE");
  int64_t folder = ParseKeyOption(folderText, "--folder");
  TLiveSession live(args);
  if (!MailFolderExists(live.Db(), folder)) {
    std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(folder));
    return 1;
  }
  try {
    size_t written = velmor::ExportSelectedAsMbox(live.Dbi().TblEMail.Table(), *live.Dbi().Main.tblAttachments,
                                                  velmor::MailKeysOfFolder(live.Db(), folder), files[0]);
    std::printf("%zu messages written to %s\n", written, files[0].c_str());
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  return 0;
}

TCommandRegistration reg("export-mbox", "export-mbox --folder KEY FILE",
                         "write the mail of a folder to an mbox file", RunExportMbox);

}  // namespace
}  // namespace velmorctl
