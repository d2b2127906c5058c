// Import of a generated mbox (default 2000 messages, some with attachments;
// VELMOR_BENCH_MESSAGES sets another count) into a fresh store through the
// data module, against the parse alone (splitter and interpreter, no store)
// on the same file in the same run. Prints messages per second for both and
// the share of the time the store takes. Release builds give the figures
// that matter.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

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
  const int count = env && std::atoi(env) > 0 ? std::atoi(env) : 2000;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmor-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string mbox = (dir / "bench.mbox").string(), data = (dir / "data").string();
  {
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
    dbi.Close();
  }
  std::filesystem::remove_all(dir);

  std::printf("messages: %d (parsed %llu, stored %llu)\n", count, static_cast<unsigned long long>(parsed),
              static_cast<unsigned long long>(result.stored));
  std::printf("parse only: %.2f s, %.0f messages/s\n", parseSeconds, count / parseSeconds);
  std::printf("import:     %.2f s, %.0f messages/s (store %.0f%% of the time)\n", importSeconds,
              count / importSeconds, 100 * (importSeconds - parseSeconds) / importSeconds);
  return result.stored == static_cast<uint64_t>(count) ? 0 : 1;
}
