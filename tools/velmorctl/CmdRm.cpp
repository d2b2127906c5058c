// velmorctl rm KEYS [--for-good]: moves mail (with its replies) into the bin
// of its folder, or deletes it for good. Mail already in a bin is deleted
// only with --for-good.
#include "LiveSession.h"

#include "store/StoreFolders.h"
#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunRm(TArgs& args) {
  const bool forGood = args.Flag("--for-good");
  const std::vector<int64_t> keys = ParseKeys(args.Positionals());
  TLiveSession s(args);
  velmor::TMDataTree& mail = s.Dbi().TblEMail;
  velmor::TMTable& folders = *s.Dbi().Main.tblAllFolders;
  mail.ClearSelection();
  for (int64_t k : keys) {
    if (!mail.Locate(k)) throw velmor::EVelmor("No such mail: " + std::to_string(k), "Nothing was removed.", "rm");
    if (!forGood && folders.Locate(mail.GetFolderKey()) && folders.FieldByName("RecType").AsInteger() == velmor::rtBinFolder)
      throw velmor::EVelmor("Mail " + std::to_string(k) + " is in a bin already",
                            "Use --for-good to delete it.", "rm");
    mail.AddSelected(k);
  }
  if (forGood) {
    mail.DeleteSelected();
    return 0;
  }
  // Each mail goes into the bin of its own folder.
  for (int64_t k : keys) {
    if (!mail.IsSelected(k) || !mail.Locate(k)) continue;  // went with its thread
    mail.MoveToFolder(velmor::GetTrashCan(s.Db(), mail.GetFolderKey()));
  }
  return 0;
}

TCommandRegistration reg("rm", "rm KEYS [--for-good]", "move mail into the bin, or delete it for good", RunRm);

}  // namespace
}  // namespace velmorctl
