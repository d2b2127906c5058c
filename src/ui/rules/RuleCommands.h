// The main window's wizard commands: "New &rule..." makes a rule for the
// folder shown (in that folder's rules folder) through the rules wizard,
// starting on its welcome page; "Analyze wizard..." shows the Analyze wizard
// modally over the open store: a run closes the store through the window's
// store access (the window empties, background work stops) and opens it
// again at its end (the window follows).
//
// Threads: GUI thread only.
#pragma once

class QMenu;

namespace velmor::ui {

class TMainWindow;
class TStoreSignals;

// Adds the action "NewRule" to the window and to menu.
void AddRuleCommands(TMainWindow& window, TStoreSignals& store, QMenu& menu);
// Adds the action "Analyze" to the window and to menu (above its last entry).
void AddAnalyzeCommand(TMainWindow& window, TStoreSignals& store, QMenu& menu);

}  // namespace velmor::ui
