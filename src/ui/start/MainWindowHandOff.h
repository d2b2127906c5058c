// The main window's side of a hand-off from a second start (and of the
// mailto text or file on the program's own command line): come to the
// front; a mailto link opens a new mail; a message file (".eml", ".msg") is
// stored as one mail and shown, an mbox file (".mbx") is imported, any other
// file is attached to a new mail.
//
// Files are stored into the current folder when that is a mail folder or a
// bin, else into "In": contacts and rules folders show no mail.
#pragma once

#include "app/Instance.h"
#include "app/Mailto.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace velmor {
class TDBI;
}

namespace velmor::ui {

class TMainWindow;

// Restores the window from minimised state and brings it to the front.
void BringWindowToFront(QWidget& window);

class TMainWindowHandOff final : public IHandOffHandler {
public:
  TMainWindowHandOff(TMainWindow& window, TDBI& dbi);

  void BringToFront() override;
  void OpenMailto(const std::string& mailtoText) override;
  void OpenHandedFile(const std::string& path) override;
  // The window's check-and-send command (every account); the window stays
  // where it is.
  void CheckAndSend() override;

  // Opens a new mail with these fields and, when not empty, this file
  // attached: by default in the window's mail editor. Unset: the user is
  // told that no new mail can be opened.
  std::function<void(const TMailtoFields& fields, const std::string& attachment)> OpenNewMail;
  // Shows a plain-text notice (replaceable for tests).
  std::function<void(const QString& text)> Inform;

  // The folder a handed file is stored in.
  int64_t TargetFolder() const;

private:
  void NewMail(const TMailtoFields& fields, const std::string& attachment);

  TMainWindow& window_;
  TDBI& dbi_;
};

}  // namespace velmor::ui
