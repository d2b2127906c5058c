/*
 * Builds a read-only window for one mail, with the header label above a vertical splitter holding
 * the attachment list and the body. ShowMailHeader copies the mail's address fields into a header
 * label. LaunchWithErrors opens an attachment and turns any exception into a message box.
 */
#include "ui/preview/MailViewer.h"

#include "ui/preview/AttachmentSet.h"
#include "ui/preview/EMailHeaderLabel.h"
#include "ui/preview/MailBodyView.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui::preview {

void ShowMailHeader(TEMailHeaderLabel& label, const TShownMail& mail) {
  label.SetFrom(mail.sender);
  label.SetTo(mail.receiver);
  label.SetCC(mail.cc);
  label.SetBCC(mail.bcc);
  label.SetSubject(mail.subject);
  label.SetSendDate(mail.sendDate);
}

void LaunchWithErrors(TAttachmentSet& set, int i, QWidget* parent) {
  try {
    set.LaunchAttachment(i);
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmor"), QString::fromUtf8(e.what()), QMessageBox::Ok,
                    parent);
    // Plain text keeps file names or server messages that contain markup literal.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

TFrmMailView::TFrmMailView(const TShownMail& mail, TMImageRetriever& retriever, TMTable& attachments,
                           const TPreviewSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), key_(mail.key) {
  // The window frees itself when it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("MailViewer"));
  // The subject as the caption: a window title is plain text.
  setWindowTitle(mail.subject.isEmpty() ? tr("EMail") : mail.subject);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new TEMailHeaderLabel;
  // The compact setting turns the listed layout off.
  header_->SetListed(!settings.compact);
  header_->SetFullEMail(settings.fullEMail);
  ShowMailHeader(*header_, mail);
  layout->addWidget(header_);

  auto* split = new QSplitter(Qt::Vertical);
  attachments_ = new TAttachmentSet(this);
  attachments_->SetWarnOnExt(settings.warnOnExt);
  attachments_->SetLaunchDirectory(settings.dirLaunchAtt, settings.dataDir);
  attachments_->Load(attachments, mail.key, settings.vcardIsAtt);
  attView_ = new TAttachmentView;
  attView_->SetAttachmentSet(attachments_);
  // With no attachments the list is hidden, and the body fills the splitter.
  attView_->setVisible(attachments_->Count() > 0);
  connect(attView_, &QTreeWidget::itemActivated, this, [this] { LaunchSelected(); });
  body_ = new TMailBodyView(retriever);
  body_->ShowBody(mail.format, mail.text, settings.body, mail.key);
  split->addWidget(attView_);
  split->addWidget(body_);
  // Only the body grows when the window is resized; the list starts at 80 and the body at 400.
  split->setStretchFactor(1, 1);
  split->setSizes({80, 400});
  layout->addWidget(split, 1);
  resize(700, 560);
}

void TFrmMailView::LaunchSelected() {
  // Each selected attachment is opened in turn; an error on one is reported and does not stop the
  // rest.
  for (int i : attView_->SelectedItems()) LaunchWithErrors(*attachments_, i, this);
}

}  // namespace velmor::ui::preview
