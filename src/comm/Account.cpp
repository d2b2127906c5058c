/*
 * Moves account settings between a store table and TAccountSettings, writes single blob fields on
 * the GUI thread, and keeps each account's settings, downloaded-id list, send queue and reports.
 * TEMailAccount guards settings and reports with one mutex and serialises queue writes with
 * another, storing blobs through the shared IAccountRecordWriter. TAccountList rebuilds its list
 * from the table, reusing objects by RecKey so state held elsewhere survives a reload.
 */
#include "comm/Account.h"

#include "platform/GuiDispatcher.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <utility>

namespace velmor {

TConnectionSecurity Pop3ConnectionSecurity(const TAccountSettings& s) {
  // The CA file is shared by both protocols; only the security level and the pinned fingerprint
  // differ.
  return TConnectionSecurity{s.POP3Security, TTlsOptions{s.CAFile, s.POP3Fingerprint}};
}

TConnectionSecurity SmtpConnectionSecurity(const TAccountSettings& s) {
  return TConnectionSecurity{s.SMTPSecurity, TTlsOptions{s.CAFile, s.SMTPFingerprint}};
}

void DeclareAccountCommFields(TMTable& table) {
  DeclareAccountFields(table);
  // The numbers are the AddInfo tags named in the header; another number would name a different
  // tag.
  table.AddFieldDef(std::make_unique<TAStringField>(fld::POP3Security, 22));
  table.AddFieldDef(std::make_unique<TAStringField>(fld::SMTPSecurity, 23));
  table.AddFieldDef(std::make_unique<TAStringField>(fld::CAFile, 24));
  table.AddFieldDef(std::make_unique<TAStringField>(fld::POP3Fingerprint, 25));
  table.AddFieldDef(std::make_unique<TAStringField>(fld::SMTPFingerprint, 26));
}

TAccountSettings ReadAccountSettings(TMTable& t) {
  auto str = [&](const char* name) { return t.FieldByName(name).AsString(); };
  auto flag = [&](const char* name) { return t.FieldByName(name).AsBoolean(); };
  TAccountSettings s;
  s.RecKey = t.RecKey();
  s.SortOrder = t.FieldByName(fld::SortOrder).AsInteger();
  s.RealName = str(fld::RealName);
  s.EMailAccount = str(fld::EMailAccount);
  s.DefSig = str(fld::DefSig);
  s.POP3Server = str(fld::POP3Server);
  s.POP3Port = str(fld::POP3Port);
  s.POP3UserName = str(fld::POP3UserName);
  s.POP3Password = str(fld::POP3Password);
  s.POP3AskPassword = flag(fld::POP3AskPassword);
  try {
    s.MaxDownloadSize = t.FieldByName(fld::MaxDownloadSize).AsInteger();
  } catch (const EConvertError&) {
    s.MaxDownloadSize = 0;  // not a whole number: no limit, as the dialog stores it
  }
  s.LeaveMsgsOnServer = flag(fld::LeaveMsgsOnServer);
  s.DeleteAfterRemove = flag(fld::DeleteAfterRemove);
  s.DisableAPOPAuth = flag(fld::DisableAPOPAuth);
  s.SMTPServer = str(fld::SMTPServer);
  s.SMTPPort = str(fld::SMTPPort);
  s.SMTPUserName = str(fld::SMTPUserName);
  s.SMTPPassword = str(fld::SMTPPassword);
  s.SMTPAskPassword = flag(fld::SMTPAskPassword);
  s.CheckBeforeSend = flag(fld::CheckBeforeSend);
  s.NoAutoComm = flag(fld::NoAutoComm);
  s.NoManualComm = flag(fld::NoManualComm);
  // When ParseSecurity recognises no value, the protocol gets TSecurity::Required.
  s.POP3Security = ParseSecurity(str(fld::POP3Security)).value_or(TSecurity::Required);
  s.SMTPSecurity = ParseSecurity(str(fld::SMTPSecurity)).value_or(TSecurity::Required);
  s.CAFile = str(fld::CAFile);
  s.POP3Fingerprint = str(fld::POP3Fingerprint);
  s.SMTPFingerprint = str(fld::SMTPFingerprint);
  return s;
}

// Only sets fields; the caller posts or cancels the edit.
void WriteAccountSettings(TMTable& t, const TAccountSettings& s) {
  auto str = [&](const char* name, const std::string& v) { t.FieldByName(name).SetAsString(v); };
  auto flag = [&](const char* name, bool v) { t.FieldByName(name).SetAsBoolean(v); };
  t.FieldByName(fld::SortOrder).SetAsInteger(s.SortOrder);
  str(fld::RealName, s.RealName);
  str(fld::EMailAccount, s.EMailAccount);
  str(fld::DefSig, s.DefSig);
  str(fld::POP3Server, s.POP3Server);
  str(fld::POP3Port, s.POP3Port);
  str(fld::POP3UserName, s.POP3UserName);
  str(fld::POP3Password, s.POP3Password);
  flag(fld::POP3AskPassword, s.POP3AskPassword);
  t.FieldByName(fld::MaxDownloadSize).SetAsInteger(s.MaxDownloadSize);
  flag(fld::LeaveMsgsOnServer, s.LeaveMsgsOnServer);
  flag(fld::DeleteAfterRemove, s.DeleteAfterRemove);
  flag(fld::DisableAPOPAuth, s.DisableAPOPAuth);
  str(fld::SMTPServer, s.SMTPServer);
  str(fld::SMTPPort, s.SMTPPort);
  str(fld::SMTPUserName, s.SMTPUserName);
  str(fld::SMTPPassword, s.SMTPPassword);
  flag(fld::SMTPAskPassword, s.SMTPAskPassword);
  flag(fld::CheckBeforeSend, s.CheckBeforeSend);
  flag(fld::NoAutoComm, s.NoAutoComm);
  flag(fld::NoManualComm, s.NoManualComm);
  str(fld::POP3Security, SecurityStoredText(s.POP3Security));
  str(fld::SMTPSecurity, SecurityStoredText(s.SMTPSecurity));
  str(fld::CAFile, s.CAFile);
  str(fld::POP3Fingerprint, s.POP3Fingerprint);
  str(fld::SMTPFingerprint, s.SMTPFingerprint);
}

void TGuiAccountWriter::WriteBlob(int64_t recKey, const char* field, const std::string& blob) {
  // The lambda captures the arguments by reference, which relies on RunAndWait returning only
  // after it has run.
  gui_.RunAndWait([&] {
    TMTable& accounts = accounts_();
    if (!accounts.Locate(recKey)) return;
    accounts.Edit();
    try {
      accounts.FieldByName(field).SetAsString(blob);
      accounts.PostMerged();
    } catch (...) {
      // Cancelling takes the table out of edit state, so a later write can call Edit again.
      accounts.Cancel();
      throw;  // the reason goes on to the caller
    }
  });
}

// ---- TEMailAccount

void TEMailAccount::LoadFromTable(TMTable& table, bool full) {
  // Read before taking the lock, so table access does not hold mutex_ and readers see the whole
  // old or whole new settings; this also replaces any session password with the stored one.
  TAccountSettings s = ReadAccountSettings(table);
  if (full) {
    // Without full, the queue and id list in memory stay, which keeps the state of accounts kept
    // across a reload.
    std::vector<int64_t> keys = LoadKeysFromStream(table.FieldByName(fld::EMailsToSend).AsString());
    queue_.Assign(std::move(keys));
    uids_.Load(table.FieldByName(fld::UIDList).AsString());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = std::move(s);
}

TAccountSettings TEMailAccount::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

int64_t TEMailAccount::RecKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.RecKey;
}

std::string TEMailAccount::DisplayName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string name = Trim(settings_.RealName);
  return name.empty() ? Trim(settings_.EMailAccount) : name;
}

