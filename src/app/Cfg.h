// TCfg: the user's settings file "Velmor.ini" in the data directory, with one
// member object per section, and the online/offline switch between the two
// communication profiles.
//
// Section "Conf" holds "CurrentComm" (0 online, 1 offline; default 1) and
// "CommAtStartup" (0 keep the last mode, 1 online, 2 offline; default 0).
// Load reads "Conf", then the online and offline profiles, reply, forward,
// e-mail GUI, contact GUI, GUI, desktop, Recently Received, and the main,
// contact, e-mail, contact-selector and find window positions; then lets
// "CommAtStartup" force the mode and applies the profile. Save writes in the
// same order.
//
// One TCfg exists per process, owned by the main window; other parts read its
// members directly. Not thread-safe: background threads reach it through the
// GUI thread.
#pragma once

#include "app/CfgCommunication.h"
#include "app/CfgFormPos.h"
#include "app/CfgReply.h"
#include "app/CfgSections.h"
#include "platform/IniFile.h"

#include <functional>
#include <memory>
#include <string>

namespace velmor {

class TCfg {
private:
  // Declared first: the section objects below refer to it.
  std::unique_ptr<TIniFile> ini_;

public:
  // Opens dataDir/Velmor.ini (missing: all defaults). Throws EVelmor when the
  // file is too large to be a settings file. Nothing is read before Load().
  explicit TCfg(const std::string& dataDir);
  TCfg(const TCfg&) = delete;
  TCfg& operator=(const TCfg&) = delete;

  void Load();
  // Writes every key and the templates. Throws std::system_error on failure.
  void Save();

  // Selects the offline (true) or online profile and applies it.
  void SetCommMode(bool offline);
  bool IsOffline() const { return CurrentComm == 1; }
  // The offline profile when "CurrentComm" is 1, else the online one.
  TCfgCommunication& CurrentCommProfile();
  const TCfgCommunication& CurrentCommProfile() const;

  // Applies the profile in use: calls OnApplyProfile, if set. The window sets
  // the hook once it exists (menu tick, globe button, check-for-mail timer);
  // before that nothing happens.
  void ApplyProfile();
  std::function<void(const TCfgCommunication& profile, bool online)> OnApplyProfile;

  // "Velmor", plus a blank and "AppTitle" when that is not empty.
  std::string Caption() const { return ApplicationTitle(DeskTop.AppTitle); }

  const std::string& FileName() const { return ini_->FileName(); }

  int CurrentComm = 1;
  int CommAtStartup = 0;

  TCfgOnlineCommunication Online;
  TCfgCommunication Offline;
  TCfgReply Reply;
  TCfgForward Forward;
  TCfgEMailGUI EMailGUI;
  TCfgContactGUI ContactGUI;
  TCfgGUI GUI;
  TCfgDeskTop DeskTop;
  TCfgRR RR;
  TCfgMainFormPos MainForm;
  TCfgFormPos ContactForm;
  TCfgFormPos EMailForm;
  TCfgContSelFormPos ContactSel;
  TCfgFindFormPos FindForm;

private:
  // The section objects in load and save order.
  template <class F>
  void ForEachSection(F&& f);
};

}  // namespace velmor
