/*
 * Builds the headless session in dependency order. The main data thread opens the store and feeds
 * unread deltas into the folder counters. The mail record set binds to that thread, and the
 * attachment table opens on its database. The destructor delivers pending notifications and tears
 * the parts down in reverse.
 */
#include "message/MailSession.h"

#include "store/FolderCounters.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

namespace velmor {

TMailSession::TMailSession(const std::string& dataDir, IStoreKeyProvider& keys) {
  main_ = std::make_unique<TMDataThread>(center_, "DTMain");
  main_->SetDirectory(dataDir);
  main_->SetPasswordProvider(&keys);
  main_->SetActive(true);
  // The counters change only when the GUI queue is pumped, since the notifications are delivered
  // through center_ and its dispatcher.
  main_->OnFolderUnreadChanged = [this](int64_t folder, int delta) { ApplyFolderUnreadDelta(Db(), folder, delta); };
  center_.SetMainThread(main_.get());
  mails_ = std::make_unique<TMDataSet>("TblEMail");
  mails_->SetDataThread(main_.get());
  mails_->SetTableType(TMTableType::mttEMail);
  mails_->SetRecType(rtMail);
  mails_->SetHasUnreadStatus(true);
  mails_->SetHasChildren(true);
  mails_->SetFieldDeclaration(DeclareMailFields);
  mails_->SetActive(true);
  attachments_ = std::make_unique<TMTable>(Db(), TStoreFile::Attachments, rtAttachment, rtAttachment);
  DeclareAttachmentFields(*attachments_);
  attachments_->OpenUnpositioned();
}

TMailSession::~TMailSession() {
  // Queued notifications are delivered first, so counter updates from the last changes are applied
  // while the store is still open.
  gui_.Pump();
  center_.SetMainThread(nullptr);
  attachments_.reset();
  mails_->SetActive(false);
  mails_->SetDataThread(nullptr);
  mails_.reset();
  main_->SetActive(false);
}

bool TMailSession::MailFolderExists(int64_t folder) {
  TMTable folders(Db(), TStoreFile::Support, rtMailFolder, rtBinFolder);
  folders.OpenUnpositioned();
  return folders.Locate(folder);
}

}  // namespace velmor
