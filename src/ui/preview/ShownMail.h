// What the preview, the mail viewer and printing read of a stored mail, and
// the settings they follow.
//
// Threads: GUI thread only (the data module's main record sets).
#pragma once

#include "body/BodyLoad.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {
class TCfg;
class TMDataSet;
}  // namespace velmor

namespace velmor::ui::preview {

struct TShownMail {
  int64_t key = -1;
  QString sender, receiver, cc, bcc, subject;
  QString sendDate;  // as text, empty when the mail has no date
  int priority = 0;  // 0 normal, 1 high, 2 low
  int format = 0;
  bool attachments = false;
  bool unread = false;
  std::string text;
};

// The mail key of mails, or nullopt when it is gone.
std::optional<TShownMail> ReadShownMail(TMDataSet& mails, int64_t key);

// "High priority", "Low priority" or empty.
QString PriorityText(int priority);

struct TPreviewSettings {
  int msecInPreview = 200;    // "MSecInPreview"
  int msecAsRead = 5000;      // "MSecAsRead"
  bool markRead = true;       // "EMailPreviewMarkRead"
  bool compact = false;       // "PreviewUseCompactedFormat"
  bool fullEMail = false;     // "PreviewUseFullEMail"
  bool autoServerImages = false;  // "AutoServerImages" of the profile in use
  body::TBodyLoadSettings body;   // "DefFontType", "DefFontSize", "ColorizeQuotes"
  std::string warnOnExt = "exe,com,bat,cmd,pif,reg,lnk,xls,doc,vbs";
  std::string dirLaunchAtt;   // "DirLaunchAtt"
  bool vcardIsAtt = false;    // "VCardIsAtt"
  std::string dataDir;        // the user's data directory (the private attachment directory is in it)
};

TPreviewSettings PreviewSettingsOf(const TCfg& cfg);

// Plain text for a tooltip: Qt would take a text that looks like markup as
// rich text, so it is escaped and kept as one preformatted paragraph.
QString PlainToolTip(const QString& text);

}  // namespace velmor::ui::preview
