/*
 * Owns the store's four data threads and the data sets bound to them, and opens and closes the
 * store. The constructor binds each set to a thread, record type and field declaration, and
 * installs the hooks. When a background thread opens, its hook builds that thread's folder and
 * attachment tables and activates its sets; the close hook drops them. Open activates the main
 * thread, upgrades the store, opens the main tables and creates the recently-received list. Close
 * shuts everything down in reverse. Deletions reported by the listed mail sets are relayed to the
 * GUI thread.
 */
#include "store/DBI.h"

#include "store/StoreFolders.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

namespace velmor {

namespace {

// Builds a folder table for record types lo..hi on the given connection. The mail-folder field set
// is chosen whenever lo is rtMailFolder, so the range rtMailFolder..rtBinFolder gets it too.
std::unique_ptr<TMTable> Folders(TStoreDb& db, int lo, int hi) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, lo, hi);
  DeclareFolderFields(*t, lo == rtMailFolder ? TFolderFieldSet::MailFolders : TFolderFieldSet::OtherFolders);
  t->Open();
  return t;
}

std::unique_ptr<TMTable> Attachments(TStoreDb& db) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Attachments, rtAttachment, rtAttachment);
  DeclareAttachmentFields(*t);
  // Attachment tables are opened unpositioned, unlike the folder and support tables.
  t->OpenUnpositioned();
  return t;
}

std::unique_ptr<TMTable> Support(TStoreDb& db, int recType, void (*declare)(TMTable&)) {
  auto t = std::make_unique<TMTable>(db, TStoreFile::Support, recType, recType);
  declare(*t);
  t->Open();
  return t;
}

// Only configures the set; nothing opens until SetActive. Mail sets also track unread status and
// children.
void SetUp(TMDataSet& s, TMDataThread& thread, TMTableType type, int recType, TMDataSet::TDeclareFields declare) {
  s.SetDataThread(&thread);
  s.SetTableType(type);
  s.SetRecType(recType);
  s.SetFieldDeclaration(std::move(declare));
  if (type == TMTableType::mttEMail) {
    s.SetHasUnreadStatus(true);
    s.SetHasChildren(true);
  }
}

void ListRules(TMTable& t) { DeclareRuleFields(t, true); }
void FullRules(TMTable& t) { DeclareRuleFields(t, false); }

}  // namespace

TDBI::TDBI(TMDataCenter& center, IGuiDispatcher& gui, IStoreKeyProvider& keys, const TRRSettings& cfg)
    : DTMain(center, "DTMain"),
      DTAnalyzer(center, "DTAnalyzer"),
      DTCom(center, "DTCom"),
      DTFind(center, "DTFind"),
      center_(center),
      gui_(gui),
      keys_(keys),
      cfg_(cfg) {
  Configure();
}

TDBI::~TDBI() {
  try {
    Close();
  } catch (...) {
    // Destruction cannot report; the connections go with the threads.
  }
}

