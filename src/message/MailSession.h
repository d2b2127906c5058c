// A headless session on a user's store for commands without a window (the
// command-line companion, tests): a GUI stand-in whose queue the owner pumps,
// the data center, the main data thread with the folder unread counters
// following its notifications, and the mail record set TblEMail (flat, all
// mail) with the attachment table beside it.
//
// Threads: everything belongs to the thread that creates the session.
#pragma once

#include "platform/GuiDispatcher.h"
#include "store/DataCenter.h"
#include "store/DataSet.h"
#include "store/DataThread.h"
#include "store/MTable.h"
#include "store/StoreKey.h"

#include <memory>
#include <string>

namespace velmor {

class TMailSession {
public:
  // Opens the store of dataDir with the keys of `keys` (which must outlive the
  // session). Store errors (EStoreWrongKey, EStoreError) propagate.
  TMailSession(const std::string& dataDir, IStoreKeyProvider& keys);
  ~TMailSession();
  TMailSession(const TMailSession&) = delete;
  TMailSession& operator=(const TMailSession&) = delete;

  TMDataThread& Main() { return *main_; }
  TStoreDb& Db() { return main_->Db(); }
  TMDataSet& Mails() { return *mails_; }
  // Attachments.dat, attachment fields declared, open for Locate and filters.
  TMTable& Attachments() { return *attachments_; }
  // Whether a folder that holds mail (a mail folder or a bin) has this key.
  bool MailFolderExists(int64_t folder);
  // Delivers the notifications sent so far (the counters follow them).
  void Pump() { gui_.Pump(); }

private:
  TQueueDispatcher gui_;
  TMDataCenter center_{gui_};
  std::unique_ptr<TMDataThread> main_;
  std::unique_ptr<TMDataSet> mails_;
  std::unique_ptr<TMTable> attachments_;
};

}  // namespace velmor
