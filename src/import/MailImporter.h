// The mailbox importers of other mail programs: finding a program's
// mailboxes, showing a mailbox's folders as a tree with check marks, creating
// the chosen folders in the store and importing their mail.
//
// Class tree: TMailImporter <- TMBXMailImporter <- TEudoraMailImporter,
// TNetscapeMailImporter, TPocoMailImporter (MbxImporters.h);
// TMailImporter <- TOE5MailImporter (OE5Importer.h).
//
// Threads: an importer and its tree belong to one thread; ImportFolders polls
// the stop flag of its TImportControl, which any thread may raise.
#pragma once

#include "import/MailboxDir.h"
#include "import/WindowsSystem.h"
#include "mime/MessageImport.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class TStoreDb;

inline constexpr const char* kNoneFound = "[None]";
inline constexpr const char* kUnknown = "[Unknown]";
inline constexpr const char* kDefaultImportFolder = "Imported";

// The account settings a program keeps beside its mailbox, each as read
// from its settings ("" where it names none). realName is the name the
// program writes into sent mail, email the sender address.
struct TMailImportAccount {
  std::string realName, email, pop3Server, smtpServer, userName;
};

// A mailbox found on the computer (or added by hand).
struct TMailImportDb {
  std::string path;     // directory of the mailbox (a local path)
  std::string name;     // personal name, "[None]" or "[Unknown]" when not found
  std::string account;  // e-mail account, likewise
  TMailImportAccount settings = {};
};

// A node of the folder tree. While the tree is built, data holds the Outlook
// Express folder id; after CreateStoreFolders, the key of the store folder
// that receives the node's mail.
struct TImpFolderNode {
  std::string name;    // shown name
  std::string file;    // full path of the mailbox file, for display; may be empty
  TRelPath rel;        // the same below the mailbox directory; empty when none
  bool checked = false;
  int image = 0;       // 0 folder, 2 recycle bin
  int64_t data = 0;
  std::deque<TImpFolderNode> children;

  TImpFolderNode& Add(std::string childName, bool childChecked = true);
  // Sets the mark of the node and of all its descendants.
  void SetChecked(bool value);
  // The node or a descendant is checked.
  bool Counts() const;
};

// The top nodes: the first stands for the In folder (or the new folder), the
// second, when present, for the Recycle bin.
using TImpFolderTree = std::deque<TImpFolderNode>;

// Creating the folders of an import (the store, or a recorder in tests).
class IImportFolders {
public:
  virtual ~IImportFolders() = default;
  // A mail folder below parent; returns its key.
  virtual int64_t CreateFolder(const std::string& name, int64_t parent, int sortOrder) = 0;
  // A recycle-bin folder owned by the mail folder owner; returns its key.
  virtual int64_t CreateBin(const std::string& name, int64_t owner) = 0;
};

// IImportFolders on the store, each folder in its own transaction.
class TStoreImportFolders final : public IImportFolders {
public:
  explicit TStoreImportFolders(TStoreDb& db) : db_(db) {}
  int64_t CreateFolder(const std::string& name, int64_t parent, int sortOrder) override;
  int64_t CreateBin(const std::string& name, int64_t owner) override;

private:
  TStoreDb& db_;
};

// Progress and stop of one import run.
struct TImportControl {
  bool tryThread = true;                                      // "Attempt to thread the imported EMail"
  std::function<void(const std::string& text)> status;        // "Importing " + folder name
  std::function<void(uint64_t done, uint64_t total)> current;  // within the current folder
  std::function<void(uint64_t nodesDone)> nodeDone;           // after each folder
  const std::atomic<bool>* stop = nullptr;                    // raised: stop between messages
  bool Stopped() const { return stop && stop->load(); }
};

// What became of one folder's mail.
struct TImportFolderResult {
  std::string name;
  std::string file;
  int64_t folder = 0;        // the store folder
  uint64_t found = 0;        // messages met in the file
  uint64_t stored = 0;       // messages stored
  uint64_t unreadable = 0;   // messages that could not be read or interpreted
  uint64_t skipped = 0;      // messages the mailbox marks deleted
};

struct TImportResult {
  std::vector<TImportFolderResult> folders;
  bool stopped = false;
};

class TMailImporter {
public:
  // system: the Windows installation searched by FindMailboxes (null: none,
  // only mailboxes added by hand).
  explicit TMailImporter(const IWindowsSystem* system) : system_(system) {}
  virtual ~TMailImporter() = default;

  // The file that marks a mailbox directory.
  virtual std::string KeyFileName() const = 0;
  // Adds the mailbox in dir when it is one; manual entries replace the
  // previous manual entry. Returns whether it was added.
  virtual bool AddMailbox(const std::string& dir, bool manual) = 0;
  virtual void FindMailboxes() = 0;
  virtual void BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree, const std::string& newFolderName,
                               bool intoIn) = 0;
  // Imports the checked nodes (after CreateStoreFolders). Errors of the
  // files end the run (EFileError, EDBXError); what was stored stays.
  virtual TImportResult ImportFolders(TImpFolderTree& tree, IRawMessageStore& store, TImportControl& control) = 0;

  void AddEntry(TMailImportDb entry, bool manual);
  // Detected mailboxes, then the manual one.
  size_t Count() const { return detected_.size() + (manual_ ? 1 : 0); }
  const TMailImportDb& Item(size_t index) const;

  // Creates the store folders of the counting nodes and sets each node's
  // data to its store folder. Returns the number of checked nodes. "Into In"
  // means into inFolder (the In folder unless the caller names another mail
  // folder), whose bin is inBin; a new folder is created inside inFolder.
  static int CreateStoreFolders(TImpFolderTree& tree, bool intoIn, const std::string& newFolderName,
                                IImportFolders& folders, int64_t inFolder = 1, int64_t inBin = 2);

protected:
  // The local path of a Windows path read from the registry or a settings
  // file: mapped through the system when it has one, else taken as it is.
  std::string LocalPath(const std::string& windowsPath) const;
  const IWindowsSystem* System() const { return system_; }

private:
  const IWindowsSystem* system_;
  std::vector<TMailImportDb> detected_;
  std::optional<TMailImportDb> manual_;
};

// The top nodes every importer but Outlook Express starts with: into In, "In"
// (checked) and "Recycle bin" (image 2, unchecked); into a new folder, the new
// folder (checked) with a checked child named inboxName, and a second top
// node new folder + ":Recycle bin". Returns the node that takes the inbox's
// file and subfolders.
TImpFolderNode& AddMbxTopNodes(TImpFolderTree& tree, const std::string& newFolderName, bool intoIn,
                               const std::string& inboxName);

// A key=value settings file (eudora.ini, accounts.ini, poco.ini): the value of
// key in section, both compared without regard to case; "" when absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key);

}  // namespace velmor
