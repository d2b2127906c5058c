// velmorctl reindex: rebuilds the store's text index from its mail, in one
// transaction, printing the progress to standard error.
#include "CmdStoreKeys.h"
#include "Command.h"

#include "store/StoreSchema.h"
#include "store/TextIndex.h"

#include <chrono>
#include <cstdio>

namespace velmorctl {
namespace {

int RunReindex(TArgs& args) {
  const bool quiet = args.Flag("--quiet");
  if (!args.Positionals().empty()) throw EUsage("reindex takes no arguments");
  velmor::TKeyListProvider keys = StoreKeysFor(args);
  velmor::TStoreDb db(args.DataDir(), keys);
  // An older store gets its index (and whatever else is due) here first.
  velmor::UpgradeStore(db);
  const auto start = std::chrono::steady_clock::now();
  int lastPercent = -1;
  velmor::BuildTextIndex(db, [&](int64_t done, int64_t total) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (quiet || percent == lastPercent) return;
    lastPercent = percent;
    std::fprintf(stderr, "\rindexing: %lld of %lld (%d%%)", static_cast<long long>(done),
                 static_cast<long long>(total), percent);
    std::fflush(stderr);
  });
  if (!quiet && lastPercent >= 0) std::fputc('\n', stderr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("The text index was rebuilt in %.1f s; it takes %lld bytes.\n", seconds,
              static_cast<long long>(velmor::TextIndexBytes(db)));
  return 0;
}

TCommandRegistration reg("reindex", "reindex [--quiet]",
                         "rebuild the text index of the store from its mail (progress on standard error)",
                         RunReindex);

}  // namespace
}  // namespace velmorctl
