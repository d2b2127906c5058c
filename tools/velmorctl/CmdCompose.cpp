// velmorctl compose --account NAME --to ADDRS [--cc ADDRS] [--bcc ADDRS]
//   [--subject TEXT] --body-file F [--attach F]... [--folder KEY] [--draft]:
// stores a mail written for sending through the account (Unsend set) in the
// folder (In by default) and queues it; prints its key. "send" sends it.
#include "CmdCommSession.h"

#include "comm/AccountOutbox.h"
#include "platform/Files.h"
#include "store/StoreSchema.h"

#include <cstdio>

namespace velmorctl {
namespace {

std::string ReadOrFail(const std::string& path) {
  std::string data;
  if (!velmor::ReadWholeFile(path, data)) throw std::runtime_error("cannot read " + path);
  return data;
}

// Text with CR LF line ends, as stored mail text has.
std::string CrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RunCompose(TArgs& args) {
  std::optional<std::string> account = args.Option("--account");
  std::optional<std::string> to = args.Option("--to");
  std::optional<std::string> bodyFile = args.Option("--body-file");
  velmor::TOutgoingMail mail;
  mail.CC = args.Option("--cc").value_or("");
  mail.BCC = args.Option("--bcc").value_or("");
  mail.Subject = args.Option("--subject").value_or("");
  std::optional<std::string> folder = args.Option("--folder");
  mail.Draft = args.Flag("--draft");
  std::vector<std::string> attach = args.Options("--attach");
  if (!args.Positionals().empty()) throw EUsage("compose takes no arguments");
  if (!account) throw EUsage("compose needs --account");
  if (!to) throw EUsage("compose needs --to");
  if (!bodyFile) throw EUsage("compose needs --body-file");
  mail.To = *to;
  if (folder) mail.Folder = ParseKeyOption(folder, "--folder");
  mail.Text = CrLf(ReadOrFail(*bodyFile));
  for (const std::string& f : attach) mail.Attachments.push_back({BaseName(f), ReadOrFail(f)});

  TLiveSession live(args);
  TCommSession comm(live);
  velmor::TAccountPtr a = comm.Accounts().Find(*account);
  if (!a) throw EUsage("there is no account " + *account);
  velmor::TMTable& folders = *live.Dbi().Main.tblFolders;
  if (!folders.Locate(mail.Folder)) throw EUsage("there is no folder " + std::to_string(mail.Folder));
  const int64_t key =
      velmor::StoreMailToSend(live.Dbi().TblEMail, *live.Dbi().Main.tblAttachments, *a, mail);
  std::printf("mail %lld queued for %s\n", static_cast<long long>(key), a->DisplayName().c_str());
  return 0;
}

TCommandRegistration reg("compose",
                         "compose --account NAME --to ADDRS [--cc ADDRS] [--bcc ADDRS] [--subject TEXT] "
                         "--body-file F [--attach F]... [--folder KEY] [--draft]",
                         "store a mail for sending through an account and queue it", RunCompose);

}  // namespace
}  // namespace velmorctl
