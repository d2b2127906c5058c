// TALStatusBar: the main window's status bar, holding controls as well as
// texts (the "Check && send EMail    F5" button, the communication progress,
// the record counts). A double click on the bar itself (not on one of its
// controls) is reported, for showing the communication progress window.
//
// Threads: GUI thread only.
#pragma once

#include <QStatusBar>

namespace velmor::ui {

class TALStatusBar final : public QStatusBar {
  Q_OBJECT
public:
  explicit TALStatusBar(QWidget* parent = nullptr);

signals:
  void doubleClicked();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace velmor::ui
