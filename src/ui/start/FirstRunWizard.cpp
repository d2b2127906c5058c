/*
 * Builds the first-run QWizard with pages for the welcome, name and address, servers, store
 * password and a finish summary. Each page is a TCheckedPage whose predicate gates Next or Finish,
 * and its OnEnter runs as the page is reached. The input widgets are members, so Answers can read
 * every page at any time. The finish page's check and summary both rely on that. Entering the
 * servers page proposes servers from the address, replacing only fields that still hold the
 * previous proposal. RunFirstRunWizard pre-fills from an account found on the computer and returns
 * the answers only when the wizard is accepted.
 */
#include "ui/start/FirstRunWizard.h"

#include "comm/Security.h"
#include "store/StoreKey.h"
#include "text/TextUtils.h"
#include "ui/import/FrmImportWizard.h"
#include "ui/start/Logo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include <functional>

namespace velmor::ui {

namespace {

// A page whose "Next" or "Finish" is enabled while complete() holds; edits of
// the watched fields re-check it.
class TCheckedPage final : public QWizardPage {
public:
  TCheckedPage(const QString& title, const QString& subTitle, std::function<bool()> complete = {})
      : complete_(std::move(complete)) {
    setTitle(title);
    setSubTitle(subTitle);
  }
  // completeChanged makes QWizard ask isComplete again, so Next follows each keystroke in a
  // watched field.
  void Watch(QLineEdit* edit) { connect(edit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged); }
  // A page without a predicate is always complete.
  bool isComplete() const override { return !complete_ || complete_(); }
  std::function<void()> OnEnter;
  // QWizard calls this when the page is reached through Next, so OnEnter runs again on each such
  // visit.
  void initializePage() override {
    if (OnEnter) OnEnter();
  }

private:
  std::function<bool()> complete_;
};

// Text of blanks only counts as empty: "  " is not filled.
bool Filled(const QLineEdit* e) { return !Trim(e->text().toStdString()).empty(); }

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// The security choices, in the order of TSecurity.
QComboBox* SecurityBox(const char* name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->addItem(QObject::tr("TLS required"), static_cast<int>(TSecurity::Required));
  box->addItem(QObject::tr("TLS from the first byte"), static_cast<int>(TSecurity::Implicit));
  box->addItem(QObject::tr("STARTTLS"), static_cast<int>(TSecurity::StartTls));
  box->addItem(QObject::tr("None (plain text)"), static_cast<int>(TSecurity::None));
  return box;
}

// The item data holds the TSecurity value as an int, so this reads the choice independent of the
// item's position.
TSecurity SecurityOf(const QComboBox* box) { return static_cast<TSecurity>(box->currentData().toInt()); }

QLineEdit* PortEdit(const char* name, QWidget* parent) {
  QLineEdit* e = Edit(name, parent);
  // An empty field stays allowed, and then the placeholder shows the default port.
  e->setValidator(new QIntValidator(1, 65535, e));
  // The field is about seven digits wide plus a margin.
  e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
  return e;
}

// The port field shows the port the security setting implies while empty.
void FollowDefaultPort(QComboBox* security, QLineEdit* port, std::string (*defaultPort)(TSecurity)) {
  // Only the placeholder changes, never the text, so a port the user typed is kept when the
  // security changes.
  auto update = [=] { port->setPlaceholderText(QString::fromStdString(defaultPort(SecurityOf(security)))); };
  // The connection is tied to port, so it ends when the port field is destroyed. The direct call
  // below sets the first placeholder.
  QObject::connect(security, &QComboBox::currentIndexChanged, port, update);
  update();
}

QLabel* Text(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // Plain text format keeps translated texts from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

TFirstRunWizard::TFirstRunWizard(const std::optional<TDiscoveredAccount>& proposal, QWidget* parent)
    : QWizard(parent) {
  setObjectName(QStringLiteral("firstRunWizard"));
  setWindowTitle(tr("New user Wizard"));
  setWizardStyle(QWizard::ModernStyle);
  // The welcome page is the start page, so it has no Back button.
  setOption(QWizard::NoBackButtonOnStartPage);
  setPixmap(QWizard::LogoPixmap, VelmorLogo(48));
  setPixmap(QWizard::WatermarkPixmap, VelmorWatermark(150, 360));
  setButtonText(QWizard::FinishButton, tr("&Finish"));
  setButtonText(QWizard::CancelButton, tr("&Cancel"));

  // Introduction.
  auto* welcome = new TCheckedPage(tr("Welcome to Velmor"), tr("This wizard prepares Velmor for its first use."));
  {
    auto* layout = new QVBoxLayout(welcome);
    layout->addWidget(Text(tr("Velmor keeps your e-mail in a store of its own in your data directory. The next "
                              "pages ask for your name, your e-mail address and the servers of your e-mail "
                              "provider; with them the wizard creates the store and your first e-mail account."),
                           welcome));
    layout->addWidget(Text(tr("Mail you keep in another e-mail program can be copied in afterwards: the last "
                              "page offers the e-mail import wizard."),
                           welcome));
    layout->addWidget(Text(tr("You can change every setting later under Configure, E-mail accounts."), welcome));
    layout->addStretch();
  }
  setPage(PageWelcome, welcome);

  // Name, address and start mode.
  realName = Edit("realName", this);
  emailAddress = Edit("emailAddress", this);
  auto* name = new TCheckedPage(tr("Enter your name"), tr("Your name and e-mail address appear in the mail you send."),
                                [this] { return Filled(realName) && Filled(emailAddress); });
  {
    realName->setParent(name);
    emailAddress->setParent(name);
    name->Watch(realName);
    name->Watch(emailAddress);
    auto* form = new QFormLayout;
    form->addRow(tr("&Real name"), realName);
    form->addRow(tr("E&Mail adress"), emailAddress);
    auto* mode = new QGroupBox(tr("Start mode"), name);
    startOffline = new QRadioButton(tr("S&tart with off-line settings"), mode);
    startOffline->setObjectName(QStringLiteral("startOffline"));
    startOnline = new QRadioButton(tr("&Start with on-line settings"), mode);
    startOnline->setObjectName(QStringLiteral("startOnline"));
    startOffline->setChecked(true);  // a new user starts offline
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(startOffline);
    modeLayout->addWidget(startOnline);
    // The note stays hidden unless Prefill found an account.
    proposalNote = Text(QString(), name);
    proposalNote->setObjectName(QStringLiteral("proposalNote"));
    proposalNote->hide();
    auto* layout = new QVBoxLayout(name);
    layout->addWidget(proposalNote);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(mode);
    layout->addStretch();
  }
  setPage(PageName, name);

  // Servers.
  auto* servers = new TCheckedPage(tr("Specify your servers"),
                                   tr("Your e-mail provider tells you these settings. An empty port uses the one "
                                      "shown."),
                                   [this] { return Filled(pop3Server) && Filled(userName) && Filled(smtpServer); });
  {
    // Port fields, security choices and the password are not part of the page's check, so they may
    // stay empty.
    pop3Server = Edit("pop3Server", servers);
    pop3Port = PortEdit("pop3Port", servers);
    pop3Security = SecurityBox("pop3Security", servers);
    smtpServer = Edit("smtpServer", servers);
    smtpPort = PortEdit("smtpPort", servers);
    smtpSecurity = SecurityBox("smtpSecurity", servers);
    userName = Edit("userName", servers);
    password = Edit("password", servers);
    password->setEchoMode(QLineEdit::Password);
    leaveOnServer = new QCheckBox(tr("&Leave EMail on server"), servers);
    leaveOnServer->setObjectName(QStringLiteral("leaveOnServer"));
    smtpSameLogin = new QCheckBox(tr("The SMTP server &needs this user name and password"), servers);
    smtpSameLogin->setObjectName(QStringLiteral("smtpSameLogin"));
    // By default the SMTP server uses the same login as POP3.
    smtpSameLogin->setChecked(true);
    // Each port placeholder follows its own security box with its own default function.
    FollowDefaultPort(pop3Security, pop3Port, &DefaultPop3Port);
    FollowDefaultPort(smtpSecurity, smtpPort, &DefaultSmtpPort);
    // Only the three fields in the page's check are watched, since the other fields cannot change
    // its result.
    for (QLineEdit* e : {pop3Server, userName, smtpServer}) servers->Watch(e);

    // The server name gets the whole row: the port and the security go
    // below it, so that long names stay readable.
    auto* form = new QFormLayout(servers);
    // Each server takes a full row of its own, with port and security on an unlabelled row beneath
    // it.
    auto addServer = [servers, form](const QString& label, QLineEdit* host, QLineEdit* port, QComboBox* security) {
      auto* hostLabel = new QLabel(label, servers);
      hostLabel->setBuddy(host);
      form->addRow(hostLabel, host);
      auto* row = new QHBoxLayout;
      row->addWidget(new QLabel(QObject::tr("Port"), servers));
      row->addWidget(port);
      row->addWidget(security);
      row->addStretch();
      form->addRow(QString(), row);
    };
    addServer(tr("P&OP3 Server"), pop3Server, pop3Port, pop3Security);
    addServer(tr("&SMTP Server"), smtpServer, smtpPort, smtpSecurity);
    form->addRow(tr("&User name"), userName);
    form->addRow(tr("P&assword"), password);
    form->addRow(QString(), leaveOnServer);
    form->addRow(QString(), smtpSameLogin);
    // The proposal runs each time the page is entered, so a changed address yields new servers on
    // return.
    servers->OnEnter = [this] { ProposeServers(); };
  }
  setPage(PageServers, servers);

  // Store password.
  storePassword = Edit("storePassword", this);
  storePasswordRepeat = Edit("storePasswordRepeat", this);
  // Two empty fields also match, so the page can be passed with no store password.
  auto* store = new TCheckedPage(
      tr("Protect your store"), tr("A password for your mail store (optional)."),
      [this] {
        // Case and surrounding blanks are ignored: " abc" and "ABC " match.
        return Trim(storePassword->text().toUpper().toStdString()) ==
               Trim(storePasswordRepeat->text().toUpper().toStdString());
      });
  {
    for (QLineEdit* e : {storePassword, storePasswordRepeat}) {
      e->setParent(store);
      e->setEchoMode(QLineEdit::Password);
      // Both fields get the same limit, so a long password cannot match only through truncation of
      // one field.
      e->setMaxLength(static_cast<int>(kMaxStorePasswordLength));
      store->Watch(e);
    }
    auto* form = new QFormLayout;
    form->addRow(tr("Store &password"), storePassword);
    form->addRow(tr("&Re-enter the password"), storePasswordRepeat);
    auto* layout = new QVBoxLayout(store);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(Text(tr("Your mail is always kept encrypted. With a password, Velmor asks for it at every "
                              "start; leave both fields empty for none. Upper and lower case are the same, and "
                              "blanks at either end do not count. A forgotten password cannot be recovered."),
                           store));
    layout->addStretch();
  }
  setPage(PageStore, store);

  // Conclusion.
  auto* finish = new TCheckedPage(tr("Ready"), tr("Press Finish to create your store and your e-mail account."),
                                  [this] { return NewUserAnswersComplete(Answers().account); });
  {
    // Both choices start checked.
    makeDefaultClient = new QCheckBox(tr("Make Velmor your default E&Mail client"), finish);
    makeDefaultClient->setObjectName(QStringLiteral("makeDefaultClient"));
    makeDefaultClient->setChecked(true);
    startImport = new QCheckBox(tr("Start EMail &import wizard after this wizard"), finish);
    startImport->setObjectName(QStringLiteral("startImport"));
    startImport->setChecked(true);
    auto* summary = Text(QString(), finish);
    summary->setObjectName(QStringLiteral("summary"));
    // The summary shows NewUserAccount's settings built from all answers, not the raw field texts,
    // and leaves out the password.
    finish->OnEnter = [this, summary] {
      const TAccountSettings s = NewUserAccount(Answers());
      summary->setText(tr("Your account:\n%1 <%2>\nPOP3: %3, port %4, user %5\nSMTP: %6, port %7")
                           .arg(QString::fromStdString(s.RealName), QString::fromStdString(s.EMailAccount),
                                QString::fromStdString(s.POP3Server), QString::fromStdString(s.POP3Port),
                                QString::fromStdString(s.POP3UserName), QString::fromStdString(s.SMTPServer),
                                QString::fromStdString(s.SMTPPort)));
    };
    auto* layout = new QVBoxLayout(finish);
    layout->addWidget(summary);
    layout->addSpacing(8);
    layout->addWidget(Text(tr("Velmor then opens with the folder In, where a welcome mail waits for you."), finish));
    layout->addSpacing(8);
    layout->addWidget(makeDefaultClient);
    layout->addWidget(startImport);
    layout->addStretch();
  }
  setPage(PageFinish, finish);
  // The welcome page is set as the first page shown, whatever its id.
  setStartId(PageWelcome);
  resize(620, 460);
  // Prefill runs after every field exists, since it writes into fields on several pages.
  if (proposal) Prefill(*proposal);
}

void TFirstRunWizard::Prefill(const TDiscoveredAccount& found) {
  const TMailImportAccount& s = found.settings;
  // Empty discovered values leave the field as it is.
  auto fill = [](QLineEdit* field, const std::string& value) {
    if (!value.empty()) field->setText(QString::fromStdString(value));
  };
  fill(realName, s.realName);
  fill(emailAddress, s.email);
  fill(pop3Server, s.pop3Server);
  fill(smtpServer, s.smtpServer);
  fill(userName, s.userName);
  // The note names the program the settings came from.
  proposalNote->setText(tr("Proposed from the settings of %1 found on this computer.")
                            .arg(ImportProgramTitle(found.program)));
  proposalNote->show();
}

void TFirstRunWizard::ProposeServers() {
  // The qualified name calls the free function: an unqualified call inside this member would find
  // the member itself.
  std::optional<TServerProposal> p = velmor::ui::ProposeServers(emailAddress->text().toStdString());
  // With no proposal for the address, every field keeps its text.
  if (!p) return;
  // Only fields that still hold the wizard's own last proposal follow.
  auto follow = [](QLineEdit* field, QString& last, const std::string& proposal) {
    // A field the user changed no longer equals the last proposal and is left alone. Example: the
    // last proposal was "pop.a" and the user typed "mail.b", so the field stays "mail.b".
    if (field->text() != last) return;
    last = QString::fromStdString(proposal);
    field->setText(last);
  };
  follow(pop3Server, proposedPop3_, p->pop3Server);
  follow(smtpServer, proposedSmtp_, p->smtpServer);
  follow(userName, proposedUser_, p->userName);
}

// Every field is read as typed, without trimming. The start mode comes only from startOnline.
TNewUserAnswers TFirstRunWizard::Answers() const {
  TNewUserAnswers a;
  TAccountSettings& s = a.account;
  s.RealName = realName->text().toStdString();
  s.EMailAccount = emailAddress->text().toStdString();
  s.POP3Server = pop3Server->text().toStdString();
  s.POP3Port = pop3Port->text().toStdString();
  s.POP3Security = SecurityOf(pop3Security);
  s.SMTPServer = smtpServer->text().toStdString();
  s.SMTPPort = smtpPort->text().toStdString();
  s.SMTPSecurity = SecurityOf(smtpSecurity);
  s.POP3UserName = userName->text().toStdString();
  s.POP3Password = password->text().toStdString();
  s.LeaveMsgsOnServer = leaveOnServer->isChecked();
  a.smtpSameLogin = smtpSameLogin->isChecked();
  // The store password is passed as typed, though the page's check compares it upper-cased and
  // trimmed.
  a.storePassword = storePassword->text().toStdString();
  a.online = startOnline->isChecked();
  a.makeDefaultClient = makeDefaultClient->isChecked();
  a.startImport = startImport->isChecked();
  return a;
}

std::optional<TNewUserAnswers> RunFirstRunWizard(QWidget* parent) {
  // A discovered account, when there is one, pre-fills the wizard.
  TFirstRunWizard wizard(DiscoverAccountOnThisComputer(), parent);
  // Cancel or closing the wizard gives no answers.
  if (wizard.exec() != QDialog::Accepted) return std::nullopt;
  return wizard.Answers();
}

}  // namespace velmor::ui
