#include "ui/Icons.h"

#include <QApplication>
#include <QDir>

namespace velmor::ui {

QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
  for (const char* name : names) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon;
  }
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app->style()->standardIcon(fallback);
  return {};
}

void EnsureIconTheme() {
  const QString current = QIcon::themeName();
  if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
  for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango"}) {
    for (const QString& base : QIcon::themeSearchPaths()) {
      if (QDir(base + QLatin1Char('/') + QLatin1String(theme)).exists()) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        return;
      }
    }
  }
}

}  // namespace velmor::ui
