// The main window's wizard commands: "New &rule..." makes a rule for the
// folder shown (in that folder's rules folder) through the rules wizard,
// starting on its welcome page; "Analyze wizard..." explains how the
// analysis is started (it needs the store to itself, so it runs as the only
// window of a "velmor -Ana" start).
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
void AddAnalyzeCommand(TMainWindow& window, QMenu& menu);

}  // namespace velmor::ui
