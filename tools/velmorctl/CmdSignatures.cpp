// velmorctl signatures: the signature files of a data directory, changed
// through the same list and commit as the signature dialog.
#include "Command.h"

#include "app/Signatures.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "text/TextUtils.h"

#include <cstdio>
#include <iostream>
#include <iterator>

namespace velmorctl {
namespace {

// Matches the title case-insensitively against the signature files on disk, not against a
// TSignatureList. So "add" refuses a title that already has a file, yet an offered row with no
// file, such as "Standard", can still be found and filled.
bool IsStored(const std::string& dataDir, const std::string& title) {
  for (const std::string& t : velmor::ListSignatures(dataDir))
    if (velmor::EqualsNoCase(t, title)) return true;
  return false;
}

// A problem with the whole commit prints only its message and stops there. Otherwise every
// per-signature failure is printed, and the result is 1 when there was any.
int Commit(velmor::TSignatureList& list) {
  velmor::TSignatureCommitResult r = list.Commit();
  if (r.problem) {
    std::fprintf(stderr, "velmorctl: %s\n", r.problem->message.c_str());
    return 1;
  }
  for (const velmor::TSignatureProblem& f : r.failures) std::fprintf(stderr, "velmorctl: %s\n", f.message.c_str());
  return r.failures.empty() ? 0 : 1;
}

int RunSignatures(TArgs& args) {
  // --file must be taken out before Positionals runs, because Positionals rejects any "--option"
  // still left in the arguments.
  std::optional<std::string> file = args.Option("--file");
  std::vector<std::string> pos = args.Positionals();
  if (pos.empty()) throw EUsage("signatures needs list, add or rm");
  const std::string& verb = pos[0];
  if (verb == "list") {
    if (pos.size() != 1) throw EUsage("signatures list takes no arguments");
    for (const std::string& t : velmor::ListSignatures(args.DataDir())) std::printf("%s\n", t.c_str());
    return 0;
  }
  // Both add and rm need exactly one title. For example, "add Work Home" gives three positionals
  // and is a usage error. An unknown verb with no title also ends here, with "needs one TITLE".
  if (pos.size() != 2) throw EUsage("signatures " + verb + " needs one TITLE");
  const std::string& title = pos[1];
  if (verb == "add") {
    if (IsStored(args.DataDir(), title)) {
      std::fprintf(stderr, "velmorctl: there is already a signature titled \"%s\"\n", title.c_str());
      return 1;
    }
    std::string text;
    if (file) {
      if (!velmor::ReadWholeFile(*file, text)) {
        std::fprintf(stderr, "velmorctl: cannot read %s\n", file->c_str());
        return 1;
      }
    } else {
      // Without --file, all of standard input up to end of file becomes the text, newlines
      // included and untrimmed.
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    velmor::TSignatureList list(args.DataDir());
    // The offered "Standard" row has no file yet: adding "Standard" fills it.
    std::optional<size_t> row = list.Find(title);
    if (!row) {
      row = list.Add();
      list.SetTitle(*row, title);
    }
    list.SetText(*row, text);
    return Commit(list);
  }
  if (verb == "rm") {
    if (!IsStored(args.DataDir(), title)) {
      std::fprintf(stderr, "velmorctl: there is no signature titled \"%s\"\n", title.c_str());
      return 1;
    }
    velmor::TSignatureList list(args.DataDir());
    list.Delete(*list.Find(title));
    return Commit(list);
  }
  // Reached only by a verb other than list, add or rm that was given exactly one title.
  throw EUsage("unknown signatures command '" + verb + "'");
}

TCommandRegistration reg("signatures", "signatures list|add TITLE [--file F]|rm TITLE",
                         "list, add (text from F or stdin) or remove signatures in the data directory",
                         RunSignatures);

}  // namespace
}  // namespace velmorctl
