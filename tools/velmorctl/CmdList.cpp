// velmorctl list --folder KEY [--json]: the mail of a folder as its tree of
// threads, in the folder's sort order.
#include "LiveSession.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunList(TArgs& args) {
  const int64_t folder = ParseKeyOption(args.Option("--folder"), "--folder");
  const bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("list takes no arguments");
  TLiveSession s(args);
  velmor::TMFolderTree& t = s.Dbi().TblFolEMail;
  t.SetFolder(folder);
  std::string out = json ? "[" : "";
  bool first = true;
  auto row = [&](int depth) {
    auto str = [&](const char* f) { return t.FieldByName(f).AsString(); };
    if (json) {
      out += first ? "" : ", ";
      out += "{\"key\": " + std::to_string(t.GetRecKey()) + ", \"parent\": " + std::to_string(t.GetParentKey()) +
             ", \"depth\": " + std::to_string(depth) + ", \"subject\": " + JsonString(str("Subject")) +
             ", \"sender\": " + JsonString(str("Sender")) + ", \"receiver\": " + JsonString(str("Receiver")) +
             ", \"created\": " + std::to_string(t.FieldByName("CreateDateTime").AsFloat()) +
             ", \"sent\": " + std::to_string(t.FieldByName("SendDateTime").AsFloat()) +
             ", \"flags\": " + std::to_string(t.FieldByName("Flags").AsInteger()) +
             ", \"unread\": " + (t.FieldByName("Unread").AsBoolean() ? "true" : "false") + "}";
    } else {
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(t.GetRecKey()) +
             (t.FieldByName("Unread").AsBoolean() ? " * " : "   ") + str("Subject") + " — " + str("Sender") + "\n";
    }
    first = false;
  };
  // Children of each record, depth first (bounded against damaged trees).
  std::function<void(int64_t, int)> children = [&](int64_t parent, int depth) {
    std::vector<int64_t> kids;
    for (t.ApplyChildRange(parent); !t.IsEof(); t.Next()) kids.push_back(t.GetRecKey());
    for (int64_t k : kids) {
      if (!t.LocateChild(k)) continue;
      row(depth);
      if (depth < 256) children(k, depth + 1);
      t.ApplyChildRange(parent);
    }
  };
  std::vector<int64_t> tops;
  for (t.FirstTop(); !t.IsEof(); t.NextTop()) tops.push_back(t.GetRecKey());
  for (int64_t k : tops) {
    if (!t.LocateTop(k)) continue;
    row(0);
    children(k, 1);
  }
  if (json) out += "]\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

TCommandRegistration reg("list", "list --folder KEY [--json]", "the mail of a folder as a tree of threads", RunList);

}  // namespace
}  // namespace velmorctl
