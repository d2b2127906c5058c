// velmorctl account add|list|set|rm: the e-mail accounts of the store.
//
//   account add NAME --address ADDR [--pop3 HOST[:PORT]] [--smtp HOST[:PORT]]
//               [--login USER] [options]
//   account set NAME [--name NEW] [options] [--password] [--smtp-password]
//   account list [--json]
//   account rm NAME
//
// NAME is the account's display name (the name in its From line); set and rm
// also take the address or the record key. Options (each also for set):
//   --address ADDR --pop3 HOST[:PORT] --smtp HOST[:PORT] --login USER
//   --smtp-login USER (SMTP authentication with its own user; empty: the POP3 login)
//   --security required|implicit|starttls|none (both protocols)
//   --pop3-security MODE --smtp-security MODE --ca-file PEM --pop3-pin SHA256 --smtp-pin SHA256
//   --signature NAME --max-size KB (0: no limit)
//   --leave-on-server yes|no --delete-after-remove yes|no --apop yes|no
//   --check-before-send yes|no --no-auto yes|no --no-manual yes|no
//   --ask-password yes|no --smtp-ask-password yes|no (asked at each check, never saved)
// Passwords never come from the command line: add (and set --password) take
// the POP3 password, and --smtp-password the SMTP password, from
// VELMOR_ACCOUNT_PASSWORD or a terminal prompt. list never shows them.
#include "CmdCommSession.h"

#include "store/FieldNames.h"
#include "store/PackedFields.h"

#include <cstdio>
#include <functional>

namespace velmorctl {
namespace {

// Trims and lowercases the value first, so " Yes " and "ON" count as true; any word outside the
// two sets of four throws EUsage naming the option and the raw value.
bool YesNo(const std::string& option, const std::string& v) {
  const std::string t = velmor::LowerAscii(velmor::Trim(v));
  if (t == "yes" || t == "on" || t == "true" || t == "1") return true;
  if (t == "no" || t == "off" || t == "false" || t == "0") return false;
  throw EUsage(option + " takes yes or no, not " + v);
}

// Only turns a failed ParseSecurity into an EUsage that lists the four accepted modes.
velmor::TSecurity Security(const std::string& option, const std::string& v) {
  std::optional<velmor::TSecurity> s = velmor::ParseSecurity(v);
  if (!s) throw EUsage(option + " takes required, implicit, starttls or none, not " + v);
  return *s;
}

// "host", "host:port", "[v6]" or "[v6]:port".
void HostPort(const std::string& option, const std::string& v, std::string& host, std::string& port) {
  // A leading bracket takes the host from inside the brackets and the port after "]:", so
  // "[::1]:995" gives "::1" and "995". Otherwise the text splits at a colon only when it is the
  // only one: "pop.example.org:110" splits, while "fe80::1" stays whole as the host. The port is
  // not checked to be a number here.
  std::string text = velmor::Trim(v);
  // Cleared first so that a value without a port yields an empty port even when the caller passed
  // one in.
  port.clear();
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) throw EUsage(option + ": missing ] in " + v);
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw EUsage(option + ": expected :PORT after ] in " + v);
      port = text.substr(close + 2);
    }
  } else if (size_t colon = text.find(':'); colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    host = text;
  }
  // Catches ":110", "[]" and blank input.
  if (host.empty()) throw EUsage(option + " needs a host");
}

// strtoll must consume the whole string, so "12kb" and "" are refused. A sign and leading blanks
// are accepted, and no range is checked.
int64_t Number(const std::string& option, const std::string& v) {
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0') throw EUsage(option + " takes a whole number, not " + v);
  return n;
}

