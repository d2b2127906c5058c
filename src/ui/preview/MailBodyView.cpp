/*
 * A read-only QTextBrowser that shows a mail body built from a body::Document. Every picture goes
 * through TGate, which asks the shared TMImageRetriever, and the retriever's imageLoaded results
 * are put back into the shown document. ShowDocument converts a body at once; a large body goes to
 * a TBodyBuilder, whose delivered parts replace the whole document in Adopt, and pendingScroll_
 * carries the reader's place across the switch. Each change of document releases the old
 * document's pictures before the gate is reset for the new one. Link clicks pass through the link
 * rules, a host-mismatch confirmation and the Opener or OnMailTo callbacks.
 */
#include "ui/preview/MailBodyView.h"

#include "body/LinkTargets.h"
#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"
#include "ui/preview/ImageRetriever.h"
#include "ui/preview/ShownMail.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDesktopServices>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

namespace velmor::ui::preview {

// The document's gate: every picture is asked of the retriever with the size
// the body gives it; sources the retriever refuses give nothing.
class TMailBodyView::TGate final : public body::IResourceGate {
public:
  // Until Reset is called the gate has no sizes and mail key -1.
  TGate(TMImageRetriever& retriever, QTextDocument& document) : retriever_(&retriever), document_(&document) {}

  // Returns the picture as PNG bytes, or nothing when the retriever has gone or refuses the
  // source. The size the body gave the picture is passed on so the placeholder matches; an unknown
  // picture gets 0 x 0.
  std::optional<std::string> Request(std::string_view source) override {
    if (!retriever_) return std::nullopt;
    const std::string key(source);
    const auto size = sizes_.find(key);
    const QImage image = retriever_->RequestImage(document_, QString::fromStdString(key), mailKey_,
                                                 size == sizes_.end() ? 0 : size->second.first,
                                                 size == sizes_.end() ? 0 : size->second.second);
    if (image.isNull()) return std::nullopt;
    // Kept by the document: later layouts and paints do not ask again.
    document_->addResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(key)), image);
    // The image is encoded as PNG because the gate returns bytes, and it is encoded again on every
    // call.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  }

  // The pictures of doc, the body of mail mailKey, shown in document.
  void Reset(const body::Document& doc, int64_t mailKey, QTextDocument& document) {
    document_ = &document;
    mailKey_ = mailKey;
    sizes_.clear();
    // Sizes are keyed by target, and emplace keeps the first entry, so several pictures with the
    // same source all share the first one's size.
    for (const body::Item& item : doc.items)
      if (item.kind == body::ItemKind::Picture) sizes_.emplace(item.target, std::make_pair(item.width, item.height));
  }

private:
  QPointer<TMImageRetriever> retriever_;
  QTextDocument* document_;
  int64_t mailKey_ = -1;
  std::map<std::string, std::pair<int, int>> sizes_;
};

// The document is made before the gate, which needs it, and the gate is set before setDocument, so
// no resource is loaded without it. Parts from the builder arrive through Delivered into Adopt.
TMailBodyView::TMailBodyView(TMImageRetriever& retriever, QWidget* parent)
    : QTextBrowser(parent), retriever_(&retriever) {
  document_ = new TGatedTextDocument(nullptr, this);
  gate_ = std::make_unique<TGate>(retriever, *document_);
  document_->SetGate(gate_.get());
  setDocument(document_);
  builder_ = new TBodyBuilder(this);
  builder_->Delivered = [this](TBodyBuilder::TPart& part) { Adopt(part); };
  // The layout of a whole body grows in steps: the reader's place is taken
  // up again once it is laid out.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    // A pending place is applied the first time the scroll range is long enough. E.g.
    // pendingScroll_ 5000 waits while max is 3000, and is applied and cleared once max reaches
    // 5000.
    if (pendingScroll_ < 0 || max < pendingScroll_) return;
    const int value = pendingScroll_;
    pendingScroll_ = -1;
    verticalScrollBar()->setValue(value);
  });
  // Any scrollbar action by the reader cancels the pending place, so the view does not jump away
  // from where the reader went.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { pendingScroll_ = -1; });
  setReadOnly(true);
  // Links are never followed by QTextBrowser itself; anchorClicked goes to OpenLink instead.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, window()->windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    // Plain text makes the link's shown text and address appear literally rather than as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  Opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  connect(&retriever, &TMImageRetriever::imageLoaded, this,
          [this](QTextDocument* document, const QString& source, const QImage& picture) {
            // Only the current document is updated; notices for a document that has since been
            // replaced are ignored.
            if (document == document_) ReplacePicture(*document_, source, picture);
          });
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { OpenLink(url.toString(), LinkTextAt(lastPress_)); });
  connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
    // An empty URL means the pointer has left a link.
    hovered_ = url.isEmpty() ? QString() : url.toString();
    // The real target, as plain text, whatever the shown text says.
    if (hovered_.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(QCursor::pos(), PlainToolTip(hovered_), this);
    emit linkHovered(hovered_);
  });
}

