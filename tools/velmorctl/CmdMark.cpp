// velmorctl mark KEYS --read|--unread: sets the unread flag of mail, all of
// it or none.
#include "LiveSession.h"

#include "message/MailCommands.h"

namespace velmorctl {
namespace {

int RunMark(TArgs& args) {
  const bool read = args.Flag("--read");
  const bool unread = args.Flag("--unread");
  if (read == unread) throw EUsage("mark needs exactly one of --read and --unread");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::MarkMail(s.Dbi().TblEMail, keys, unread);
  return 0;
}

TCommandRegistration reg("mark", "mark KEYS --read|--unread", "mark mail read or unread", RunMark);

}  // namespace
}  // namespace velmorctl
