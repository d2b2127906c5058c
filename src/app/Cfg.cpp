/*
 * Holds the whole settings file: the constructor builds each section object over one open INI
 * file, Load and Save walk the mode keys, the two profiles and then the other sections in one
 * fixed order, and every change of the online/offline choice ends in ApplyProfile, which hands the
 * chosen profile to the window's hook.
 */
#include "app/Cfg.h"

#include "app/SettingsFiles.h"
#include "platform/Files.h"

namespace velmor {

namespace {
const char* const kConf = "Conf";
}

TCfg::TCfg(const std::string& dataDir)
    : ini_(OpenSettingsIni(JoinPath(dataDir, "Velmor.ini"))),
      Online(*ini_),
      Offline(*ini_),
      Reply(*ini_, dataDir),
      Forward(*ini_, dataDir),
      EMailGUI(*ini_),
      ContactGUI(*ini_),
      GUI(*ini_),
      DeskTop(*ini_),
      RR(*ini_),
      MainForm(*ini_),
      ContactForm(*ini_, "ContactForm"),
      EMailForm(*ini_, "EMailForm"),
      ContactSel(*ini_),
      FindForm(*ini_) {
  // Setters on either profile apply the profile in use again; the lambdas keep this, which stays
  // valid because TCfg cannot be copied.
  Online.SetOnChange([this] { ApplyProfile(); });
  Offline.SetOnChange([this] { ApplyProfile(); });
}

template <class F>
void TCfg::ForEachSection(F&& f) {
  f(Reply);
  f(Forward);
  f(EMailGUI);
  f(ContactGUI);
  f(GUI);
  f(DeskTop);
  f(RR);
  f(MainForm);
  f(ContactForm);
  f(EMailForm);
  f(ContactSel);
  f(FindForm);
}

void TCfg::Load() {
  CurrentComm = ini_->ReadInteger(kConf, "CurrentComm", 1);
  CommAtStartup = ini_->ReadInteger(kConf, "CommAtStartup", 0);
  Online.Load();
  Offline.Load();
  ForEachSection([](TCfgObject& o) { o.Load(); });
  // The startup choice overrides the stored mode: 1 forces online (0), 2 forces offline (1); 0 or
  // any other value keeps the stored one.
  if (CommAtStartup == 1) CurrentComm = 0;
  if (CommAtStartup == 2) CurrentComm = 1;
  ApplyProfile();
}

void TCfg::Save() {
  ini_->WriteInteger(kConf, "CurrentComm", CurrentComm);
  ini_->WriteInteger(kConf, "CommAtStartup", CommAtStartup);
  Online.Save();
  Offline.Save();
  ForEachSection([](TCfgObject& o) { o.Save(); });
  ini_->UpdateFile();
}

void TCfg::SetCommMode(bool offline) {
  CurrentComm = offline ? 1 : 0;
  ApplyProfile();
}

TCfgCommunication& TCfg::CurrentCommProfile() {
  if (CurrentComm == 1) return Offline;
  return Online;
}

const TCfgCommunication& TCfg::CurrentCommProfile() const {
  if (CurrentComm == 1) return Offline;
  return Online;
}

void TCfg::ApplyProfile() {
  // Any CurrentComm other than 1 counts as online, matching CurrentCommProfile.
  if (OnApplyProfile) OnApplyProfile(CurrentCommProfile(), CurrentComm != 1);
}

}  // namespace velmor
