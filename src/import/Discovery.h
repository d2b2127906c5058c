// Finding the mailboxes of the four mail programs in the Wine prefixes of
// the user, and making an importer by its short name.
#pragma once

#include "import/MailImporter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// "oe", "eudora", "netscape", "pocomail", in this order.
const std::vector<std::string>& ImporterNames();
// The importer of a short name (nullptr when unknown), searching system.
std::unique_ptr<TMailImporter> MakeImporter(const std::string& name, const IWindowsSystem* system);

struct TDiscoveredMailbox {
  std::string prefix;   // the Wine prefix it was found in
  std::string program;  // the importer's short name
  TMailImportDb db;
};

// Every mailbox of every program (or only of the program named) in every
// prefix FindWinePrefixes lists.
std::vector<TDiscoveredMailbox> DiscoverMailboxes(const std::string& home, const std::string& winePrefixVar,
                                                  const std::string& onlyProgram = "");

// The longest setting DiscoverAccount proposes (bytes).
inline constexpr size_t kMaxProposedSetting = 255;

struct TDiscoveredAccount {
  std::string program;  // the importer's short name
  TMailImportAccount settings;
};

// The account settings of another mail program of the user, for the
// first-run wizard to propose: those of the first mailbox found that names
// an address or a server, trying Eudora, Netscape, Outlook Express and
// PocoMail in this order. Every value is one line of plain text: 8-bit text
// that is not UTF-8 is read as Windows-1252, and a value holding a control
// character or longer than kMaxProposedSetting bytes is left out.
std::optional<TDiscoveredAccount> DiscoverAccount(const std::string& home, const std::string& winePrefixVar);

}  // namespace velmor
