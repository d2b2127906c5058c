// velmorctl import discover [--json]: the mailboxes of Outlook Express,
// Eudora, Netscape and PocoMail found in the user's Wine prefixes.
// velmorctl import oe|eudora|netscape|pocomail PATH [--folder KEY]
// [--new-folder NAME] [--no-thread]: imports a mailbox directory (for
// Outlook Express also a single .dbx file) with its folder tree into folder
// KEY (default 1, In) or into a new folder of that name inside it, and prints
// per folder how many messages were found, stored and not readable. Ctrl-C
// stops between messages; what was imported stays.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "import/DbxFile.h"
#include "import/Discovery.h"
#include "import/OE5Importer.h"
#include "message/MessageStore.h"
#include "mime/FileError.h"
#include "store/StoreFolders.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmorctl {
namespace {

// Set by the SIGINT handler and read by the import through control.stop; being lock-free makes
// storing it from a signal handler allowed.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// C linkage for std::signal; it only sets the flag, and the import checks it between messages.
extern "C" void OnInterrupt(int) { gStop.store(true); }

// An unset variable becomes an empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Everything the subcommands use, read once in RunImport; each subcommand rejects what does not
// apply to it.
struct TImportArgs {
  bool json = false;
  std::optional<std::string> folder, newFolder;
  bool noThread = false;
  std::vector<std::string> pos;
};

// Searches from HOME and WINEPREFIX; JSON gives one object with a mailboxes array and is the only
// form that shows the prefix, text gives a tab-separated line per mailbox.
int RunDiscover(const TImportArgs& a) {
  bool json = a.json;
  if (a.pos.size() != 1 || a.folder || a.newFolder || a.noThread)
    throw EUsage("import discover takes no further arguments but --json");
  std::vector<velmor::TDiscoveredMailbox> found = velmor::DiscoverMailboxes(Env("HOME"), Env("WINEPREFIX"));
  if (json) {
    std::string list;
    for (const auto& m : found) {
      list += (list.empty() ? "" : ", ") + TJsonObject()
                                               .Str("program", m.program)
                                               .Str("prefix", m.prefix)
                                               .Str("path", m.db.path)
                                               .Str("name", m.db.name)
                                               .Str("account", m.db.account)
                                               .Text();
    }
    std::printf("%s\n", TJsonObject().Raw("mailboxes", "[" + list + "]").Text().c_str());
    return 0;
  }
  if (found.empty()) std::printf("No mailbox was found in the Wine prefixes.\n");
  for (const auto& m : found)
    std::printf("%s\t%s\t%s\t%s\n", m.program.c_str(), m.db.path.c_str(), m.db.name.c_str(), m.db.account.c_str());
  return 0;
}

// The marked-deleted count is shown only when it is not zero.
void PrintFolder(const velmor::TImportFolderResult& r) {
  std::printf("%s: %llu found, %llu stored, %llu not readable", r.name.c_str(),
              static_cast<unsigned long long>(r.found), static_cast<unsigned long long>(r.stored),
              static_cast<unsigned long long>(r.unreadable));
  if (r.skipped) std::printf(", %llu marked deleted", static_cast<unsigned long long>(r.skipped));
  std::printf("\n");
}

int RunMailbox(TArgs& args, const TImportArgs& a, const std::string& program) {
  const std::optional<std::string>& folderText = a.folder;
  const std::optional<std::string>& newFolder = a.newFolder;
  bool noThread = a.noThread;
  const std::vector<std::string>& pos = a.pos;
  if (pos.size() != 2 || a.json) throw EUsage("import " + program + " needs one PATH");
  const std::string path = pos[1];
  // Without --folder the target is folder key 1, the In folder.
  int64_t target = folderText ? ParseKeyOption(folderText, "--folder") : 1;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "velmorctl: %s does not exist\n", path.c_str());
    return 1;
  }
  // Only oe accepts a regular file (a single .dbx); everything else must be a directory, so other
  // kinds of file are refused too.
  bool singleDbx = program == "oe" && S_ISREG(st.st_mode);
  if (!singleDbx && !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "velmorctl: %s is no mailbox directory\n", path.c_str());
    return 1;
  }

  // The session opens only after the path checks, so a bad path fails without opening the store.
  TLiveSession live(args);
  if (!MailFolderExists(live.Db(), target)) {
    std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(target));
    return 1;
  }
  velmor::TMessageStore store(live.Dbi().TblEMail, *live.Dbi().Main.tblAttachments,
                              velmor::ReadAccountAddresses(live.Db()));
  velmor::TImportControl control;
  control.tryThread = !noThread;
  control.stop = &gStop;
  // Installed just before importing and left in place for the rest of the process.
  std::signal(SIGINT, OnInterrupt);

  velmor::TImportResult result;
  try {
    if (singleDbx) {
      // A failed open becomes an EFileError carrying errno so the catch below reports it like
      // other import errors.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw velmor::EFileError(path, std::error_code(errno, std::generic_category()), "import");
      velmor::TImportFolderResult r = velmor::TOE5MailImporter::ImportDbx(fd, target, store, control);
      r.name = path;
      result.folders.push_back(r);
      result.stopped = control.Stopped();
    } else {
      std::unique_ptr<velmor::TMailImporter> importer = velmor::MakeImporter(program, nullptr);
      // A directory with the program's settings file is a mailbox as the
      // program lays it out; any other directory holds the folders itself.
      std::string mailbox = importer->AddMailbox(path, true) ? importer->Item(importer->Count() - 1).path : path;
      velmor::TImpFolderTree tree;
      // Without --new-folder the tree is built under the default import folder name and created in
      // the target directly; with it, under a new folder of that name inside the target.
      bool intoIn = !newFolder.has_value();
      importer->BuildFolderTree(mailbox, tree, intoIn ? velmor::kDefaultImportFolder : *newFolder, intoIn);
      velmor::TStoreImportFolders folders(live.Db());
      std::printf("Creating folders..\n");
      int count = velmor::TMailImporter::CreateStoreFolders(tree, intoIn, intoIn ? "" : *newFolder, folders, target,
                                                           velmor::GetTrashCan(live.Db(), target));
      // The count of folders created is printed before any message is imported.
      std::printf("%d folders to import\n", count);
      // Progress text goes straight to stdout.
      control.status = [](const std::string& text) { std::printf("%s\n", text.c_str()); };
      result = importer->ImportFolders(tree, store, control);
    }
  } catch (const velmor::EVelmor& e) {
    // File and DBX errors end the import; what was stored stays.
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  // The per-folder counts are summed and printed in the same format, labelled Total.
  velmor::TImportFolderResult total;
  for (const auto& r : result.folders) {
    PrintFolder(r);
    total.found += r.found;
    total.stored += r.stored;
    total.unreadable += r.unreadable;
    total.skipped += r.skipped;
  }
  total.name = "Total";
  PrintFolder(total);
  std::printf("%s\n", result.stopped ? "Import stopped by user request" : "Import completed.");
  // A stop by Ctrl-C gives status 1 even though what was imported is kept.
  return result.stopped ? 1 : 0;
}

// The first positional picks discover or a name from ImporterNames; pos is passed on whole, so
// PATH is pos[1].
int RunImport(TArgs& args) {
  TImportArgs a;
  a.json = args.Flag("--json");
  a.folder = args.Option("--folder");
  a.newFolder = args.Option("--new-folder");
  a.noThread = args.Flag("--no-thread");
  a.pos = args.Positionals();
  if (a.pos.empty()) throw EUsage("import needs discover, oe, eudora, netscape or pocomail");
  const std::string sub = a.pos[0];
  if (sub == "discover") return RunDiscover(a);
  for (const std::string& name : velmor::ImporterNames())
    if (sub == name) return RunMailbox(args, a, name);
  throw EUsage("unknown import kind: " + sub);
}

TCommandRegistration reg("import",
                         "import discover [--json] | import oe|eudora|netscape|pocomail PATH [--folder KEY] "
                         "[--new-folder NAME] [--no-thread]",
                         "find mailboxes of other mail programs in Wine prefixes, or import one with its folders",
                         RunImport);

}  // namespace
}  // namespace velmorctl
