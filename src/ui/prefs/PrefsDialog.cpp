/*
 * Edits the program settings on five tab pages. The constructor builds the controls, loads the
 * settings into them with Load and keeps enabled states and the template font in step with the
 * controls. On OK, accept may first close the editors, then Store copies the controls back into
 * the settings. Store parses numbers with fallbacks and clamps some of them. SaveSettings then
 * writes the settings, and the dialog closes only if writing succeeds. SaveSettings and ShowError
 * are replaceable.
 */
#include "ui/prefs/PrefsDialog.h"

#include "app/Cfg.h"
#include "app/CfgReply.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace velmor::ui::prefs {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QCheckBox* Check(const QString& text, const char* name) {
  auto* c = new QCheckBox(text);
  // Every control gets an object name, so it can be looked up by name.
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

// A digits-only field of at most maxDigits digits, sized for them.
QLineEdit* NumberField(int maxDigits, const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxDigits);
  // The validator accepts digits only, including an empty field; the length limit caps the count,
  // so a field never holds a negative number or more than maxDigits digits.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  // The width fits one digit more than the field takes, plus 16 pixels of frame; for example, a
  // 4-digit field is sized for "00000" plus 16.
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(maxDigits + 1, QLatin1Char('0'))) + 16);
  e->setAlignment(Qt::AlignRight);
  return e;
}

QComboBox* Choice(const QStringList& items, const char* name) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}

// before [field] after, on one line, left aligned; the labels are returned
// for enabling with the field.
QHBoxLayout* Inline(QWidget* before, QWidget* field, QWidget* after) {
  auto* row = new QHBoxLayout;
  if (before) row->addWidget(before);
  row->addWidget(field);
  if (after) row->addWidget(after);
  // The trailing stretch keeps the row packed to the left instead of spreading over the page's
  // width.
  row->addStretch(1);
  return row;
}

QLabel* Label(const QString& text, QWidget* buddy = nullptr) {
  auto* l = new QLabel(text);
  if (buddy) l->setBuddy(buddy);
  return l;
}

void SetNumber(QLineEdit* e, int value) { e->setText(QString::number(value)); }

const QStringList& LayoutItems() {
  // Built once and shared by the e-mail and the contact layout choices, so both combos list the
  // same four items; the index is the stored value.
  static const QStringList items{QObject::tr("Multiple windows"), QObject::tr("One window"),
                                 QObject::tr("At bottom"), QObject::tr("Full screen")};
  return items;
}

// Out-of-range stored values select the nearest item: with four items, 7 selects the last one and
// -1 selects the first.
void SetIndex(QComboBox* c, int value) { c->setCurrentIndex(std::clamp(value, 0, c->count() - 1)); }

}  // namespace

// Parses a trimmed field; text that is not a number, and any negative number, give the fallback.
// For example, "" gives the fallback, " 15 " gives 15 and "-3" gives the fallback.
int FieldNumber(const QString& text, int fallback) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok && n >= 0 ? n : fallback;
}

