// Finding the mailboxes of the four mail programs in the Wine prefixes of
// the user, and making an importer by its short name.
#pragma once

#include "import/MailImporter.h"

#include <memory>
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

}  // namespace velmor
