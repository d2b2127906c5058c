// velmorctl export-eml KEY FILE: writes one stored mail as a message file.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "mime/FileError.h"
#include "message/MessageExport.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunExportEml(TArgs& args) {
  std::vector<std::string> pos = args.Positionals();
  if (pos.size() != 2) throw EUsage("export-eml needs KEY and FILE");
  int64_t key = ParseKeys({pos[0]}).front();
  TLiveSession live(args);
  if (!live.Dbi().TblEMail.Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
    return 1;
  }
  try {
    velmor::ExportMailAsText(live.Dbi().TblEMail.Table(), *live.Dbi().Main.tblAttachments, pos[1]);
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  return 0;
}

TCommandRegistration reg("export-eml", "export-eml KEY FILE", "write one stored mail to a message file",
                         RunExportEml);

}  // namespace
}  // namespace velmorctl