TfrmConfig::TfrmConfig(TCfg& cfg, const QStringList& accounts, QWidget* parent) : QDialog(parent), cfg_(cfg) {
  setWindowTitle(tr("Preferences"));
  setObjectName(QStringLiteral("frmConfig"));
  // Writing the settings is a replaceable step; accept treats an exception from it as a failure
  // and keeps the dialog open.
  SaveSettings = [this] { cfg_.Save(); };
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    // Plain text keeps markup in error text from being rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  pages_ = new QTabWidget;
  // The doubled "&" shows a literal ampersand instead of making a mnemonic.
  pages_->addTab(BuildCommPage(), tr("Online && Offline mode"));
  pages_->addTab(BuildEMailPage(accounts), tr("EMail GUI"));
  pages_->addTab(BuildReplyPage(), tr("Reply/Forward"));
  pages_->addTab(BuildRRPage(), tr("Recently Received"));
  pages_->addTab(BuildSystemPage(), tr("System"));
  pages_->setCurrentIndex(0);
  // Every page's tab stays visible.
  pages_->setUsesScrollButtons(false);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
  // Enter accepts: OK is the default button (set once it is in the dialog)
  // and the buttons on the pages never take Enter.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);

  // As high as the pages need, not as the template editors would like.
  resize(sizeHint().width(), minimumSizeHint().height() + 60);

  // Load runs before the signal connections below, so filling the controls triggers none of them;
  // UpdateEnabled is therefore called once explicitly.
  Load();
  UpdateEnabled();
  // Each of these check boxes enables or disables other controls, so toggling one re-runs
  // UpdateEnabled.
  for (QCheckBox* c : {online_.checkForMail, offline_.checkForMail, removeAfterDays_, playSound_})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  // Load already applied the font once; these keep the template editors in step as the font or
  // size changes.
  connect(defFont_, &QFontComboBox::currentFontChanged, this, [this] { ApplyTemplateFont(); });
  connect(defFontSize_, &QLineEdit::textChanged, this, [this] { ApplyTemplateFont(); });
  connect(selectSound_, &QPushButton::clicked, this, [this] { SelectSoundFile(); });
}

QWidget* TfrmConfig::BuildProfile(const QString& title, const QString& prefix, TProfileControls& c) {
  // The prefix makes names unique per profile, for example "OnlineMinsToCheck" and
  // "OfflineMinsToCheck". The byte array is a temporary, and constData is used only within the
  // same call.
  auto name = [&](const char* key) { return (prefix + QLatin1String(key)).toLatin1(); };
  auto* box = new QGroupBox(title);
  c.checkForMail = Check(tr("Automatically check for new EMail"), name("CheckForMail").constData());
  c.minsToCheck = NumberField(4, name("MinsToCheck").constData());
  auto* every = Label(tr("Check every"), c.minsToCheck);
  auto* minutes = Label(tr("minutes"));
  // The labels are kept so that UpdateEnabled greys them out with the minutes field.
  c.everyLabel = every;
  c.minutesLabel = minutes;
  c.sendAfterSave = Check(tr("Send new EMail immediately"), name("SendAfterSave").constData());
  c.showProgress = Check(tr("Show Communication progress"), name("ShowProgress").constData());
  c.showInStatusBar = Check(tr("Show progress in statusbar"), name("ShowInStatusBar").constData());
  c.showErrorDialog = Check(tr("Show dialog on error"), name("ShowErrorDialog").constData());
  c.autoServerImages = Check(tr("Automatically load server images"), name("AutoServerImages").constData());
  auto* v = new QVBoxLayout(box);
  v->addWidget(c.checkForMail);
  auto* indent = Inline(every, c.minsToCheck, minutes);
  // The 20-pixel spacing indents the interval row under its check box.
  indent->insertSpacing(0, 20);
  v->addLayout(indent);
  for (QWidget* w : {c.sendAfterSave, c.showProgress, c.showInStatusBar, c.showErrorDialog, c.autoServerImages})
    v->addWidget(w);
  v->addStretch(1);
  return box;
}

QWidget* TfrmConfig::BuildCommPage() {
  auto* page = new QWidget;
  // The item order matches the stored CommAtStartup value 0 to 2, which Load clamps into that
  // range.
  commAtStartup_ = Choice({tr("the last selected mode."), tr("online mode."), tr("offline mode.")}, "CommAtStartup");
  auto* v = new QVBoxLayout(page);
  v->addLayout(Inline(Label(tr("&When started, Velmor should use"), commAtStartup_), commAtStartup_, nullptr));
  auto* groups = new QHBoxLayout;
  groups->addWidget(BuildProfile(tr(" Online "), QStringLiteral("Online"), online_));
  groups->addWidget(BuildProfile(tr(" Offline "), QStringLiteral("Offline"), offline_));
  v->addLayout(groups);
  v->addStretch(1);
  return page;
}

