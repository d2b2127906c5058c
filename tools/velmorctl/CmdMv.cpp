// velmorctl mv KEYS --to FOLDER: moves mail (with the replies below it) into
// a mail folder or bin, in one transaction.
#include "LiveSession.h"

#include "message/MailCommands.h"

namespace velmorctl {
namespace {

int RunMv(TArgs& args) {
  const int64_t to = ParseKeyOption(args.Option("--to"), "--to");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::MoveMail(s.Dbi().TblEMail, keys, to);
  return 0;
}

TCommandRegistration reg("mv", "mv KEYS --to FOLDER", "move mail with its replies into another folder", RunMv);

}  // namespace
}  // namespace velmorctl