// The changes the options ask for, taken out of the arguments (checked now,
// applied to an account's settings later).
using TChange = std::function<void(velmor::TAccountSettings&)>;
// Every value is parsed and checked here, before RunAccount opens the store, so a bad option fails
// without touching it. The changes apply in the order they are pushed, so "--security none
// --smtp-security starttls" gives POP3 none and SMTP starttls, because the more specific option
// comes later.
std::vector<TChange> TakeOptions(TArgs& args) {
  std::vector<TChange> changes;
  // Each change captures the field pointer and the value by copy, so it outlives args. Logins and
  // the signature are kept untrimmed, while the other text fields are trimmed.
  auto text = [&](const char* option, std::string velmor::TAccountSettings::*field, bool trim) {
    if (auto v = args.Option(option)) {
      std::string value = trim ? velmor::Trim(*v) : *v;
      changes.push_back([field, value](velmor::TAccountSettings& s) { s.*field = value; });
    }
  };
  text("--name", &velmor::TAccountSettings::RealName, true);
  text("--address", &velmor::TAccountSettings::EMailAccount, true);
  text("--login", &velmor::TAccountSettings::POP3UserName, false);
  text("--smtp-login", &velmor::TAccountSettings::SMTPUserName, false);
  text("--ca-file", &velmor::TAccountSettings::CAFile, true);
  text("--pop3-pin", &velmor::TAccountSettings::POP3Fingerprint, true);
  text("--smtp-pin", &velmor::TAccountSettings::SMTPFingerprint, true);
  text("--signature", &velmor::TAccountSettings::DefSig, false);
  // One change sets both host and port. "--pop3 host" without a port therefore clears a port that
  // was stored before.
  auto server = [&](const char* option, std::string velmor::TAccountSettings::*host,
                    std::string velmor::TAccountSettings::*port) {
    if (auto v = args.Option(option)) {
      std::string h, p;
      HostPort(option, *v, h, p);
      changes.push_back([=](velmor::TAccountSettings& s) {
        s.*host = h;
        s.*port = p;
      });
    }
  };
  server("--pop3", &velmor::TAccountSettings::POP3Server, &velmor::TAccountSettings::POP3Port);
  server("--smtp", &velmor::TAccountSettings::SMTPServer, &velmor::TAccountSettings::SMTPPort);
  auto security = [&](const char* option, bool pop3, bool smtp) {
    if (auto v = args.Option(option)) {
      velmor::TSecurity sec = Security(option, *v);
      changes.push_back([=](velmor::TAccountSettings& s) {
        if (pop3) s.POP3Security = sec;
        if (smtp) s.SMTPSecurity = sec;
      });
    }
  };
  security("--security", true, true);
  security("--pop3-security", true, false);
  security("--smtp-security", false, true);
  // No range is checked. 0 means no limit, as the usage text above states.
  if (auto v = args.Option("--max-size")) {
    int64_t kb = Number("--max-size", *v);
    changes.push_back([kb](velmor::TAccountSettings& s) { s.MaxDownloadSize = kb; });
  }
  // invert exists because the option and the field disagree in sense: --apop controls
  // DisableAPOPAuth, so "--apop yes" stores false.
  struct TFlag {
    const char* option;
    bool velmor::TAccountSettings::*field;
    bool invert;
  } flags[] = {{"--leave-on-server", &velmor::TAccountSettings::LeaveMsgsOnServer, false},
               {"--delete-after-remove", &velmor::TAccountSettings::DeleteAfterRemove, false},
               {"--apop", &velmor::TAccountSettings::DisableAPOPAuth, true},
               {"--check-before-send", &velmor::TAccountSettings::CheckBeforeSend, false},
               {"--no-auto", &velmor::TAccountSettings::NoAutoComm, false},
               {"--no-manual", &velmor::TAccountSettings::NoManualComm, false},
               {"--ask-password", &velmor::TAccountSettings::POP3AskPassword, false},
               {"--smtp-ask-password", &velmor::TAccountSettings::SMTPAskPassword, false}};
  for (const TFlag& f : flags) {
    if (auto v = args.Option(f.option)) {
      // != acts as exclusive or: the parsed answer is flipped only for inverted flags.
      bool value = YesNo(f.option, *v) != f.invert;
      auto field = f.field;
      changes.push_back([field, value](velmor::TAccountSettings& s) { s.*field = value; });
    }
  }
  return changes;
}

// Turns a missing password, meaning neither the environment variable nor a terminal prompt
// supplied one, into a usage error naming the protocol.
std::string AskAccountPassword(const std::string& what) {
  std::optional<std::string> p = AccountPassword(what + " password: ");
  if (!p) throw EUsage("the " + what + " password comes from VELMOR_ACCOUNT_PASSWORD or the terminal");
  return *p;
}

// Writes the display order: the first row of the table keeps the largest SortOrder.
void Renumber(velmor::TMTable& t, const std::vector<int64_t>& order) {
  // Numbers count down from the number of keys, so three keys get 3, 2, 1 in the given order. A
  // key that cannot be located is skipped without using up a number.
  int64_t n = static_cast<int64_t>(order.size());
  for (int64_t key : order) {
    if (!t.Locate(key)) continue;
    t.Edit();
    t.FieldByName(velmor::fld::SortOrder).SetAsInteger(n--);
    t.Post();
  }
}

