/*
 * Builds a button box owned by the dialog, with accept and reject roles wired to the dialog's
 * accept and reject slots. The returned box is in no layout, so the caller places it.
 */
#include "ui/DialogButtons.h"

#include <QDialog>
#include <QPushButton>

namespace velmor::ui {

QDialogButtonBox* OkCancelButtons(QDialog& dialog, bool withHelp) {
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QObject::tr("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QObject::tr("&Cancel"), QDialogButtonBox::RejectRole);
  if (withHelp) buttons->addButton(QObject::tr("&Help"), QDialogButtonBox::HelpRole)->setEnabled(false);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace velmor::ui
