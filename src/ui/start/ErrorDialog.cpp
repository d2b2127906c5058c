/*
 * Turns an exception into a TErrorReport and shows it in a modal dialog. ErrorReportFor fills the
 * report from EVelmor's own fields, or from the message and demangled type for any other
 * std::exception. TVelmorApplication wraps every event delivery, so an exception from any handler
 * is passed to OnError instead of leaving the event loop.
 */
#include "ui/start/ErrorDialog.h"

#include "platform/EVelmor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace velmor::ui {

namespace {

// Example: an empty raiser name shows as "[None]".
QString OrNone(const std::string& s) {
  return s.empty() ? QStringLiteral("[None]") : QString::fromStdString(s);
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The readable name of the exception's type.
QString TypeName(const std::exception& e) {
  int status = 0;
  // abi::__cxa_demangle returns a malloc'd buffer, freed by the unique_ptr. When demangling fails
  // (status not 0), the raw typeid name is shown instead.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                   &std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

}  // namespace

TErrorReport ErrorReportFor(const std::exception& e) {
  TErrorReport r;
  if (const auto* own = dynamic_cast<const EVelmor*>(&e)) {
    r.caption = QString::fromStdString(own->what());
    r.explanation = QString::fromStdString(own->Explanation());
    r.details = own->ShowDetails();
    r.raiser = OrNone(own->Raiser());
    r.className = OrNone(own->ClassName());
    r.method = OrNone(own->Method());
    // A count of 0 means no count and shows as "[None]".
    r.count = own->Count() ? QString::number(own->Count()) : QStringLiteral("[None]");
  } else {
    r.caption = QObject::tr("Error");
    r.explanation = QString::fromStdString(e.what());
    // Foreign exceptions always show the details panel, which holds only the type name.
    r.details = true;
    r.raiser = r.method = r.count = QStringLiteral("[None]");
    r.className = TypeName(e);
  }
  return r;
}

TErrorDialog::TErrorDialog(const TErrorReport& report, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("errorDialog"));
  setWindowTitle(report.caption);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* text = PlainLabel(report.explanation, this);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  text->setObjectName(QStringLiteral("explanation"));

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(text, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  if (report.details) {
    auto* panel = new QGroupBox(tr("Details"), this);
    panel->setObjectName(QStringLiteral("details"));
    auto* form = new QFormLayout(panel);
    form->addRow(tr("Raiser:"), PlainLabel(report.raiser, panel));
    form->addRow(tr("Class:"), PlainLabel(report.className, panel));
    form->addRow(tr("Method:"), PlainLabel(report.method, panel));
    form->addRow(tr("Count:"), PlainLabel(report.count, panel));
    layout->addWidget(panel);
  }
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // The dialog takes the size its content needs and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ShowErrorDialog(const std::exception& e, QWidget* parent) {
  TErrorDialog dialog(ErrorReportFor(e), parent);
  dialog.exec();
}

TVelmorApplication::TVelmorApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The dialog is parented to the active window, or to none when no window is active.
  OnError = [](const std::exception& e) { ShowErrorDialog(e, activeWindow()); };
}

bool TVelmorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Only exceptions derived from std::exception are caught here, and others pass on unchanged.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    // An emptied OnError throws std::bad_function_call, which is caught below like a failing
    // dialog.
    try {
      OnError(e);
    } catch (const std::exception& inner) {
      // The dialog itself failed: the reason still reaches the user's terminal.
      std::fprintf(stderr, "velmor: %s (while showing: %s)\n", inner.what(), e.what());
    }
    // The event counts as not handled, and the loop goes on.
    return false;
  }
}

}  // namespace velmor::ui
