// velmorctl search: runs one mail search on its own thread and connection,
// as the find window does, and prints each hit as soon as it is found.
#include "CmdStoreKeys.h"
#include "Command.h"

#include "text/TextUtils.h"
#include "platform/DateTime.h"
#include "search/MailSearch.h"
#include "search/SearchText.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace velmorctl {
namespace {

using velmor::TDateTime;

// A date written exactly as YYYY-MM-DD, as local midnight.
TDateTime ParseDateOption(const std::string& option, const std::string& text) {
  // Parses exactly count characters as a decimal number and fails if any are left over. from_chars
  // accepts a leading '-', which is why the first character of each group is checked separately to
  // be a digit.
  auto digits = [&](size_t from, size_t count, int& out) {
    const char* first = text.data() + from;
    auto [end, ec] = std::from_chars(first, first + count, out);
    return ec == std::errc() && end == first + count;
  };
  int y = 0, m = 0, d = 0;
  // The shape is checked first, so the indexing below never reads past the string.
  const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-';
  if (!shaped || !velmor::IsAsciiDigit(text[0]) || !velmor::IsAsciiDigit(text[5]) ||
      !velmor::IsAsciiDigit(text[8]) || !digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d) ||
      !velmor::IsValidDate(y, m, d))
    throw EUsage(option + " needs a date written as YYYY-MM-DD, not '" + text + "'");
  // The time parts are all zero, so the result is the start of that day.
  return velmor::EncodeDateTime(velmor::TDateParts{y, m, d, 0, 0, 0, 0});
}

// The whole text must be one number within lo to hi, both ends included. "", "12x", "+5" and
// values out of int64 range are all refused.
int64_t ParseNumberOption(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    throw EUsage(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                 ", not '" + text + "'");
  return v;
}

// --fields: comma-separated names. Receiver, CC and BCC are one criterion:
// naming any of them searches all three.
void ApplyFields(const std::string& list, velmor::TSearchCriteria& c) {
  size_t pos = 0;
  // The loop runs while pos <= size, so a list ends on its last name. "subject,body" yields
  // "subject", then "body", then pos 13 > 12 stops it. A trailing comma or an empty list yields an
  // empty name, refused as unknown. Names are trimmed but matched case-sensitively.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = velmor::Trim(std::string_view(list).substr(pos, comma - pos));
    if (name == "subject") c.InSubject = true;
    else if (name == "sender") c.InSender = true;
    else if (name == "receiver" || name == "cc" || name == "bcc") c.InAddresses = true;
    else if (name == "header") c.InHeader = true;
    else if (name == "body") c.InText = true;
    else if (name == "attachments") c.InAttachNames = true;
    else
      throw EUsage("unknown field '" + name +
                   "' in --fields (subject, sender, receiver, cc, bcc, header, body, attachments)");
    pos = comma + 1;
  }
}

