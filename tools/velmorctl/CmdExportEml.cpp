// velmorctl export-eml KEY FILE: writes one stored mail as a message file.
// velmorctl export-eml --dir DIR [--ext .msg] (--folder KEY | KEY...): writes
// each mail to DIR as its subject (without the characters file names may
// not hold) + the extension; a name that exists gets a number.
// Files are created new; an existing file is never replaced.
#include "CmdExportNaming.h"
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include "import/FileExport.h"
#include "mime/FileError.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"

#include <cstdio>

namespace velmorctl {
namespace {

int ExportToDirectory(TArgs& args, const std::string& dir) {
  std::string ext = args.Option("--ext").value_or(".msg");
  std::optional<std::string> folderText = args.Option("--folder");
  std::vector<std::string> pos = args.Positionals();
  if (folderText.has_value() == !pos.empty()) throw EUsage("export-eml --dir needs --folder KEY or mail KEYs");
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  TLiveSession live(args);
  std::vector<int64_t> keys;
  if (folderText) {
    int64_t folder = ParseKeyOption(folderText, "--folder");
    if (!MailFolderExists(live.Db(), folder)) {
      std::fprintf(stderr, "velmorctl: there is no mail folder %lld\n", static_cast<long long>(folder));
      return 1;
    }
    keys = velmor::MailKeysOfFolder(live.Db(), folder);
  } else {
    keys = ParseKeys(pos);
  }
  velmor::TExportNaming naming = CommandLineNaming(dir, ext);
  velmor::TMTable& mail = live.Dbi().TblEMail.Table();
  int status = 0;
  for (int64_t key : keys) {
    if (!live.Dbi().TblEMail.Locate(key)) {
      std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
      status = 1;
      continue;
    }
    std::optional<std::string> file = naming.Next(mail.FieldByName(velmor::fld::Subject).AsString());
    if (!file) {
      std::fprintf(stderr, "velmorctl: no free file name for mail %lld\n", static_cast<long long>(key));
      return 1;
    }
    velmor::ExportMailFile(mail, *live.Dbi().Main.tblAttachments, *file);
    std::printf("%lld: %s\n", static_cast<long long>(key), file->c_str());
  }
  return status;
}

int RunExportEml(TArgs& args) {
  try {
    if (std::optional<std::string> dir = args.Option("--dir")) return ExportToDirectory(args, *dir);
    std::vector<std::string> pos = args.Positionals();
    if (pos.size() != 2) throw EUsage("export-eml needs KEY and FILE");
    int64_t key = ParseKeys({pos[0]}).front();
    TLiveSession live(args);
    if (!live.Dbi().TblEMail.Locate(key)) {
      std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
      return 1;
    }
    velmor::ExportMailFile(live.Dbi().TblEMail.Table(), *live.Dbi().Main.tblAttachments, pos[1]);
  } catch (const velmor::EFileError& e) {
    std::fprintf(stderr, "velmorctl: %s\n", e.what());
    return 1;
  }
  return 0;
}

TCommandRegistration reg("export-eml", "export-eml KEY FILE | export-eml --dir DIR [--ext .msg] (--folder KEY | KEY...)",
                         "write stored mail to new message files", RunExportEml);

}  // namespace
}  // namespace velmorctl