void TDBI::Configure() {
  using T = TMTableType;
  // Every thread gets the same key provider, so each connection can ask for the store's key.
  for (TMDataThread* t : {&DTMain, &DTAnalyzer, &DTCom, &DTFind}) t->SetPasswordProvider(&keys_);

  SetUp(TblLstEMail, DTMain, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(TblLstContacts, DTMain, T::mttSupport, rtContact, DeclareContactFields);
  SetUp(TblLstRules, DTMain, T::mttSupport, rtRule, ListRules);
  SetUp(TblEMail, DTMain, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(TblContacts, DTMain, T::mttSupport, rtContact, DeclareContactFields);
  SetUp(TblRules, DTMain, T::mttSupport, rtRule, FullRules);
  SetUp(TblFolEMail, DTMain, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(TblFolContacts, DTMain, T::mttSupport, rtContact, DeclareContactFields);
  SetUp(TblFolRules, DTMain, T::mttSupport, rtRule, FullRules);
  SetUp(TblRREMail, DTMain, T::mttEMail, rtMail, DeclareMailFields);
  // Switched off after SetUp, which turns it on for every mail set.
  TblRREMail.SetHasUnreadStatus(false);  // the list keeps no unread count
  TblRREMail.SetFolderKeyOnly(kRecentlyReceivedFolder);

  SetUp(TblAnalyzerEMail, DTAnalyzer, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(TblAnalyzerSave, DTAnalyzer, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(tblAnalyzerContacts, DTAnalyzer, T::mttSupport, rtContact, DeclareContactFields);
  SetUp(tblAnalyzerRules, DTAnalyzer, T::mttSupport, rtRule, FullRules);
  SetUp(tblSMTPMail, DTCom, T::mttEMail, rtMail, DeclareMailFields);
  SetUp(TblFindEMail, DTFind, T::mttEMail, rtMail, DeclareMailFields);

  // Only these four mail sets report deletions; the analyzer, SMTP and recently-received sets do
  // not.
  for (TMDataSet* s : {static_cast<TMDataSet*>(&TblLstEMail), static_cast<TMDataSet*>(&TblEMail),
                       static_cast<TMDataSet*>(&TblFolEMail), &TblFindEMail})
    s->OnRecKeyDeleted = [this](int64_t key) { RecKeyDeleted(key); };

  // The counters were stored with the change; the GUI only follows.
  DTMain.OnFolderUnreadChanged = [this](int64_t folder, int delta) {
    if (OnFolderCountersChanged) OnFolderCountersChanged(folder, delta);
  };

  // Background threads open their own tables and sets with their connection.
  DTAnalyzer.OnOpenTables = [this](TMDataThread& t) {
    TStoreDb& db = t.Db();
    // These tables belong to the analyzer thread's connection and stay in Analyzer until that
    // thread closes.
    Analyzer.tblAnalyzerEMailFolders = Folders(db, rtMailFolder, rtMailFolder);
    Analyzer.tblAnalyzerRulesFolders = Folders(db, rtRulesFolder, rtRulesFolder);
    Analyzer.tblAnalyzerContainerFolders = Folders(db, rtMailFolder, rtBinFolder);
    Analyzer.tblAnalyzerAttachments = Attachments(db);
    for (TMDataSet* s : {&TblAnalyzerEMail, static_cast<TMDataSet*>(&TblAnalyzerSave), &tblAnalyzerContacts,
                         &tblAnalyzerRules})
      s->SetActive(true);
  };
  // Resetting the holder destroys this thread's tables when the thread closes.
  DTAnalyzer.OnCloseTables = [this](TMDataThread&) { Analyzer = {}; };
  DTCom.OnOpenTables = [this](TMDataThread& t) {
    Com.tblSMTPEMailFolders = Folders(t.Db(), rtMailFolder, rtMailFolder);
    Com.tblSMTPAttachments = Attachments(t.Db());
    tblSMTPMail.SetActive(true);
  };
  DTCom.OnCloseTables = [this](TMDataThread&) { Com = {}; };
  DTFind.OnOpenTables = [this](TMDataThread& t) {
    Find.tblFindEMailFolders = Folders(t.Db(), rtMailFolder, rtMailFolder);
    Find.tblFindBinFolders = Folders(t.Db(), rtBinFolder, rtBinFolder);
    Find.tblFindAttachments = Attachments(t.Db());
    TblFindEMail.SetActive(true);
  };
  DTFind.OnCloseTables = [this](TMDataThread&) { Find = {}; };
}

void TDBI::RecKeyDeleted(int64_t key) {
  // The list and the hooks live on the GUI thread; the search thread's set
  // reaches them through the dispatcher.
  auto run = [this, key] {
    // rr_ is null while the store is closed, so a late deletion then reaches only OnMailDeleted.
    if (rr_) rr_->Remove(key);
    if (OnMailDeleted) OnMailDeleted(key);
  };
  // On the GUI thread this runs at once; from any other thread it is posted and runs later.
  if (gui_.IsGuiThread())
    run();
  else
    gui_.Post(run);
}

void TDBI::OpenMainTables() {
  TStoreDb& db = DTMain.Db();
  Main.tblTrEMailFolders = Folders(db, rtMailFolder, rtMailFolder);
  Main.tblTrTrashFolders = Folders(db, rtBinFolder, rtBinFolder);
  Main.tblTrContactsFolders = Folders(db, rtContactsFolder, rtContactsFolder);
  Main.tblTrRulesFolders = Folders(db, rtRulesFolder, rtRulesFolder);
  Main.tblEMailFoldersSelector = Folders(db, rtMailFolder, rtMailFolder);
  Main.tblTrashFoldersSelector = Folders(db, rtBinFolder, rtBinFolder);
  Main.tblContactsFoldersSelector = Folders(db, rtContactsFolder, rtContactsFolder);
  Main.tblRulesFoldersSelector = Folders(db, rtRulesFolder, rtRulesFolder);
  Main.tblAllFolders = Folders(db, rtMailFolder, rtContactsFolder);
  Main.tblFolders = Folders(db, rtMailFolder, rtMailFolder);
  Main.tblAttachments = Attachments(db);
  Main.tblSpeedTabs = Support(db, rtTab, DeclareTabFields);
  Main.tblEMailAccounts = Support(db, rtAccount, DeclareAccountFields);
  Main.tblSystem = Support(db, rtSystem, DeclareSystemFields);
  for (TMDataSet* s : {static_cast<TMDataSet*>(&TblLstEMail), static_cast<TMDataSet*>(&TblLstContacts),
                       static_cast<TMDataSet*>(&TblLstRules), static_cast<TMDataSet*>(&TblEMail), &TblContacts,
                       &TblRules, static_cast<TMDataSet*>(&TblFolEMail), static_cast<TMDataSet*>(&TblFolContacts),
                       static_cast<TMDataSet*>(&TblFolRules), static_cast<TMDataSet*>(&TblRREMail)})
    s->SetActive(true);
}

void TDBI::CloseMainTables() {
  // Every gate of the main thread is deactivated before the table objects are destroyed.
  for (TMDataGate* g : DTMain.Gates()) g->SetActive(false);
  Main = {};
}

TDBI::TOpenResult TDBI::Open(const std::string& dataDir) {
  // Opening an open store does nothing.
  if (open_) return TOpenResult::Opened;
  openError_.clear();
  for (TMDataThread* t : {&DTMain, &DTAnalyzer, &DTCom, &DTFind}) t->SetDirectory(dataDir);
  try {
    DTMain.SetActive(true);
    // The upgrade and the system record both use the main connection; a read-only store skips the
    // system record.
    UpgradeStore(DTMain.Db(), OnUpgradeLabel);
    if (!DTMain.Db().ReadOnly()) EnsureSystemRecord(DTMain.Db());
    OpenMainTables();
  } catch (const EStoreWrongKey& e) {
    openError_ = e.what();
    CloseMainTables();
    DTMain.SetActive(false);
    return TOpenResult::Cancelled;
  } catch (const EStoreError& e) {
    openError_ = e.what();
    CloseMainTables();
    DTMain.SetActive(false);
    return TOpenResult::EngineError;
  }
  // The main thread is registered and rr_ is created only after a full open, so rr_ exists only
  // while open_ is true.
  center_.SetMainThread(&DTMain);
  rr_ = std::make_unique<TRecentlyReceived>(TblRREMail, cfg_);
  open_ = true;
  return TOpenResult::Opened;
}

TRecentlyReceived& TDBI::RecentlyReceived() {
  // A call before Open or after Close raises instead of handing out a null reference.
  if (!rr_) throw EStoreError("The store is not open", "RecentlyReceived");
  return *rr_;
}

void TDBI::Close() {
  if (!open_) return;
  // Background work stops first, then the recently-received set and the background threads, whose
  // OnCloseTables drop their tables. The main gates and main thread close next, and rr_ goes last.
  if (StopBackgroundWork) StopBackgroundWork();
  TblRREMail.SetActive(false);
  for (TMDataThread* t : {&DTAnalyzer, &DTCom, &DTFind}) t->SetActive(false);
  CloseMainTables();
  DTMain.SetActive(false);
  center_.SetMainThread(nullptr);
  rr_.reset();
  open_ = false;
}

}  // namespace velmor