// Deleting the builder first means Adopt cannot run while the view is taken apart. Pictures are
// released only while the retriever still exists, and the gate is detached before the document is
// destroyed with the view.
TMailBodyView::~TMailBodyView() {
  delete builder_;  // waits for the worker
  builder_ = nullptr;
  if (retriever_) retriever_->ReleaseView(document_);
  document_->SetGate(nullptr);
}

// Stops any build, releases the old pictures, then resets the gate with the new sizes and mail key
// before conversion. Picture requests made during conversion therefore carry the right size and
// mail. Afterwards every picture item is requested.
void TMailBodyView::ShowDocument(const body::Document& doc, int64_t mailKey) {
  builder_->Stop();
  firstPartShown_ = false;
  pendingScroll_ = -1;
  mailKey_ = mailKey;
  if (retriever_) retriever_->ReleaseView(document_);
  gate_->Reset(doc, mailKey, *document_);
  DocumentToQText(doc, *document_);
  verticalScrollBar()->setValue(0);
  RequestPictures(doc, doc.items.size());
}

void TMailBodyView::ShowBody(int format, std::string text, const body::TBodyLoadSettings& look, int64_t mailKey) {
  // The threshold counts bytes of the stored text. With the default 256 KiB a 100,000-byte body is
  // shown at once, and bodyComplete is emitted before returning.
  if (text.size() < asyncFromBytes) {
    body::Document doc;
    body::LoadBodyDocument(doc, format, text, look);
    ShowDocument(doc, mailKey);
    emit bodyComplete();
    return;
  }
  // Nothing of the mail shown before stays while this one is made.
  Release();
  // Release reset the gate to key -1. The key is kept here for Adopt, which resets the gate with
  // it when parts arrive.
  mailKey_ = mailKey;
  builder_->Start(format, std::move(text), look, TDocumentLook::Of(*document_));
}

bool TMailBodyView::Building() const { return builder_->Busy(); }

// A part replaces the whole document. The new one takes the gate and is parented to the view, and
// the old one is deleted only after setDocument, so the browser never points at a freed document.
// The first part shows from the top; the complete part keeps the reader's place. E.g. a reader at
// 4000 while the range is still 1500 leaves pendingScroll_ at 4000 for the rangeChanged handler.
void TMailBodyView::Adopt(TBodyBuilder::TPart& part) {
  if (!part.document) {  // the body could not be imported: it stays empty
    emit bodyComplete();
    return;
  }
  // The whole body after its first screens: the reader stays where he is.
  const int scroll = firstPartShown_ ? verticalScrollBar()->value() : 0;
  if (retriever_) retriever_->ReleaseView(document_);
  TGatedTextDocument* old = document_;
  document_ = part.document.release();
  document_->setParent(this);
  document_->SetGate(gate_.get());
  gate_->Reset(*part.model, mailKey_, *document_);
  setDocument(document_);
  old->SetGate(nullptr);
  delete old;
  // True only after an incomplete part, so the complete part that follows keeps the scroll
  // position.
  firstPartShown_ = !part.complete;
  verticalScrollBar()->setValue(scroll);
  pendingScroll_ = verticalScrollBar()->value() < scroll ? scroll : -1;
  // part.items limits the request to the items this part's document holds.
  RequestPictures(*part.model, part.items);
  if (part.complete) emit bodyComplete();
}

