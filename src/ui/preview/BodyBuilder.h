// Builds the shown document of a large mail body away from the GUI thread,
// so that the window stays responsive while it is made: a worker thread
// imports the stored body (LoadBodyDocument) and builds TGatedTextDocuments
// of it with DocumentToQText, first one of the items that fill the first
// screens, then one of the whole body, and hands each to the GUI thread.
// Only the newest request counts: starting another stops the one under way
// (between items), and whatever an older request still delivers is dropped.
//
// Threads: every member is called on the GUI thread, and Delivered is
// called there. The worker touches only the documents it makes, and moves
// each to the GUI thread before handing it over. The destructor stops the
// worker and waits for it.
#pragma once

#include "body/BodyLoad.h"

#include <QFont>
#include <QObject>
#include <QTextOption>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QTextDocument;
class QThread;

namespace velmor::ui {
class TGatedTextDocument;
}

namespace velmor::ui::preview {

// The settings a widget gives its document, copied from the document a new
// one replaces, so that both lay their text out alike.
struct TDocumentLook {
  QFont font;
  QTextOption option;
  qreal margin = 4;
  qreal indentWidth = 40;
  bool designMetrics = false;
  bool undoRedo = true;
  QString styleSheet;
  QUrl baseUrl;
  Qt::CursorMoveStyle cursorMoveStyle = Qt::LogicalMoveStyle;

  static TDocumentLook Of(const QTextDocument& document);
  void ApplyTo(QTextDocument& document) const;
};

class TBodyBuilder final : public QObject {
public:
  // The first document holds the items whose text reaches this many bytes
  // (a few screens); it is made only when the body is at least four times
  // as large.
  static constexpr size_t kFirstPartBytes = 16 * 1024;

  struct TPart {
    uint64_t request = 0;
    // Belongs to the GUI thread and has no parent; null when the body
    // could not be imported.
    std::unique_ptr<TGatedTextDocument> document;
    std::shared_ptr<const body::Document> model;  // the whole body
    size_t items = 0;                              // the items of model in document
    bool complete = false;                         // document holds the whole body
  };

  explicit TBodyBuilder(QObject* parent = nullptr);
  ~TBodyBuilder() override;

  // Called with each part of the newest request, the complete one last.
  std::function<void(TPart& part)> Delivered;

  // Imports text (format codes as LoadBodyDocument) and builds its
  // documents with look; returns the request's number.
  uint64_t Start(int format, std::string text, const body::TBodyLoadSettings& settings, const TDocumentLook& look);
  // Drops the request under way.
  void Stop();
  // A request's complete part is still to come.
  bool Busy() const { return busy_; }

private:
  struct TJob {
    uint64_t request = 0;
    int format = 0;
    std::string text;
    body::TBodyLoadSettings settings;
    TDocumentLook look;
  };
  void Loop();
  void Run(const TJob& job);
  // A document of the first count items of model, or null when stopped.
  std::unique_ptr<TGatedTextDocument> Build(const body::Document& model, size_t count, const TDocumentLook& look);
  void Hand(std::shared_ptr<TPart> part);

  QThread* gui_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TJob> job_;     // the next request, under mutex_
  bool quit_ = false;           // under mutex_
  std::atomic<bool> cancel_{false};  // the running request is to stop; set and cleared under mutex_
  std::thread worker_;
  uint64_t request_ = 0;  // the newest request (GUI thread)
  bool busy_ = false;
};

}  // namespace velmor::ui::preview
