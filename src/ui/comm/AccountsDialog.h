// "Configure E-Mail accounts": the list of accounts ("Real name", "E-Mail
// account") in the account table's order, and the settings of the selected
// account on the tabs "General", "Incoming mail (POP3)", "Outgoing mail
// (SMTP)" and "Security" (per protocol the connection security of the
// account, the trusted CA file and pinned certificate fingerprints).
//
// The dialog edits copies of the rows: every change of a field is written
// into the copy at once; "&Add" adds a row, "&Delete" removes the selected one
// without a question, the arrow buttons and drag and drop change the order.
// Nothing reaches the store before Save (OK): it deletes the removed
// accounts, writes every row with SortOrder running from the number of rows
// (first) down to 1 (last) and reloads the account list without touching the
// queues and remembered ids in memory. Cancel drops every change.
//
// Passwords are edited in masked entries and kept only in the rows and the
// store; nothing here prints or logs them.
//
// Threads: GUI thread.
#pragma once

#include "comm/Account.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace velmor {
class TMTable;
class TAccountList;
}  // namespace velmor

namespace velmor::ui::comm {

class TAccountsDialog final : public QDialog {
  Q_OBJECT
public:
  // table: the GUI's account table; accounts: the list reloaded after saving.
  TAccountsDialog(TMTable& table, TAccountList& accounts, QWidget* parent = nullptr);

  // The rows as the dialog holds them, in list order.
  std::vector<TAccountSettings> Rows() const;
  int CurrentRow() const;
  void SelectRow(int row);
  void AddAccount();
  void DeleteCurrent();
  void MoveCurrent(int delta);  // -1 up, +1 down

  // Writes the rows into the table and reloads the account list. Throws the
  // store's errors (the dialog shows them and stays open).
  void Save();

  void accept() override;

private:
  struct TRow {
    int id = 0;
    TAccountSettings s;
  };
  void BuildList();
  QWidget* BuildGeneral();
  QWidget* BuildPop3();
  QWidget* BuildSmtp();
  QWidget* BuildSecurity();
  QTreeWidgetItem* ItemOf(int id) const;
  TRow* Current();
  void ShowCurrent();
  void UpdateItem(const TRow& row);
  void UpdateEnabled();
  // Connects an entry or box to a field of the current row.
  void Bind(QLineEdit* edit, std::string TAccountSettings::* field);
  void Bind(QCheckBox* box, bool TAccountSettings::* field);
  void Bind(QComboBox* box, TSecurity TAccountSettings::* field);

  TMTable& table_;
  TAccountList& accounts_;
  std::vector<TRow> rows_;  // by id; the list's order is the item order
  std::vector<int64_t> deleted_;
  int nextId_ = 1;
  bool loading_ = false;

  QTreeWidget* list_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton *add_ = nullptr, *delete_ = nullptr;
  QToolButton *up_ = nullptr, *down_ = nullptr;
  QLineEdit *realName_ = nullptr, *address_ = nullptr, *defSig_ = nullptr;
  QCheckBox *noAuto_ = nullptr, *noManual_ = nullptr;
  QLineEdit *pop3Server_ = nullptr, *pop3Port_ = nullptr, *pop3User_ = nullptr, *pop3Password_ = nullptr,
            *maxSize_ = nullptr;
  QCheckBox *pop3Ask_ = nullptr, *leave_ = nullptr, *deleteAfter_ = nullptr, *noApop_ = nullptr;
  QLineEdit *smtpServer_ = nullptr, *smtpPort_ = nullptr, *smtpUser_ = nullptr, *smtpPassword_ = nullptr;
  QCheckBox *smtpAsk_ = nullptr, *checkBefore_ = nullptr;
  QComboBox *pop3Security_ = nullptr, *smtpSecurity_ = nullptr;
  QLineEdit *caFile_ = nullptr, *pop3Pin_ = nullptr, *smtpPin_ = nullptr;
};

// The maximum download size as typed: its whole number, 0 when the text is
// not one.
int64_t ParseDownloadSize(const QString& text);

}  // namespace velmor::ui::comm