// Stops at count or at the end of doc.items, whichever comes first. The looked-up resources are
// discarded; only the request matters.
void TMailBodyView::RequestPictures(const body::Document& doc, size_t count) {
  for (size_t i = 0; i < count && i < doc.items.size(); ++i)
    if (doc.items[i].kind == body::ItemKind::Picture)
      (void)document_->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(doc.items[i].target)));
}

// Leaves an empty document still bound to the gate, with no sizes and mail key -1.
void TMailBodyView::Release() {
  builder_->Stop();
  firstPartShown_ = false;
  pendingScroll_ = -1;
  if (retriever_) retriever_->ReleaseView(document_);
  document_->clear();
  gate_->Reset({}, -1, *document_);
}

void TMailBodyView::mousePressEvent(QMouseEvent* event) {
  // Remembered for LinkTextAt when anchorClicked follows the press.
  lastPress_ = event->position().toPoint();
  QTextBrowser::mousePressEvent(event);
}

void TMailBodyView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu deletes itself when closed, and popup does not block, so the handler returns at once.
  QMenu* menu = createStandardContextMenu(event->pos());
  if (!ContextActions.isEmpty()) {
    menu->addSeparator();
    menu->addActions(ContextActions);
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// Looks in the pointer's block for the anchor fragment containing the cursor position, inclusive
// at both ends. A position just after a link still gets its text; a position outside any link
// gives an empty string.
QString TMailBodyView::LinkTextAt(const QPoint& pos) const {
  const QTextCursor cursor = cursorForPosition(pos);
  const QTextBlock block = cursor.block();
  const int at = cursor.position();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.charFormat().isAnchor() && fragment.position() <= at && at <= fragment.position() + fragment.length())
      return fragment.text();
  }
  return {};
}

// Scans every fragment of every block for an anchor carrying the name, then scrolls to the top of
// the first block that holds one.
void TMailBodyView::ScrollToPlace(const QString& name) {
  QAbstractTextDocumentLayout* layout = document_->documentLayout();
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isAnchor() || !format.anchorNames().contains(name)) continue;
      verticalScrollBar()->setValue(qRound(layout->blockBoundingRect(block).top()));
      return;
    }
}

void TMailBodyView::OpenLink(const QString& target, const QString& shownText) {
  // Only TLinkAction::Open goes on to the checks below; the other actions stay inside the view.
  const body::TLinkDecision decision = body::DecideLink(target.toStdString());
  switch (decision.action) {
    case body::TLinkAction::None: return;
    case body::TLinkAction::ScrollTop: verticalScrollBar()->setValue(0); return;
    case body::TLinkAction::ScrollToAnchor: ScrollToPlace(QString::fromStdString(decision.target)); return;
    case body::TLinkAction::Open: break;
  }
  const QString address = QString::fromStdString(decision.target);
  // When the link's shown text names a host other than the real target, the link opens only after
  // Confirm answers Yes. With no Confirm set, such a link is not opened.
  if (body::ShownTextNamesOtherHost(shownText.toStdString(), decision.target) &&
      !(Confirm && Confirm(tr("This link shows \"%1\" but leads to:\n%2\n\nDo you want to open it ?")
                               .arg(shownText, address))))
    return;
  // "mailto:" is matched in any case, and the part after its seven characters goes to OnMailTo.
  // Without OnMailTo the address goes to Opener like any other.
  if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) && OnMailTo) {
    OnMailTo(address.mid(7));
    return;
  }
  // Tolerant parsing accepts addresses with stray characters; an invalid result is not opened and
  // nothing is reported.
  const QUrl url(address, QUrl::TolerantMode);
  if (url.isValid() && Opener) Opener(url);
}

}  // namespace velmor::ui::preview
