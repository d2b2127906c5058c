// The font of new mail from the settings ("DefFontType" and "DefFontSize" of
// "EmailGUI"); the application's font where they say nothing.
#pragma once

#include "app/Cfg.h"

#include <QApplication>
#include <QFont>

namespace velmor::ui {

inline QFont NewMailFont(const TCfg* cfg) {
  QFont font = QApplication::font();
  if (cfg) {
    if (!cfg->EMailGUI.DefFontType.empty()) font.setFamily(QString::fromStdString(cfg->EMailGUI.DefFontType));
    if (cfg->EMailGUI.DefFontSize > 0) font.setPointSize(cfg->EMailGUI.DefFontSize);
  }
  return font;
}

}  // namespace velmor::ui