void TEMailAccount::SetSessionPOP3Password(const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.POP3Password = password;
}

void TEMailAccount::SetSessionSMTPPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.SMTPPassword = password;
}

void TEMailAccount::SaveUIDList() {
  const std::string blob = uids_.Save();
  // The changed mark is cleared only after the write returns; if it throws, SaveUIDListIfChanged
  // tries again later.
  writer_.WriteBlob(RecKey(), fld::UIDList, blob);
  uids_.ClearChanged();
}

void TEMailAccount::SaveUIDListIfChanged() {
  if (uids_.Changed()) SaveUIDList();
}

void TEMailAccount::SaveEMailsToSend() {
  // Serialised so that a later state is never overwritten by an earlier one.
  std::lock_guard<std::mutex> lock(queueSave_);
  // The queue snapshot is taken inside the lock, so writes reach the record in the order their
  // snapshots were taken.
  writer_.WriteBlob(RecKey(), fld::EMailsToSend, SaveKeysToStream(queue_.Items()));
}

void TEMailAccount::QueueMail(int64_t mailKey) {
  // A key already queued is not pushed twice, but the queue is stored either way.
  if (queue_.IndexOf(mailKey) < 0) queue_.Push(mailKey);
  SaveEMailsToSend();
}

bool TEMailAccount::UnqueueMail(int64_t mailKey) {
  const bool removed = queue_.Remove(mailKey);
  if (removed) SaveEMailsToSend();
  return removed;
}

