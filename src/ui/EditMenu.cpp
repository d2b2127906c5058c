/*
 * Builds the Edit menu's six actions from one command table and sends each trigger to Run, which
 * acts on the widget focused at that moment. Just before the menu opens, Update enables each
 * action by asking Available what its command can do on the focused widget. Run checks Available
 * again. It then calls the text box slot named in the table, or sends any other widget the
 * command's standard key as a key press.
 */
#include "ui/EditMenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmor::ui {

namespace {

using TCommand = TEditMenu::TCommand;

struct TCommandInfo {
  TCommand command;
  const char* name;  // the action's object name and the text box slot
  const char* text;
  QKeySequence::StandardKey key;
};

// The rows must stay in TCommand order, since Info and actions_ index by the enum value:
// Info(TCommand::Copy) reads kCommands[3].
constexpr TCommandInfo kCommands[] = {
    {TCommand::Undo, "undo", QT_TRANSLATE_NOOP("TEditMenu", "&Undo"), QKeySequence::Undo},
    {TCommand::Redo, "redo", QT_TRANSLATE_NOOP("TEditMenu", "&Redo"), QKeySequence::Redo},
    {TCommand::Cut, "cut", QT_TRANSLATE_NOOP("TEditMenu", "Cu&t"), QKeySequence::Cut},
    {TCommand::Copy, "copy", QT_TRANSLATE_NOOP("TEditMenu", "&Copy"), QKeySequence::Copy},
    {TCommand::Paste, "paste", QT_TRANSLATE_NOOP("TEditMenu", "&Paste"), QKeySequence::Paste},
    {TCommand::SelectAll, "selectAll", QT_TRANSLATE_NOOP("TEditMenu", "Select &all"), QKeySequence::SelectAll},
};

const TCommandInfo& Info(TCommand c) { return kCommands[static_cast<int>(c)]; }

// What a command can do on a widget now.
bool Available(TCommand c, QWidget* w) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    switch (c) {
      case TCommand::Undo: return !line->isReadOnly() && line->isUndoAvailable();
      case TCommand::Redo: return !line->isReadOnly() && line->isRedoAvailable();
      // Only a box in Normal echo mode offers cut and copy, so text shown masked or hidden never
      // reaches the clipboard.
      case TCommand::Cut: return !line->isReadOnly() && line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
      case TCommand::Copy: return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
      case TCommand::Paste: return !line->isReadOnly();
      case TCommand::SelectAll: return true;
    }
  }
  // These defaults stay in place for a widget that is neither kind of text edit; doc stays null
  // and the document checks below are skipped.
  QTextDocument* doc = nullptr;
  bool readOnly = true, selection = false;
  if (auto* text = qobject_cast<QTextEdit*>(w)) {
    doc = text->document();
    readOnly = text->isReadOnly();
    selection = text->textCursor().hasSelection();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    doc = plain->document();
    readOnly = plain->isReadOnly();
    selection = plain->textCursor().hasSelection();
  }
  if (doc) {
    switch (c) {
      case TCommand::Undo: return !readOnly && doc->isUndoAvailable();
      case TCommand::Redo: return !readOnly && doc->isRedoAvailable();
      case TCommand::Cut: return !readOnly && selection;
      case TCommand::Copy: return selection;
      case TCommand::Paste: return !readOnly;
      case TCommand::SelectAll: return true;
    }
  }
  // Lists: copy the current entry's text and select every entry.
  if (qobject_cast<QAbstractItemView*>(w)) return c == TCommand::Copy || c == TCommand::SelectAll;
  // Any other widget, and no focused widget at all, offers no command, so Update disables every
  // action.
  return false;
}

}  // namespace

// The menu is the QObject parent, so this object is deleted with the menu.
TEditMenu::TEditMenu(QMenu& menu) : QObject(&menu), menu_(menu) {
  for (const TCommandInfo& info : kCommands) {
    auto* a = menu.addAction(tr(info.text));
    a->setObjectName(QLatin1String(info.name));
    a->setShortcut(info.key);
    // Shown in the menu only: the focused widget handles the key itself.
    a->setShortcutContext(Qt::WidgetShortcut);
    const TCommand command = info.command;
    // Run gets no target here, so it acts on whichever widget has the focus when the action fires.
    connect(a, &QAction::triggered, this, [command] { Run(command); });
    actions_[static_cast<int>(command)] = a;
    // Each separator follows the action just added, so the menu reads Undo, Redo | Cut, Copy,
    // Paste | Select all.
    if (command == TCommand::Paste) menu.addSeparator();
    if (command == TCommand::Redo) menu.addSeparator();
  }
  // Enabled states are refreshed only as the menu opens; between openings they may be stale.
  connect(&menu, &QMenu::aboutToShow, this, [this] { Update(); });
}

void TEditMenu::Update() {
  QWidget* focus = QApplication::focusWidget();
  for (const TCommandInfo& info : kCommands) Action(info.command)->setEnabled(Available(info.command, focus));
}

void TEditMenu::Run(TCommand command, QWidget* target) {
  QWidget* w = target ? target : QApplication::focusWidget();
  // Run is static and public, so the Available check is repeated for direct calls with any target.
  if (!w || !Available(command, w)) return;
  const TCommandInfo& info = Info(command);
  // Text boxes have a slot for each command.
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
    // The table's name must match a slot of QLineEdit, QTextEdit and QPlainTextEdit, such as
    // "selectAll".
    QMetaObject::invokeMethod(w, info.name);
    return;
  }
  // Anything else gets the command's key, as if typed.
  const QKeyCombination key = QKeySequence(info.key)[0];
  QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
  QApplication::sendEvent(w, &press);
}

}  // namespace velmor::ui
