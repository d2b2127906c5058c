// The error dialog: how an exception that reaches the event loop is shown,
// after which the program goes on.
//
// For the program's own exceptions (EVelmor) the caption is the message and
// the text its explanation; when the exception asks for details, a panel
// shows "Raiser:", "Class:", "Method:" and "Count:" ("[None]" where there is
// no data). Any other exception: caption "Error", the text its message and
// "Class:" its type. Every text is plain text. One "&OK" button.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

namespace velmor::ui {

// What the dialog shows, taken from an exception.
struct TErrorReport {
  QString caption;
  QString explanation;
  bool details = false;
  QString raiser, className, method, count;  // "[None]" when empty
};
TErrorReport ErrorReportFor(const std::exception& e);

class TErrorDialog final : public QDialog {
  Q_OBJECT
public:
  explicit TErrorDialog(const TErrorReport& report, QWidget* parent = nullptr);
};

// Shows the error dialog modally.
void ShowErrorDialog(const std::exception& e, QWidget* parent = nullptr);

// The program's application object: an exception thrown by a handler of any
// event is caught here and shown by the error handler (the error dialog
// unless replaced), and the event loop goes on.
class TVelmorApplication final : public QApplication {
  Q_OBJECT
public:
  TVelmorApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  std::function<void(const std::exception&)> OnError;
};

}  // namespace velmor::ui
