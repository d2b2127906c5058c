/*
 * Keeps one item per picture source, shared by every document that asked for it, and gives each
 * document either the loaded picture or a placeholder drawn for the item's state. RequestImage
 * makes the item in one of three ways: from the small cache of released pictures, from the mail's
 * attachment through OnEmbeddedImage, or as a Waiting item that may start a download.
 * StartDownload sends the request, and Finished turns the reply into a picture or an Error
 * placeholder. Announce then emits imageLoaded to every document of the item. ReleaseView drops a
 * document from all items, aborts downloads no document needs and moves loaded pictures into the
 * cache.
 */
#include "ui/preview/ImageRetriever.h"

#include "ui/start/Logo.h"

#include "body/ResourceGate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace velmor::ui::preview {

namespace {

// A jar that never sends or keeps a cookie.
class TNoCookieJar final : public QNetworkCookieJar {
public:
  using QNetworkCookieJar::QNetworkCookieJar;
  // An empty list means no stored cookie is ever attached to a request, and the override below
  // refuses to store any cookie a response sets.
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The text drawn in a placeholder. Loaded has none, since SetState never draws a placeholder for a
// Loaded item.
QString Caption(TMImageRetriever::TState state) {
  switch (state) {
    case TMImageRetriever::Waiting: return QObject::tr("Server image");
    case TMImageRetriever::Loading: return QObject::tr("Loading...");
    case TMImageRetriever::Error: return QObject::tr("Error");
    case TMImageRetriever::Loaded: break;
  }
  return {};
}

// Loaded and Error both fall to the warning icon. SetState never asks for a Loaded placeholder, so
// in practice the default branch serves Error.
QIcon StateIcon(TMImageRetriever::TState state) {
  QStyle* style = QApplication::style();
  switch (state) {
    case TMImageRetriever::Waiting: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case TMImageRetriever::Loading: return style->standardIcon(QStyle::SP_BrowserReload);
    default: return style->standardIcon(QStyle::SP_MessageBoxWarning);
  }
}

// The address fetched for a source: no leading "../" parts, no CR or LF.
QString DownloadAddress(QString source) {
  source.remove(QLatin1Char('\r'));
  source.remove(QLatin1Char('\n'));
  while (source.startsWith(QLatin1String("../"))) source.remove(0, 3);
  // Surrounding whitespace is trimmed last, e.g. "../../img.png " yields "img.png".
  return source.trimmed();
}

}  // namespace

// The manager is the retriever's child and goes away with it. Replies are not deleted
// automatically: Finished and ReleaseView each schedule deleteLater themselves once they have read
// or abandoned a reply.
TMImageRetriever::TMImageRetriever(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  // The jar is parented to the manager, so it is deleted with it.
  network_->setCookieJar(new TNoCookieJar(network_));
  // NoLessSafeRedirectPolicy follows a redirect only when it does not go from https to http.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // Credentials are never given: a server or proxy that asks gets none and
  // the download fails.
  network_->setAutoDeleteReplies(false);
}

// Each running download is disconnected from the retriever before it is aborted. Abort can emit
// finished, and Finished must not run on a retriever that is being destroyed.
TMImageRetriever::~TMImageRetriever() {
  for (auto& [source, item] : items_)
    if (item.reply) {
      item.reply->disconnect(this);
      item.reply->abort();
    }
}

// Draws a white image with a black frame and, when there is room, a centred 12-pixel icon followed
// by the caption. Sides are clamped to 1..kMaxPlaceholderSide, and when either side is below 12
// only the white fill remains. Example: a caption 60 wide in a 120 x 32 box needs 60+18+4=82 ≤
// 120, so x=(120-60-18)/2=21; the icon goes at (21,10) and the text starts at 37.
QImage TMImageRetriever::Placeholder(TState state, int width, int height) {
  width = std::clamp(width, 1, kMaxPlaceholderSide);
  height = std::clamp(height, 1, kMaxPlaceholderSide);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  if (width < 12 || height < 12) return image;
  QPainter p(&image);
  p.setPen(Qt::black);
  p.drawRect(0, 0, width - 1, height - 1);
  const QString caption = Caption(state);
  const QFontMetrics fm(QApplication::font());
  const int captionWidth = fm.horizontalAdvance(caption);
  const QPixmap icon = StateIcon(state).pixmap(12, 12);
  // The caption is drawn only when its width plus 18 for the icon and gap, plus 4 more, fits the
  // width. Otherwise the icon alone is centred.
  if (captionWidth + 18 + 4 <= width) {
    const int x = (width - captionWidth - 18) / 2;
    p.drawPixmap(x, (height - 12) / 2, icon);
    p.setFont(QApplication::font());
    p.drawText(QRect(x + 16, 0, captionWidth + 2, height), Qt::AlignVCenter | Qt::AlignLeft, caption);
  } else {
    p.drawPixmap((width - 12) / 2, (height - 12) / 2, icon);
  }
  return image;
}

// The extension is whatever follows the last dot, upper-cased. A name with no dot would make mid()
// return the whole name, which is why the next check returns a null image. Only the decoder named
// by the extension is tried, so PNG data in a file named ".jpg" fails and gives a null image.
QImage ReadPictureByExtension(const QByteArray& data, const QString& name) {
  const QString ext = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
  if (name.lastIndexOf(QLatin1Char('.')) < 0) return {};
  const char* format = nullptr;
  if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")) format = "JPG";
  else if (ext == QLatin1String("BMP")) format = "BMP";
  else if (ext == QLatin1String("ICO")) format = "ICO";
  else if (ext == QLatin1String("GIF")) format = "GIF";
  else if (ext == QLatin1String("PNG")) format = "PNG";
  // An unknown extension or empty data is refused before any decoder runs.
  if (!format || data.isEmpty()) return {};
  QImage image;
  if (!image.loadFromData(data, format)) return {};
  return image;
}

// addResource replaces whatever the document holds under that URL. Marking all contents dirty
// forces a new layout, so every image using the source is redrawn with the new picture and size.
void ReplacePicture(QTextDocument& document, const QString& source, const QImage& picture) {
  document.addResource(QTextDocument::ImageResource, QUrl(source), picture);
  document.markContentsDirty(0, document.characterCount());
}

// Every state except Loaded gets a placeholder drawn at the item's remembered size. Callers set
// Loaded directly, together with the picture, and do not go through here.
void TMImageRetriever::SetState(TItem& item, TState state) {
  item.state = state;
  if (state != Loaded) item.picture = Placeholder(state, item.width, item.height);
}

// Classifies the source first: refused sources give a null image and built-in ones the banner, and
// neither makes an item. A known source only gains the document and returns its current picture,
// so one download serves every document. A new item takes its picture from the cache, or
// synchronously from the mail's attachment (ending Loaded or Error). Otherwise it starts Waiting
// and downloads at once when autoLoad_ is on.
QImage TMImageRetriever::RequestImage(QTextDocument* document, const QString& source, int64_t mailKey, int width,
                                      int height) {
  const body::ResourceKind kind = body::ClassifyResource(source.toStdString());
  if (kind == body::ResourceKind::Refused) return {};
  if (kind == body::ResourceKind::BuiltIn) return VelmorBanner();
  auto found = items_.find(source);
  if (found != items_.end()) {
    found->second.documents.insert(document);
    return found->second.picture;
  }
  TItem& item = items_[source];
  item.documents.insert(document);
  // A picture of unknown size gets a placeholder large enough to read.
  item.width = width > 0 ? std::min(width, kMaxPlaceholderSide) : 120;
  // Unknown sizes (0 or less) become 120 x 32 and larger ones are capped, e.g. a width of 5000
  // gives kMaxPlaceholderSide and 0 x 0 gives 120 x 32.
  item.height = height > 0 ? std::min(height, kMaxPlaceholderSide) : 32;
  // A cached picture leaves the cache as it goes back into an item, so a source sits in items_ or
  // in cache_ but not in both.
  const auto cached = std::find_if(cache_.begin(), cache_.end(), [&](const auto& e) { return e.first == source; });
  if (cached != cache_.end()) {
    item.state = Loaded;
    item.picture = cached->second;
    cache_.erase(cached);
    return item.picture;
  }
  // Attachment pictures never touch the network. A missing callback, an unknown cid or undecodable
  // bytes all end in Error.
  if (kind == body::ResourceKind::MailPart) {
    QByteArray data;
    QString fileName;
    QImage picture;
    if (OnEmbeddedImage && OnEmbeddedImage(mailKey, source, data, fileName))
      picture = ReadPictureByExtension(data, fileName);
    if (picture.isNull()) {
      SetState(item, Error);
    } else {
      item.state = Loaded;
      item.picture = picture;
    }
    return item.picture;
  }
  // Other sources wait behind their placeholder until LoadAllImages or automatic loading starts
  // them. StartDownload may still turn the item to Error at once when the address is unusable.
  SetState(item, Waiting);
  if (autoLoad_) StartDownload(source, item);
  return item.picture;
}

// Does nothing while a reply is running or the picture is loaded, so repeated calls start at most
// one download per item. The address must parse strictly, use http or https and name a host;
// otherwise the item ends in Error and no request is sent.
void TMImageRetriever::StartDownload(const QString& source, TItem& item) {
  if (item.reply || item.state == Loaded) return;
  SetState(item, Loading);
  const QUrl url(DownloadAddress(source), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    SetState(item, Error);
    return;
  }
  QNetworkRequest request(url);
  // Cookie loading and saving, credential reuse and the HTTP cache are also switched off per
  // request, so no stored state is sent and nothing is written to a cache.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // At most five redirects are followed. The transfer timeout fires only when no data arrives for
  // that long, so the single-shot timer below caps the total time.
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(timeoutMs_);
  // Counts only requests actually sent, not items whose address failed the checks above.
  ++downloadsStarted_;
  QNetworkReply* reply = network_->get(request);
  item.reply = reply;
  // Bounded: a reply announcing or delivering more than the cap is aborted.
  auto overCap = [reply] {
    // Runs when headers arrive. A declared Content-Length over the cap, or buffered bytes already
    // over it, aborts the reply, which then finishes with an error and the item ends as Error.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((length.isValid() && length.toLongLong() > kMaxDownloadBytes) || reply->bytesAvailable() > kMaxDownloadBytes)
      if (reply->isRunning()) reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, overCap);
  // Checks the bytes received so far, which catches a body that omits its length or exceeds the
  // one it announced.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxDownloadBytes && reply->isRunning()) reply->abort();
  });
  // The time cap covers the whole download, also a server that trickles.
  auto* timer = new QTimer(reply);
  // The timer is the reply's child, so it is deleted with the reply and cannot fire for a reply
  // that is gone.
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, [reply] {
    if (reply->isRunning()) reply->abort();
  });
  timer->start(timeoutMs_);
  // The source is captured by value and Finished looks the item up again, because the item may
  // have been erased in the meantime.
  connect(reply, &QNetworkReply::finished, this, [this, source, reply] { Finished(source, reply); });
}

