// A real store in a temporary directory, opened by the data module on the Qt
// GUI dispatcher, once per test suite (opening derives keys slowly). Change
// notifications reach the models through Qt's event loop as in the program.
// Each test makes its own folders.
#pragma once

#include "app/CfgSections.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/StoreSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace velmor::test {

// The application object of the test program: a widget application unless
// another test of the program made a plain GUI one first.
inline void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Runs the event loop until pred holds (false after the timeout).
inline bool ProcessUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Every event queued so far (notifications, deferred refreshes) has run.
inline void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class UiStoreFixture : public ::testing::Test {
protected:
  struct TModule {
    explicit TModule(const std::string& dir) : ini(dir + "/Velmor.ini"), cfg(ini) {}
    ui::TQtGuiDispatcher gui;
    TMDataCenter center{gui};
    TFixedKeyProvider keys{MakeStoreKey("")};
    TIniFile ini;
    TCfgRR cfg;
    std::unique_ptr<TDBI> dbi;
    std::unique_ptr<ui::TStoreSignals> storeSignals;
  };

  static void SetUpTestSuite() {
    EnsureQtApp();
    tmp_ = new TTempDir();
    const std::string dir = tmp_->Path() + "/data";
    module_ = new TModule(tmp_->Path());
    CreateStoreTables(dir, module_->keys);
    module_->dbi = std::make_unique<TDBI>(module_->center, module_->gui, module_->keys, module_->cfg);
    ASSERT_EQ(module_->dbi->Open(dir), TDBI::TOpenResult::Opened);
    CreateSystemRecords(Db());
    module_->storeSignals = std::make_unique<ui::TStoreSignals>(*module_->dbi);
  }
  static void TearDownTestSuite() {
    if (module_) {
      Settle();
      module_->storeSignals.reset();
      if (module_->dbi) module_->dbi->Close();
    }
    delete module_;
    module_ = nullptr;
    delete tmp_;
    tmp_ = nullptr;
  }

  static TDBI& Dbi() { return *module_->dbi; }
  static ui::TStoreSignals& Signals() { return *module_->storeSignals; }
  static TStoreDb& Db() { return Dbi().DTMain.Db(); }
  static TMDataTree& Mails() { return Dbi().TblEMail; }
  static int64_t NewFolder(const std::string& name, int64_t parent = kInFolderKey) {
    return CreateMailFolder(Db(), name, parent);
  }

  // Stores a mail (received, sent on day) in folder below parent.
  static int64_t AddMail(TMDataTree& mails, int64_t folder, const std::string& subject, bool unread = false,
                         int64_t parent = 0, double day = 45000) {
    mails.Insert();
    mails.SetFolderKey(folder);
    mails.FieldByName(fld::Subject).SetAsString(subject);
    mails.FieldByName(fld::Sender).SetAsString("Ann Example <ann@example.org>");
    mails.FieldByName(fld::Received).SetAsBoolean(true);
    mails.FieldByName(fld::Unread).SetAsBoolean(unread);
    mails.FieldByName(fld::SendDateTime).SetAsFloat(day);
    if (parent) mails.SetParentKey(parent);
    mails.Post();
    return mails.GetRecKey();
  }
  static int64_t AddMail(int64_t folder, const std::string& subject, bool unread = false, int64_t parent = 0) {
    return AddMail(Mails(), folder, subject, unread, parent);
  }

  // Stores an attachment record of mail mailKey: data in Stream, or only a
  // file's path (status asFileOnly and the like).
  static void AddAttachment(int64_t mailKey, int attachKey, const std::string& fileName, const std::string& data,
                            int status = 0, const std::string& fullPath = {}) {
    TMTable& atts = *Dbi().Main.tblAttachments;
    atts.Insert();
    atts.FieldByName(fld::MsgKey).SetAsInteger(mailKey);
    atts.FieldByName(fld::AttachKey).SetAsInteger(attachKey);
    atts.FieldByName(fld::FileName).SetAsString(fileName);
    atts.FieldByName(fld::ContentID).SetAsString(std::string());
    atts.FieldByName(fld::Flags).SetAsInteger(0);
    atts.FieldByName(fld::Status).SetAsInteger(status);
    if (!data.empty()) atts.FieldByName(fld::Stream).SetAsString(data);
    if (!fullPath.empty()) atts.FieldByName(fld::FullPath).SetAsString(fullPath);
    atts.Post();
  }

private:
  static inline TTempDir* tmp_ = nullptr;
  static inline TModule* module_ = nullptr;
};

}  // namespace velmor::test
