// A QTextDocument that loads nothing on its own: every picture it needs is
// asked of a resource gate, and style sheets and every other resource are
// refused. Whatever shows or edits a mail body uses this document.
#pragma once

#include <QTextDocument>

#include "body/ResourceGate.h"

namespace velmor::ui {

class TGatedTextDocument : public QTextDocument {
  Q_OBJECT
 public:
  explicit TGatedTextDocument(body::IResourceGate* gate = nullptr, QObject* parent = nullptr);

  void SetGate(body::IResourceGate* gate) { gate_ = gate; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  body::IResourceGate* gate_;
};

}  // namespace velmor::ui
