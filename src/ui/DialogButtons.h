// The button row of the program's dialogs: "&OK" (the default, so Enter
// accepts) and "&Cancel" (as Escape), connected to accept and reject; with
// help, a "&Help" button that is shown but disabled, since no help file is
// installed.
#pragma once

#include <QDialogButtonBox>

class QDialog;

namespace velmor::ui {

QDialogButtonBox* OkCancelButtons(QDialog& dialog, bool withHelp = false);

}  // namespace velmor::ui
