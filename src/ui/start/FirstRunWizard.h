// "New user Wizard", shown when the data directory has no store: an
// introduction; the user's name, e-mail address and start mode; the POP3 and
// SMTP servers with their ports and connection security, the login and the
// password; an optional password for the store; and whether Velmor becomes
// the default e-mail client. Moving to the servers page proposes
// "pop.<domain>", "smtp.<domain>" and the local part of the address as user
// name for each field the user has not edited.
//
// Settings of another mail program found on this computer (DiscoverAccount)
// pre-fill the name, address, server and user name fields, and the last page
// offers the import wizard for after the start.
//
// The wizard only collects answers; CreateNewUserStore (NewUserStore.h)
// makes the store from them.
#pragma once

#include "import/Discovery.h"
#include "ui/start/NewUserStore.h"

#include <QWizard>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace velmor::ui {

class TFirstRunWizard final : public QWizard {
  Q_OBJECT
public:
  enum TPage { PageWelcome, PageName, PageServers, PageStore, PageFinish };

  // proposal: the settings of another mail program that pre-fill the fields.
  explicit TFirstRunWizard(const std::optional<TDiscoveredAccount>& proposal = std::nullopt,
                           QWidget* parent = nullptr);

  TNewUserAnswers Answers() const;

  // The fields, by the names of their answers (tests and screenshots fill them).
  QLineEdit *realName = nullptr, *emailAddress = nullptr;
  QRadioButton *startOffline = nullptr, *startOnline = nullptr;
  QLineEdit *pop3Server = nullptr, *pop3Port = nullptr, *smtpServer = nullptr, *smtpPort = nullptr;
  QComboBox *pop3Security = nullptr, *smtpSecurity = nullptr;
  QLineEdit *userName = nullptr, *password = nullptr;
  QCheckBox *leaveOnServer = nullptr, *smtpSameLogin = nullptr;
  QLineEdit *storePassword = nullptr, *storePasswordRepeat = nullptr;
  QCheckBox *makeDefaultClient = nullptr, *startImport = nullptr;
  QLabel* proposalNote = nullptr;  // names the program the fields came from

private:
  void ProposeServers();
  void Prefill(const TDiscoveredAccount& found);
  QString proposedPop3_, proposedSmtp_, proposedUser_;
};

// Shows the wizard modally, pre-filled from the other mail programs found on
// this computer: the answers, or nothing when it was cancelled.
std::optional<TNewUserAnswers> RunFirstRunWizard(QWidget* parent = nullptr);

}  // namespace velmor::ui