// Prints one line per hit and flushes at once, so whatever reads the output sees each hit as it is
// found, not at exit.
void PrintHit(const velmor::TSearchHit& h, bool json) {
  std::string line;
  if (json) {
    line = TJsonObject()
               .Int("key", h.RecKey)
               .Int("folder", h.Folder)
               .Str("folderName", h.FolderName)
               .Str("foundIn", velmor::FoundInText(h.FoundIn))
               .Date("date", h.SendDateTime)
               .Int("priority", h.Priority)
               .Bool("unread", h.Unread)
               .Bool("received", h.Received)
               .Bool("hasAttachments", h.Attachments)
               .Str("correspondent", h.Correspondent)
               .Str("subject", h.Subject)
               .Text() +
           "\n";
  } else {
    line = LocalDateTimeText(h.SendDateTime) + "\t" + std::to_string(h.RecKey) + "\t" + h.FolderName + "\t" +
           velmor::FoundInText(h.FoundIn) + "\t" + h.Correspondent + "\t" + h.Subject + "\n";
  }
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

velmor::TSearchCriteria CriteriaFrom(TArgs& args) {
  velmor::TSearchCriteria c;
  // Trimmed, so text of blanks only counts as no text for the checks below.
  c.FindText = velmor::Trim(args.Option("--text").value_or(""));
  const std::optional<std::string> fields = args.Option("--fields");
  const std::optional<std::string> since = args.Option("--since"), until = args.Option("--until"),
                                   weeks = args.Option("--weeks"), folder = args.Option("--folder");
  std::string correspondents;
  // Each repeated --correspondent is joined with ", " into one string.
  for (const std::string& a : args.Options("--correspondent")) correspondents += (correspondents.empty() ? "" : ", ") + a;
  c.Correspondents = correspondents;
  c.UsePattern = args.Flag("--pattern");
  c.OnlyUnread = args.Flag("--unread");
  c.OnlyRead = args.Flag("--read");
  c.OnlyReceived = args.Flag("--received");
  c.OnlySent = args.Flag("--sent");
  c.OnlyHighPriority = args.Flag("--high");
  c.OnlyDrafts = args.Flag("--drafts");
  c.OnlyWithAttachments = args.Flag("--attachments");
  c.WithSubFolders = args.Flag("--recursive");
  c.WithBins = args.Flag("--bins");

  if (fields) {
    if (c.FindText.empty()) throw EUsage("--fields needs --text");
    ApplyFields(*fields, c);
  } else {
    // Without --fields, the search covers the subject and the body.
    c.InSubject = c.InText = true;
  }
  if (c.UsePattern) {
    if (c.FindText.empty()) throw EUsage("--pattern needs --text");
    // The pattern is compiled once here, so a bad pattern becomes a usage error before any thread
    // starts.
    velmor::TSearchText probe(c.FindText, true);
    if (!probe.PatternError().empty()) throw EUsage("the pattern does not compile: " + probe.PatternError());
  }
  if (weeks && (since || until)) throw EUsage("--weeks cannot be combined with --since or --until");
  if (since || until) {
    c.DateMode = velmor::TDateMode::Between;
    // An open end defaults to year 1 or to year 9999. Equal dates pass the check below.
    c.FromDate = since ? ParseDateOption("--since", *since) : velmor::EncodeDateTime({1, 1, 1});
    c.ToDate = until ? ParseDateOption("--until", *until) : velmor::EncodeDateTime({9999, 12, 31});
    if (c.FromDate > c.ToDate) throw EUsage("--since lies after --until");
  } else if (weeks) {
    c.DateMode = velmor::TDateMode::WithinWeeks;
    // Weeks are limited to 0 through 99.
    c.Weeks = static_cast<int32_t>(ParseNumberOption("--weeks", *weeks, 0, 99));
  }
  // A folder key must be at least 1.
  if (folder) c.StartFolder = ParseNumberOption("--folder", *folder, 1, INT64_MAX);
  if (const std::optional<std::string> budget = args.Option("--step-budget")) {
    if (!c.UsePattern) throw EUsage("--step-budget needs --pattern");
    // 0: no limit.
    c.PatternStepBudget = static_cast<uint64_t>(ParseNumberOption("--step-budget", *budget, 0, INT64_MAX));
  }
  // --no-index turns the text index off, and the search then reads every mail.
  c.UseTextIndex = !args.Flag("--no-index");
  return c;
}

// All criteria and arguments are checked before anything touches the store.
int RunSearch(TArgs& args) {
  const velmor::TSearchCriteria criteria = CriteriaFrom(args);
  const bool json = args.Flag("--json");
  if (!args.Positionals().empty()) throw EUsage("search takes no arguments besides its options");

  velmor::TKeyListProvider keys = StoreKeysFor(args);
  // TEMailSearcher runs on its own data thread "DTFind", with its own directory and key provider,
  // and fills the "TblFindEMail" set.
  velmor::TQueueDispatcher gui;
  velmor::TMDataCenter center(gui);
  velmor::TMDataThread dtFind(center, "DTFind");
  dtFind.SetDirectory(args.DataDir());
  dtFind.SetPasswordProvider(&keys);
  velmor::TMDataSet findMails("TblFindEMail");
  velmor::SetUpFindMailSet(findMails, dtFind);
  velmor::TEMailSearcher searcher(gui, dtFind, findMails);
  std::optional<velmor::TSearchSummary> summary;
  // The callbacks are handed to the searcher, which takes the dispatcher gui.
  searcher.OnFound = [json](const velmor::TSearchHit& h) { PrintHit(h, json); };
  searcher.OnEnded = [&](const velmor::TSearchSummary& s) { summary = s; };
  searcher.Start(criteria);
  // Pumps the gui dispatcher in one-second slices until the searcher no longer runs. The loop body
  // is empty because PumpUntil does the work.
  while (!gui.PumpUntil([&] { return !searcher.Running(); }, std::chrono::seconds(1))) {
  }
  // A failed search leaves through runtime_error with its error text. Hits found before the
  // failure have already been printed.
  if (summary->End == velmor::TSearchEnd::Failed) throw std::runtime_error(summary->Error);
  // Mails the pattern could not finish within its step budget are reported on standard error. The
  // status stays 0.
  if (summary->IncompleteMails > 0)
    std::fprintf(stderr, "velmorctl: %s (the pattern ran out of steps; raise --step-budget, 0 for no limit)\n",
                 velmor::IncompleteSearchText(summary->IncompleteMails).c_str());
  return 0;
}

TCommandRegistration reg(
    "search",
    "search [--text T [--pattern] [--fields LIST]] [--since DATE] [--until DATE] [--weeks N] [--unread] [--read] "
    "[--received] [--sent] [--high] [--drafts] [--attachments] [--folder KEY] [--recursive] [--bins] "
    "[--correspondent ADDR]... [--step-budget N] [--no-index] [--json]",
    "search mail and print each hit as it is found (fields: subject,sender,receiver,cc,bcc,header,body,"
    "attachments; default subject,body; receiver, cc and bcc are searched together; dates YYYY-MM-DD; "
    "--step-budget: steps a pattern may take per field, 0 for no limit; --no-index: read every mail instead of "
    "the text index's candidates)",
    RunSearch);

}  // namespace
}  // namespace velmorctl
