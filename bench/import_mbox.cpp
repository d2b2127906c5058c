// Import of a generated mbox (default 2000 messages, some with attachments;
// VELMOR_BENCH_MESSAGES sets another count, VELMOR_BENCH_MBOX names a file to
// use instead, such as one from gen_corpus.py) into a fresh store through the
// data module, against the parse alone (splitter and interpreter, no store)
// and, when mu (maildir-utils) is installed, against `mu index` of the same
// messages written as a maildir, all in the same run. Prints messages per
// second and the message counts before (in the file) and after (in the store,
// in mu's index). Release builds give the figures that matter.
#include "app/CfgSections.h"
#include "mime/Base64.h"
#include "mime/MboxSplitter.h"
#include "mime/MessageImport.h"
#include "message/MessageStore.h"
#include "mime/MsgInterpreter.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"

#include "store/StoreDb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs a program (searched on PATH) with its output sent to outFile; returns
// the exit status, or -1 when it could not be started.
int Run(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same messages as a maildir, then `mu init` (untimed) and `mu index`
// (timed). Returns the seconds, or a negative value when mu is missing;
// indexed receives mu's own count of the messages in its store.
double MuIndex(const std::filesystem::path& dir, const std::string& mbox, uint64_t& indexed) {
  std::filesystem::path maildir = dir / "maildir", muhome = dir / "mu", out = dir / "mu.out";
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir / sub);
  uint64_t n = 0;
  velmor::SplitMboxFile(mbox, [&](velmor::TMboxMessage& m) {
    std::ofstream f(maildir / "cur" / (std::to_string(n++) + ".bench:2,S"), std::ios::binary);
    f << m.Data;
    return true;
  });
  if (Run({"mu", "init", "--muhome=" + muhome.string(), "--maildir=" + maildir.string()}, out.string()) != 0)
    return -1;
  auto start = std::chrono::steady_clock::now();
  if (Run({"mu", "index", "--muhome=" + muhome.string()}, out.string()) != 0) return -1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Run({"mu", "info", "--muhome=" + muhome.string(), "store"}, out.string());
  std::ifstream info(out);
  std::string line;
  while (std::getline(info, line))
    if (line.find("messages in store") != std::string::npos) {
      size_t digit = line.find_first_of("0123456789");
      if (digit != std::string::npos) indexed = std::stoull(line.substr(digit));
    }
  return seconds;
}

std::string Message(int i, std::mt19937& rng) {
  std::string m = "From sender" + std::to_string(i) + "@example.com Fri Jul  8 12:08:34 2011\n";
  m += "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) + "@example.com>\n";
  m += "To: someone@example.org\nSubject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= number " + std::to_string(i % 50) + "\n";
  m += "Date: Fri, 8 Jul 2011 12:08:34 +0200\nMessage-ID: <" + std::to_string(i) + "@example.com>\n";
  bool attach = i % 4 == 0;
  if (attach) m += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n";
  m += "\n";
  for (int l = 0; l < 20; ++l) m += "Line " + std::to_string(l) + " of a message body with some words in it.\n";
  if (attach) {
    std::string bytes(1024 + rng() % 8192, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string enc = velmor::Base64Encode(bytes);
    m += "--b\nContent-Type: application/octet-stream; name=\"f.bin\"\nContent-Transfer-Encoding: base64\n\n";
    for (size_t p = 0; p < enc.size(); p += 76) m += enc.substr(p, 76) + "\n";
    m += "--b--\n";
  }
  return m + "\n";
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const char* env = std::getenv("VELMOR_BENCH_MESSAGES");
  int count = env && std::atoi(env) > 0 ? std::atoi(env) : 2000;
  const char* given = std::getenv("VELMOR_BENCH_MBOX");
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string mbox = given ? std::string(given) : (dir / "bench.mbox").string();
  const std::string data = (dir / "data").string();
  if (!given) {
    std::mt19937 rng(7);
    std::ofstream out(mbox, std::ios::binary);
    for (int i = 0; i < count; ++i) out << Message(i, rng);
  }

  auto start = std::chrono::steady_clock::now();
  uint64_t parsed = 0;
  velmor::TITMsgInterpreter interpreter;
  velmor::SplitMboxFile(mbox, [&](velmor::TMboxMessage& m) {
    parsed += interpreter.Interpret(m.Data) != nullptr;
    return true;
  });
  double parseSeconds = Seconds(start);
  uint64_t inFile = 0;
  velmor::SplitMboxFile(mbox, [&](velmor::TMboxMessage&) {
    ++inFile;
    return true;
  });
  count = static_cast<int>(inFile);
  uint64_t inStore = 0;

  velmor::TQueueDispatcher gui;
  velmor::TMDataCenter center{gui};
  velmor::TFixedKeyProvider keys{velmor::MakeStoreKey("")};
  velmor::CreateStoreTables(data, keys);
  velmor::TIniFile ini((dir / "Velmor.ini").string());
  velmor::TCfgRR cfg(ini);
  velmor::TMboxImportResult result;
  double importSeconds = 0;
  {
    velmor::TDBI dbi(center, gui, keys, cfg);
    if (dbi.Open(data) != velmor::TDBI::TOpenResult::Opened) {
      std::fprintf(stderr, "bench_import_mbox: the store could not be opened\n");
      return 1;
    }
    velmor::CreateSystemRecords(dbi.DTMain.Db());
    velmor::TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, {});
    start = std::chrono::steady_clock::now();
    result = velmor::ImportMboxFile(store, mbox, velmor::kInFolderKey);
    gui.Pump();
    importSeconds = Seconds(start);
    velmor::TStoreStatement counted(dbi.DTMain.Db(), "SELECT COUNT(*) FROM main.Mail WHERE RecType = 0");
    if (counted.Step()) inStore = static_cast<uint64_t>(counted.Int(0));
    dbi.Close();
  }
  uint64_t muIndexed = 0;
  double muSeconds = MuIndex(dir, mbox, muIndexed);
  std::filesystem::remove_all(dir);

  std::printf("messages: %d in the file (parsed %llu, stored %llu, in the store %llu)\n", count,
              static_cast<unsigned long long>(parsed), static_cast<unsigned long long>(result.stored),
              static_cast<unsigned long long>(inStore));
  std::printf("parse only: %.2f s, %.0f messages/s\n", parseSeconds, count / parseSeconds);
  std::printf("import:     %.2f s, %.0f messages/s (store %.0f%% of the time)\n", importSeconds,
              count / importSeconds, 100 * (importSeconds - parseSeconds) / importSeconds);
  if (muSeconds >= 0)
    std::printf("mu index:   %.2f s, %.0f messages/s (%llu in its store); import is %.2f times as fast\n", muSeconds,
                count / muSeconds, static_cast<unsigned long long>(muIndexed), muSeconds / importSeconds);
  else
    std::printf("mu index:   not run (mu is not installed)\n");
  return result.stored == static_cast<uint64_t>(count) && inStore == result.stored ? 0 : 1;
}