std::string Endpoint(const std::string& host, const std::string& port) {
  if (host.empty()) return "";
  // A host containing a colon is bracketed, so the output reads back through HostPort. "::1" with
  // port "995" gives "[::1]:995". An empty host gives "" even when a port is set.
  const std::string h = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return h + (port.empty() ? "" : ":" + port);
}

std::string PasswordState(bool asked, const std::string& password) {
  // An asked password shows as "asked" even when a stored password exists.
  return asked ? "asked" : password.empty() ? "none" : "saved";
}

int Add(const std::vector<std::string>& pos, const std::vector<TChange>& changes, TCommSession& comm) {
  if (pos.size() != 1) throw EUsage("account add needs one NAME");
  velmor::TAccountSettings s;  // a new account deletes server copies once removed here, and uses USER/PASS
  // These defaults are set before the changes, so options can still override them.
  s.DeleteAfterRemove = true;
  s.DisableAPOPAuth = true;
  for (const TChange& c : changes) c(s);
  // Assigned after the changes, so the positional NAME wins over --name.
  s.RealName = velmor::Trim(pos[0]);
  if (s.RealName.empty()) throw EUsage("account add needs a NAME");
  if (s.EMailAccount.empty()) throw EUsage("account add needs --address");
  // Duplicate names are refused before any password is asked or any row is written.
  if (comm.Accounts().Find(s.RealName)) throw EUsage("there is an account " + s.RealName + " already");
  // Passwords are asked only for a protocol that will use a saved one: POP3 when a server is
  // given, SMTP when a non-blank SMTP login is given.
  if (!s.POP3Server.empty() && !s.POP3AskPassword) s.POP3Password = AskAccountPassword("POP3");
  if (!velmor::Trim(s.SMTPUserName).empty() && !s.SMTPAskPassword) s.SMTPPassword = AskAccountPassword("SMTP");
  velmor::TMTable& t = comm.Table();
  std::vector<int64_t> order;
  // Keys are collected in the order the table walks them. The new row's key is appended after
  // Post, so Renumber gives it the smallest SortOrder: with two accounts already present, they get
  // 3 and 2 and the new one gets 1.
  for (t.First(); !t.Eof(); t.Next()) order.push_back(t.RecKey());
  t.Insert();
  velmor::WriteAccountSettings(t, s);
  t.Post();
  order.push_back(t.RecKey());
  Renumber(t, order);
  // order.back() is the new account's key.
  std::printf("account %s added (key %lld)\n", s.RealName.c_str(), static_cast<long long>(order.back()));
  return 0;
}

int Set(const std::vector<std::string>& pos, const std::vector<TChange>& changes, bool password, bool smtpPassword,
        TCommSession& comm) {
  if (pos.size() != 1) throw EUsage("account set needs one NAME");
  // Starts from the stored settings, so only the fields named by options change. --name renames
  // the account because changes apply to RealName.
  velmor::TAccountPtr a = comm.Accounts().Find(pos[0]);
  if (!a) throw EUsage("there is no account " + pos[0]);
  velmor::TAccountSettings s = a->Settings();
  for (const TChange& c : changes) c(s);
  if (password) s.POP3Password = AskAccountPassword("POP3");
  if (smtpPassword) s.SMTPPassword = AskAccountPassword("SMTP");
  velmor::TMTable& t = comm.Table();
  // The row is found by the key carried in the settings, not by the name that was typed.
  if (!t.Locate(s.RecKey)) throw EUsage("there is no account " + pos[0]);
  t.Edit();
  velmor::WriteAccountSettings(t, s);
  t.Post();
  std::printf("account %s changed\n", s.RealName.c_str());
  return 0;
}

int Rm(const std::vector<std::string>& pos, TCommSession& comm) {
  if (pos.size() != 1) throw EUsage("account rm needs one NAME");
  // The account is resolved through the account list, then its table row is deleted by RecKey.
  velmor::TAccountPtr a = comm.Accounts().Find(pos[0]);
  if (!a) throw EUsage("there is no account " + pos[0]);
  velmor::TMTable& t = comm.Table();
  if (t.Locate(a->RecKey())) t.Delete();
  std::printf("account %s removed\n", a->DisplayName().c_str());
  return 0;
}

