/*
 * Turns the wizard's answers into a finished store. NewUserAnswersComplete and ProposeServers
 * serve the wizard's pages, and NewUserAccount normalises the answers into an account record.
 * CreateNewUserStore builds the tables, system records and account inside a TBuildDir, writes the
 * communication mode into the settings and renames the finished file into the data directory.
 */
#include "ui/start/NewUserStore.h"

#include "app/Cfg.h"
#include "mime/Addresses.h"
#include "platform/EVelmor.h"
#include "platform/Files.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "text/TextUtils.h"

#include <filesystem>
#include <system_error>

#include <stdlib.h>

namespace velmor::ui {

namespace fs = std::filesystem;

bool NewUserAnswersComplete(const TAccountSettings& a) {
  for (const std::string* s : {&a.RealName, &a.EMailAccount, &a.POP3Server, &a.POP3UserName, &a.SMTPServer})
    if (Trim(*s).empty()) return false;
  return true;
}

std::optional<TServerProposal> ProposeServers(const std::string& emailAddress) {
  const std::string address = Trim(ParseAddressEntry(Trim(emailAddress), 0).address);
  const size_t at = address.rfind('@');
  if (at == std::string::npos || at == 0) return std::nullopt;
  const std::string domain = Trim(address.substr(at + 1));
  if (domain.empty()) return std::nullopt;
  return TServerProposal{"pop." + domain, "smtp." + domain, address.substr(0, at)};
}

TAccountSettings NewUserAccount(const TNewUserAnswers& answers) {
  TAccountSettings s = answers.account;
  for (std::string* t : {&s.RealName, &s.EMailAccount, &s.POP3Server, &s.POP3Port, &s.POP3UserName, &s.SMTPServer,
                         &s.SMTPPort, &s.SMTPUserName})
    *t = Trim(*t);
  // A port left empty after trimming takes the default for the chosen security.
  if (s.POP3Port.empty()) s.POP3Port = DefaultPop3Port(s.POP3Security);
  if (s.SMTPPort.empty()) s.SMTPPort = DefaultSmtpPort(s.SMTPSecurity);
  // With smtpSameLogin, the SMTP login is overwritten by the POP3 one, whatever was typed for
  // SMTP.
  if (answers.smtpSameLogin) {
    s.SMTPUserName = s.POP3UserName;
    s.SMTPPassword = s.POP3Password;
  }
  s.RecKey = 0;
  s.SortOrder = 1;
  s.DeleteAfterRemove = true;
  s.DisableAPOPAuth = true;
  return s;
}

namespace {

// A private directory inside dataDir for building the store; removed with
// everything in it when the object goes away.
class TBuildDir {
public:
  explicit TBuildDir(const std::string& dataDir) {
    std::string pattern = JoinPath(dataDir, ".new-store-XXXXXX");
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the directory with
    // mode 0700. The leading dot keeps the directory out of ordinary listings.
    if (!::mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "Cannot create a directory in " + dataDir);
    path_ = IncludeTrailingSlash(pattern);
  }
  ~TBuildDir() {
    // The error_code form does not throw, so a failed cleanup cannot escape the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TBuildDir(const TBuildDir&) = delete;
  TBuildDir& operator=(const TBuildDir&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

void InsertAccount(TStoreDb& db, const TAccountSettings& account) {
  TMTable t(db, TStoreFile::Support, rtAccount, rtAccount);
  DeclareAccountFields(t);
  DeclareAccountCommFields(t);
  t.Open();
  t.Insert();
  try {
    WriteAccountSettings(t, account);
    t.Post();
  } catch (...) {
    // The pending insert is cancelled before the error passes on.
    t.Cancel();
    throw;
  }
}

}  // namespace

void CreateNewUserStore(const std::string& dataDir, const TNewUserAnswers& answers) {
  const std::string dir = IncludeTrailingSlash(dataDir);
  const std::string target = StoreFilePath(dir);
  if (FileExists(target))
    throw EVelmor("The data directory already has a store", "The new user wizard creates a store only once.",
                  "CreateNewUserStore", "FirstRunWizard");
  MakeDirectories(dir, 0700);
  // From here on, any throw unwinds build and removes the half-built store with it.
  TBuildDir build(dir);
  {
    const std::string key = MakeStoreKey(answers.storePassword);
    TFixedKeyProvider createKeys(key);
    CreateStoreTables(build.Path(), createKeys);
    TFixedKeyProvider openKeys(key);
    TStoreDb db(build.Path(), openKeys);
    CreateSystemRecords(db);
    InsertAccount(db, NewUserAccount(answers));
  }  // closed: the write-ahead log is folded into the file
  TCfg cfg(dir);
  cfg.Load();
  cfg.SetCommMode(!answers.online);
  cfg.Save();
  // The one step that makes the store visible.
  fs::rename(StoreFilePath(build.Path()), target);
}

}  // namespace velmor::ui
