// The read-only body of a shown mail: a QTextBrowser over a document that
// loads nothing on its own. Its pictures come from the picture retriever
// through the document's gate; links are opened only as the link rules allow
// (body/LinkTargets.h), through the desktop's handler and never a shell; the
// real target of a link shows while the pointer is over it.
//
// Threads: GUI thread only; a large body is imported and built by the
// view's TBodyBuilder on its worker thread.
#pragma once

#include "body/Document.h"
#include "body/ResourceGate.h"
#include "ui/preview/BodyBuilder.h"

#include <QPointer>
#include <QTextBrowser>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmor::ui {
class TGatedTextDocument;
}

namespace velmor::ui::preview {

class TMImageRetriever;

class TMailBodyView final : public QTextBrowser {
  Q_OBJECT
public:
  TMailBodyView(TMImageRetriever& retriever, QWidget* parent = nullptr);
  ~TMailBodyView() override;

  // Shows doc, the body of mail mailKey (its "cid:" pictures are that mail's).
  void ShowDocument(const body::Document& doc, int64_t mailKey);
  // Shows the stored body text (format codes as LoadBodyDocument) of mail
  // mailKey: at once when it is shorter than asyncFromBytes; else the body
  // empties, the worker imports and builds it while the window stays
  // responsive, its first screens are shown as soon as they are made and
  // the whole body then takes their place (the place the reader scrolled to
  // is kept). A body still being built for an earlier call is dropped: what
  // is shown is always one mail's body.
  void ShowBody(int format, std::string text, const body::TBodyLoadSettings& look, int64_t mailKey);
  // The body of the last ShowBody is not yet complete.
  bool Building() const;
  // Bodies of at least this many bytes are built on the worker.
  size_t asyncFromBytes = 256 * 1024;
  // Empties the body and lets go of its pictures.
  void Release();
  TGatedTextDocument& Document() const { return *document_; }

  // What a click on a link with this target and shown text does.
  void OpenLink(const QString& target, const QString& shownText);
  // Scrolls to the named place of the body; nothing happens when there is none.
  void ScrollToPlace(const QString& name);
  // The link under the pointer: its target (empty when none).
  const QString& HoveredLink() const { return hovered_; }

  // Asks a Yes/No question (plain text); true for Yes. Replaceable.
  std::function<bool(const QString& question)> Confirm;
  // Opens an address with the desktop's handler. Replaceable (tests record it).
  std::function<void(const QUrl& url)> Opener;
  // Entries added after the standard ones of the body's context menu.
  QList<QAction*> ContextActions;
  // A mailto link; when unset it goes to Opener.
  std::function<void(const QString& address)> OnMailTo;

signals:
  // The target of the link under the pointer, or empty.
  void linkHovered(const QString& target);
  // The whole body of the last ShowBody is in the document (also when it
  // was shown at once).
  void bodyComplete();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  class TGate;
  QString LinkTextAt(const QPoint& pos) const;
  // Shows a part the builder made in place of the current document.
  void Adopt(TBodyBuilder::TPart& part);
  // Asks for the pictures of the first count items of doc, so that their
  // downloads can start (a picture with a given size would only be asked
  // for when painted).
  void RequestPictures(const body::Document& doc, size_t count);

  // The retriever may go first when windows close: then nothing is released.
  QPointer<TMImageRetriever> retriever_;
  std::unique_ptr<TGate> gate_;
  TGatedTextDocument* document_ = nullptr;
  TBodyBuilder* builder_ = nullptr;
  int64_t mailKey_ = -1;
  bool firstPartShown_ = false;  // the shown document holds only the first screens
  int pendingScroll_ = -1;       // the place to go back to once the layout reaches it
  QPoint lastPress_;
  QString hovered_;
};

}  // namespace velmor::ui::preview
