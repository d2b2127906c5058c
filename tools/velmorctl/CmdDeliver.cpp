// velmorctl deliver FILES... [--account NAME] [--json]: hands each message to
// the mail analyzer exactly as downloaded mail (through the received-mail
// channel), waits until all are filed, and prints where each went: its folder
// (key and name), its mail key and its thread parent, the copies rules made,
// or that a rule deleted it. A file is one message, or an mbox file (its
// first line a "From " separator) of many. The exit status is 1 when a
// message could not be stored at all.
#include "Command.h"
#include "LiveSession.h"

#include "app/CfgSections.h"
#include "filing/MailAnalyzer.h"
#include "mime/MboxSplitter.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace velmorctl {
namespace {

// The account the messages are delivered for: remembers the keys it is told.
class TDeliverAccount final : public velmor::IReceivedMailOwner {
public:
  // OwnerName reports this name to the analyzer; RunDeliver creates the object only after
  // AccountExists matched the name.
  explicit TDeliverAccount(std::string name) : name_(std::move(name)) {}
  // The key and failure callbacks do nothing here; RunDeliver takes each outcome from the
  // analyzer's onFiled hook instead.
  void SetUIDMailKey(const std::string&, int64_t) override {}
  void FilingFailed(const std::string&, const std::string&, bool) override {}
  std::string OwnerName() const override { return name_; }

private:
  std::string name_;
};

// One message to deliver; name becomes the record's uid and labels the output, e.g. "box.mbox#3"
// for message number 3 as the splitter counts them.
struct TSource {
  std::string name;  // FILE or FILE#n
  std::string message;
};

// Leading blank lines, spaces and tabs are skipped and the next five characters must be "From ":
// "\n\nFrom a@b ..." is an mbox, "From: a@b" is not. Empty or all-blank text is taken as one
// message.
bool IsMboxText(const std::string& text) {
  size_t i = text.find_first_not_of("\r\n \t");
  return i != std::string::npos && text.compare(i, 5, "From ") == 0;
}

// Every file is read before the session opens, so one unreadable file stops the command before
// anything is delivered; mbox messages keep their file order.
std::vector<TSource> ReadSources(const std::vector<std::string>& files) {
  std::vector<TSource> out;
  for (const std::string& file : files) {
    std::string text;
    if (!velmor::ReadWholeFile(file, text)) throw std::runtime_error("cannot read " + file);
    if (!IsMboxText(text)) {
      out.push_back({file, std::move(text)});
      continue;
    }
    // Each message's data is moved out and the callback returns true so splitting goes on.
    velmor::TMboxSplitter splitter([&](velmor::TMboxMessage& m) {
      out.push_back({file + "#" + std::to_string(m.Number), std::move(m.Data)});
      return true;
    });
    splitter.Feed(text);
    splitter.Finish();
  }
  return out;
}

// Folder names by key (mail folders and bins).
std::map<int64_t, std::string> FolderNames(velmor::TStoreDb& db) {
  // The record-type range runs from rtMailFolder to rtBinFolder, so names of mail folders and bins
  // are both found.
  velmor::TMTable t(db, velmor::TStoreFile::Support, velmor::rtMailFolder, velmor::rtBinFolder);
  velmor::DeclareFolderFields(t, velmor::TFolderFieldSet::DataThread);
  t.Open();
  std::map<int64_t, std::string> names;
  for (; !t.Eof(); t.Next()) names[t.RecKey()] = t.FieldByName(velmor::fld::FolderName).AsString();
  return names;
}

// Compares case-insensitively with each account's trimmed real name and e-mail address, and stops
// at the first match.
bool AccountExists(velmor::TStoreDb& db, const std::string& name) {
  velmor::TMTable t(db, velmor::TStoreFile::Support, velmor::rtAccount, velmor::rtAccount);
  velmor::DeclareAccountFields(t);
  t.Open();
  for (; !t.Eof(); t.Next())
    for (const char* f : {velmor::fld::RealName, velmor::fld::EMailAccount})
      if (velmor::EqualsNoCase(velmor::Trim(t.FieldByName(f).AsString()), name)) return true;
  return false;
}

int RunDeliver(TArgs& args) {
  std::optional<std::string> account = args.Option("--account");
  const bool json = args.Flag("--json");
  std::vector<std::string> files = args.Positionals();
  if (files.empty()) throw EUsage("deliver needs at least one FILE");
  std::vector<TSource> sources = ReadSources(files);

  TLiveSession live(args);
  // Without --account the owner stays null and records are delivered without an account.
  std::shared_ptr<TDeliverAccount> owner;
  if (account) {
    if (!AccountExists(live.Db(), *account)) {
      std::fprintf(stderr, "velmorctl: there is no account %s\n", account->c_str());
      return 1;
    }
    owner = std::make_shared<TDeliverAccount>(*account);
  }
  // Settings come from Velmor.ini in the data directory, loaded once; readSettings builds the
  // analyzer's settings from these objects each time it is called.
  velmor::TIniFile ini(velmor::JoinPath(args.DataDir(), "Velmor.ini"));
  velmor::TCfgGUI gui(ini);
  velmor::TCfgEMailGUI emailGui(ini);
  gui.Load();
  emailGui.Load();

  // onFiled gets only the record, so index maps it back to its source position; done lets a
  // message count once, and finished equals sources.size() only when every message got a stored
  // report.
  std::map<const velmor::TEMailThreadRecord*, size_t> index;
  std::vector<velmor::TFiledMessage> results(sources.size());
  std::vector<bool> done(sources.size(), false);
  size_t finished = 0;
  velmor::TEMailAnalyzer::THooks hooks;
  hooks.readSettings = [&] { return velmor::AnalyzerSettingsFrom(gui, emailGui); };
  // Each report overwrites results[i], so the last one is shown, while done[i] turns true on the
  // first stored report and stays true.
  hooks.onFiled = [&](const velmor::TFiledMessage& m) {
    size_t i = index.at(m.record.get());
    results[i] = m;
    if (m.stored && !done[i]) {
      done[i] = true;
      ++finished;
    }
  };
  velmor::TReceivedMailChannel& channel = velmor::ReceivedMailChannel();
  velmor::TEMailAnalyzer analyzer(live.Dbi(), live.Gui(), hooks, channel);

  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < sources.size(); ++i) {
    auto record = std::make_shared<velmor::TEMailThreadRecord>();
    record->account = owner;
    record->uid = sources[i].name;
    record->message = std::move(sources[i].message);
    // Entered before Push so the record can be found when the analyzer files it.
    index[record.get()] = i;
    channel.Push(std::move(record));
  }
  // All records are queued before the analyzer wakes; the GUI loop is pumped until the analyzer
  // suspends, at most 24 hours, then once more.
  analyzer.Wake();
  live.Gui().PumpUntil([&] { return analyzer.IsSuspended(); }, std::chrono::hours(24));
  live.Gui().Pump();
  // Timing covers queuing and filing, not reading the files.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool allStored = finished == sources.size();
  channel.Clear();  // what could not be stored is reported, not kept in this process

