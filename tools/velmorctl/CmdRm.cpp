// velmorctl rm KEYS [--for-good]: moves mail (with its replies) into the bin
// of its folder, or deletes it for good. Mail already in a bin is deleted
// only with --for-good.
#include "LiveSession.h"

#include "message/MailCommands.h"

namespace velmorctl {
namespace {

int RunRm(TArgs& args) {
  const bool forGood = args.Flag("--for-good");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::DeleteMail(s.Dbi().TblEMail, keys, forGood ? velmor::TDeleteMode::ForGood : velmor::TDeleteMode::IntoBin);
  return 0;
}

TCommandRegistration reg("rm", "rm KEYS [--for-good]", "move mail into the bin, or delete it for good", RunRm);

}  // namespace
}  // namespace velmorctl
