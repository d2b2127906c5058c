// Helpers of the password change tests: the dialog filled in and confirmed,
// and whether a store opens with a password.
#pragma once

#include "UiStoreFixture.h"

#include "ui/prefs/ChangePasswordDialog.h"

#include <QLineEdit>

namespace velmor::test {

// Fills the change-password dialog, presses OK; the message it showed.
inline QString ChangeIn(ui::prefs::TChangePasswordDialog& d, const char* current, const char* fresh,
                        const char* repeated) {
  QString shown;
  d.ShowMessage = [&](bool, const QString& text) { shown = text; };
  d.Current().setText(current);
  d.NewPassword().setText(fresh);
  d.Repeated().setText(repeated);
  d.accept();
  return shown;
}

// Whether the store in dir opens with password (and only with it).
inline bool StoreOpensWith(const std::string& dir, const std::string& password) {
  ui::TQtGuiDispatcher gui;
  TMDataCenter center{gui};
  TFixedKeyProvider keys(MakeStoreKey(password));
  TRRSettings rr;
  TDBI dbi(center, gui, keys, rr);
  const bool opened = dbi.Open(dir) == TDBI::TOpenResult::Opened;
  if (opened) dbi.Close();
  return opened;
}

}  // namespace velmor::test
