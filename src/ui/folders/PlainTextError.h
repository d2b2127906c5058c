// An error box whose text (often from the store or a file) is plain text.
#pragma once

#include <QMessageBox>

namespace velmor::ui::folders {

inline void ShowPlainError(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace velmor::ui::folders
