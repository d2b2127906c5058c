// velmorctl mv KEYS --to FOLDER: moves mail (with the replies below it) into
// a mail folder or bin, in one transaction.
#include "LiveSession.h"

#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunMv(TArgs& args) {
  const int64_t to = ParseKeyOption(args.Option("--to"), "--to");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::TMTable& folders = *s.Dbi().Main.tblAllFolders;
  if (!folders.Locate(to) || folders.FieldByName("RecType").AsInteger() > velmor::rtBinFolder)
    throw velmor::EVelmor("No such mail folder or bin: " + std::to_string(to), "Nothing was moved.", "mv");
  velmor::TMDataTree& mail = s.Dbi().TblEMail;
  mail.ClearSelection();
  for (int64_t k : keys) {
    if (!mail.Locate(k)) throw velmor::EVelmor("No such mail: " + std::to_string(k), "Nothing was moved.", "mv");
    mail.AddSelected(k);
  }
  mail.MoveSelectedToFolder(to);
  return 0;
}

TCommandRegistration reg("mv", "mv KEYS --to FOLDER", "move mail with its replies into another folder", RunMv);

}  // namespace
}  // namespace velmorctl