QWidget* TfrmConfig::BuildEMailPage(const QStringList& accounts) {
  auto* page = new QWidget;
  showHeader_ = Check(tr("Show header"), "ShowHeader");
  showBCC_ = Check(tr("Show BCC field"), "ShowBCC");
  showBasicFonts_ = Check(tr("Show basic fonts for HTML"), "ShowBasicFonts");
  colorizeQuotes_ = Check(tr("Colorize quoted text"), "ColorizeQuotes");
  attsOnTab_ = Check(tr("Show attachments on separate tab"), "AttsOnTab");
  vCardIsAtt_ = Check(tr("Treat VCards as normal attachments"), "VCardIsAtt");
  attOnlyOnDisk_ = Check(tr("Store attachments on disk only"), "AttOnlyOnDisk");
  defFormat_ = Choice({tr("Text"), tr("Enriched"), tr("HTML")}, "DefFormat");
  defFont_ = new QFontComboBox;
  defFont_->setObjectName(QStringLiteral("DefFontType"));
  // Three digits; ApplyTemplateFont still limits the size shown in the template editors to 400.
  defFontSize_ = NumberField(3, "DefFontSize");
  defAccount_ = Choice(accounts, "DefAccount");
  dirLaunchAtt_ = new QLineEdit;
  dirLaunchAtt_->setObjectName(QStringLiteral("DirLaunchAtt"));
  useAnimation_ = Check(tr("Use an&imation for new EMail"), "UseAnimation");
  playSound_ = Check(tr("&Play sound for new EMail:"), "PlaySound");
  soundFile_ = new QLineEdit;
  soundFile_->setObjectName(QStringLiteral("SoundFile"));
  selectSound_ = new QPushButton(tr("Select..."));
  selectSound_->setObjectName(QStringLiteral("SelectSound"));

  auto* v = new QVBoxLayout(page);
  auto* checks = new QGridLayout;
  const QList<QCheckBox*> boxes{showHeader_, showBCC_, showBasicFonts_, colorizeQuotes_,
                                attsOnTab_, vCardIsAtt_, attOnlyOnDisk_};
  // Two columns, filled top to bottom so that the tab order runs down.
  const int rows = (static_cast<int>(boxes.size()) + 1) / 2;
  // With seven boxes, rows = (7 + 1) / 2 = 4, so boxes 0 to 3 fill column 0 and boxes 4 to 6 fill
  // rows 0 to 2 of column 1.
  for (int i = 0; i < boxes.size(); ++i) checks->addWidget(boxes[i], i % rows, i / rows);
  v->addLayout(checks);

  auto* form = new QFormLayout;
  form->addRow(Label(tr("Default style"), defFormat_), defFormat_);
  auto* font = new QHBoxLayout;
  font->addWidget(defFont_, 1);
  font->addWidget(defFontSize_);
  form->addRow(Label(tr("Default font"), defFont_), font);
  defAccountLabel_ = Label(tr("Default EMail account"), defAccount_);
  form->addRow(defAccountLabel_, defAccount_);
  form->addRow(Label(tr("Path for saved attachments "), dirLaunchAtt_), dirLaunchAtt_);
  v->addLayout(form);
  // With no accounts, the choice and its label are hidden, and Store leaves the stored default
  // account unchanged.
  if (accounts.isEmpty()) {
    defAccount_->hide();
    defAccountLabel_->hide();
  }

  v->addWidget(useAnimation_);
  auto* sound = new QHBoxLayout;
  sound->addWidget(playSound_);
  sound->addWidget(soundFile_, 1);
  sound->addWidget(selectSound_);
  v->addLayout(sound);
  v->addStretch(1);
  return page;
}

QWidget* TfrmConfig::BuildTemplate(const QString& title, const QString& prefix, TTemplateControls& c) {
  auto name = [&](const char* key) { return (prefix + QLatin1String(key)).toLatin1(); };
  auto* box = new QGroupBox(title);
  c.useHeader = Check(tr("Include following header:"), name("UseHeader").constData());
  c.header = new QPlainTextEdit;
  c.header->setObjectName(prefix + QStringLiteral("Header"));
  // Tab moves to the next control instead of inserting a tab character into the header text.
  c.header->setTabChangesFocus(true);
  c.header->setLineWrapMode(QPlainTextEdit::NoWrap);
  c.useIndent = Check(tr("Quote the original EMail"), name("UseIndent").constData());
  auto* v = new QVBoxLayout(box);
  v->addWidget(c.useHeader);
  v->addWidget(c.header, 1);
  v->addWidget(c.useIndent);
  return box;
}

