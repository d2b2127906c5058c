// The importers of mail programs that keep each folder as an mbox-style text
// file: Eudora (".mbx" files listed in "descmap.pce"), Netscape Messenger
// (files without extension, subfolders in ".sbd" directories) and PocoMail
// (".mbx" files, deleted messages listed in a ".d" file beside each).
#pragma once

#include "import/MailImporter.h"

#include <set>

namespace velmor {

class TMBXMailImporter : public TMailImporter {
public:
  TMBXMailImporter(const IWindowsSystem* system, std::string extension)
      : TMailImporter(system), extension_(std::move(extension)) {}

  // ".mbx", or "" for mailbox files without extension.
  const std::string& Extension() const { return extension_; }
  // Whether a file of the mailbox directory holds a folder's mail.
  virtual bool IsMailboxFile(const std::string& name) const;

  TImportResult ImportFolders(TImpFolderTree& tree, IRawMessageStore& store, TImportControl& control) override;

protected:
  // Numbers (from 0) of the messages of a mailbox file not to import.
  virtual std::set<uint64_t> SkipList(const TMailboxDir& dir, const TRelPath& file) const;
  // Offers every sub-directory of a program's users directory as a mailbox;
  // a missing users directory offers nothing.
  void AddUserMailboxes(const std::string& users);
  // The mailbox directory of the last BuildFolderTree.
  std::string treeRoot_;

private:
  std::string extension_;
};

class TEudoraMailImporter final : public TMBXMailImporter {
public:
  explicit TEudoraMailImporter(const IWindowsSystem* system) : TMBXMailImporter(system, ".mbx") {}
  std::string KeyFileName() const override { return "eudora.ini"; }
  // ".mbx" files, and the files without extension of Eudora for the Mac.
  bool IsMailboxFile(const std::string& name) const override;
  bool AddMailbox(const std::string& dir, bool manual) override;
  void FindMailboxes() override;
  void BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree, const std::string& newFolderName,
                       bool intoIn) override;
};

class TNetscapeMailImporter final : public TMBXMailImporter {
public:
  explicit TNetscapeMailImporter(const IWindowsSystem* system) : TMBXMailImporter(system, "") {}
  std::string KeyFileName() const override { return "prefs.js"; }
  // Any regular file but the companions Netscape and Mozilla keep beside
  // their mailboxes (summaries, settings, filters); a folder name may hold
  // dots ("lists.linux").
  bool IsMailboxFile(const std::string& name) const override;
  bool AddMailbox(const std::string& dir, bool manual) override;
  void FindMailboxes() override;
  void BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree, const std::string& newFolderName,
                       bool intoIn) override;
};

class TPocoMailImporter final : public TMBXMailImporter {
public:
  explicit TPocoMailImporter(const IWindowsSystem* system) : TMBXMailImporter(system, ".mbx") {}
  std::string KeyFileName() const override { return "accounts.ini"; }
  bool AddMailbox(const std::string& dir, bool manual) override;
  void FindMailboxes() override;
  void BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree, const std::string& newFolderName,
                       bool intoIn) override;
  // The program directory: ProgramFilesDir (default "C:\Program Files\")
  // joined with "PocoMail" by exactly one backslash.
  std::string ProgramDirectory() const;

protected:
  // "<mailbox>.d" beside the file: each line holding a positive number n
  // marks message n (from 1) as deleted.
  std::set<uint64_t> SkipList(const TMailboxDir& dir, const TRelPath& file) const override;
};

// "prefs.js" text: the account settings of its user_pref("name", "value")
// lines: "mail.identity.username" (real name), "mail.identity.useremail",
// "network.hosts.pop_server", "network.hosts.smtp_server" and
// "mail.pop_name" (user name); names compared without regard to case.
TMailImportAccount ReadNetscapePrefs(const std::string& prefs);
// The real name and address of ReadNetscapePrefs, "[None]" for each not found.
void ReadNetscapeIdentity(const std::string& prefs, std::string& name, std::string& email);

// Joins a Windows directory and a name with exactly one backslash.
std::string JoinWindowsPath(const std::string& dir, const std::string& name);

}  // namespace velmor
