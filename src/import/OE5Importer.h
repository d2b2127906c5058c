// The Outlook Express 5 importer: mailboxes from the identities in the
// registry, folders from the store root's "Folders.dbx", mail from each
// folder's DBX message store (DbxFile.h).
#pragma once

#include "import/MailImporter.h"

namespace velmor {

class TOE5MailImporter final : public TMailImporter {
public:
  explicit TOE5MailImporter(const IWindowsSystem* system) : TMailImporter(system) {}
  std::string KeyFileName() const override { return "Folders.dbx"; }
  // A manual mailbox: the directory, with name and account "[Unknown]".
  bool AddMailbox(const std::string& dir, bool manual) override;
  void FindMailboxes() override;
  // One top node (the new folder's name, data 1, checked); the folders of
  // Folders.dbx below it, each under its parent wherever the parent stands in
  // the file. Folder records without a parent, without a file name, or with
  // a file name that is not a plain name are left out.
  void BuildFolderTree(const std::string& mailboxPath, TImpFolderTree& tree, const std::string& newFolderName,
                       bool intoIn) override;
  TImportResult ImportFolders(TImpFolderTree& tree, IRawMessageStore& store, TImportControl& control) override;

  // Imports the messages of one DBX message store (an fd open for reading,
  // taken over) into folder.
  static TImportFolderResult ImportDbx(int fd, int64_t folder, IRawMessageStore& store, TImportControl& control);

private:
  std::string treeRoot_;
};

// Message text of a DBX store as lines: a line ends at CR LF, CR or LF.
TStringList SplitDbxLines(const std::string& text);

}  // namespace velmor
