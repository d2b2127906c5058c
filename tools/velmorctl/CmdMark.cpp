// velmorctl mark KEYS --read|--unread: sets the unread flag of mail.
#include "LiveSession.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunMark(TArgs& args) {
  const bool read = args.Flag("--read");
  const bool unread = args.Flag("--unread");
  if (read == unread) throw EUsage("mark needs exactly one of --read and --unread");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::TMDataTree& mail = s.Dbi().TblEMail;
  for (int64_t k : keys) {
    if (!mail.Locate(k)) throw velmor::EVelmor("No such mail: " + std::to_string(k), "", "mark");
    mail.Edit();
    mail.FieldByName("Unread").SetAsBoolean(unread);
    mail.Post();
  }
  return 0;
}

TCommandRegistration reg("mark", "mark KEYS --read|--unread", "mark mail read or unread", RunMark);

}  // namespace
}  // namespace velmorctl
