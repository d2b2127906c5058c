// Peak memory of one big message: a message with a 200 MB text body and one
// with a 150 MB base64 attachment (sizes in MB can be given as arguments),
// each parsed (mbox splitter and interpreter) and imported (mbox import into
// a fresh store) in a child process of its own. Prints each child's peak
// resident size, what it grew by over its resident size before the work,
// and that growth against the message's size in the file.
//
//   bench_message_memory [BODY_MB [ATTACHMENT_MB]]
#include "app/CfgSections.h"
#include "message/MessageStore.h"
#include "mime/Base64.h"
#include "mime/MboxSplitter.h"
#include "mime/MessageImport.h"
#include "mime/MsgInterpreter.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kHeader =
    "From sender@example.com Fri Jul  8 12:08:34 2011\n"
    "From: Sender <sender@example.com>\nTo: someone@example.org\nSubject: A big one\n"
    "Date: Fri, 8 Jul 2011 12:08:34 +0200\nMessage-ID: <big@example.com>\nMIME-Version: 1.0\n";

// A plain text body of lines of ordinary words.
void WriteBodyMessage(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << kHeader << "Content-Type: text/plain; charset=utf-8\n\n";
  std::string line;
  for (size_t n = 0, i = 0; n < bytes; n += line.size(), ++i) {
    line = "Line " + std::to_string(i) + " of a very long body with Gr\xC3\xBC\xC3\x9F" "e and ordinary words in it.\n";
    out << line;
  }
}

// A short text part and an attachment of random bytes, base64 in 76-character lines.
void WriteAttachmentMessage(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << kHeader << "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nSee the file.\n"
      << "--b\nContent-Type: application/octet-stream; name=\"big.bin\"\nContent-Transfer-Encoding: base64\n\n";
  std::mt19937 rng(1);
  std::string chunk(57 * 1024, '\0');
  for (size_t n = 0; n < bytes; n += chunk.size()) {
    for (char& c : chunk) c = static_cast<char>(rng());
    std::string enc = velmor::Base64Encode(chunk);
    for (size_t p = 0; p < enc.size(); p += 76) out << enc.substr(p, 76) << '\n';
  }
  out << "--b--\n";
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Runs work in a child; gives its peak resident size and its resident size
// before the work (KiB), or false when it failed.
bool InChild(const std::function<bool()>& work, long& peakKiB, long& startKiB) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    long start = ResidentKiB();
    (void)!::write(pipeFd[1], &start, sizeof start);
    ::_exit(work() ? 0 : 1);
  }
  ::close(pipeFd[1]);
  startKiB = 0;
  (void)!::read(pipeFd[0], &startKiB, sizeof startKiB);
  ::close(pipeFd[0]);
  int status = 0;
  ::rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Parse(const std::string& mbox) {
  velmor::TITMsgInterpreter interpreter;
  size_t got = 0;
  velmor::SplitMboxFile(mbox, [&](velmor::TMboxMessage& m) {
    auto msg = interpreter.Interpret(m.Data);
    got += msg && (!msg->Body.empty() || !msg->Attachments.empty());
    return true;
  });
  return got == 1;
}

bool Import(const std::string& mbox, const fs::path& dir) {
  const std::string data = (dir / "data").string();
  fs::remove_all(data);
  velmor::TQueueDispatcher gui;
  velmor::TMDataCenter center{gui};
  velmor::TFixedKeyProvider keys{velmor::MakeStoreKey("")};
  velmor::CreateStoreTables(data, keys);
  velmor::TIniFile ini((dir / "Velmor.ini").string());
  velmor::TCfgRR cfg(ini);
  velmor::TDBI dbi(center, gui, keys, cfg);
  if (dbi.Open(data) != velmor::TDBI::TOpenResult::Opened) return false;
  velmor::CreateSystemRecords(dbi.DTMain.Db());
  velmor::TMboxImportResult result;
  {
    velmor::TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, {});
    result = velmor::ImportMboxFile(store, mbox, velmor::kInFolderKey);
  }
  gui.Pump();
  dbi.Close();
  return result.stored == 1;
}

void Measure(const char* what, const std::string& mbox, const fs::path& dir) {
  const double size = static_cast<double>(fs::file_size(mbox));
  struct {
    const char* step;
    std::function<bool()> work;
  } steps[] = {{"parse", [&] { return Parse(mbox); }}, {"import", [&] { return Import(mbox, dir); }}};
  for (const auto& s : steps) {
    long peak = 0, start = 0;
    bool ok = InChild(s.work, peak, start);
    double grown = static_cast<double>(peak - start) * 1024;
    std::printf("%-16s %-6s message %7.1f MB: peak %7.1f MB, grown by %7.1f MB = %.2f x the message%s\n", what,
                s.step, size / 1e6, static_cast<double>(peak) * 1024 / 1e6, grown / 1e6, grown / size,
                ok ? "" : " (FAILED)");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const size_t bodyMB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const size_t attachmentMB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 150;
  fs::path dir = fs::temp_directory_path() / ("velmor-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string body = (dir / "body.mbox").string(), attachment = (dir / "attachment.mbox").string();
  WriteBodyMessage(body, bodyMB << 20);
  WriteAttachmentMessage(attachment, attachmentMB << 20);
  Measure("text body", body, dir);
  Measure("attachment", attachment, dir);
  fs::remove_all(dir);
  return 0;
}
