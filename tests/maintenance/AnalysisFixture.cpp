/*
 * Builds one template store per test program and gives each test a fresh byte copy of it.
 * SetUpTestSuite makes the template with velmorctl: init, an import of 60 generated messages with
 * threading, then an analyze --repair. SetUp copies its Mail.dat into the test's own directory, so
 * SetUpTestSuite must have succeeded first. The helpers open that copy with the fixed key, run SQL
 * on it, run the analysis and keep its result and log, and find steps or log lines. ExpectSound
 * checks a repaired store several independent ways.
 */
#include "AnalysisFixture.h"

#include "maintenance/StoreSalvage.h"
#include "platform/Files.h"
#include "store/StoreHarness.h"

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

namespace velmor::test {

// Stays empty until the template is fully built, so a repeated SetUpTestSuite returns at once and
// a failed build makes every SetUp fail.
std::string AnalysisTest::template_;

namespace {

// A function-local static, so the template directory and its files last until the program ends and
// every test can still copy from them.
std::unique_ptr<TTempDir>& TemplateDir() {
  static std::unique_ptr<TTempDir> dir;
  return dir;
}

}  // namespace

std::string MakeAnalysisMbox(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "From sender" + n + "@example.org Mon Jan  1 00:00:00 2024\n";
    out += "From: Sender " + n + " <sender" + n + "@example.org>\nTo: me@example.org\n";
    out += "Date: Mon, 1 Jan 2024 10:" + std::string(i < 10 ? "0" : "") + n + ":00 +0000\n";
    // Repeating the previous topic and naming its Message-ID lets the threaded import put the
    // answer under its predecessor.
    const bool answer = i % 5 == 4;
    out += "Subject: " + std::string(answer ? "Re: " : "") + "Topic " + std::to_string(answer ? i - 1 : i) + "\n";
    out += "Message-ID: <m" + n + "@example.org>\n";
    if (answer) out += "In-Reply-To: <m" + std::to_string(i - 1) + "@example.org>\n";
    // Gives i = 0, 3, 7, 14 and so on; i = 3 gets card.vcf, the others aN.bin.
    const bool attach = i % 7 == 0 || i == 3;
    if (!attach) {
      // The blank line ends the headers; continue skips the MIME part below.
      out += "\nBody of message " + n + "\nwith a second line.\n\n";
      continue;
    }
    out += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b" + n + "\"\n\n";
    out += "--b" + n + "\nContent-Type: text/plain\n\nBody " + n + "\n";
    const std::string file = i == 3 ? "card.vcf" : "a" + n + ".bin";
    out += "--b" + n + "\nContent-Type: application/octet-stream\n";
    out += "Content-Disposition: attachment; filename=\"" + file + "\"\nContent-Transfer-Encoding: base64\n\n";
    for (int line = 0; line < 20; ++line) out += std::string(76, static_cast<char>('A' + (i + line) % 26)) + "\n";
    out += "\n--b" + n + "--\n\n";
  }
  return out;
}

// Column 0 is the key and column 1 the text; a repeated key keeps the last row. The map is ordered
// by key, so two snapshots compare equal only with the same keys and texts.
std::map<int64_t, std::string> TableRows(TStoreDb& db, const std::string& sql) {
  std::map<int64_t, std::string> out;
  TStoreStatement st(db, sql);
  while (st.Step()) out[st.Int(0)] = st.Text(1);
  return out;
}

void AnalysisTest::SetUpTestSuite() {
  if (!template_.empty()) return;
  TemplateDir() = std::make_unique<TTempDir>();
  const std::string dir = TemplateDir()->Path() + "/data";
  const std::string mbox = TemplateDir()->File("test.mbox");
  WriteFile(mbox, MakeAnalysisMbox(60));
  // An ASSERT here returns from this function early and leaves template_ empty.
  ASSERT_EQ(RunVelmorctl({"--data", dir, "init"}).status, 0);
  TRunResult imported = RunVelmorctl({"--data", dir, "import-mbox", mbox, "--folder", "1", "--thread"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The import flags a mail whose only attachment is a vCard as having
  // attachments; the analysis (vCards not counted) clears that once here, so
  // every test starts from a store the analysis finds sound.
  TRunResult repaired = RunVelmorctl({"--data", dir, "analyze", "--repair"});
  ASSERT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  // Set only after every command has succeeded.
  template_ = dir + "/Mail.dat";
}

void AnalysisTest::SetUp() {
  // Fails each test when the suite setup did not build the template.
  ASSERT_FALSE(template_.empty());
  EnsurePrivateDirectory(Dir());
  std::string data;
  ASSERT_TRUE(ReadWholeFile(template_, data));
  WriteWholeFileAtomic(StorePath(), data, 0600);
}

// Each call opens a new connection. Drop it before Analyze, because the analysis refuses a store
// that another connection holds.
std::unique_ptr<TStoreDb> AnalysisTest::Open() const {
  TFixedKeyProvider keys(Key());
  return std::make_unique<TStoreDb>(Dir(), keys);
}

void AnalysisTest::Sql(const std::string& sql) const { Open()->Exec(sql); }

// Returns -1 when the query yields no row.
int64_t AnalysisTest::Int(const std::string& sql) const {
  std::unique_ptr<TStoreDb> db = Open();
  TStoreStatement st(*db, sql);
  return st.Step() ? st.Int(0) : -1;
}

AnalysisTest::TRun AnalysisTest::Analyze(bool repair, IStoreAccess* access, bool vcardIsAtt) const {
  TFixedKeyProvider keys(Key());
  TRepairContext::TOptions options;
  options.Repair = repair;
  options.VCardIsAtt = vcardIsAtt;
  TAnalysis analysis(Dir(), keys, options, access);
  TRun run;
  run.result = analysis.Run();
  run.log = analysis.Log();
  return run;
}

// The first step with exactly this caption; the exception makes an unknown caption fail the test.
const TAnalysisStepResult& AnalysisTest::Step(const TRun& run, const std::string& caption) {
  for (const TAnalysisStepResult& s : run.result.Steps)
    if (s.Caption == caption) return s;
  throw std::runtime_error("no step " + caption);
}

bool AnalysisTest::LogHas(const TRun& run, const std::string& line) {
  for (const std::string& l : run.log)
    if (l == line) return true;
  return false;
}

// The inner scope closes its connection before the tool and the second analysis, which need the
// store alone.
void AnalysisTest::ExpectSound() const {
  {
    std::unique_ptr<TStoreDb> db = Open();
    TIntegrityReport report = CheckIntegrity(*db);
    EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems.front());
    EXPECT_EQ(StoredFolderCounters(*db), CountFolderUnread(*db));
    EXPECT_EQ(MailLackingAttachments(*db), 0);
  }
  // The sqlcipher tool reads the file on its own (after a clean close).
  TRunResult tool = RunProgram({"/usr/bin/sqlcipher", StorePath()}, "PRAGMA key = '" + Key() + "';\nPRAGMA integrity_check;\n");
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(tool.out, "ok\n") << tool.err;
  // A check-only run must find nothing, both in total and in each step.
  TRun again = Analyze(false);
  EXPECT_EQ(again.result.Findings(), 0);
  for (const TAnalysisStepResult& s : again.result.Steps) EXPECT_EQ(s.Findings, 0) << s.Caption;
}

}  // namespace velmor::test