QWidget* TfrmConfig::BuildReplyPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(BuildTemplate(tr(" When replying "), QStringLiteral("Reply"), reply_), 1);
  // The stretch factors give the forwarding box twice as much of the page's extra height as the
  // reply box.
  v->addWidget(BuildTemplate(tr(" When forwarding "), QStringLiteral("Forward"), forward_), 2);
  return page;
}

QWidget* TfrmConfig::BuildRRPage() {
  auto* page = new QWidget;
  rememberAll_ = Check(tr("Remember all after closing Velmor"), "RememberAll");
  removeAfterRead_ = Check(tr("Remove from popup when an EMail is read"), "RemoveAfterRead");
  removeAfterDays_ = Check(tr("Remove EMail from popup after "), "RemoveAfterDays");
  // Store clamps the day count and the row count to the limits TCfgRR defines.
  days_ = NumberField(3, "Days");
  openOnSelect_ = Check(tr("View EMail after selecting in popup"), "OpenOnSelect");
  rowCount_ = NumberField(2, "RowCount");
  auto* v = new QVBoxLayout(page);
  v->addWidget(rememberAll_);
  v->addWidget(removeAfterRead_);
  v->addLayout(Inline(removeAfterDays_, days_, Label(tr("days"))));
  v->addWidget(openOnSelect_);
  v->addLayout(Inline(Label(tr("Show "), rowCount_), rowCount_, Label(tr("rows in popup"))));
  v->addStretch(1);
  return page;
}

QWidget* TfrmConfig::BuildSystemPage() {
  auto* page = new QWidget;
  emailStyle_ = Choice(LayoutItems(), "EMailShowStyle");
  contactStyle_ = Choice(LayoutItems(), "ContactShowStyle");
  threadDetect_ = Choice({tr("Full: Determine correct folder and thread"), tr("Medium: Determine correct folder only"),
                          tr("None: Do not determine any location")},
                         "ThreadDetectLevel");
  hidePreview_ = Check(tr("&Hide EMail Preview Panel"), "HideEMailPreview");
  msecInPreview_ = NumberField(4, "MSecInPreview");
  markRead_ = Check(tr("Mark EMail as read when shown in EMail &Preview Panel for"), "EMailPreviewMarkRead");
  msecAsRead_ = NumberField(5, "MSecAsRead");
  showTips_ = Check(tr("Show &Tips and Tricks every"), "ShowTips");
  tipDays_ = NumberField(2, "TipDays");
  showGlobe_ = Check(tr("Show &Online/Offline globe on toolbar"), "ShowGlobe");
  dontVerify_ = Check(tr("&Do not verify if Velmor is the default client at startup"), "DontVerifyDefClient");
  minimizeToTray_ = Check(tr("Function as t&ray application"), "MinimizeToTray");
  appTitle_ = new QLineEdit;
  appTitle_->setObjectName(QStringLiteral("AppTitle"));

  auto* v = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  form->addRow(Label(tr("&EMail window layout"), emailStyle_), emailStyle_);
  form->addRow(Label(tr("Co&ntact window layout"), contactStyle_), contactStyle_);
  form->addRow(Label(tr("&Automatic thread detection"), threadDetect_), threadDetect_);
  v->addLayout(form);
  v->addWidget(hidePreview_);
  v->addLayout(Inline(Label(tr("Show selected EMail in E&Mail Preview Panel after "), msecInPreview_), msecInPreview_,
                      Label(tr("millisecs"))));
  v->addLayout(Inline(markRead_, msecAsRead_, Label(tr("millisecs"))));
  v->addLayout(Inline(showTips_, tipDays_, Label(tr("days at startup"))));
  v->addWidget(showGlobe_);
  v->addWidget(dontVerify_);
  v->addWidget(minimizeToTray_);
  auto* title = new QFormLayout;
  title->addRow(Label(tr("Application t&itle addition"), appTitle_), appTitle_);
  v->addLayout(title);
  v->addStretch(1);
  return page;
}

