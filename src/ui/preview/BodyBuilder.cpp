/*
 * Runs body imports on one worker thread, started by the first Start and reused after, which
 * sleeps on a condition variable until a job is queued. Start replaces any pending job and raises
 * cancel_. Loop takes the job and clears cancel_. Run imports the body and builds documents: first
 * a partial one for large bodies, then the whole. Hand posts each part back as a queued call. The
 * request counter is read and written only on the GUI thread and decides, in that queued call,
 * whether a part still counts. TDocumentLook copies a document's layout settings so that the built
 * document matches.
 */
#include "ui/preview/BodyBuilder.h"

#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace velmor::ui::preview {

TDocumentLook TDocumentLook::Of(const QTextDocument& document) {
  TDocumentLook look;
  look.font = document.defaultFont();
  look.option = document.defaultTextOption();
  look.margin = document.documentMargin();
  look.indentWidth = document.indentWidth();
  look.designMetrics = document.useDesignMetrics();
  look.undoRedo = document.isUndoRedoEnabled();
  look.styleSheet = document.defaultStyleSheet();
  look.baseUrl = document.baseUrl();
  look.cursorMoveStyle = document.defaultCursorMoveStyle();
  return look;
}

void TDocumentLook::ApplyTo(QTextDocument& document) const {
  document.setDefaultFont(font);
  document.setDefaultTextOption(option);
  document.setDocumentMargin(margin);
  document.setIndentWidth(indentWidth);
  document.setUseDesignMetrics(designMetrics);
  document.setUndoRedoEnabled(undoRedo);
  document.setDefaultStyleSheet(styleSheet);
  document.setBaseUrl(baseUrl);
  document.setDefaultCursorMoveStyle(cursorMoveStyle);
}

// gui_ is the thread this object lives on when it is made; Build moves every finished document
// there.
TBodyBuilder::TBodyBuilder(QObject* parent) : QObject(parent), gui_(thread()) {}

TBodyBuilder::~TBodyBuilder() {
  {
    // quit_ makes Loop return, and cancel_ makes a running Build give up between items, so the
    // join below does not wait for a whole large body.
    std::lock_guard lock(mutex_);
    quit_ = true;
    cancel_ = true;
    job_.reset();
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
  // Parts handed over but not yet delivered go with this object's posted
  // events, their documents deleted on this (their) thread.
}

uint64_t TBodyBuilder::Start(int format, std::string text, const body::TBodyLoadSettings& settings,
                             const TDocumentLook& look) {
  {
    std::lock_guard lock(mutex_);
    // Raised before the job is replaced, so a Run still under way stops; Loop clears it only once
    // it has taken this new job.
    cancel_ = true;
    job_ = TJob{++request_, format, std::move(text), settings, look};
  }
  busy_ = true;
  if (!worker_.joinable()) worker_ = std::thread([this] { Loop(); });
  wake_.notify_one();
  return request_;
}

void TBodyBuilder::Stop() {
  {
    std::lock_guard lock(mutex_);
    cancel_ = true;
    job_.reset();
  }
  // No job carries this number, so every part already posted fails the request check in Hand's
  // queued call and is dropped.
  ++request_;  // whatever is on its way is dropped
  busy_ = false;
}

void TBodyBuilder::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || job_; });
    if (quit_) return;
    // The job is moved out while the mutex is held, so a Start during Run queues the next job
    // instead of touching this one; it can reach this one only through cancel_.
    const TJob job = std::move(*job_);
    job_.reset();
    // Cleared under the mutex: a Start that comes after this point raises it again for the job now
    // running.
    cancel_ = false;
    lock.unlock();
    Run(job);
    lock.lock();
  }
}

void TBodyBuilder::Run(const TJob& job) {
  auto model = std::make_shared<body::Document>();
  try {
    body::LoadBodyDocument(*model, job.format, job.text, job.settings);
  } catch (const std::exception&) {
    // Nothing to show: the request ends without a document.
    auto failed = std::make_shared<TPart>();
    failed->request = job.request;
    failed->complete = true;
    Hand(std::move(failed));
    return;
  }
  // Stopped during the import: nothing is built or handed, and the newer request delivers its own
  // parts.
  if (cancel_) return;
  // The first screens: the items whose text reaches kFirstPartBytes.
  size_t firstCount = 0, bytes = 0, total = 0;
  for (const body::Item& item : model->items) total += item.text.size();
  // Example: ten items of 7000 bytes make 70000 >= 65536, so the loop takes items until bytes
  // reaches 16384: 7000, 14000, 21000 gives firstCount 3. At 60000 bytes there is no first part,
  // only the whole one.
  if (total >= 4 * kFirstPartBytes) {
    while (firstCount < model->items.size() && bytes < kFirstPartBytes) bytes += model->items[firstCount++].text.size();
    auto first = std::make_shared<TPart>();
    first->request = job.request;
    first->document = Build(*model, firstCount, job.look);
    // Null means cancelled; nothing is handed, and busy_ is left to the newer request's complete
    // part.
    if (!first->document) return;
    first->model = model;
    first->items = firstCount;
    Hand(std::move(first));
  }
  auto whole = std::make_shared<TPart>();
  whole->request = job.request;
  whole->document = Build(*model, model->items.size(), job.look);
  if (!whole->document) return;
  whole->model = std::move(model);
  whole->items = whole->model->items.size();
  whole->complete = true;
  Hand(std::move(whole));
}

std::unique_ptr<TGatedTextDocument> TBodyBuilder::Build(const body::Document& model, size_t count,
                                                        const TDocumentLook& look) {
  auto document = std::make_unique<TGatedTextDocument>();
  look.ApplyTo(*document);
  // DocumentToQText polls cancel_ between items and returns false when it is raised.
  if (!DocumentToQText(model, *document, count, &cancel_)) return nullptr;
  // The document was made on the worker, so only the worker can push it to the GUI thread; after
  // this it may be used and deleted there.
  document->moveToThread(gui_);
  return document;
}

void TBodyBuilder::Hand(std::shared_ptr<TPart> part) {
  QMetaObject::invokeMethod(
      this,
      [this, part] {
        // Runs on the GUI thread, where request_ changes, so the check cannot race with Start or
        // Stop.
        if (part->request != request_) return;  // a newer request, or stopped
        // busy_ ends only with the complete part of the current request; a first part leaves it
        // set.
        if (part->complete) busy_ = false;
        if (Delivered) Delivered(*part);
      },
      Qt::QueuedConnection);
}

}  // namespace velmor::ui::preview
