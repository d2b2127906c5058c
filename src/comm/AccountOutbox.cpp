#include "comm/AccountOutbox.h"

#include "mime/Crc16.h"
#include "platform/DateTime.h"
#include "store/DataSet.h"
#include "store/DataThread.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "text/TextUtils.h"

namespace velmor {

std::string AccountSender(const TAccountSettings& s) {
  const std::string name = Trim(s.RealName), address = Trim(s.EMailAccount);
  return name.empty() ? address : name + " <" + address + ">";
}

int64_t StoreMailToSend(TMDataSet& mails, TMTable& attachments, TEMailAccount& account, const TOutgoingMail& mail) {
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
    field(fld::Unsend).SetAsBoolean(true);
    field(fld::Draft).SetAsBoolean(mail.Draft);
    field(fld::Attachments).SetAsBoolean(!mail.Attachments.empty());
    field(fld::Priority).SetAsInteger(mail.Priority);
    field(fld::Format).SetAsInteger(0);
    mails.Post();
  } catch (...) {
    mails.Cancel();
    throw;  // nothing stored; the caller sees why
  }
  const int64_t key = mails.GetRecKey();
  int64_t number = 0;
  for (const TOutgoingAttachment& a : mail.Attachments) {
    if (attachments.State() != TMTable::TState::Browse) attachments.Cancel();
    attachments.Insert();
    try {
      attachments.FieldByName(fld::MsgKey).SetAsInteger(key);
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
  account.QueueMail(key);
  return key;
}

}  // namespace velmor