void TfrmConfig::Load() {
  // An out-of-range stored value becomes the nearest of the three startup modes.
  commAtStartup_->setCurrentIndex(std::clamp(cfg_.CommAtStartup, 0, 2));
  auto loadProfile = [](TProfileControls& c, const TCfgCommunication& p) {
    // The interval and the check flag are read through getters; Store writes them back through
    // setters.
    c.checkForMail->setChecked(p.CheckForMail());
    SetNumber(c.minsToCheck, p.MinsToCheck());
    c.sendAfterSave->setChecked(p.SendAfterSave);
    c.showProgress->setChecked(p.ShowProgress);
    c.showInStatusBar->setChecked(p.ShowInStatusBar);
    c.showErrorDialog->setChecked(p.ShowErrorDialog);
    c.autoServerImages->setChecked(p.AutoServerImages);
  };
  loadProfile(online_, cfg_.Online);
  loadProfile(offline_, cfg_.Offline);

  const TCfgEMailGUI& e = cfg_.EMailGUI;
  showHeader_->setChecked(e.ShowHeader);
  showBCC_->setChecked(e.ShowBCC);
  showBasicFonts_->setChecked(e.ShowBasicFonts);
  colorizeQuotes_->setChecked(e.ColorizeQuotes);
  attsOnTab_->setChecked(e.AttsOnTab);
  vCardIsAtt_->setChecked(e.VCardIsAtt);
  attOnlyOnDisk_->setChecked(e.AttOnlyOnDisk);
  SetIndex(defFormat_, e.DefFormat);
  defFont_->setCurrentFont(QFont(Q(e.DefFontType)));
  // The stored name is kept as it stands, also for a font this system lacks.
  defFont_->setEditText(Q(e.DefFontType));
  SetNumber(defFontSize_, e.DefFontSize);
  // MatchFixedString compares without regard to case. When no item matches, the index is -1, no
  // account is selected, and Store keeps the stored name.
  const int account = defAccount_->findText(Q(e.DefAccount), Qt::MatchFixedString);
  defAccount_->setCurrentIndex(account);
  dirLaunchAtt_->setText(Q(e.DirLaunchAtt));
  useAnimation_->setChecked(cfg_.DeskTop.UseAnimation);
  playSound_->setChecked(cfg_.DeskTop.PlaySound);
  soundFile_->setText(Q(cfg_.DeskTop.SoundFile));

  auto loadTemplate = [](TTemplateControls& c, const TCfgReply& r) {
    c.useHeader->setChecked(r.UseHeader);
    c.useIndent->setChecked(r.UseIndent);
    QString text = Q(r.Header);
    // The stored header uses CRLF line ends; the editor gets LF, and Store converts back with
    // ToCrLf.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    c.header->setPlainText(text);
  };
  loadTemplate(reply_, cfg_.Reply);
  loadTemplate(forward_, cfg_.Forward);
  // Applied after both templates are loaded, so both editors show the default font from the start.
  ApplyTemplateFont();

  const TCfgRR& rr = cfg_.RR;
  rememberAll_->setChecked(rr.RememberAll);
  removeAfterRead_->setChecked(rr.RemoveAfterRead);
  removeAfterDays_->setChecked(rr.RemoveAfterDays);
  SetNumber(days_, rr.Days);
  openOnSelect_->setChecked(rr.OpenOnSelect);
  SetNumber(rowCount_, rr.RowCount);

  const TCfgGUI& g = cfg_.GUI;
  // The e-mail layout comes from the e-mail settings and the contact layout from the contact
  // settings, not from the GUI section.
  SetIndex(emailStyle_, e.ShowStyle);
  SetIndex(contactStyle_, cfg_.ContactGUI.ShowStyle);
  SetIndex(threadDetect_, g.ThreadDetectLevel);
  hidePreview_->setChecked(g.HideEMailPreview);
  SetNumber(msecInPreview_, g.MSecInPreview);
  markRead_->setChecked(g.EMailPreviewMarkRead);
  SetNumber(msecAsRead_, g.MSecAsRead);
  showTips_->setChecked(g.ShowTips);
  SetNumber(tipDays_, g.TipDays);
  showGlobe_->setChecked(g.ShowGlobe);
  dontVerify_->setChecked(g.DontVerifyDefClient);
  minimizeToTray_->setChecked(cfg_.DeskTop.MinimizeToTray);
  appTitle_->setText(Q(cfg_.DeskTop.AppTitle));
}

