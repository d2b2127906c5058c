// A stored mail in a read-only window of its own: the header label, the
// attachments (double-click or Enter opens one) and the body, as the preview
// shows them.
//
// Threads: GUI thread only.
#pragma once

#include "ui/preview/ShownMail.h"

#include <QWidget>

#include <cstdint>

namespace velmor {
class TMTable;
}

namespace velmor::ui::preview {

class TAttachmentSet;
class TAttachmentView;
class TEMailHeaderLabel;
class TMailBodyView;
class TMImageRetriever;

class TFrmMailView final : public QWidget {
  Q_OBJECT
public:
  TFrmMailView(const TShownMail& mail, TMImageRetriever& retriever, TMTable& attachments,
               const TPreviewSettings& settings, QWidget* parent = nullptr);

  int64_t MailKey() const { return key_; }
  TEMailHeaderLabel& HeaderLabel() const { return *header_; }
  TMailBodyView& Body() const { return *body_; }
  TAttachmentSet& Attachments() const { return *attachments_; }
  TAttachmentView& AttachmentView() const { return *attView_; }

private:
  void LaunchSelected();

  int64_t key_ = -1;
  TEMailHeaderLabel* header_ = nullptr;
  TMailBodyView* body_ = nullptr;
  TAttachmentSet* attachments_ = nullptr;
  TAttachmentView* attView_ = nullptr;
};

// Fills a header label with a mail's fields.
void ShowMailHeader(TEMailHeaderLabel& label, const TShownMail& mail);

// Opens attachment i of set (asking and showing errors as plain text).
void LaunchWithErrors(TAttachmentSet& set, int i, QWidget* parent);

}  // namespace velmor::ui::preview
