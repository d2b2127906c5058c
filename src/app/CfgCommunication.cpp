#include "app/CfgCommunication.h"

namespace velmor {

TCfgCommunication::TCfgCommunication(TIniFile& ini, std::string section) : TCfgSet(ini, std::move(section)) {
  TCfgCommunication::SetDefaults();
}

void TCfgCommunication::SetDefaults() {
  checkForMail_ = false;
  minsToCheck_ = 0;
  ShowProgress = true;
  ShowInStatusBar = true;
  SendAfterSave = false;
  ShowErrorDialog = true;
  AutoServerImages = false;
}

void TCfgOnlineCommunication::SetDefaults() {
  checkForMail_ = true;
  minsToCheck_ = 10;
  ShowProgress = false;
  ShowInStatusBar = true;
  SendAfterSave = true;
  ShowErrorDialog = true;
  // Server pictures tell the sender that and when a mail was read: they are
  // loaded only when the user asks, in either profile, unless changed here.
  AutoServerImages = false;
}

void TCfgCommunication::Keys(TCfgKeys& keys) {
  keys.Bool("CheckForMail", checkForMail_);
  keys.Int("MinsToCheck", minsToCheck_);
  keys.Bool("ShowProgress", ShowProgress);
  keys.Bool("ShowInStatusBar", ShowInStatusBar);
  keys.Bool("SendAfterSave", SendAfterSave);
  keys.Bool("ShowErrorDialog", ShowErrorDialog);
  keys.Bool("AutoServerImages", AutoServerImages);
}

void TCfgCommunication::Load() {
  SetDefaults();
  TCfgReader reader(*ini_, section_);
  Keys(reader);
}

void TCfgCommunication::Save() {
  TCfgWriter writer(*ini_, section_);
  Keys(writer);
}

void TCfgCommunication::SetCheckForMail(bool value) {
  checkForMail_ = value;
  if (onChange_) onChange_();
}

void TCfgCommunication::SetMinsToCheck(int value) {
  minsToCheck_ = value;
  if (onChange_) onChange_();
}

std::chrono::milliseconds TCfgCommunication::CheckInterval() const {
  // Computed in 64 bits: a large "MinsToCheck" must not overflow.
  return std::chrono::minutes(minsToCheck_ > 0 ? minsToCheck_ : 0);
}

}  // namespace velmor
