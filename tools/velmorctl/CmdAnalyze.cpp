// velmorctl analyze [--repair] [--vcard-is-att] [--json]: runs the eight
// analysis steps over the store. Without --repair nothing is written: the
// steps report what they would mend. Progress goes to standard error (a
// line per step and ten percent), the log to standard output (or the JSON
// object with --json).
// Exit status: 0 when the store is sound or was repaired, 1 when a check
// found faults (or the run was canceled or failed).
#include "CmdStoreKeys.h"
#include "Command.h"

#include "maintenance/Analysis.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunAnalyze(TArgs& args) {
  const bool repair = args.Flag("--repair");
  const bool json = args.Flag("--json");
  const bool vcardIsAtt = args.Flag("--vcard-is-att");
  if (!args.Positionals().empty()) throw EUsage("analyze takes no arguments");
  velmor::TKeyListProvider keys = StoreKeysFor(args);
  velmor::TRepairContext::TOptions options;
  options.Repair = repair;
  options.VCardIsAtt = vcardIsAtt;
  velmor::TAnalysis analysis(args.DataDir(), keys, options);
  std::string shownCaption;
  int shownTenth = -1;
  analysis.OnProgress = [&](const velmor::TAnalysisProgress& p) {
    if (p.Caption.empty()) return;
    if (p.Caption != shownCaption || p.StepPercent / 10 != shownTenth) {
      shownCaption = p.Caption;
      shownTenth = p.StepPercent / 10;
      std::fprintf(stderr, "[%3d%%] %s: %d%%\n", p.WholePercent, p.Caption.c_str(), p.StepPercent);
    }
  };
  if (!json)
    analysis.OnLog = [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    };

  velmor::TAnalysisResult result;
  std::string error;
  try {
    result = analysis.Run();
  } catch (const velmor::EVelmor& e) {
    error = e.what();
  }
  const bool sound = error.empty() && !result.Canceled && !result.Damaged && result.Findings() == 0;
  const bool repaired = error.empty() && !result.Canceled && repair;
  if (json) {
    std::string log = "[", steps = "[";
    for (const std::string& line : analysis.Log()) log += (log.size() > 1 ? ", " : "") + JsonString(line);
    for (const velmor::TAnalysisStepResult& s : result.Steps) {
      steps += (steps.size() > 1 ? ", " : "") + TJsonObject()
                                                   .Str("caption", s.Caption)
                                                   .Bool("ran", s.Ran)
                                                   .Int("findings", s.Findings)
                                                   .Raw("seconds", std::to_string(s.Seconds))
                                                   .Text();
    }
    TJsonObject out;
    out.Bool("sound", sound).Bool("repaired", repaired).Bool("canceled", result.Canceled);
    out.Int("findings", result.Findings()).Raw("seconds", std::to_string(result.Seconds));
    out.Raw("steps", steps + "]").Raw("log", log + "]");
    if (!error.empty()) out.Str("error", error);
    std::printf("%s\n", out.Text().c_str());
  } else {
    for (const velmor::TAnalysisStepResult& s : result.Steps)
      if (s.Ran)
        std::printf("  %-32s %6lld %s %.3f s\n", s.Caption.c_str(), static_cast<long long>(s.Findings),
                    repair ? "mended" : "found", s.Seconds);
    if (!error.empty()) std::fprintf(stderr, "velmorctl analyze: %s\n", error.c_str());
    std::printf("%s\n", sound ? "The store is sound." : repaired ? "The store was repaired." : "The store has faults.");
  }
  return sound || repaired ? 0 : 1;
}

TCommandRegistration reg("analyze", "analyze [--repair] [--vcard-is-att] [--json]",
                         "check the store (and with --repair mend it): structure, folders, links, counters; "
                         "exit 0 when sound or repaired",
                         RunAnalyze);

}  // namespace
}  // namespace velmorctl
