// The read-only body of a shown mail: a QTextBrowser over a document that
// loads nothing on its own. Its pictures come from the picture retriever
// through the document's gate; links are opened only as the link rules allow
// (body/LinkTargets.h), through the desktop's handler and never a shell; the
// real target of a link shows while the pointer is over it.
//
// Threads: GUI thread only.
#pragma once

#include "body/Document.h"
#include "body/ResourceGate.h"

#include <QPointer>
#include <QTextBrowser>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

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

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  class TGate;
  QString LinkTextAt(const QPoint& pos) const;

  // The retriever may go first when windows close: then nothing is released.
  QPointer<TMImageRetriever> retriever_;
  std::unique_ptr<TGate> gate_;
  TGatedTextDocument* document_ = nullptr;
  QPoint lastPress_;
  QString hovered_;
};

}  // namespace velmor::ui::preview
