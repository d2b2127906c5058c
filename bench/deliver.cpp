// Filing throughput: a generated set of messages (default 10 000;
// VELMOR_BENCH_MESSAGES sets another count) with realistic threads (replies
// by In-Reply-To and by "Re:" subject), subject keywords for three keyword
// folders and two rules in every folder, handed to the mail analyzer as
// downloaded mail into a fresh store; against `mu index` over the same
// messages as a maildir in the same run (skipped when mu is missing).
// Then the thread-parent lookups as a store grows (VELMOR_BENCH_LARGE
// messages, default 100 000; 0 skips): the rate of the first and the last
// 1 000 lookups, and threading import of 1 000, 2 000 and 4 000 messages that
// all share one subject. Prints messages per second; release builds give the
// figures that matter.
#include "app/CfgSections.h"
#include "filing/MailAnalyzer.h"
#include "message/MessageStore.h"
#include "mime/LineText.h"
#include "mime/MessageImport.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "rules/Rules.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "store/TextIndex.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) >= 0 && *v ? std::atoi(v) : fallback;
}

const char* const kKeywords[] = {"work", "home", "list"};

// Message i: every fourth starts a thread; the others answer an earlier
// message of the last few threads, by In-Reply-To (two of three) or by subject
// only. One in five carries a keyword group.
std::string Message(int i, std::mt19937& rng, int& threads) {
  std::string m;
  int thread;
  bool reply = i % 4 != 0 && threads > 0;
  if (!reply) {
    thread = threads++;
  } else {
    thread = threads - 1 - static_cast<int>(rng() % std::min(threads, 20));
  }
  const int minute = i % (60 * 24 * 28);
  char date[80];
  std::snprintf(date, sizeof date, "Date: %d Feb 2011 %02d:%02d:%02d +0000\n", 1 + minute / (60 * 24),
                (minute / 60) % 24, minute % 60, i % 60);
  m += "From: Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) + "@example.com>\n";
  m += "To: someone@example.org\n";
  std::string subject = "Topic number " + std::to_string(thread);
  if (reply) subject = "Re: " + subject;
  if (i % 5 == 0) subject = "[" + std::string(kKeywords[i % 3]) + "] " + subject;
  m += "Subject: " + subject + "\n";
  m += date;
  m += "Message-ID: <m" + std::to_string(i) + "." + std::to_string(thread) + "@example.com>\n";
  if (reply && rng() % 3 != 0) m += "In-Reply-To: <t" + std::to_string(thread) + "@example.com>\n";
  m += "\n";
  for (int l = 0; l < 15; ++l) m += "Line " + std::to_string(l) + " of a message body with some words in it.\n";
  return m;
}

// Thread roots get a Message-ID the replies' In-Reply-To names.
std::vector<std::string> Messages(int count) {
  std::mt19937 rng(11);
  int threads = 0;
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int before = threads;
    std::string m = Message(i, rng, threads);
    if (threads != before) {  // a root: its id is the thread's
      size_t p = m.find("Message-ID: <");
      size_t e = m.find('\n', p);
      m.replace(p, e - p, "Message-ID: <t" + std::to_string(threads - 1) + "@example.com>");
    }
    out.push_back(std::move(m));
  }
  return out;
}

struct TStoreSetup {
  explicit TStoreSetup(const fs::path& dir, bool textIndex = true)
      : data((dir / "data").string()), ini((dir / "Velmor.ini").string()), cfg(ini) {
    velmor::CreateStoreTables(data, keys);
    if (!textIndex) {
      // A store as from before the index (every new store has it).
      velmor::TStoreDb db(data, keys);
      velmor::DropTextIndex(db);
    }
    dbi = std::make_unique<velmor::TDBI>(center, gui, keys, cfg);
    if (dbi->Open(data) != velmor::TDBI::TOpenResult::Opened) throw std::runtime_error("the store did not open");
    velmor::CreateSystemRecords(dbi->DTMain.Db());
  }
  ~TStoreSetup() {
    gui.Pump();
    dbi->Close();
  }
  std::string data;
  velmor::TQueueDispatcher gui;
  velmor::TMDataCenter center{gui};
  velmor::TFixedKeyProvider keys{velmor::MakeStoreKey("")};
  velmor::TIniFile ini;
  velmor::TCfgRR cfg;
  std::unique_ptr<velmor::TDBI> dbi;
};