  // Read after filing, from the store as it is then.
  std::map<int64_t, std::string> names = FolderNames(live.Db());
  std::string out = json ? "[" : "";
  for (size_t i = 0; i < sources.size(); ++i) {
    const velmor::TFiledMessage& m = results[i];
    const velmor::TFilingOutcome& o = m.outcome;
    // "stored" is done[i], not the last report's flag; count avoids adding an entry to names when
    // the folder key has none.
    if (json) {
      std::string copies = "[";
      for (size_t c = 0; c < o.copies.size(); ++c) copies += (c ? ", " : "") + std::to_string(o.copies[c]);
      TJsonObject j;
      j.Str("source", sources[i].name).Bool("stored", done[i]).Bool("deleted", o.deleted);
      j.Int("key", o.key).Int("folder", o.folder).Str("folderName", names.count(o.folder) ? names[o.folder] : "");
      j.Int("parent", o.parent).Raw("copies", copies + "]");
      if (m.failed) j.Str("failure", m.failure);
      out += (i ? ",\n " : "") + j.Text();
      continue;
    }
    // e.g. "a.eml: folder 5 \"Work\", mail 812, parent 0, 2 copies"; copies and a filing failure
    // are appended in every case.
    std::string line = sources[i].name + ": ";
    if (!done[i])
      line += "not stored";
    else if (o.deleted)
      line += "deleted by a rule";
    else
      line += "folder " + std::to_string(o.folder) + " \"" + names[o.folder] + "\", mail " + std::to_string(o.key) +
              ", parent " + std::to_string(o.parent);
    if (!o.copies.empty()) line += ", " + std::to_string(o.copies.size()) + " copies";
    if (m.failed) line += " (filing failed: " + m.failure + ")";
    out += line + "\n";
  }
  // The rate is truncated, e.g. 3 messages in 0.5 seconds gives 6 per second; there is no summary
  // in JSON or when no time was measured.
  if (json)
    out += "]\n";
  else if (seconds > 0)
    out += std::to_string(sources.size()) + " messages filed in " + std::to_string(seconds) + " seconds, " +
           std::to_string(static_cast<long long>(static_cast<double>(sources.size()) / seconds)) +
           " messages per second\n";
  std::fputs(out.c_str(), stdout);
  // 1 when any message never got a stored report, even if all the others were filed.
  return allStored ? 0 : 1;
}

TCommandRegistration reg("deliver", "deliver FILES... [--account NAME] [--json]",
                         "file messages as downloaded mail through the analyzer and show where each went",
                         RunDeliver);

}  // namespace
}  // namespace velmorctl
