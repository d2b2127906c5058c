// The store analysis against a bare PRAGMA integrity_check of the same file
// in the same run: the whole repair run (all eight steps, nothing to mend),
// its time per step, and the ratio of the two.
//
// usage: bench_analyze DATA_DIR [PASSWORD]
//
// Build the store first, for example:
//   python3 ../shared/tools/gen_corpus.py mbox /tmp/c.mbox 100000
//   velmorctl --data /tmp/bench init
//   velmorctl --data /tmp/bench import-mbox /tmp/c.mbox --folder 1 --thread
// The integrity check is timed on its own connection (key derivation
// included, as every step of the analysis opens its own connection too).
#include "maintenance/Analysis.h"
#include "maintenance/StoreSalvage.h"
#include "store/StoreKey.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace velmor;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_analyze DATA_DIR [PASSWORD]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string key = MakeStoreKey(argc > 2 ? argv[2] : "");
  try {
    double bare = 0;
    int64_t mails = 0;
    {
      const auto start = Clock::now();
      TFixedKeyProvider keys(key);
      TStoreDb db(dir, keys);
      const double open = Seconds(start);
      TIntegrityReport report = CheckIntegrity(db);
      bare = Seconds(start);
      TStoreStatement count(db, "SELECT count(*) FROM main.Mail");
      mails = count.Step() ? count.Int(0) : 0;
      std::printf("store: %lld mails; integrity_check %s in %.3f s (of which opening %.3f s)\n",
                  static_cast<long long>(mails), report.Ok ? "ok" : "NOT ok", bare, open);
    }
    TFixedKeyProvider keys(key);
    TAnalysis analysis(dir, keys, {});
    TAnalysisResult result = analysis.Run();
    std::printf("analysis (repair, nothing to mend): %.3f s = %.2f x integrity_check\n", result.Seconds,
                result.Seconds / bare);
    for (const TAnalysisStepResult& s : result.Steps)
      std::printf("  %-32s %8.3f s  %5.1f %%  findings %lld\n", s.Caption.c_str(), s.Seconds,
                  100 * s.Seconds / result.Seconds, static_cast<long long>(s.Findings));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_analyze: %s\n", e.what());
    return 1;
  }
  return 0;
}