int64_t RulesFolderFor(velmor::TStoreDb& db, int64_t mailFolder) {
  if (mailFolder == velmor::kInFolderKey) return velmor::kRulesFolderKey;
  velmor::TStoreTransaction tr(db);
  velmor::TMTable t(db, velmor::TStoreFile::Support, velmor::rtRulesFolder, velmor::rtRulesFolder);
  velmor::DeclareFolderFields(t, velmor::TFolderFieldSet::OtherFolders);
  t.OpenUnpositioned();
  t.Insert();
  t.FieldByName(velmor::fld::Folder).SetAsInteger(mailFolder);
  t.FieldByName(velmor::fld::ParentKey).SetAsInteger(velmor::kRulesFolderKey);
  t.FieldByName(velmor::fld::FolderName).SetAsString("rules");
  for (const char* c : {velmor::fld::SortOrder, velmor::fld::Flags, velmor::fld::Integer0, velmor::fld::Integer1})
    t.SetValue(t.ColumnIndex(c), velmor::TValue::Int(0));
  t.Post();
  int64_t key = t.RecKey();
  tr.Commit();
  return key;
}

// Three keyword folders and an archive below In; two rules in each of the
// five folders: one that rarely matches (mark read), one by sender.
void MakeFolders(velmor::TStoreDb& db) {
  std::vector<int64_t> folders{velmor::kInFolderKey};
  for (const char* k : kKeywords) {
    int64_t f = velmor::CreateMailFolder(db, k, velmor::kInFolderKey);
    velmor::TMTable t(db, velmor::TStoreFile::Support, velmor::rtMailFolder, velmor::rtMailFolder);
    velmor::DeclareFolderFields(t, velmor::TFolderFieldSet::MailFolders);
    t.OpenUnpositioned();
    t.Locate(f);
    t.Edit();
    t.FieldByName(velmor::fld::Keywords).SetAsString(k);
    t.Post();
    folders.push_back(f);
  }
  const int64_t archive = velmor::CreateMailFolder(db, "archive", velmor::kInFolderKey);
  folders.push_back(archive);
  velmor::TRuleTable rules(db);
  for (int64_t f : folders) {
    const int64_t rulesFolder = RulesFolderFor(db, f);
    velmor::TRule a;
    a.Folder = rulesFolder;
    a.AddCondition({velmor::rcSubjectContains, "urgent", 0});
    a.AddAction({velmor::raMarkRead, 0, ""});
    rules.Add(a);
    velmor::TRule b;
    b.Folder = rulesFolder;
    b.AddCondition({velmor::rcSentBy, "s13@example.com", 0});
    b.AddAction({velmor::raMove, archive, ""});
    rules.Add(b);
  }
}

double DeliverAll(const fs::path& dir, const std::vector<std::string>& messages, size_t& stored,
                  bool textIndex = true) {
  TStoreSetup s(dir, textIndex);
  MakeFolders(s.dbi->DTMain.Db());
  velmor::TEMailAnalyzer::THooks hooks;
  stored = 0;
  hooks.onFiled = [&](const velmor::TFiledMessage& m) { stored += m.stored && !m.failed; };
  velmor::TReceivedMailChannel channel;
  velmor::TEMailAnalyzer analyzer(*s.dbi, s.gui, hooks, channel);
  auto start = Clock::now();
  for (const std::string& m : messages) {
    auto record = std::make_shared<velmor::TEMailThreadRecord>();
    record->message = m;
    channel.Push(std::move(record));
  }
  analyzer.Wake();
  s.gui.PumpUntil([&] { return analyzer.IsSuspended(); }, std::chrono::hours(10));
  s.gui.Pump();
  return Seconds(start);
}

