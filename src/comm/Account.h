// E-mail accounts: TEMailAccount, the in-memory image of one account record
// (Support.dat, RecType 80) with its communication state: the remembered POP3
// ids (TUIDList) and the queue of mail keys waiting to be sent
// (EMailsToSend). TAccountList is the process-wide list of them.
//
// Persistence: the queue is written to the record on every change and the
// id list whenever filing stores a message (and after each transmitter job),
// through an IAccountRecordWriter; the running program's writer does that on
// the GUI thread with the GUI's account table. A crash therefore neither
// loses queued mail nor makes stored messages come again.
//
// Connection security (beyond the classic record): per protocol a setting in
// AddInfo tags 22 (POP3) and 23 (SMTP), whose empty value is the secure
// default "TLS required"; tag 24 a CA file (PEM) trusted besides the
// system's; tags 25 and 26 a pinned SHA-256 certificate fingerprint for the
// POP3 and the SMTP server.
//
// Passwords live in the record (the store is encrypted) and in the account
// object; they are never printed or logged.
#pragma once

#include "comm/Security.h"
#include "comm/UIDList.h"
#include "message/ReceivedMail.h"
#include "platform/ThreadChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class IGuiDispatcher;
class TMTable;

namespace fld {
inline constexpr const char* POP3Security = "POP3Security";
inline constexpr const char* SMTPSecurity = "SMTPSecurity";
inline constexpr const char* CAFile = "CAFile";
inline constexpr const char* POP3Fingerprint = "POP3Fingerprint";
inline constexpr const char* SMTPFingerprint = "SMTPFingerprint";
}  // namespace fld

// Every setting of one account record.
struct TAccountSettings {
  int64_t RecKey = 0;
  int64_t SortOrder = 0;
  std::string RealName, EMailAccount, DefSig;
  std::string POP3Server, POP3Port, POP3UserName, POP3Password;
  bool POP3AskPassword = false;
  int64_t MaxDownloadSize = 0;  // kilobytes; 0 or less: no limit
  bool LeaveMsgsOnServer = false;
  bool DeleteAfterRemove = true;
  bool DisableAPOPAuth = true;
  std::string SMTPServer, SMTPPort, SMTPUserName, SMTPPassword;
  bool SMTPAskPassword = false;
  bool CheckBeforeSend = false;
  bool NoAutoComm = false;
  bool NoManualComm = false;
  TSecurity POP3Security = TSecurity::Required;
  TSecurity SMTPSecurity = TSecurity::Required;
  std::string CAFile, POP3Fingerprint, SMTPFingerprint;
};

// The security of each protocol with the account's certificate checks.
TConnectionSecurity Pop3ConnectionSecurity(const TAccountSettings& s);
TConnectionSecurity SmtpConnectionSecurity(const TAccountSettings& s);

// Declares the account fields of the record, the security tags included.
void DeclareAccountCommFields(TMTable& table);
// The settings of the table's current account row (fields declared with
// DeclareAccountCommFields).
TAccountSettings ReadAccountSettings(TMTable& table);
// Writes every setting except RecKey into the row being edited or inserted
// (the queue and the id list are left as they are).
void WriteAccountSettings(TMTable& table, const TAccountSettings& s);

// Writes one blob field of an account record. Implementations take care of
// the thread the store is used on; called from any thread.
class IAccountRecordWriter {
public:
  virtual ~IAccountRecordWriter() = default;
  // Does nothing when the record is gone; store errors propagate.
  virtual void WriteBlob(int64_t recKey, const char* field, const std::string& blob) = 0;
};