void TEMailAccount::SetUIDMailKey(const std::string& uid, int64_t mailKey) { SetUIDMailKeys({{uid, mailKey}}); }

void TEMailAccount::SetUIDMailKeys(const std::vector<std::pair<std::string, int64_t>>& keys) {
  bool any = false;
  // The call comes first so every pair is set; with any first, || would skip the remaining calls
  // after one change.
  for (const auto& [uid, mailKey] : keys) any = uids_.SetUIDMailKey(uid, mailKey) || any;
  if (!any) return;
  // Stored at once: a message in the store whose id is not remembered would
  // be downloaded again after a crash.
  try {
    SaveUIDList();
  } catch (const std::exception& e) {
    // Save errors become reports instead of exceptions for the analyzer thread calling here.
    Report(std::string("The list of downloaded messages could not be saved: ") + e.what());
  }
}

void TEMailAccount::FilingFailed(const std::string& uid, const std::string& text, bool stored) {
  // A message that was not stored gets its id marked as failed; the report reads "uid: text", or
  // the text alone for an empty uid.
  if (!stored) uids_.MarkFilingFailed(uid);
  Report((uid.empty() ? std::string() : uid + ": ") + text);
}

void TEMailAccount::Report(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back(std::move(text));
}

std::vector<std::string> TEMailAccount::TakeReports() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Swapping in an empty list under the lock hands out each report once.
  return std::exchange(reports_, {});
}

// ---- TAccountList

void TAccountList::ReloadAccounts(TMTable& table, bool full) {
  std::vector<TAccountPtr> loaded;
  std::vector<TAccountPtr> retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Earlier retired objects are candidates too, so an account removed in one reload and back in
    // a later one gets its old object.
    retired = retired_;
    retired.insert(retired.end(), accounts_.begin(), accounts_.end());
  }
  for (table.First(); !table.Eof(); table.Next()) {
    const int64_t key = table.RecKey();
    auto it = std::find_if(retired.begin(), retired.end(), [&](const TAccountPtr& a) { return a->RecKey() == key; });
    TAccountPtr account;
    bool fresh = false;
    if (it != retired.end()) {
      account = *it;
      // Erasing the match makes each object serve one row; a second row with the same RecKey gets
      // a new object, and new objects always load their queue and id list.
      retired.erase(it);
    } else {
      account = std::make_shared<TEMailAccount>(writer_);
      fresh = true;
    }
    account->LoadFromTable(table, full || fresh);
    loaded.push_back(std::move(account));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Objects matched by no row stay retired, and holders of a TAccountPtr keep theirs alive.
  accounts_ = std::move(loaded);
  retired_ = std::move(retired);
}

std::vector<TAccountPtr> TAccountList::Accounts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accounts_;
}

TAccountPtr TAccountList::Find(const std::string& name) const {
  const std::string wanted = Trim(name);
  for (const TAccountPtr& a : Accounts()) {
    TAccountSettings s = a->Settings();
    // The first match in list order wins; "7" matches RecKey 7 as well as an account named "7".
    if (EqualsNoCase(Trim(s.RealName), wanted) || EqualsNoCase(Trim(s.EMailAccount), wanted) ||
        std::to_string(s.RecKey) == wanted)
      return a;
  }
  return nullptr;
}

TAccountPtr TAccountList::FindByKey(int64_t recKey) const {
  for (const TAccountPtr& a : Accounts())
    if (a->RecKey() == recKey) return a;
  return nullptr;
}

void TAccountList::MarkRemovedMail(int64_t mailKey) {
  for (const TAccountPtr& a : Accounts()) {
    // Only the first account that knows the key marks and stores its list; a store error from
    // SaveUIDList is not caught here.
    if (a->UIDs().MarkRemovedByMailKey(mailKey)) {
      a->SaveUIDList();
      return;
    }
  }
}

}  // namespace velmor