// mu index over the messages as a maildir; a negative time when mu cannot run.
double MuIndex(const fs::path& dir, const std::vector<std::string>& messages) {
  const fs::path maildir = dir / "Maildir", muhome = dir / "mu";
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
  for (size_t i = 0; i < messages.size(); ++i) {
    std::ofstream out(maildir / "cur" / (std::to_string(i) + ".bench:2,S"), std::ios::binary);
    out << messages[i];
  }
  const std::string init = "mu init --quiet --muhome='" + muhome.string() + "' --maildir='" + maildir.string() +
                           "' >/dev/null 2>&1";
  if (std::system(init.c_str()) != 0) return -1;
  const std::string index = "mu index --quiet --muhome='" + muhome.string() + "' >/dev/null 2>&1";
  auto start = Clock::now();
  if (std::system(index.c_str()) != 0) return -1;
  return Seconds(start);
}

// Stores `count` messages with threading into In and times the thread-parent
// lookups of the first and the last 1 000.
void LookupRates(const fs::path& dir, const std::vector<std::string>& messages) {
  TStoreSetup s(dir);
  velmor::TMessageStore store(s.dbi->TblEMail, *s.dbi->Main.tblAttachments, {});
  const size_t n = messages.size();
  double first = 0, last = 0;
  size_t number = 0;
  store.SetThreadParentFinder([&](velmor::TMessageStore& st, int64_t folder, const velmor::TITMsg& msg) {
    auto start = Clock::now();
    int64_t parent = velmor::AnalyzerThreadParent(st, folder, msg);
    double t = Seconds(start);
    if (number < 1000) first += t;
    if (number >= n - 1000) last += t;
    ++number;
    return parent;
  });
  store.BeginBulk();
  for (const std::string& m : messages)
    store.StoreRawMessage(velmor::SplitLines(m), velmor::kInFolderKey, "", true, false);
  store.EndBulk();
  std::printf("thread-parent lookups in a store growing to %zu: first 1000 %.0f/s, last 1000 %.0f/s\n", n,
              1000 / first, 1000 / last);
}

// Threading import of count messages that all have one subject.
double OneSubject(const fs::path& dir, int count) {
  TStoreSetup s(dir);
  velmor::TMessageStore store(s.dbi->TblEMail, *s.dbi->Main.tblAttachments, {});
  store.SetThreadParentFinder(velmor::AnalyzerThreadParent);
  auto start = Clock::now();
  store.BeginBulk();
  for (int i = 0; i < count; ++i) {
    char date[64];
    std::snprintf(date, sizeof date, "Date: %d Mar 2011 %02d:%02d:00 +0000", 1 + i / 1440, (i / 60) % 24, i % 60);
    store.StoreRawMessage({"Subject: Re: the same subject", date, "Message-ID: <s" + std::to_string(i) + "@x>", "",
                           "body"},
                          velmor::kInFolderKey, "", true, false);
  }
  store.EndBulk();
  return Seconds(start);
}

}  // namespace

int main() {
  const int count = EnvCount("VELMOR_BENCH_MESSAGES", 10000);
  const int large = EnvCount("VELMOR_BENCH_LARGE", 100000);
  const fs::path dir = fs::temp_directory_path() / ("velmor-bench-deliver-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<std::string> messages = Messages(count);

  size_t stored = 0;
  size_t storedPlain = 0;
  const double plain = DeliverAll(dir / "plain", messages, storedPlain, false);
  std::printf("deliver without the text index: %d messages (%zu filed) in %.2f s, %.0f messages/s\n", count,
              storedPlain, plain, count / plain);
  const double deliver = DeliverAll(dir / "deliver", messages, stored);
  std::printf("deliver: %d messages (%zu filed) in %.2f s, %.0f messages/s; the text index costs %+.0f %%\n", count,
              stored, deliver, count / deliver, 100 * (deliver / plain - 1));
  const double mu = MuIndex(dir / "mu", messages);
  if (mu > 0)
    std::printf("mu index: %d messages in %.2f s, %.0f messages/s; deliver/mu %.2f\n", count, mu, count / mu,
                mu / deliver);
  else
    std::printf("mu index: could not run\n");

  if (large > 1000) LookupRates(dir / "large", Messages(large));
  for (int n : {1000, 2000, 4000})
    std::printf("one subject, threading import of %d: %.2f s\n", n, OneSubject(dir / ("one" + std::to_string(n)), n));
  fs::remove_all(dir);
  return stored == static_cast<size_t>(count) ? 0 : 1;
}
