// The main window's rules list (TrRules): the rules of the folder with the
// column "Title", the menu "R&ules" and its tool bar with "&New" (a new rule
// through the rules wizard) and "Delete"; Enter or a double click opens the
// rule in the wizard.
//
// Threads: GUI thread only.
#pragma once

class QStackedWidget;

namespace velmor::ui {

class TMainWindow;
class TStoreSignals;

namespace lists {
class TSupportList;
}

// Makes the list (its view goes into stack).
lists::TSupportList& AddRulesList(TMainWindow& window, QStackedWidget& stack, TStoreSignals& store);

}  // namespace velmor::ui
