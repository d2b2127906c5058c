// velmorctl export-eml KEY FILE: writes one stored mail as a message file.
#include "CmdMailSession.h"

#include "message/FileError.h"
#include "message/MessageExport.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunExportEml(TArgs& args) {
  std::vector<std::string> pos = args.Positionals();
  if (pos.size() != 2) throw EUsage("export-eml needs KEY and FILE");
  int64_t key = ParseKey(pos[0], "KEY");
  TCmdMailSession cmd(args);
  velmor::TMailSession& store = cmd.session;
  if (!store.Mails().Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
    return 1;
  }
  try {
    velmor::ExportMailAsText(store.Mails().Table(), store.Attachments(), pos[1]);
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
