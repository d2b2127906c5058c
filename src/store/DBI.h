// The data module: owns the four data threads (DTMain for the GUI thread,
// DTAnalyzer, DTCom, DTFind for the background threads), every record set
// and table object that exists without a window, and the handlers that tie
// them together.
//
// Open (GUI thread): makes DTMain the main data thread, activates it (the
// password may be asked here, through the key provider), upgrades the store,
// creates the system record (RecType 82) when it is missing and the store is
// writable, opens DTMain's tables and record sets and the Recently Received
// view.
// A cancelled password prompt or another engine error ends it quietly with
// Cancelled / EngineError; other failures propagate.
//
// Background threads activate their own data thread (DTAnalyzer.SetActive
// (true) on their own OS thread) at the start of a work cycle and deactivate
// it at the end; the data thread then opens and closes that thread's record
// sets and tables.
//
// Close (GUI thread): StopBackgroundWork (the owners of the background
// threads wait until they are idle), then the Recently Received view, the
// background data threads (which must be inactive or owned by this thread),
// DTMain, and the main data thread registration, in that order.
#pragma once

#include "platform/GuiDispatcher.h"
#include "store/DataCenter.h"
#include "store/DataThread.h"
#include "store/DataTree.h"
#include "store/FolderTree.h"
#include "store/MemTree.h"
#include "store/RecentlyReceived.h"
#include "store/StoreKey.h"

#include <functional>
#include <memory>
#include <string>

namespace velmor {

class TDBI {
public:
  enum class TOpenResult { Opened, Cancelled, EngineError };

  // keys: the process password source in the program. cfg: the Recently
  // Received settings the list follows.
  TDBI(TMDataCenter& center, IGuiDispatcher& gui, IStoreKeyProvider& keys, const TRRSettings& cfg);
  // The dispatcher to the GUI thread that the module reports through.
  IGuiDispatcher& Gui() const { return gui_; }
  // The keys every connection of the module is offered (also for other
  // sessions on the same store, such as the analysis).
  IStoreKeyProvider& Keys() const { return keys_; }
  ~TDBI();
  TDBI(const TDBI&) = delete;
  TDBI& operator=(const TDBI&) = delete;

  TOpenResult Open(const std::string& dataDir);
  void Close();
  bool IsOpen() const { return open_; }
  // The message of the engine error that ended Open, if any.
  const std::string& OpenError() const { return openError_; }

  TMDataThread DTMain, DTAnalyzer, DTCom, DTFind;

  // DTMain record sets.
  TMFolderTree TblLstEMail{"TblLstEMail"}, TblLstContacts{"TblLstContacts"}, TblLstRules{"TblLstRules"};
  TMDataTree TblEMail{"TblEMail"};
  TMDataSet TblContacts{"TblContacts"}, TblRules{"TblRules"};
  TMFolderTree TblFolEMail{"TblFolEMail"}, TblFolContacts{"TblFolContacts"}, TblFolRules{"TblFolRules"};
  TMMemTree TblRREMail{"TblRREMail"};
  // DTAnalyzer, DTCom, DTFind record sets (active while their thread is).
  TMDataSet TblAnalyzerEMail{"TblAnalyzerEMail"};
  TMFolderTree TblAnalyzerSave{"TblAnalyzerSave"};
  TMDataSet tblAnalyzerContacts{"tblAnalyzerContacts"}, tblAnalyzerRules{"tblAnalyzerRules"};
  TMDataTree tblSMTPMail{"tblSMTPMail"};
  TMDataSet TblFindEMail{"TblFindEMail"};

  // Plain tables of each data thread: open while the thread is active.
  struct TMainTables {
    std::unique_ptr<TMTable> tblTrEMailFolders, tblTrTrashFolders, tblTrContactsFolders, tblTrRulesFolders;
    std::unique_ptr<TMTable> tblEMailFoldersSelector, tblTrashFoldersSelector, tblContactsFoldersSelector,
        tblRulesFoldersSelector;
    std::unique_ptr<TMTable> tblAllFolders, tblFolders, tblAttachments, tblSpeedTabs, tblEMailAccounts, tblSystem;
  } Main;
  struct TAnalyzerTables {
    std::unique_ptr<TMTable> tblAnalyzerEMailFolders, tblAnalyzerRulesFolders, tblAnalyzerContainerFolders,
        tblAnalyzerAttachments;
  } Analyzer;
  struct TComTables {
    std::unique_ptr<TMTable> tblSMTPEMailFolders, tblSMTPAttachments;
  } Com;
  struct TFindTables {
    std::unique_ptr<TMTable> tblFindEMailFolders, tblFindBinFolders, tblFindAttachments;
  } Find;

  // The Recently Received list (exists while the store is open).
  TRecentlyReceived& RecentlyReceived();

  // Hooks for the layers above.
  // A folder's unread counters moved by delta (stored with the change that
  // moved them, before this is called on the GUI thread).
  std::function<void(int64_t folder, int delta)> OnFolderCountersChanged;
  std::function<void(int64_t key)> OnMailDeleted;  // search results, accounts (GUI thread)
  std::function<void()> StopBackgroundWork;
  std::function<void(const std::string&)> OnUpgradeLabel;

private:
  void Configure();
  void RecKeyDeleted(int64_t key);
  void OpenMainTables();
  void CloseMainTables();

  TMDataCenter& center_;
  IGuiDispatcher& gui_;
  IStoreKeyProvider& keys_;
  const TRRSettings& cfg_;
  std::unique_ptr<TRecentlyReceived> rr_;
  bool open_ = false;
  std::string openError_;
};

}  // namespace velmor
