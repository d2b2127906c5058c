// velmorctl build KEY: prints the outgoing MIME text of a stored mail.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "mime/LineText.h"
#include "message/MessageBuild.h"

#include <cstdio>

namespace velmorctl {
namespace {

// Exactly one positional is taken, and ParseKeys turns it into the mail key.
int RunBuild(TArgs& args) {
  std::vector<std::string> pos = args.Positionals();
  if (pos.size() != 1) throw EUsage("build needs one KEY");
  int64_t key = ParseKeys({pos[0]}).front();
  TLiveSession live(args);
  // Locate positions the mail table on the record that BuildMimeText then reads, so it must come
  // first. An unknown key writes to standard error and exits with 1.
  if (!live.Dbi().TblEMail.Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
    return 1;
  }
  velmor::TStringList lines;
  velmor::BuildMimeText(live.Dbi().TblEMail.Table(), *live.Dbi().Main.tblAttachments, lines);
  // The lines are joined with "\n" and written as raw bytes.
  std::string text = velmor::JoinLines(lines, "\n");
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

TCommandRegistration reg("build", "build KEY", "print the outgoing MIME text of a stored mail", RunBuild);

}  // namespace
}  // namespace velmorctl
