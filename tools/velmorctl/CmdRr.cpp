// velmorctl rr [--json]: the Recently Received list as the program would load
// it (entries of deleted mail and, with "RemoveAfterDays", old ones left out).
#include "LiveSession.h"
#include "store/FieldNames.h"

#include <cstdio>

namespace velmorctl {
namespace {

// Loads the Recently Received list into the TblRREMail view and walks it with FirstTop and
// NextTop. With --json it prints one array of objects with keys, folder, subject, sender, lock and
// added date. Otherwise it prints one line per entry: the key, then "[locked]" when the entry is
// locked, then the subject.
int RunRr(TArgs& args) {
  const bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("rr takes no arguments");
  TLiveSession s(args);
  s.Dbi().RecentlyReceived().Load(s.Db());
  velmor::TMMemTree& view = s.Dbi().TblRREMail;
  std::string out = json ? "[" : "";
  bool first = true;
  for (view.FirstTop(); !view.IsEof(); view.NextTop()) {
    const velmor::TMViewRow* r = view.CurrentRow();
    const std::string subject = view.FieldByName(velmor::fld::Subject).AsString();
    if (json) {
      // No comma goes before the first entry, and one goes before each later entry.
      out += first ? "" : ", ";
      out += TJsonObject()
                 .Int("key", r->recKey)
                 .Int("root", r->rootKey)
                 .Int("folder", view.GetFolderKey())
                 .Str("subject", subject)
                 .Str("from", view.FieldByName(velmor::fld::Sender).AsString())
                 .Bool("locked", r->lockInRR)
                 .Date("added", r->rrAdded)
                 .Text();
    } else {
      out += std::to_string(r->recKey) + (r->lockInRR ? " [locked] " : " ") + subject + "\n";
    }
    // Cleared after every row, in text mode too, where it has no effect.
    first = false;
  }
  if (json) out += "]\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("rr", "rr [--json]", "the Recently Received list", RunRr);

}  // namespace
}  // namespace velmorctl