void TfrmConfig::Store() {
  // Only the fields read through this helper are trimmed.
  auto str = [](const QLineEdit* e) { return e->text().trimmed().toStdString(); };
  cfg_.CommAtStartup = commAtStartup_->currentIndex();
  auto storeProfile = [](const TProfileControls& c, TCfgCommunication& p) {
    p.SendAfterSave = c.sendAfterSave->isChecked();
    p.ShowProgress = c.showProgress->isChecked();
    p.ShowInStatusBar = c.showInStatusBar->isChecked();
    p.ShowErrorDialog = c.showErrorDialog->isChecked();
    p.AutoServerImages = c.autoServerImages->isChecked();
    // Through the setters: the check timer follows the profile at once.
    p.SetCheckForMail(c.checkForMail->isChecked());
    // An unparsable interval is stored as 0.
    p.SetMinsToCheck(FieldNumber(c.minsToCheck->text(), 0));
  };
  storeProfile(online_, cfg_.Online);
  storeProfile(offline_, cfg_.Offline);

  TCfgEMailGUI& e = cfg_.EMailGUI;
  e.ShowHeader = showHeader_->isChecked();
  e.ShowBCC = showBCC_->isChecked();
  e.ShowBasicFonts = showBasicFonts_->isChecked();
  e.ColorizeQuotes = colorizeQuotes_->isChecked();
  e.AttsOnTab = attsOnTab_->isChecked();
  e.VCardIsAtt = vCardIsAtt_->isChecked();
  e.AttOnlyOnDisk = attOnlyOnDisk_->isChecked();
  e.DefFormat = defFormat_->currentIndex();
  const std::string font = defFont_->currentText().trimmed().toStdString();
  // An empty font name keeps the previously stored font.
  if (!font.empty()) e.DefFontType = font;
  e.DefFontSize = FieldNumber(defFontSize_->text(), 10);
  // Both the fallback and the guard give 10: for example, "" falls back to 10, and "0" parses to 0
  // and is replaced by 10.
  if (e.DefFontSize <= 0) e.DefFontSize = 10;
  // A hidden choice or one with no selection leaves the stored account unchanged.
  if (!defAccount_->isHidden() && defAccount_->currentIndex() >= 0) e.DefAccount = defAccount_->currentText().toStdString();
  e.DirLaunchAtt = str(dirLaunchAtt_);
  cfg_.DeskTop.UseAnimation = useAnimation_->isChecked();
  cfg_.DeskTop.PlaySound = playSound_->isChecked();
  cfg_.DeskTop.SoundFile = soundFile_->text().toStdString();

  auto storeTemplate = [](const TTemplateControls& c, TCfgReply& r) {
    r.UseHeader = c.useHeader->isChecked();
    r.UseIndent = c.useIndent->isChecked();
    r.Header = ToCrLf(c.header->toPlainText().toStdString());
  };
  storeTemplate(reply_, cfg_.Reply);
  storeTemplate(forward_, cfg_.Forward);

  TCfgRR& rr = cfg_.RR;
  rr.RememberAll = rememberAll_->isChecked();
  rr.RemoveAfterRead = removeAfterRead_->isChecked();
  rr.RemoveAfterDays = removeAfterDays_->isChecked();
  // An empty field keeps the old value, which is then clamped like typed input; for example, "0"
  // becomes kMinDays.
  rr.Days = std::clamp(FieldNumber(days_->text(), rr.Days), TCfgRR::kMinDays, TCfgRR::kMaxDays);
  rr.OpenOnSelect = openOnSelect_->isChecked();
  rr.RowCount = std::clamp(FieldNumber(rowCount_->text(), rr.RowCount), TCfgRR::kMinRowCount, TCfgRR::kMaxRowCount);

  TCfgGUI& g = cfg_.GUI;
  const int emailStyle = emailStyle_->currentIndex(), contactStyle = contactStyle_->currentIndex();
  // The changes are measured before the new styles overwrite the stored ones; swapping these steps
  // would always report no change.
  emailLayoutChanged_ = emailStyle != e.ShowStyle;
  contactLayoutChanged_ = contactStyle != cfg_.ContactGUI.ShowStyle;
  e.ShowStyle = emailStyle;
  cfg_.ContactGUI.ShowStyle = contactStyle;
  g.ThreadDetectLevel = threadDetect_->currentIndex();
  g.HideEMailPreview = hidePreview_->isChecked();
  // These three take the old value when the field is empty and are not clamped.
  g.MSecInPreview = FieldNumber(msecInPreview_->text(), g.MSecInPreview);
  g.EMailPreviewMarkRead = markRead_->isChecked();
  g.MSecAsRead = FieldNumber(msecAsRead_->text(), g.MSecAsRead);
  g.ShowTips = showTips_->isChecked();
  g.TipDays = FieldNumber(tipDays_->text(), g.TipDays);
  g.ShowGlobe = showGlobe_->isChecked();
  g.DontVerifyDefClient = dontVerify_->isChecked();
  cfg_.DeskTop.MinimizeToTray = minimizeToTray_->isChecked();
  cfg_.DeskTop.AppTitle = str(appTitle_);
}

