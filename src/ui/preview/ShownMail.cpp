/*
 * Converts the stored record of one mail into a TShownMail, the values the preview, viewer and
 * printing display. It also maps the configuration onto TPreviewSettings and escapes text for use
 * as a tooltip.
 */
#include "ui/preview/ShownMail.h"

#include "app/Cfg.h"
#include "platform/DateTime.h"
#include "store/DataSet.h"
#include "store/FieldNames.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace velmor::ui::preview {

std::optional<TShownMail> ReadShownMail(TMDataSet& mails, int64_t key) {
  // A negative key (-1 means no mail) or a record that cannot be located gives nullopt, and no
  // field is read.
  if (key < 0 || !mails.Locate(key)) return std::nullopt;
  auto text = [&](const char* field) { return QString::fromStdString(mails.FieldByName(field).AsString()); };
  TShownMail mail;
  mail.key = key;
  mail.sender = text(fld::Sender);
  mail.receiver = text(fld::Receiver);
  mail.cc = text(fld::CC);
  mail.bcc = text(fld::BCC);
  mail.subject = text(fld::Subject);
  // A send date of 0 or less leaves sendDate empty, so printing drops the "Date:" row. Otherwise
  // the stored local time is converted to Unix seconds, the fraction is truncated, and the result
  // is formatted in the current locale's long form.
  const double sent = mails.FieldByName(fld::SendDateTime).AsFloat();
  if (sent > 0)
    mail.sendDate = QLocale().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(sent))),
                                       QLocale::LongFormat);
  mail.priority = static_cast<int>(mails.FieldByName(fld::Priority).AsInteger());
  mail.format = static_cast<int>(mails.FieldByName(fld::Format).AsInteger());
  mail.attachments = mails.FieldByName(fld::Attachments).AsBoolean();
  mail.unread = mails.FieldByName(fld::Unread).AsBoolean();
  // The body is kept as a std::string and is interpreted later together with format.
  mail.text = mails.FieldByName(fld::Text).AsString();
  return mail;
}

QString PriorityText(int priority) {
  if (priority == 1) return QObject::tr("High priority");
  if (priority == 2) return QObject::tr("Low priority");
  // Every other value, including 0, gives an empty text.
  return {};
}

TPreviewSettings PreviewSettingsOf(const TCfg& cfg) {
  TPreviewSettings s;
  s.msecInPreview = cfg.GUI.MSecInPreview;
  s.msecAsRead = cfg.GUI.MSecAsRead;
  s.markRead = cfg.GUI.EMailPreviewMarkRead;
  s.compact = cfg.GUI.PreviewUseCompactedFormat;
  s.fullEMail = cfg.GUI.PreviewUseFullEMail;
  s.autoServerImages = cfg.CurrentCommProfile().AutoServerImages;
  s.body.fontName = cfg.EMailGUI.DefFontType;
  s.body.fontSize = cfg.EMailGUI.DefFontSize;
  s.body.colorizeQuotes = cfg.EMailGUI.ColorizeQuotes;
  s.warnOnExt = cfg.GUI.WarnOnExt;
  s.dirLaunchAtt = cfg.EMailGUI.DirLaunchAtt;
  s.vcardIsAtt = cfg.EMailGUI.VCardIsAtt;
  // dataDir is the absolute directory that holds the configuration file.
  s.dataDir = QFileInfo(QString::fromStdString(cfg.FileName())).absolutePath().toStdString();
  return s;
}

QString PlainToolTip(const QString& text) {
  // Escaping shows a subject such as "<b>x</b>" literally, and pre keeps its spaces and line
  // breaks.
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace velmor::ui::preview
