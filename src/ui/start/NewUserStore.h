// What the first-run wizard does once confirmed: the store of a new data
// directory with its system folders and the user's first e-mail account,
// and the settings the wizard chose. Kept apart from the wizard's window so
// that it runs (and is tested) without one.
//
// The store is built in a private directory inside the data directory and
// moved into place with one rename when it is complete: a failure or a
// cancelled wizard never leaves a half store behind, and the next start
// runs the wizard again.
#pragma once

#include "comm/Account.h"

#include <optional>
#include <string>

namespace velmor::ui {

struct TNewUserAnswers {
  TAccountSettings account;   // RealName, EMailAccount, servers, ports, security, login
  std::string storePassword;  // empty: the store opens without a password
  bool online = false;        // "&Start with on-line settings"
  bool makeDefaultClient = true;
  bool startImport = true;
  // The SMTP server logs in with the POP3 user name and password.
  bool smtpSameLogin = true;
};

// The wizard's finishing button is enabled only while personal name, e-mail
// address, POP3 server, user name and SMTP server are all non-empty after
// trimming.
bool NewUserAnswersComplete(const TAccountSettings& account);

// The server names and user name proposed for an e-mail address: "pop." and
// "smtp." followed by the domain, and the local part; nullopt when the
// address (parsed as an address entry) does not split at "@" into a local
// part and a non-empty domain.
struct TServerProposal {
  std::string pop3Server, smtpServer, userName;
};
std::optional<TServerProposal> ProposeServers(const std::string& emailAddress);

// An account as the wizard creates it: the answers trimmed (the password as
// typed), USER/PASS login, server copies deleted once removed here, the
// default ports of the chosen security where none was given, and the SMTP
// login of smtpSameLogin.
TAccountSettings NewUserAccount(const TNewUserAnswers& answers);

// Creates the store of dataDir (which must not have one yet) keyed with the
// store password, with its system folders and the account of the answers,
// and writes the communication mode into the settings file. Throws what the
// store throws (nothing is left behind then), and EVelmor when dataDir
// already has a store.
void CreateNewUserStore(const std::string& dataDir, const TNewUserAnswers& answers);

}  // namespace velmor::ui
