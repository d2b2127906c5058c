#include "ui/GatedTextDocument.h"

#include <QImage>
#include <QUrl>

namespace velmor::ui {

TGatedTextDocument::TGatedTextDocument(body::IResourceGate* gate, QObject* parent)
    : QTextDocument(parent), gate_(gate) {
  // Nothing falls through to a provider set for the whole application.
  setResourceProvider([](const QUrl&) { return QVariant(); });
}

QVariant TGatedTextDocument::loadResource(int type, const QUrl& name) {
  // A refused resource is an empty picture, never a fall-back to the disk.
  if (type != QTextDocument::ImageResource) return QVariant(QString());
  if (!gate_) return QVariant(QImage());
  // The banner's source is no address: as a URL its "^" comes back escaped.
  static const QUrl banner(QString::fromUtf8(body::kBannerSource.data(), static_cast<int>(body::kBannerSource.size())));
  const std::optional<std::string> bytes =
      gate_->Request(name == banner ? std::string(body::kBannerSource) : name.toString().toStdString());
  if (!bytes) return QVariant(QImage());
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
  return QVariant(image);
}

}  // namespace velmor::ui
