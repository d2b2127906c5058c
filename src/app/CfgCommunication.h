// The two communication profiles, sections "Comm: Online" and "Comm: Offline"
// of Velmor.ini: the same keys with different defaults. Changing
// "CheckForMail" or "MinsToCheck" through the setters applies the profile
// again (through the hook TCfg installs).
#pragma once

#include "app/CfgObject.h"

#include <chrono>
#include <functional>

namespace velmor {

class TCfgCommunication : public TCfgSet {
public:
  TCfgCommunication(TIniFile& ini, std::string section = "Comm: Offline");
  virtual ~TCfgCommunication() = default;

  virtual void SetDefaults();
  void Load();  // the defaults, then every key with the current value as default
  void Save();

  bool CheckForMail() const { return checkForMail_; }
  int MinsToCheck() const { return minsToCheck_; }
  void SetCheckForMail(bool value);
  void SetMinsToCheck(int value);

  // "CheckForMail" is set and "MinsToCheck" > 0.
  bool IsAutoCheckOn() const { return checkForMail_ && minsToCheck_ > 0; }
  // The check-for-mail timer's interval: "MinsToCheck" minutes, never negative.
  std::chrono::milliseconds CheckInterval() const;

  // Called after a setter changed a check setting (TCfg applies the profile).
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  bool ShowProgress = true;
  bool ShowInStatusBar = true;
  bool SendAfterSave = false;
  bool ShowErrorDialog = true;
  bool AutoServerImages = false;

protected:
  bool checkForMail_ = false;
  int minsToCheck_ = 0;

private:
  void Keys(TCfgKeys& keys);
  std::function<void()> onChange_;
};

class TCfgOnlineCommunication final : public TCfgCommunication {
public:
  explicit TCfgOnlineCommunication(TIniFile& ini) : TCfgCommunication(ini, "Comm: Online") {
    TCfgOnlineCommunication::SetDefaults();
  }
  void SetDefaults() override;
};

}  // namespace velmor
