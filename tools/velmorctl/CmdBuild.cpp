// velmorctl build KEY: prints the outgoing MIME text of a stored mail.
#include "CmdMailSession.h"

#include "message/LineText.h"
#include "message/MessageBuild.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunBuild(TArgs& args) {
  std::vector<std::string> pos = args.Positionals();
  if (pos.size() != 1) throw EUsage("build needs one KEY");
  int64_t key = ParseKey(pos[0], "KEY");
  TCmdMailSession cmd(args);
  velmor::TMailSession& store = cmd.session;
  if (!store.Mails().Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
    return 1;
  }
  velmor::TStringList lines;
  velmor::BuildMimeText(store.Mails().Table(), store.Attachments(), lines);
  std::string text = velmor::JoinLines(lines, "\n");
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

TCommandRegistration reg("build", "build KEY", "print the outgoing MIME text of a stored mail", RunBuild);

}  // namespace
}  // namespace velmorctl