int List(bool json, TCommSession& comm) {
  // JSON output is an array of one object per account, separated by ",\n ". The text form prints
  // three indented lines under a key/name header. Passwords appear only as their state.
  std::string out = json ? "[" : "";
  bool first = true;
  for (const velmor::TAccountPtr& a : comm.Accounts().Accounts()) {
    const velmor::TAccountSettings s = a->Settings();
    if (json) {
      TJsonObject j;
      j.Int("key", s.RecKey).Str("name", s.RealName).Str("address", s.EMailAccount).Str("signature", s.DefSig);
      j.Str("pop3", Endpoint(s.POP3Server, s.POP3Port)).Str("login", s.POP3UserName);
      j.Str("pop3Password", PasswordState(s.POP3AskPassword, s.POP3Password));
      j.Str("pop3Security", velmor::SecurityName(s.POP3Security)).Str("pop3Pin", s.POP3Fingerprint);
      j.Str("smtp", Endpoint(s.SMTPServer, s.SMTPPort)).Str("smtpLogin", s.SMTPUserName);
      j.Str("smtpPassword", PasswordState(s.SMTPAskPassword, s.SMTPPassword));
      j.Str("smtpSecurity", velmor::SecurityName(s.SMTPSecurity)).Str("smtpPin", s.SMTPFingerprint);
      j.Str("caFile", s.CAFile).Int("maxSize", s.MaxDownloadSize).Bool("leaveOnServer", s.LeaveMsgsOnServer);
      // The stored DisableAPOPAuth is inverted back, so "apop" reads the same way as the option.
      j.Bool("deleteAfterRemove", s.DeleteAfterRemove).Bool("apop", !s.DisableAPOPAuth);
      j.Bool("checkBeforeSend", s.CheckBeforeSend).Bool("noAuto", s.NoAutoComm).Bool("noManual", s.NoManualComm);
      j.Int("queued", static_cast<int64_t>(a->EMailsToSend().Count()));
      out += (first ? "" : ",\n ") + j.Text();
    } else {
      out += std::to_string(s.RecKey) + "  " + s.RealName + " <" + s.EMailAccount + ">\n";
      // "-" stands in for a missing server. The SMTP login is printed only when one is set.
      out += "    pop3 " + (s.POP3Server.empty() ? "-" : Endpoint(s.POP3Server, s.POP3Port) + " login " + s.POP3UserName +
                                                       " password " + PasswordState(s.POP3AskPassword, s.POP3Password) +
                                                       " security " + velmor::SecurityName(s.POP3Security)) + "\n";
      out += "    smtp " + (s.SMTPServer.empty() ? "-" : Endpoint(s.SMTPServer, s.SMTPPort) + " security " +
                                                       velmor::SecurityName(s.SMTPSecurity) +
                                                       (s.SMTPUserName.empty() ? "" : " login " + s.SMTPUserName)) + "\n";
      out += "    leave-on-server " + std::string(s.LeaveMsgsOnServer ? "yes" : "no") + ", max-size " +
             std::to_string(s.MaxDownloadSize) + " KB, queued " + std::to_string(a->EMailsToSend().Count()) + "\n";
    }
    // Cleared after the first account, so only the items that follow get a separator.
    first = false;
  }
  if (json) out += "]\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

int RunAccount(TArgs& args) {
  // Options first: what remains is the subcommand and its NAME.
  const std::vector<TChange> changes = TakeOptions(args);
  // Flags are read after the options are taken, so that Positionals returns only the subcommand
  // and its NAME.
  const bool json = args.Flag("--json");
  const bool password = args.Flag("--password");
  const bool smtpPassword = args.Flag("--smtp-password");
  std::vector<std::string> pos = args.Positionals();
  if (pos.empty()) throw EUsage("account needs add, list, set or rm");
  const std::string sub = pos[0];
  pos.erase(pos.begin());
  // list and rm accept no change options and no password flags.
  auto noOptions = [&] {
    if (!changes.empty() || password || smtpPassword) throw EUsage("account " + sub + " takes no options");
  };
  // The store is opened only after parsing, so argument errors raised above need no session.
  TLiveSession live(args);
  TCommSession comm(live);
  if (sub == "add") return Add(pos, changes, comm);
  if (sub == "set") return Set(pos, changes, password, smtpPassword, comm);
  if (sub == "list") {
    noOptions();
    if (!pos.empty()) throw EUsage("account list takes no NAME");
    return List(json, comm);
  }
  if (sub == "rm") {
    noOptions();
    return Rm(pos, comm);
  }
  throw EUsage("account needs add, list, set or rm, not " + sub);
}

// A namespace-scope object, constructed before main, that carries the command name, its usage
// line, its help text and RunAccount.
TCommandRegistration reg("account", "account add|set NAME [options] | list [--json] | rm NAME",
                         "add, change, list or remove e-mail accounts (passwords from VELMOR_ACCOUNT_PASSWORD or a prompt)",
                         RunAccount);

}  // namespace
}  // namespace velmorctl
