// velmorctl list --folder KEY [--json]: the mail of a folder as its tree of
// threads, in the folder's sort order.
#include "LiveSession.h"

#include "message/MailCommands.h"
#include "store/FieldNames.h"

#include <cstdio>

namespace velmorctl {
namespace {

// Prints the folder's threads either as indented text or as a JSON array of objects, one per mail.
int RunList(TArgs& args) {
  const int64_t folder = ParseKeyOption(args.Option("--folder"), "--folder");
  const bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("list takes no arguments");
  TLiveSession s(args);
  // The folder tree is set to the folder before the walk. The callback reads each field from the
  // tree's current record, with depth telling how deep the record lies in its thread.
  velmor::TMFolderTree& t = s.Dbi().TblFolEMail;
  t.SetFolder(folder);
  // All output is collected in one string and written at the end, so nothing is printed if the
  // walk throws.
  std::string out = json ? "[" : "";
  bool first = true;
  velmor::WalkThreads(t, [&](int depth) {
    // Reads a named field of the current record as text.
    auto str = [&](const char* f) { return t.FieldByName(f).AsString(); };
    const bool unread = t.FieldByName(velmor::fld::Unread).AsBoolean();
    if (json) {
      // Puts a comma before every object except the first.
      out += first ? "" : ", ";
      out += TJsonObject()
                 .Int("key", t.GetRecKey())
                 .Int("folder", t.GetFolderKey())
                 .Int("parent", t.GetParentKey())
                 .Int("depth", depth)
                 .Str("subject", str("Subject"))
                 .Str("from", str("Sender"))
                 .Str("to", str("Receiver"))
                 .Date("date", t.FieldByName(velmor::fld::SendDateTime).AsFloat())
                 .Date("created", t.FieldByName(velmor::fld::CreateDateTime).AsFloat())
                 .Int("priority", t.FieldByName(velmor::fld::Priority).AsInteger())
                 .Bool("unread", unread)
                 .Bool("received", t.FieldByName(velmor::fld::Received).AsBoolean())
                 .Bool("hasAttachments", t.FieldByName(velmor::fld::Attachments).AsBoolean())
                 .Text();
    } else {
      // Two spaces per depth level, then the key, then a star for unread mail. An unread reply at
      // depth 1 with key 42 prints "  42 * Subject — Sender".
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(t.GetRecKey()) +
             (unread ? " * " : "   ") + str("Subject") + " — " + str("Sender") + "\n";
    }
    first = false;
  });
  // An empty folder prints "[]" in JSON mode and nothing in text mode.
  if (json) out += "]\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("list", "list --folder KEY [--json]", "the mail of a folder as a tree of threads", RunList);

}  // namespace
}  // namespace velmorctl