// The reply is scheduled for deletion first, and its result is used only when the item still
// exists and still owns this reply. Success needs no network error and at most kMaxDownloadBytes
// buffered. Reading cap+1 bytes makes an oversize body fail the size check rather than being cut
// short. The type comes from the address's path, e.g. "/img/a.PNG?x=1" has the path "/img/a.PNG"
// and is decoded as PNG.
void TMImageRetriever::Finished(const QString& source, QNetworkReply* reply) {
  reply->deleteLater();
  auto found = items_.find(source);
  if (found == items_.end() || found->second.reply != reply) return;  // detached: the result is dropped
  TItem& item = found->second;
  item.reply = nullptr;
  QImage picture;
  if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= kMaxDownloadBytes) {
    const QByteArray data = reply->read(kMaxDownloadBytes + 1);
    if (!data.isEmpty() && data.size() <= kMaxDownloadBytes)
      picture = ReadPictureByExtension(data, QUrl(DownloadAddress(source)).path());
  }
  if (picture.isNull()) {
    SetState(item, Error);
  } else {
    item.state = Loaded;
    item.picture = picture;
  }
  // Every document of the item is told, also after a failure, so each swaps the Loading
  // placeholder for the picture or the Error one.
  Announce(source, item);
}

// The picture and the document set are copied first, because a slot handling imageLoaded may call
// back into the retriever and change or erase this item while the loop runs.
void TMImageRetriever::Announce(const QString& source, TItem& item) {
  const QImage picture = item.picture;
  const std::set<QTextDocument*> documents = item.documents;
  for (QTextDocument* document : documents) emit imageLoaded(document, source, picture);
}

