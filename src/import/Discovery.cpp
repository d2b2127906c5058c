/*
 * Creates importers by short name and uses them to find the mailboxes and account settings of
 * other mail programs in the user's Wine prefixes. DiscoverMailboxes builds a fresh importer for
 * each prefix and program, with the prefix as its Windows system, and collects every mailbox it
 * lists. DiscoverAccount scans those results program by program, cleaning each setting with
 * ProposedSetting before deciding.
 */
#include "import/Discovery.h"

#include "import/MbxImporters.h"
#include "import/OE5Importer.h"
#include "import/WinePrefix.h"
#include "mime/Charset.h"
#include "text/TextUtils.h"

namespace velmor {

const std::vector<std::string>& ImporterNames() {
  static const std::vector<std::string> names = {"oe", "eudora", "netscape", "pocomail"};
  return names;
}

std::unique_ptr<TMailImporter> MakeImporter(const std::string& name, const IWindowsSystem* system) {
  if (name == "oe") return std::make_unique<TOE5MailImporter>(system);
  if (name == "eudora") return std::make_unique<TEudoraMailImporter>(system);
  if (name == "netscape") return std::make_unique<TNetscapeMailImporter>(system);
  if (name == "pocomail") return std::make_unique<TPocoMailImporter>(system);
  return nullptr;
}

std::vector<TDiscoveredMailbox> DiscoverMailboxes(const std::string& home, const std::string& winePrefixVar,
                                                  const std::string& onlyProgram) {
  std::vector<TDiscoveredMailbox> out;
  for (const std::string& root : FindWinePrefixes(home, winePrefixVar)) {
    TWinePrefix prefix(root);
    for (const std::string& program : ImporterNames()) {
      if (!onlyProgram.empty() && program != onlyProgram) continue;
      // MakeImporter cannot return null here, since every name comes from ImporterNames.
      std::unique_ptr<TMailImporter> importer = MakeImporter(program, &prefix);
      importer->FindMailboxes();
      for (size_t i = 0; i < importer->Count(); ++i) out.push_back({root, program, importer->Item(i)});
    }
  }
  return out;
}

namespace {

// A setting as the wizard may show it, or "" when it cannot be one.
std::string ProposedSetting(const std::string& raw) {
  std::string v = Trim(raw);
  // Conversion happens before the length check, so the limit applies to UTF-8 bytes. Example: 250
  // accented Windows-1252 characters become 500 bytes and are dropped.
  if (!IsValidUtf8(v)) v = Windows1252ToUtf8(v);
  if (v.size() > kMaxProposedSetting) return {};
  // Bytes of 0x80 and above pass, so non-ASCII UTF-8 text is kept, while a tab or line break
  // rejects the whole value.
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f) return {};
  return v;
}

}  // namespace

std::optional<TDiscoveredAccount> DiscoverAccount(const std::string& home, const std::string& winePrefixVar) {
  for (const char* program : {"eudora", "netscape", "oe", "pocomail"}) {
    for (const TDiscoveredMailbox& m : DiscoverMailboxes(home, winePrefixVar, program)) {
      TMailImportAccount s = m.db.settings;
      for (std::string* v : {&s.realName, &s.email, &s.pop3Server, &s.smtpServer, &s.userName})
        *v = ProposedSetting(*v);
      // The test runs on the cleaned values, so a mailbox whose only address or server was
      // rejected does not count and the search moves on.
      if (!s.email.empty() || !s.pop3Server.empty() || !s.smtpServer.empty()) return TDiscoveredAccount{program, s};
    }
  }
  return std::nullopt;
}

}  // namespace velmor