void TfrmConfig::accept() {
  // Compared against the settings before Store overwrites them, so a layout change is detected
  // here.
  const bool layoutChange = emailStyle_->currentIndex() != cfg_.EMailGUI.ShowStyle ||
                            contactStyle_->currentIndex() != cfg_.ContactGUI.ShowStyle;
  // Editors are closed only on a layout change and only if the callback is set. If an editor
  // refuses to close, nothing is stored and the dialog stays open.
  if (layoutChange && CloseEditors && !CloseEditors()) return;
  Store();
  try {
    // Store has already changed the settings in memory; on a write error the dialog stays open
    // with those values.
    SaveSettings();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  QDialog::accept();
}

void TfrmConfig::UpdateEnabled() {
  for (TProfileControls* c : {&online_, &offline_}) {
    const bool on = c->checkForMail->isChecked();
    // The cast gives the initializer list one element type, QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(c->minsToCheck), c->everyLabel, c->minutesLabel}) w->setEnabled(on);
  }
  days_->setEnabled(removeAfterDays_->isChecked());
  soundFile_->setEnabled(playSound_->isChecked());
  selectSound_->setEnabled(playSound_->isChecked());
}

void TfrmConfig::ApplyTemplateFont() {
  QFont font = defFont_->currentFont();
  // The family is taken from the edit text, so a typed name that is not in the list still applies.
  font.setFamily(defFont_->currentText());
  const int size = FieldNumber(defFontSize_->text(), 10);
  // Example: "999" gives 400, and "0" or "" gives 10.
  font.setPointSize(size > 0 ? std::min(size, 400) : 10);
  reply_.header->setFont(font);
  forward_.header->setFont(font);
}

void TfrmConfig::SelectSoundFile() {
  QFileDialog dialog(this, tr("Select..."));
  const QString current = soundFile_->text().trimmed();
  if (!current.isEmpty()) {
    const QFileInfo info(current);
    // An existing entry opens the dialog in that file's folder with its name preselected.
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  dialog.setNameFilters({tr("Audio files (*.wav *.mid *.rmi)"), tr("All files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  // Only an existing file can be chosen; the field changes only when the dialog is accepted with a
  // selection.
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    soundFile_->setText(dialog.selectedFiles().first());
}

}  // namespace velmor::ui::prefs
