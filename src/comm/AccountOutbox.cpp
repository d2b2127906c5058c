/*
 * Stores an outgoing mail and its attachments in one change of the store and queues the mail's key
 * on the sending account. It also puts mails that are flagged Unsend, but sit in no account's
 * queue, back on a queue. StoreMailToSend inserts the mail record, then one attachment row per
 * attachment that points back to the mail's key. It commits the change and only then queues the
 * key. RequeueUnsentMail collects the keys already queued on every account and finds the Unsend
 * mail keys with SQL. It then hands each remaining mail to the account whose address equals the
 * mail's Sender address, ignoring case.
 */
#include "comm/AccountOutbox.h"

#include "mime/Addresses.h"
#include "mime/Crc16.h"
#include "platform/DateTime.h"
#include "store/DataSet.h"
#include "store/DataThread.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"
#include "text/TextUtils.h"

#include <unordered_set>

namespace velmor {

// Both parts are trimmed first, so a name made only of blanks counts as no name; name "Ann" gives
// "Ann <" + address + ">".
std::string AccountSender(const TAccountSettings& s) {
  const std::string name = Trim(s.RealName), address = Trim(s.EMailAccount);
  return name.empty() ? address : name + " <" + address + ">";
}

int64_t StoreMailToSend(TMDataSet& mails, TMTable& attachments, TEMailAccount& account, const TOutgoingMail& mail) {
  // The mail insert, every attachment insert and the final Commit all belong to this one change of
  // the data thread.
  TMDataThread::TMChange change(*mails.DataThread());
  mails.Insert();
  try {
    auto field = [&](const char* name) -> TAField& { return mails.FieldByName(name); };
    field(fld::Flags).SetAsInteger(0);
    mails.SetFolderKey(mail.Folder);
    mails.SetParentKey(0);
    field(fld::CreateDateTime).SetAsFloat(Now());
    field(fld::Sender).SetAsString(AccountSender(account.Settings()));
    field(fld::Receiver).SetAsString(mail.To);
    field(fld::CC).SetAsString(mail.CC);
    field(fld::BCC).SetAsString(mail.BCC);
    field(fld::Subject).SetAsString(mail.Subject);
    field(fld::Text).SetAsString(mail.Text);
    field(fld::CRCSubject).SetAsInteger(SubjectCrc(mail.Subject));
    // Unsend marks the mail as waiting; RequeueUnsentMail selects mails by this flag bit.
    field(fld::Unsend).SetAsBoolean(true);
    field(fld::Draft).SetAsBoolean(mail.Draft);
    field(fld::Attachments).SetAsBoolean(!mail.Attachments.empty());
    field(fld::Priority).SetAsInteger(mail.Priority);
    field(fld::Format).SetAsInteger(0);
    mails.Post();
  } catch (...) {
    // Cancel drops the half-built record so the data set does not stay in insert state; the
    // exception is then rethrown unchanged.
    mails.Cancel();
    throw;  // nothing stored; the caller sees why
  }
  // The key is read after Post; every attachment row stores it in MsgKey to point back to this
  // mail.
  const int64_t key = mails.GetRecKey();
  int64_t number = 0;
  for (const TOutgoingAttachment& a : mail.Attachments) {
    // A table left in insert or edit state by earlier use is cancelled, so that Insert starts from
    // browse state.
    if (attachments.State() != TMTable::TState::Browse) attachments.Cancel();
    attachments.Insert();
    try {
      attachments.FieldByName(fld::MsgKey).SetAsInteger(key);
      // Attachments are numbered 0, 1, 2 … in list order.
      attachments.FieldByName(fld::AttachKey).SetAsInteger(number++);
      attachments.FieldByName(fld::ContentID).SetAsString("");
      attachments.FieldByName(fld::FileName).SetAsString(a.FileName);
      attachments.FieldByName(fld::Flags).SetAsInteger(0);
      attachments.FieldByName(fld::Stream).SetAsVariant(TValue::Blob(a.Data));
      attachments.Post();
    } catch (...) {
      attachments.Cancel();
      throw;
    }
  }
  change.Commit();
  // The key is queued only after the commit, so a queued key always names a stored mail; a crash
  // between the two steps leaves an Unsend mail for RequeueUnsentMail.
  account.QueueMail(key);
  return key;
}

size_t RequeueUnsentMail(TAccountList& accounts, TStoreDb& db) {
  const std::vector<TAccountPtr> list = accounts.Accounts();
  // Keys already on any account's queue; these mails are skipped so nothing is queued twice.
  std::unordered_set<int64_t> queued;
  for (const TAccountPtr& a : list)
    for (int64_t key : a->EMailsToSend().Items()) queued.insert(key);
  // The Sender is packed into AddInfo: the keys come from the flag column,
  // the sender from the mail record.
  std::vector<int64_t> waiting;
  {
    // The statement lives in its own block, so it is finished before the table below is opened.
    TStoreStatement st(db, std::string("SELECT RecKey FROM ") + StoreSchemaName(TStoreFile::Mail) + "." +
                               StoreTableName(TStoreFile::Mail) + " WHERE RecType = ? AND (Flags & ?) != 0 ORDER BY RecKey");
    // The second parameter is the single bit of the Unsend flag, tested with a bitwise AND in the
    // query.
    st.Bind(1, int64_t{rtMail}).Bind(2, int64_t{1} << flagbit::Unsend);
    while (st.Step())
      if (!queued.contains(st.Int(0))) waiting.push_back(st.Int(0));
  }
  TMTable mails(db, TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(mails);
  mails.OpenUnpositioned();
  size_t count = 0;
  for (int64_t key : waiting) {
    // A key that the table cannot locate is skipped.
    if (!mails.Locate(key)) continue;
    // Only the first address entry of Sender counts: "Ann <x>" yields "x".
    const std::string address = Trim(ParseAddressEntry(mails.FieldByName(fld::Sender).AsString(), 0).address);
    if (address.empty()) continue;
    for (const TAccountPtr& a : list) {
      // The first account in list order whose address matches wins; the break keeps a mail from
      // being queued or counted twice.
      if (!EqualsNoCase(Trim(a->Settings().EMailAccount), address)) continue;
      a->QueueMail(key);
      ++count;
      break;
    }
  }
  return count;
}

}  // namespace velmor
