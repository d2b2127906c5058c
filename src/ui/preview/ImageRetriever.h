// The pictures of shown mail bodies. One item per picture source in use,
// shared by every document that shows it: "cid:" sources are read from the
// mail's own attachments; http and https sources are server pictures, which
// wait behind the placeholder "Server image" until the user asks for them
// ("&Get server images") or automatic loading is on, then show "Loading..."
// and the picture or "Error". Any other source gives nothing: no document
// ever reads a local file or any other resource.
//
// Downloads: QNetworkAccessManager without cookies, credentials or a disk
// cache; redirects only to addresses as safe; at most kMaxDownloadBytes and
// a time cap per picture. The type of a picture is taken from the extension
// of its source (or of the embedded file's name) and only that decoder runs.
// The last kCacheSize loaded pictures are kept when no document uses them.
//
// Threads: GUI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;
class QTextDocument;

namespace velmor::ui::preview {

class TMImageRetriever final : public QObject {
  Q_OBJECT
public:
  enum TState { Waiting = 0, Loading = 1, Loaded = 2, Error = 3 };

  static constexpr qint64 kMaxDownloadBytes = 10 * 1024 * 1024;
  static constexpr int kCacheSize = 20;
  static constexpr int kMaxPlaceholderSide = 2000;

  explicit TMImageRetriever(QObject* parent = nullptr);
  ~TMImageRetriever() override;

  // The bytes and file name of the attachment a "cid:" source names in the
  // mail mailKey; false when there is none.
  std::function<bool(int64_t mailKey, const QString& source, QByteArray& data, QString& fileName)> OnEmbeddedImage;

  // The picture to put into document for source: the loaded picture or the
  // placeholder of its state (width and height as the body asks, each at
  // most kMaxPlaceholderSide). A source that is neither cid: nor http(s)
  // gives a null image.
  QImage RequestImage(QTextDocument* document, const QString& source, int64_t mailKey, int width, int height);
  // The document shows none of its pictures any more.
  void ReleaseView(QTextDocument* document);
  bool HasWaitingImages() const;
  // "&Get server images": every item neither loaded nor loading is fetched.
  void LoadAllImages();
  // Server pictures are fetched at once ("AutoServerImages").
  void SetAutoLoad(bool on) { autoLoad_ = on; }
  bool AutoLoad() const { return autoLoad_; }
  // The total time one download may take.
  void SetTimeout(int msec) { timeoutMs_ = msec; }

  // The state of an item in use, or -1.
  int StateOf(const QString& source) const;
  // Downloads started since the retriever was made.
  int DownloadsStarted() const { return downloadsStarted_; }
  QNetworkAccessManager& Network() const { return *network_; }

  // The placeholder of a state, drawn at width × height.
  static QImage Placeholder(TState state, int width, int height);

signals:
  // The picture of source changed; document shows it.
  void imageLoaded(QTextDocument* document, const QString& source, const QImage& picture);

private:
  struct TItem {
    TState state = Waiting;
    QImage picture;
    int width = 0, height = 0;
    std::set<QTextDocument*> documents;
    QPointer<QNetworkReply> reply;
  };
  void StartDownload(const QString& source, TItem& item);
  void Finished(const QString& source, QNetworkReply* reply);
  void Announce(const QString& source, TItem& item);
  void SetState(TItem& item, TState state);

  std::map<QString, TItem> items_;
  std::deque<std::pair<QString, QImage>> cache_;
  QNetworkAccessManager* network_ = nullptr;
  bool autoLoad_ = false;
  int timeoutMs_ = 30000;
  int downloadsStarted_ = 0;
};

// Puts picture into document under source and lays the document out again:
// every picture requested with that source shows it.
void ReplacePicture(QTextDocument& document, const QString& source, const QImage& picture);

// Reads a picture by the extension of name (".jpg", ".jpeg", ".bmp", ".ico",
// ".gif", ".png", any case); a null image for any other extension or data
// that does not decode.
QImage ReadPictureByExtension(const QByteArray& data, const QString& name);

}  // namespace velmor::ui::preview