// The running program's writer: runs each write on the GUI thread with the
// GUI's account table (which must have DeclareAccountCommFields or
// DeclareAccountFields applied and stay open while accounts are in use).
class TGuiAccountWriter final : public IAccountRecordWriter {
public:
  TGuiAccountWriter(IGuiDispatcher& gui, TMTable& accounts)
      : TGuiAccountWriter(gui, [&accounts]() -> TMTable& { return accounts; }) {}
  // accounts: looked up at each write, for a table that is made again when
  // the store is closed and reopened.
  TGuiAccountWriter(IGuiDispatcher& gui, std::function<TMTable&()> accounts)
      : gui_(gui), accounts_(std::move(accounts)) {}
  void WriteBlob(int64_t recKey, const char* field, const std::string& blob) override;

private:
  IGuiDispatcher& gui_;
  std::function<TMTable&()> accounts_;
};

class TEMailAccount final : public IReceivedMailOwner {
public:
  explicit TEMailAccount(IAccountRecordWriter& writer) : writer_(writer) {}

  // Reads the settings of the table's current row; full: also the queue and
  // the id list (which then count as saved).
  void LoadFromTable(TMTable& table, bool full);

  // A copy of the settings (the account dialog may replace them meanwhile).
  TAccountSettings Settings() const;
  int64_t RecKey() const;
  // The name shown in reports: the display name, else the address.
  std::string DisplayName() const;
  // A password obtained by a prompt for this session; never written back.
  void SetSessionPOP3Password(const std::string& password);
  void SetSessionSMTPPassword(const std::string& password);

  TUIDList& UIDs() { return uids_; }
  void SaveUIDList();
  void SaveUIDListIfChanged();

  // The queue of mail keys to send through this account, in queue order.
  const TThreadChannel<int64_t>& EMailsToSend() const { return queue_; }
  // Queues a mail (once) and stores the queue.
  void QueueMail(int64_t mailKey);
  // Takes a mail off the queue and stores the queue; false when it was not queued.
  bool UnqueueMail(int64_t mailKey);
  void SaveEMailsToSend();
  // The keys chosen for the SMTP session that runs or is about to run.
  TThreadChannel<int64_t>& SendBatch() { return batch_; }

  // IReceivedMailOwner (analyzer thread).
  void SetUIDMailKey(const std::string& uid, int64_t mailKey) override;
  // The list is written once for the whole batch.
  void SetUIDMailKeys(const std::vector<std::pair<std::string, int64_t>>& keys) override;
  void FilingFailed(const std::string& uid, const std::string& text, bool stored) override;
  std::string OwnerName() const override { return DisplayName(); }

  // Reports of the analyzer and failed saves since the last call, for the
  // transmitter to show (each "uid: text" or a save error).
  std::vector<std::string> TakeReports();

private:
  void Report(std::string text);

  IAccountRecordWriter& writer_;
  mutable std::mutex mutex_;  // settings_, reports_
  TAccountSettings settings_;
  std::vector<std::string> reports_;
  TUIDList uids_;
  TThreadChannel<int64_t> queue_;
  TThreadChannel<int64_t> batch_;
  std::mutex queueSave_;  // one queue write at a time, in order
};

using TAccountPtr = std::shared_ptr<TEMailAccount>;

// The process-wide account list, in the order of the account table
// (SortOrder, larger first). GUI thread, except Accounts() which hands out a
// copy to any thread.
class TAccountList {
public:
  explicit TAccountList(IAccountRecordWriter& writer) : writer_(writer) {}

  // Moves every account to the retired list, then walks the table: each row
  // takes its retired object back by RecKey (or a new one), is loaded
  // (LoadFromTable(full)) and appended. The table needs
  // DeclareAccountCommFields.
  void ReloadAccounts(TMTable& table, bool full);
  std::vector<TAccountPtr> Accounts() const;
  // The account whose display name or address equals name (any ASCII case),
  // or whose RecKey is name; null when none.
  TAccountPtr Find(const std::string& name) const;
  TAccountPtr FindByKey(int64_t recKey) const;
  // A mail was deleted for good: the first account that remembers the key
  // marks its id Removed (and stores the list).
  void MarkRemovedMail(int64_t mailKey);

private:
  IAccountRecordWriter& writer_;
  mutable std::mutex mutex_;
  std::vector<TAccountPtr> accounts_, retired_;
};

}  // namespace velmor
