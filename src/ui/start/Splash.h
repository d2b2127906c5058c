// The splash window shown while the program starts: the envelope, the name,
// the version and one line saying what is being done.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

namespace velmor::ui {

class TSplash final : public QWidget {
  Q_OBJECT
public:
  explicit TSplash(QWidget* parent = nullptr);

  // Shows the splash and paints it at once (the event loop may not run for
  // a while).
  void ShowNow();
  // The line under the name (plain text).
  void SetStatus(const QString& text);
  QString Status() const;
  // Keeps processing events until the splash has been on screen for ms.
  void WaitShown(int ms);

private:
  QLabel* status_ = nullptr;
  QElapsedTimer shown_;
};

}  // namespace velmor::ui