// Removes document from every item. An item no other document uses is erased: its download is
// detached and aborted, and a loaded picture is appended to the cache, dropping the oldest entry
// when kCacheSize are already held. Waiting, Loading and Error items are forgotten entirely.
void TMImageRetriever::ReleaseView(QTextDocument* document) {
  for (auto it = items_.begin(); it != items_.end();) {
    TItem& item = it->second;
    item.documents.erase(document);
    if (!item.documents.empty()) {
      ++it;
      continue;
    }
    if (item.reply) {
      // Detached: its result is dropped when it ends.
      item.reply->disconnect(this);
      // Disconnecting before the abort keeps Finished from running for an item about to be erased.
      // deleteLater then frees the reply in place of Finished.
      item.reply->abort();
      item.reply->deleteLater();
    }
    if (item.state == Loaded) {
      if (static_cast<int>(cache_.size()) >= kCacheSize) cache_.pop_front();
      cache_.emplace_back(it->first, item.picture);
    }
    it = items_.erase(it);
  }
}

// True when at least one item is still Waiting; the preview enables its "Get server images"
// command with it.
bool TMImageRetriever::HasWaitingImages() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& e) { return e.second.state == Waiting; });
}

// Only Remote sources that are Waiting or in Error are started, so failed pictures are retried.
// Each is announced at once, so documents show Loading (or Error for an unusable address) before
// the download ends.
void TMImageRetriever::LoadAllImages() {
  for (auto& [source, item] : items_) {
    if (item.state == Loaded || item.state == Loading) continue;
    if (body::ClassifyResource(source.toStdString()) != body::ResourceKind::Remote) continue;
    StartDownload(source, item);
    Announce(source, item);
  }
}

// The TState value as an int (Waiting 0 to Error 3), or -1 when no item exists for source.
int TMImageRetriever::StateOf(const QString& source) const {
  const auto found = items_.find(source);
  return found == items_.end() ? -1 : found->second.state;
}

}  // namespace velmor::ui::preview
