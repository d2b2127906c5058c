// velmorctl import-mbox FILE --folder KEY [--thread]: stores every message of
// an mbox file as read mail in the folder and prints how many were found and
// stored, and the speed. With --thread each message is put under its thread
// parent in the folder as the analyzer finds it for downloaded mail (by
// In-Reply-To, else by a reply subject through the subject checksum index).
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "mime/FileError.h"
#include "mime/MessageImport.h"
#include "filing/MessageFiler.h"
#include "message/MessageStore.h"

#include <chrono>
#include <cstdio>

namespace velmorctl {
namespace {

int RunImportMbox(TArgs& args) {
  std::optional<std::string> folderText = args.Option("--folder");
  bool thread = args.Flag("--thread");
  std::vector<std::string> files = args.Positionals();
  if (!folderText || files.size() != 1) throw EUsage("import-mbox needs --folder KEY and one FILE");
  int64_t folder = ParseKeyOption(folderText, "--folder");
  TLiveSession live(args);
  if (!MailFolderExists(live.Db(), folder)) {
    std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(folder));
    return 1;
  }
  velmor::TMessageStore store(live.Dbi().TblEMail, *live.Dbi().Main.tblAttachments,
                              velmor::ReadAccountAddresses(live.Db()));
  if (thread) store.SetThreadParentFinder(velmor::AnalyzerThreadParent);
  velmor::TMboxImportOptions options;
  options.tryThread = thread;
  auto start = std::chrono::steady_clock::now();
  velmor::TMboxImportResult result;
  try {
    result = velmor::ImportMboxFile(store, files[0], folder, options);
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu messages found, %llu stored\n", static_cast<unsigned long long>(result.found),
              static_cast<unsigned long long>(result.stored));
  if (result.truncated)
    std::printf("%llu messages were too long and were stored cut short\n",
                static_cast<unsigned long long>(result.truncated));
  if (seconds > 0)
    std::printf("%.1f seconds, %.0f messages per second\n", seconds, static_cast<double>(result.found) / seconds);
  return 0;
}

TCommandRegistration reg("import-mbox", "import-mbox FILE --folder KEY [--thread]",
                         "store the messages of an mbox file as mail in a folder", RunImportMbox);

}  // namespace
}  // namespace velmorctl
