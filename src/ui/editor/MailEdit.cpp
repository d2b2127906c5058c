/*
 * Holds the mail window, which composes new mails and answers and shows stored mails read-only,
 * together with its rich-text body control. Exactly one of LoadNew, LoadRecord or LoadAnswer fills
 * the fields while loading_ is raised, so programmatic text changes don't mark the mail changed;
 * SetEditMode then picks the edit or view panel, menus and bars. The body is kept as a
 * QTextDocument and converted through body::Document with WriteMailBody and LoadMailBody whenever
 * the format changes, on Refresh and when saving. SaveRecord writes a TEditedMail with
 * SaveEditedMail and queues it on an account, and closing goes through AskToKeep. Dialogs are
 * std::function members set in the constructor so they can be replaced, and the window's menus can
 * be merged into a host menu bar when docked.
 */
#include "ui/editor/MailEdit.h"

#include "app/Cfg.h"
#include "app/Signatures.h"
#include "body/HtmlImporter.h"
#include "comm/Account.h"
#include "comm/AccountOutbox.h"
#include "message/AttachmentItems.h"
#include "message/MessageStore.h"
#include "mime/Addresses.h"
#include "mime/FileNames.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "platform/EVelmor.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "text/TextUtils.h"
#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"
#include "ui/Icons.h"
#include "ui/comm/CommController.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/editor/EditAttachments.h"
#include "ui/editor/FormatBoxes.h"
#include "ui/editor/TableCommands.h"
#include "ui/contacts/ContactsSelector.h"
#include "ui/panels/WindowPositions.h"
#include "ui/preview/MailPrint.h"
#include "ui/preview/ShownMail.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBlock>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui::editor {

namespace {

// Always the first signature entry, at index 0 in both sigs_ and sigMenu_; SaveRecord appends a
// signature only for an index above 0.
const char* const kNone = "[None]";

// Q and S convert between std::string and QString, treating std::string as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

// ---------------------------------------------------------------- body control

TMailBodyEdit::TMailBodyEdit(QWidget* parent) : QTextEdit(parent) {
  // The document is created with the editor as its Qt parent.
  setDocument(new TGatedTextDocument(nullptr, this));
  setAcceptRichText(true);
}

bool TMailBodyEdit::canInsertFromMimeData(const QMimeData* source) const {
  // Drops and pastes carrying neither text nor HTML, such as images only, are refused.
  return source->hasText() || source->hasHtml();
}

void TMailBodyEdit::insertFromMimeData(const QMimeData* source) {
  // In text and enriched mail (richPaste false), or when the clipboard has no HTML, only plain
  // text is inserted and all formatting is dropped.
  if (!richPaste || !source->hasHtml()) {
    insertPlainText(source->text());
    return;
  }
  // Through the importer: only text, looks, safe links and picture references.
  body::Document doc;
  body::TRvHtmlImporter imp;
  imp.RichView = &doc;
  imp.LoadHtml(S(source->html()));
  // A temporary document holds the converted HTML, so a paste goes through the same conversion as
  // a loaded mail before it enters the body as one fragment.
  TGatedTextDocument tmp;
  DocumentToQText(doc, tmp);
  textCursor().insertFragment(QTextDocumentFragment(&tmp));
}

// After Enter in a line starting with '>', the new block gets quote level 0 and black text, so
// what follows a quote is not shown as quoted. The check is made before the key is handled,
// because afterwards the cursor is already in the new block. Enter with Ctrl is not counted.
void TMailBodyEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                     !(event->modifiers() & Qt::ControlModifier);
  const bool quoted = enter && leaveQuotes && !isReadOnly() && textCursor().block().text().startsWith(u'>');
  QTextEdit::keyPressEvent(event);
  if (!quoted) return;
  QTextCursor c = textCursor();
  QTextBlockFormat block = c.blockFormat();
  block.setProperty(kQuoteLevelProperty, 0);
  c.setBlockFormat(block);
  QTextCharFormat normal = c.charFormat();
  normal.setForeground(QColor(0, 0, 0));
  c.setCharFormat(normal);
  setTextCursor(c);
  setCurrentCharFormat(normal);
}

// ---------------------------------------------------------------- the window

TfrmMailEdit::TfrmMailEdit(TDBI& dbi, TCfg& cfg, comm::TCommController* comm, QWidget* parent)
    : QMainWindow(parent), dbi_(dbi), cfg_(cfg), comm_(comm), dataDir_(dbi.DTMain.Directory()) {
  // Closing does not delete the window.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(380, 280);
  setAcceptDrops(true);
  // Each message box uses plain text, so subjects or file names in the text are never read as
  // markup.
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  Inform = [this](const QString& text) {
    QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  AskSave = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    // Returns the pressed button; Escape or closing the box gives Cancel, which AskToKeep treats
    // as "stay open".
    return static_cast<QMessageBox::StandardButton>(box.exec());
  };
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  // The folder of the first chosen file becomes the starting folder the next time files are added.
  ChooseFiles = [this] {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Insert attachments"), Q(cfg_.EMailGUI.DirInsAtt));
    if (!files.isEmpty()) cfg_.EMailGUI.DirInsAtt = S(QFileInfo(files.first()).absolutePath());
    return files;
  };
  ChooseSaveFile = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(this, tr("Save attachments"), suggested);
  };
  // Returns null when the print dialog is cancelled, and Print then stops.
  ChoosePrinter = [this]() -> std::unique_ptr<QPrinter> {
    auto printer = std::make_unique<QPrinter>();
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
  };
  // BuildUi must run first, because BuildMenus uses body_ and atts_. The saved geometry is
  // restored last, so it applies to the finished layout.
  BuildUi();
  BuildMenus();
  RestoreWindow(*this, cfg_.EMailForm);  // the size the last editor closed with
}

TfrmMailEdit::~TfrmMailEdit() = default;

void TfrmMailEdit::BuildUi() {
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(4);

  // Edit mode: the header fields, 2 pixels apart; hidden lines take no room.
  editPanel_ = new QWidget;
  editPanel_->setObjectName(QStringLiteral("EditHeader"));
  editPanel_->setAutoFillBackground(true);
  auto* grid = new QGridLayout(editPanel_);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setVerticalSpacing(2);
  prio_ = new QLabel;
  prio_->setObjectName(QStringLiteral("LblEditPrio"));
  QFont bold = prio_->font();
  bold.setBold(true);
  prio_->setFont(bold);
  // The priority line is bold dark red and stays hidden until SetPriority is given 1 or 2.
  prio_->setStyleSheet(QStringLiteral("color: #b00000"));
  prio_->hide();
  grid->addWidget(prio_, 0, 0, 1, 2);
  account_ = new QComboBox;
  account_->setObjectName(QStringLiteral("CmbEditFrom"));
  accountLabel_ = new QLabel(tr("From:"));
  grid->addWidget(accountLabel_, 1, 0);
  grid->addWidget(account_, 1, 1);
  // Each address box looks up contacts in the main database.
  to_ = new TMContactsEditBox(dbi_.DTMain.Db());
  to_->setObjectName(QStringLiteral("CEdEditTo"));
  cc_ = new TMContactsEditBox(dbi_.DTMain.Db());
  cc_->setObjectName(QStringLiteral("CEDEditCC"));
  bcc_ = new TMContactsEditBox(dbi_.DTMain.Db());
  bcc_->setObjectName(QStringLiteral("CEDEditBCC"));
  subject_ = new QLineEdit;
  subject_->setObjectName(QStringLiteral("EdEditSubject"));
  subject_->setMinimumHeight(20);
  grid->addWidget(new QLabel(tr("To:")), 2, 0);
  grid->addWidget(to_, 2, 1);
  grid->addWidget(new QLabel(tr("CC:")), 3, 0);
  grid->addWidget(cc_, 3, 1);
  bccLabel_ = new QLabel(tr("BCC:"));
  grid->addWidget(bccLabel_, 4, 0);
  grid->addWidget(bcc_, 4, 1);
  // "Select..." beside each address line: the contacts selector on that line.
  for (int f = 0; f < 3; ++f) {
    selectBtns_[f] = new QPushButton(tr("Select..."));
    // Object names BtnSelectTo, BtnSelectCC and BtnSelectBCC. f is also the field passed to
    // SelectContacts: 0 To, 1 CC, 2 BCC.
    selectBtns_[f]->setObjectName(QStringLiteral("BtnSelect") + QStringList{"To", "CC", "BCC"}[f]);
    // Without auto-default, Enter in a field doesn't press the button; with Tab focus only,
    // clicking it leaves the focus in the field.
    selectBtns_[f]->setAutoDefault(false);
    selectBtns_[f]->setFocusPolicy(Qt::TabFocus);
    connect(selectBtns_[f], &QPushButton::clicked, this, [this, f] { SelectContacts(f); });
    grid->addWidget(selectBtns_[f], 2 + f, 2);
  }
  grid->addWidget(new QLabel(tr("Subject:")), 5, 0);
  grid->addWidget(subject_, 5, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  outer->addWidget(editPanel_);

  // View mode: the header label, the priority and the answer buttons.
  viewPanel_ = new QWidget;
  auto* view = new QVBoxLayout(viewPanel_);
  view->setContentsMargins(2, 2, 2, 2);
  viewPrio_ = new QLabel;
  viewPrio_->setFont(bold);
  viewPrio_->hide();
  viewHeader_ = new QLabel;
  viewHeader_->setObjectName(QStringLiteral("LblViewHeader"));
  viewHeader_->setTextFormat(Qt::PlainText);
  viewHeader_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  viewHeader_->setWordWrap(true);
  // Kept in viewButtons_, so BuildViewCommands can add its buttons after the answer buttons.
  auto* buttons = viewButtons_ = new QHBoxLayout;
  replyBtn_ = new QPushButton(tr("&Reply"));
  replyAllBtn_ = new QPushButton(tr("Reply to a&ll"));
  resendBtn_ = new QPushButton(tr("Re&send"));
  forwardBtn_ = new QPushButton(tr("For&ward"));
  for (QPushButton* b : {replyBtn_, replyAllBtn_, resendBtn_, forwardBtn_}) buttons->addWidget(b);
  buttons->addStretch();
  // The Answer callback gets the kind and the key of the shown mail; nothing happens when it is
  // unset.
  connect(replyBtn_, &QPushButton::clicked, this, [this] { if (Answer) Answer(TAnswerKind::Reply, key_); });
  connect(replyAllBtn_, &QPushButton::clicked, this, [this] { if (Answer) Answer(TAnswerKind::ReplyToAll, key_); });
  connect(resendBtn_, &QPushButton::clicked, this, [this] { if (Answer) Answer(TAnswerKind::Resend, key_); });
  connect(forwardBtn_, &QPushButton::clicked, this, [this] { if (Answer) Answer(TAnswerKind::Forward, key_); });
  view->addWidget(viewPrio_);
  view->addWidget(viewHeader_);
  view->addLayout(buttons);
  outer->addWidget(viewPanel_);
  viewPanel_->hide();

  // The raw header text, shown only when the settings ask for it.
  header_ = new QPlainTextEdit;
  header_->setObjectName(QStringLiteral("MmHeader"));
  header_->setMaximumHeight(60);
  header_->setVisible(cfg_.EMailGUI.ShowHeader);
  outer->addWidget(header_);

  body_ = new TMailBodyEdit;
  body_->setObjectName(QStringLiteral("RvEMail"));
  atts_ = new TEditAttachments(*dbi_.Main.tblAttachments, cfg_, dataDir_, *this);
  // These lambdas look up the window's callbacks at call time, so replacing ShowError and the
  // others later also covers the attachments.
  atts_->ShowError = [this](const QString& t) { ShowError(t); };
  atts_->Confirm = [this](const QString& q) { return Confirm(q); };
  atts_->ChooseFiles = [this] { return ChooseFiles(); };
  atts_->ChooseSaveFile = [this](const QString& suggested) { return ChooseSaveFile(suggested); };
  connect(atts_, &TEditAttachments::edited, this, [this] { if (!loading_) changed_ = true; });
  // The attachment pages wrap the body and take all remaining height (stretch 1).
  outer->addWidget(atts_->Pages(*body_), 1);
  setCentralWidget(central);

  // textChanged also fires on programmatic loads, hence the loading_ guard. textEdited, used for
  // the address and subject lines, fires only on user edits and needs none.
  connect(body_, &QTextEdit::textChanged, this, [this] { if (!loading_) changed_ = true; });
  for (TMContactsEditBox* b : {to_, cc_, bcc_})
    connect(b, &TMContactsEditBox::textEdited, this, [this] { changed_ = true; });
  connect(subject_, &QLineEdit::textEdited, this, [this] { changed_ = true; });
  // The caption follows the subject on every change, including loads.
  connect(subject_, &QLineEdit::textChanged, this, [this] { UpdateCaption(); });
  connect(header_, &QPlainTextEdit::textChanged, this, [this] { if (!loading_) changed_ = true; });
  // Only a user's pick of an account marks the mail changed and switches to that account's default
  // signature.
  connect(account_, qOverload<int>(&QComboBox::activated), this, [this](int) {
    changed_ = true;
    if (auto a = ChosenAccount()) SetSignature(Q(a->Settings().DefSig));
  });
}

void TfrmMailEdit::BuildMenus() {
  // Each action is parented to the window; an empty key sequence leaves the action without a
  // shortcut.
  auto make = [this](const QString& text, QIcon icon, QKeySequence key, auto slot) {
    auto* a = new QAction(icon, text, this);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Closes the window only when SaveRecord succeeds.
  save_ = make(tr("&Save"), ThemeIcon({"mail-send", "document-save"}, QStyle::SP_DialogSaveButton),
               QKeySequence(Qt::CTRL | Qt::Key_S), [this] { if (SaveRecord()) close(); });
  save_->setObjectName(QStringLiteral("Save"));
  // Ctrl+Return saves like Ctrl+S. Escape closes through close(), so closeEvent still asks about
  // unsaved changes.
  auto* enterSave = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  connect(enterSave, &QShortcut::activated, save_, &QAction::trigger);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  QAction* closeAction = make(tr("&Close"), ThemeIcon({"window-close"}, QStyle::SP_DialogCloseButton), QKeySequence(),
                              [this] { close(); });
  // The first attachment action is taken as "insert attachments"; it appears on the toolbar.
  insertAtt_ = atts_->Actions().front();
  draftAction_ = make(tr("&Draft"), QIcon(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                      [this] { SetDraft(!draft_); changed_ = true; });
  draftAction_->setCheckable(true);
  QAction* refresh = make(tr("Refresh"), QIcon(), QKeySequence(Qt::Key_F9), [this] { Refresh(); });

  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(save_);
  file->addAction(draftAction_);
  file->addSeparator();
  file->addAction(closeAction);
  formatMenu_ = menuBar()->addMenu(tr("F&ormat"));
  QMenu* style = formatMenu_->addMenu(tr("St&yle"));
  auto* styles = new QActionGroup(this);
  // The list position doubles as the format_ index: 0 Text, 1 Enriched, 2 HTML. FormatChosen and
  // IndexOfFormat use the same numbering.
  const QStringList names{tr("Text"), tr("Enriched"), tr("HTML")};
  for (int i = 0; i < names.size(); ++i) {
    QAction* a = style->addAction(names[i]);
    a->setCheckable(true);
    styles->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { FormatChosen(i); });
  }
  formatMenu_->addAction(refresh);
  QMenu* prio = formatMenu_->addMenu(tr("&Priority"));
  auto* prios = new QActionGroup(this);
  // Priority codes: 0 normal, 1 high, 2 low, as SetPriority reads them.
  prioNormal_ = prio->addAction(tr("&Normal"), this, [this] { SetPriority(0); changed_ = true; });
  prioHigh_ = prio->addAction(tr("&High"), this, [this] { SetPriority(1); changed_ = true; });
  prioLow_ = prio->addAction(tr("&Low"), this, [this] { SetPriority(2); changed_ = true; });
  for (QAction* a : {prioNormal_, prioHigh_, prioLow_}) {
    a->setCheckable(true);
    prios->addAction(a);
  }
  prioNormal_->setChecked(true);
  sigMenu_ = formatMenu_->addMenu(tr("&Signature"));
  QMenu* atts = menuBar()->addMenu(tr("&Attachments"));
  for (QAction* a : atts_->Actions()) atts->addAction(a);

  QToolBar* bar = addToolBar(tr("EMail"));
  bar->setObjectName(QStringLiteral("EditToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(20, 20));
  bar->addAction(save_);
  bar->addAction(insertAtt_);
  bar->addSeparator();
  format_ = new QComboBox;
  format_->setObjectName(QStringLiteral("cbMsgFormat"));
  format_->addItems(names);
  connect(format_, qOverload<int>(&QComboBox::activated), this, [this](int i) { FormatChosen(i); });
  // Mirrors every index change, from the user or from code, onto the Style menu's checked entry.
  connect(format_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [styles](int i) { if (i >= 0 && i < styles->actions().size()) styles->actions()[i]->setChecked(true); });
  bar->addWidget(new QLabel(tr(" Format: ")));
  bar->addWidget(format_);
  sigs_ = new QComboBox;
  sigs_->setObjectName(QStringLiteral("cbSigs"));
  sigs_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(sigs_, qOverload<int>(&QComboBox::activated), this, [this](int) {
    changed_ = true;
    SetSignature(sigs_->currentText());
  });
  bar->addWidget(new QLabel(tr(" Signature: ")));
  bar->addWidget(sigs_);
  bar->addSeparator();
  bar->addAction(draftAction_);

  // Fonts and paragraphs, for enriched and HTML mail.
  addToolBarBreak();
  fontBar_ = addToolBar(tr("Fonts && paragraphs"));
  fontBar_->setObjectName(QStringLiteral("FontToolBar"));
  fontBar_->setMovable(false);
  fontBox_ = new TEWPComboBox(ewpcFontType);
  fontBox_->setObjectName(QStringLiteral("FontBox"));
  // Whether the font box lists only the basic fonts comes from the settings.
  fontBox_->SetOnlyBasicFonts(cfg_.EMailGUI.ShowBasicFonts);
  sizeBox_ = new TEWPComboBox(ewpcFontSize);
  sizeBox_->setObjectName(QStringLiteral("SizeBox"));
  colourBox_ = new TEWPComboBox(ewpcColor);
  colourBox_->setObjectName(QStringLiteral("ColourBox"));
  for (TEWPComboBox* box : {fontBox_, sizeBox_, colourBox_}) {
    fontBar_->addWidget(box);
    // A choice is merged into the editor's current character format, so it applies to the
    // selection, or to the typing format when nothing is selected.
    box->OnApply = [this](const QTextCharFormat& cf) {
      body_->mergeCurrentCharFormat(cf);
      body_->setFocus();
    };
  }
  auto charFormat = [this](const std::function<void(QTextCharFormat&)>& f) {
    QTextCharFormat cf;
    f(cf);
    body_->mergeCurrentCharFormat(cf);
    body_->setFocus();
  };
  // Letters in their own look: icon themes rarely have these three.
  bold_ = fontBar_->addAction(tr("B"));
  italic_ = fontBar_->addAction(tr("I"));
  underline_ = fontBar_->addAction(tr("U"));
  bold_->setToolTip(tr("Bold"));
  italic_->setToolTip(tr("Italic"));
  underline_->setToolTip(tr("Underline"));
  QFont letter = fontBar_->font();
  letter.setBold(true);
  bold_->setFont(letter);
  letter.setBold(false);
  letter.setItalic(true);
  italic_->setFont(letter);
  letter.setItalic(false);
  letter.setUnderline(true);
  underline_->setFont(letter);
  for (QAction* a : {bold_, italic_, underline_}) a->setCheckable(true);
  bold_->setShortcut(QKeySequence::Bold);
  italic_->setShortcut(QKeySequence::Italic);
  underline_->setShortcut(QKeySequence::Underline);
  // toggled also fires for setChecked; the caret handler blocks these signals, so mirroring the
  // caret never writes a format back.
  connect(bold_, &QAction::toggled, this, [charFormat](bool on) {
    charFormat([&](QTextCharFormat& cf) { cf.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  connect(italic_, &QAction::toggled, this,
          [charFormat](bool on) { charFormat([&](QTextCharFormat& cf) { cf.setFontItalic(on); }); });
  connect(underline_, &QAction::toggled, this,
          [charFormat](bool on) { charFormat([&](QTextCharFormat& cf) { cf.setFontUnderline(on); }); });
  // Keeps B, I, U and the three boxes showing the attributes at the caret.
  connect(body_, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& cf) {
    const QSignalBlocker b1(bold_), b2(italic_), b3(underline_);
    bold_->setChecked(cf.fontWeight() >= QFont::DemiBold);
    italic_->setChecked(cf.fontItalic());
    underline_->setChecked(cf.fontUnderline());
    for (TEWPComboBox* box : {fontBox_, sizeBox_, colourBox_}) box->ShowFormat(cf);
  });
  fontDialog_ = new QAction(tr("&Font..."), this);
  connect(fontDialog_, &QAction::triggered, this, [this] { ShowFontDialog(); });
  // Put before the Format menu's second entry, that is after Style and before Refresh.
  formatMenu_->insertAction(formatMenu_->actions().value(1), fontDialog_);
  // "Toolbars": which bars edit mode shows, kept in the settings.
  QMenu* bars = formatMenu_->addMenu(tr("Toolbars"));
  bars->setObjectName(QStringLiteral("ToolbarsMenu"));
  // setting is a reference into cfg_.EMailGUI, so toggling stores the choice in the settings and
  // at once shows or hides the bar.
  const auto barSwitch = [this, bars](const QString& text, const char* name, bool& setting) {
    QAction* a = bars->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    a->setChecked(setting);
    connect(a, &QAction::toggled, this, [this, &setting](bool on) {
      setting = on;
      UpdateFormatBars();
    });
  };
  barSwitch(tr("Fonts && paragraphs"), "ToolFonts", cfg_.EMailGUI.ToolFonts);
  // Bullets and tables, for HTML mail.
  addToolBarBreak();
  tableBar_ = addToolBar(tr("Bullets && tables"));
  tableBar_->setObjectName(QStringLiteral("TableToolBar"));
  tableBar_->setMovable(false);
  tableMenu_ = new QMenu(tr("&Table"), this);
  tableMenu_->setObjectName(QStringLiteral("TableMenu"));
  // The Table menu goes before the Toolbars submenu.
  formatMenu_->insertMenu(bars->menuAction(), tableMenu_);
  tables_ = new TTableCommands(*body_, this);
  tables_->AddTo(*tableBar_, *tableMenu_);
  barSwitch(tr("Bullets && tables"), "ToolTables", cfg_.EMailGUI.ToolTables);
  // BuildViewCommands needs viewButtons_ and the File menu. LoadSignatures needs sigs_ and
  // sigMenu_, which exist only from this point on.
  BuildViewCommands();
  LoadSignatures();
}

void TfrmMailEdit::BuildViewCommands() {
  // Each action is also added to the window itself, so its shortcut works even while its menu is
  // hidden. The object name is what ViewAction looks it up by.
  auto make = [this](const char* name, const QString& text, QIcon icon, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
  };
  // Errors of these commands are shown, never thrown into the event loop.
  auto guarded = [this](auto command) {
    return [this, command] {
      try {
        command();
      } catch (const std::exception& e) {
        ShowError(Q(e.what()));
      }
    };
  };
  QAction* print = make("Print", tr("Pr&int"), ThemeIcon({"document-print"}, QStyle::SP_FileIcon),
                        guarded([this] { Print(); }));
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* rule = make("CreateRule", tr("Create new &rule..."),
                       ThemeIcon({"view-filter", "edit-find"}, QStyle::SP_FileDialogDetailedView),
                       guarded([this] { CreateRule(); }));
  QAction* sender = make("SaveSender", tr("&Save as contact"), ThemeIcon({"contact-new"}, QStyle::SP_FileIcon),
                         guarded([this] { SaveSenderAsContact(false); }));
  QAction* senderTo = make("SaveSenderTo", tr("S&ave as contact to..."), QIcon(),
                           guarded([this] { SaveSenderAsContact(true); }));
  QAction* receivers = make("SaveReceivers", tr("&Save as contacts"), QIcon(),
                            guarded([this] { SaveReceiversAsContacts(false); }));
  QAction* receiversTo = make("SaveReceiversTo", tr("S&ave as contacts to..."), QIcon(),
                              guarded([this] { SaveReceiversAsContacts(true); }));
  QAction* card = make("SaveVCard", tr("&Save as contact"), QIcon(), guarded([this] { SaveVCardsAsContacts(false); }));
  QAction* cardTo =
      make("SaveVCardTo", tr("S&ave as contact to..."), QIcon(), guarded([this] { SaveVCardsAsContacts(true); }));

  // In the "&File" menu: printing always, the rest in view mode only.
  QMenu* file = menuBar()->actions().first()->menu();
  QAction* close = file->actions().last();
  file->insertAction(close, print);
  viewMenu_ = new QMenu(tr("&EMail"), this);
  QMenu* senderMenu = viewMenu_->addMenu(tr("&Sender"));
  senderMenu->addActions({sender, senderTo});
  QMenu* receiversMenu = viewMenu_->addMenu(tr("Receivers"));
  receiversMenu->addActions({receivers, receiversTo});
  QMenu* cardMenu = viewMenu_->addMenu(tr("v&Card"));
  cardMenu->setObjectName(QStringLiteral("VCardMenu"));
  cardMenu->addActions({card, cardTo});
  viewMenu_->addSeparator();
  viewMenu_->addAction(rule);
  // Inserted as the second menu, just before Format.
  menuBar()->insertMenu(menuBar()->actions().value(1), viewMenu_);
  file->insertSeparator(close);

  // The view mode's buttons after the answers: the sender as a contact, a
  // rule, printing and, for a mail with a vCard, the vCard commands.
  auto tool = [this](QAction* a, const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    viewButtons_->addWidget(b);
    return b;
  };
  sender->setIconText(tr("Save sender as contact"));  // the button names whom it saves; the menu says it
  QToolButton* senderBtn = tool(sender, "BtnSaveSender");
  senderBtn->setMenu(senderMenu);
  senderBtn->setPopupMode(QToolButton::MenuButtonPopup);
  tool(rule, "BtnCreateRule");
  tool(print, "BtnPrint");
  // Visible only in view mode for a mail with a vCard attachment (SetEditMode).
  vcardBtn_ = new QToolButton;
  vcardBtn_->setObjectName(QStringLiteral("btnVCard"));
  vcardBtn_->setIcon(ThemeIcon({"x-office-address-book", "contact-new"}, QStyle::SP_FileIcon));
  vcardBtn_->setText(tr("vCard"));
  vcardBtn_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  vcardBtn_->setToolTip(tr("This EMail contains a vCard"));
  vcardBtn_->setMenu(cardMenu);
  vcardBtn_->setPopupMode(QToolButton::InstantPopup);
  vcardBtn_->setAutoRaise(true);
  viewButtons_->addWidget(vcardBtn_);
  viewButtons_->addWidget(&atts_->Button());
}

// Finds an action by object name and throws logic_error when it is missing, so the names in
// SetEditMode must match those given in BuildViewCommands.
QAction& TfrmMailEdit::ViewAction(const char* name) const {
  auto* a = findChild<QAction*>(QLatin1String(name));
  if (!a) throw std::logic_error(std::string("no action ") + name);
  return *a;
}

// ---------------------------------------------------------------- settings

TBodyLook TfrmMailEdit::Look() const {
  TBodyLook look;
  // An empty font name falls back to Arial and a size of 0 or less to 10.
  look.fontName = cfg_.EMailGUI.DefFontType.empty() ? "Arial" : cfg_.EMailGUI.DefFontType;
  look.fontSize = cfg_.EMailGUI.DefFontSize > 0 ? cfg_.EMailGUI.DefFontSize : 10;
  look.colorizeQuotes = cfg_.EMailGUI.ColorizeQuotes;
  return look;
}

// Style 0 when the body is read back; QTextToDocument uses it as the base the text is measured
// against.
body::TextStyle TfrmMailEdit::BaseStyle() const {
  body::TextStyle s;
  s.fontName = Look().fontName;
  s.size = Look().fontSize;
  return s;
}

void TfrmMailEdit::LoadAccounts() {
  accounts_.clear();
  account_->clear();
  // Without a comm controller the list stays empty, and ChosenAccount returns null.
  if (comm_) accounts_ = comm_->Accounts().Accounts();
  for (const auto& a : accounts_) {
    const TAccountSettings s = a->Settings();
    const std::string address = Trim(s.EMailAccount);
    // Shown as "Real Name (address)", or as the address alone when there is no real name.
    account_->addItem(Q(Trim(s.RealName).empty() ? address : Trim(s.RealName) + " (" + address + ")"));
  }
  // The box is shown only with two or more accounts; with one account ChosenAccount ignores the
  // box.
  const bool several = accounts_.size() > 1;
  account_->setVisible(several);
  accountLabel_->setVisible(several);
}

void TfrmMailEdit::ChooseAccount(const std::string& text, int64_t folder) {
  if (accounts_.empty()) return;
  auto find = [&](const std::string& t) -> int {
    const std::string address = Trim(ParseAddressEntry(t, 0).address);
    if (address.empty()) return -1;
    for (size_t i = 0; i < accounts_.size(); ++i)
      if (EqualsNoCase(Trim(accounts_[i]->Settings().EMailAccount), address)) return static_cast<int>(i);
    return -1;
  };
  int index = find(text);
  if (index < 0) index = find(ReadFolderMailDefaults(dbi_.DTMain.Db(), folder).defAccount);
  if (index < 0) index = find(cfg_.EMailGUI.DefAccount);
  if (index < 0) index = 0;
  account_->setCurrentIndex(index);
  SetSignature(Q(accounts_[static_cast<size_t>(index)]->Settings().DefSig));
}

std::shared_ptr<TEMailAccount> TfrmMailEdit::ChosenAccount() const {
  if (accounts_.empty()) return nullptr;
  // With several accounts, an index outside the list (e.g. −1 for an empty box) gives null.
  const int i = accounts_.size() == 1 ? 0 : account_->currentIndex();
  return i >= 0 && static_cast<size_t>(i) < accounts_.size() ? accounts_[static_cast<size_t>(i)] : nullptr;
}

// Item i of sigs_ and action i of sigMenu_ carry the same title, which SetSignature relies on.
// Rebuilding starts over at [None].
void TfrmMailEdit::LoadSignatures() {
  sigs_->clear();
  sigMenu_->clear();
  QStringList titles{Q(kNone)};
  for (const std::string& t : ListSignatures(dataDir_)) titles << Q(t);
  sigs_->addItems(titles);
  auto* group = new QActionGroup(sigMenu_);
  for (const QString& t : titles) {
    QAction* a = sigMenu_->addAction(t, this, [this, t] {
      changed_ = true;
      SetSignature(t);
    });
    a->setCheckable(true);
    group->addAction(a);
  }
  SetSignature(Q(kNone));
}

void TfrmMailEdit::SetSignature(const QString& title) {
  // MatchFixedString compares case-insensitively; an unknown title selects [None].
  int i = sigs_->findText(title.trimmed(), Qt::MatchFixedString);
  if (i < 0) i = 0;
  sigs_->setCurrentIndex(i);
  const QList<QAction*> actions = sigMenu_->actions();
  if (i < actions.size()) actions[i]->setChecked(true);
}

// ---------------------------------------------------------------- modes and fields

void TfrmMailEdit::SetEditMode(bool edit) {
  editMode_ = edit;
  editPanel_->setVisible(edit);
  viewPanel_->setVisible(!edit);
  body_->setReadOnly(!edit);
  formatMenu_->menuAction()->setVisible(edit);
  save_->setVisible(edit);
  atts_->SetMail(key_, edit);
  draftAction_->setVisible(edit);
  viewMenu_->menuAction()->setVisible(!edit);
  for (const char* name : {"SaveSender", "SaveSenderTo", "SaveReceivers", "SaveReceiversTo", "CreateRule"})
    ViewAction(name).setEnabled(!edit);
  ViewAction("CreateRule").setEnabled(!edit && EditRule);
  const bool card = !edit && HasVCard();
  ViewAction("SaveVCard").setEnabled(card);
  ViewAction("SaveVCardTo").setEnabled(card);
  vcardBtn_->setVisible(card);
  // The font and table bars follow the format (UpdateFormatBars).
  for (QToolBar* bar : findChildren<QToolBar*>()) bar->setVisible(edit && bar != fontBar_ && bar != tableBar_);
  if (!edit) {
    fontBar_->setVisible(false);
    tableBar_->setVisible(false);
  }
  if (edit) {
    const bool showBcc = cfg_.EMailGUI.ShowBCC || !bcc_->text().trimmed().isEmpty();
    bcc_->setVisible(showBcc);
    bccLabel_->setVisible(showBcc);
    selectBtns_[2]->setVisible(showBcc);
    UpdateFormatBars();
  }
}

// Index 0 means plain text only for a mail stored as plain whose format has not been changed since
// loading; otherwise it means flowed text. A stored plain mail therefore stays plain until the
// user switches formats.
int TfrmMailEdit::Format() const {
  switch (format_->currentIndex()) {
    case 1: return mfEnriched;
    case 2: return mfHtml;
    default: return storedFormat_ == mfPlain && !formatChanged_ ? mfPlain : mfFlowed;
  }
}

// Plain and flowed text both map to index 0.
static int IndexOfFormat(int format) { return format == mfEnriched ? 1 : format == mfHtml ? 2 : 0; }

void TfrmMailEdit::UpdateFormatBars() {
  const int f = Format();
  const bool rich = f == mfEnriched || f == mfHtml;
  // The font bar appears only in edit mode, for enriched or HTML mail, and when the Toolbars
  // setting allows it.
  fontBar_->setVisible(editMode_ && rich && cfg_.EMailGUI.ToolFonts);
  // Lists and tables only in HTML mail.
  tableBar_->setVisible(editMode_ && f == mfHtml && cfg_.EMailGUI.ToolTables);
  tableMenu_->setEnabled(f == mfHtml);
  tables_->SetEnabled(editMode_ && f == mfHtml);
  // HTML paste and the quote reset on Enter are switched by format: richPaste only in HTML,
  // leaveQuotes only outside HTML and only with colorized quotes.
  body_->richPaste = f == mfHtml;
  body_->leaveQuotes = f != mfHtml && cfg_.EMailGUI.ColorizeQuotes;
  fontDialog_->setEnabled(rich);
  for (TEWPComboBox* box : {fontBox_, sizeBox_}) {
    // Each setter refills the box. ShowFormat runs afterwards, so the refilled boxes show the
    // caret's attributes rather than item 0.
    box->SetBase(QString::fromStdString(Look().fontName), Look().fontSize);
    box->SetAbstractFonts(f == mfEnriched);
  }
  for (TEWPComboBox* box : {fontBox_, sizeBox_, colourBox_}) box->ShowFormat(body_->currentCharFormat());
  body_->setAcceptRichText(f == mfHtml);
  // Re-syncs the combo only when it differs, e.g. after SetFormat reset it.
  if (format_->currentIndex() != IndexOfFormat(f)) format_->setCurrentIndex(IndexOfFormat(f));
}

// loading_ keeps the textChanged handler from marking the mail changed; callers set changed_
// themselves when a load counts as a change.
void TfrmMailEdit::ShowBody(const body::Document& doc) {
  loading_ = true;
  DocumentToQText(doc, *body_->document());
  loading_ = false;
}

body::Document TfrmMailEdit::ReadBody() const { return QTextToDocument(*body_->document(), BaseStyle()); }

std::string TfrmMailEdit::BodyText() const { return WriteMailBody(ReadBody(), Format()); }

// "Text" picks flowed text, never plain.
void TfrmMailEdit::FormatChosen(int index) {
  const int target = index == 1 ? mfEnriched : index == 2 ? mfHtml : mfFlowed;
  SetFormat(target);
}

// Plain is treated as flowed, so choosing Text on a plain mail only resets the combo. A real
// change writes the body with the new format's writer and reloads it, so the body shows what that
// format keeps; switching HTML to Text drops fonts and colours. formatChanged_ then stops Format()
// from ever reporting plain again.
void TfrmMailEdit::SetFormat(int format) {
  if (format == mfPlain) format = mfFlowed;
  const int before = Format();
  if (format == before || (before == mfPlain && format == mfFlowed)) {
    format_->setCurrentIndex(IndexOfFormat(before));
    return;
  }
  // Written with the new format's writer and read back with its importer.
  const std::string text = WriteMailBody(ReadBody(), format);
  body::Document doc;
  LoadMailBody(doc, text, format, Look());
  formatChanged_ = true;
  format_->setCurrentIndex(IndexOfFormat(format));
  ShowBody(doc);
  changed_ = true;
  UpdateFormatBars();
}

// A round trip through the current format shows the body as it will be stored. ShowBody's guard
// keeps this from marking the mail changed.
void TfrmMailEdit::Refresh() {
  const int format = Format();
  body::Document doc;
  LoadMailBody(doc, WriteMailBody(ReadBody(), format), format, Look());
  ShowBody(doc);
}

void TfrmMailEdit::SetPriority(int priority) {
  priority_ = priority;
  (priority == 1 ? prioHigh_ : priority == 2 ? prioLow_ : prioNormal_)->setChecked(true);
  prio_->setText(priority == 1 ? tr("High priority") : priority == 2 ? tr("Low priority") : QString());
  // The label is shown only for 1 (high) and 2 (low).
  prio_->setVisible(priority == 1 || priority == 2);
}

void TfrmMailEdit::SetDraft(bool draft) {
  draft_ = draft;
  draftAction_->setChecked(draft);
  // A hatched background behind the header fields marks a draft.
  QPalette p = editPanel_->palette();
  // When not a draft, the default palette's window brush is used again.
  p.setBrush(QPalette::Window, draft ? QBrush(QColor(200, 200, 230), Qt::BDiagPattern) : QPalette().window());
  editPanel_->setPalette(p);
  UpdateCaption();
}

void TfrmMailEdit::UpdateCaption() {
  // Only edit mode; the view-mode caption is set once in LoadRecord.
  if (editMode_)
    setWindowTitle(subject_->text() + QStringLiteral(" (") + (draft_ ? tr("Draft") : tr("New EMail")) +
                   QStringLiteral(")"));
}

void TfrmMailEdit::FocusFirstEmptyField() {
  if (!editMode_) return;
  // Focus goes to To when empty, else to Subject when empty, else to the body.
  if (to_->text().trimmed().isEmpty())
    to_->setFocus();
  else if (subject_->text().trimmed().isEmpty())
    subject_->setFocus();
  else
    body_->setFocus();
}

// The dialog works only for enriched and HTML mail. It reads the current font and size boxes, so
// its lists match the mode ("Proportional"/"Fixed" in enriched mail). Its result is merged once,
// on OK.
void TfrmMailEdit::ShowFontDialog() {
  if (!fontDialog_->isEnabled()) return;
  TFrmFontDialog dialog(*fontBox_, *sizeBox_, body_->currentCharFormat(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  body_->mergeCurrentCharFormat(dialog.Format());
  body_->setFocus();
}

// ---------------------------------------------------------------- attachments

const std::vector<TEditAttachment>& TfrmMailEdit::Attachments() const { return atts_->Items(); }

void TfrmMailEdit::AddFile(const std::string& path) { atts_->AddFile(path); }

void TfrmMailEdit::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted, and only in edit mode.
  if (editMode_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMailEdit::dropEvent(QDropEvent* event) {
  if (!editMode_) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) AddFile(S(url.toLocalFile()));
  event->acceptProposedAction();
}

// ---------------------------------------------------------------- loading

void TfrmMailEdit::LoadNew(int64_t folder, const TNewMailFields& fields) {
  // Key 0 marks a mail not yet stored. With no To given, the folder's default receiver is used. A
  // default format of 0 means flowed text.
  key_ = 0;
  parent_ = 0;
  folder_ = folder;
  received_ = false;
  loading_ = true;
  LoadAccounts();
  LoadSignatures();
  ChooseAccount({}, folder);
  std::string to = Trim(fields.to);
  if (to.empty()) to = Trim(ReadFolderMailDefaults(dbi_.DTMain.Db(), folder).defTo);
  for (TMContactsEditBox* b : {to_, cc_, bcc_}) b->SetFolder(folder);
  to_->setText(Q(to));
  cc_->setText(Q(Trim(fields.cc)));
  bcc_->setText(Q(Trim(fields.bcc)));
  subject_->setText(Q(Trim(fields.subject)));
  header_->clear();
  SetPriority(0);
  SetDraft(false);
  storedFormat_ = cfg_.EMailGUI.DefFormat == 0 ? mfFlowed : cfg_.EMailGUI.DefFormat;
  formatChanged_ = false;
  format_->setCurrentIndex(IndexOfFormat(storedFormat_));
  body::Document doc;
  // The given body is read with the flowed importer when the default format is HTML.
  LoadMailBody(doc, fields.body, storedFormat_ == mfHtml ? mfFlowed : storedFormat_, Look());
  ShowBody(doc);
  atts_->SetMail(0, true);
  atts_->Clear();
  for (const std::string& f : fields.files) AddFile(f);
  loading_ = false;
  SetEditMode(true);
  // Set after the load, so closing a new mail always asks whether to save it.
  changed_ = true;
  UpdateCaption();
}

void TfrmMailEdit::LoadRecord(int64_t key, int64_t folder) {
  TMDataTree& mails = dbi_.TblEMail;
  // Throws EVelmor when the mail is gone, before any field is touched.
  if (!mails.Locate(key)) throw EVelmor("The EMail can no longer be found.", {}, "LoadRecord");
  const TSourceMail m = ReadSourceMail(mails);
  const bool unsent = mails.FieldByName(fld::Unsend).AsBoolean();
  const bool draft = mails.FieldByName(fld::Draft).AsBoolean();
  const bool unread = mails.FieldByName(fld::Unread).AsBoolean();
  key_ = key;
  parent_ = mails.GetParentKey();
  folder_ = folder;
  received_ = m.received;
  loading_ = true;
  LoadAccounts();
  LoadSignatures();
  storedFormat_ = m.format;
  formatChanged_ = false;
  format_->setCurrentIndex(IndexOfFormat(m.format));
  body::Document doc;
  LoadMailBody(doc, m.text, m.format, Look());
  ShowBody(doc);
  header_->setPlainText(Q(m.header));
  // Attachments can be edited only for an unsent mail.
  atts_->SetMail(key, unsent);
  atts_->LoadStored();
  SetPriority(m.priority);
  // An unsent mail opens for editing with its stored fields. A sent or received one opens in view
  // mode, and the editor state is left as it was.
  if (unsent) {
    ChooseAccount(m.sender, folder);
    SetSignature(Q(kNone));  // the signature is in the stored body already
    for (TMContactsEditBox* b : {to_, cc_, bcc_}) b->SetFolder(folder);
    to_->setText(Q(m.receiver));
    cc_->setText(Q(m.cc));
    bcc_->setText(Q(m.bcc));
    subject_->setText(Q(m.subject));
    SetDraft(draft);
    loading_ = false;
    SetEditMode(true);
    UpdateCaption();
  } else {
    viewMail_ = m;
    viewFolder_ = mails.GetFolderKey();
    FillViewHeader(m);
    header_->setVisible(cfg_.EMailGUI.ShowHeader);
    loading_ = false;
    SetEditMode(false);
    replyBtn_->setVisible(m.received);
    replyAllBtn_->setVisible(m.received);
    resendBtn_->setVisible(!m.received);
    // The stored local send time is converted with LocalToUnix and shown in the locale's short
    // format.
    const QString date = QLocale().toString(
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(m.sendDateTime))), QLocale::ShortFormat);
    setWindowTitle(Q(m.subject) + QStringLiteral(" (") + date + QStringLiteral(")"));
    // Opening an unread mail marks it read in the table at once.
    if (unread) {
      mails.Edit();
      mails.FieldByName(fld::Unread).SetAsBoolean(false);
      mails.Post();
    }
  }
  changed_ = false;
}

// CC and BCC lines appear only when they are not empty, and the date only when it is above 0. The
// label shows plain text, so addresses are never read as markup.
void TfrmMailEdit::FillViewHeader(const TSourceMail& m) {
  QStringList lines;
  lines << tr("From: %1").arg(Q(m.sender)) << tr("To: %1").arg(Q(m.receiver));
  if (!m.cc.empty()) lines << tr("CC: %1").arg(Q(m.cc));
  if (!m.bcc.empty()) lines << tr("BCC: %1").arg(Q(m.bcc));
  lines << tr("Subject: %1").arg(Q(m.subject));
  if (m.sendDateTime > 0)
    lines << tr("Date: %1").arg(QLocale().toString(
                 QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(m.sendDateTime))), QLocale::LongFormat));
  viewHeader_->setText(lines.join(QLatin1Char('\n')));
  viewPrio_->setText(m.priority == 1 ? tr("High priority") : m.priority == 2 ? tr("Low priority") : QString());
  viewPrio_->setVisible(m.priority == 1 || m.priority == 2);
}

void TfrmMailEdit::LoadAnswer(TAnswerKind kind, int64_t sourceKey, int64_t folder, const std::string& replyTo) {
  TMDataTree& mails = dbi_.TblEMail;
  if (!mails.Locate(sourceKey)) throw EVelmor("The EMail can no longer be found.", {}, "LoadAnswer");
  const TSourceMail src = ReadSourceMail(mails);
  const bool forward = kind == TAnswerKind::Forward || kind == TAnswerKind::Resend;
  // Forward and Resend use the forward template, Reply and Reply to all the reply template.
  const TCfgReply& section = forward ? static_cast<const TCfgReply&>(cfg_.Forward) : cfg_.Reply;
  const TAnswerTemplate tmpl{section.UseHeader, section.UseIndent, section.Header};
  TAnswer a = ComposeAnswer(kind, src, *dbi_.Main.tblAttachments, ReadAccountAddresses(dbi_.DTMain.Db()), tmpl,
                            Look(), replyTo);
  key_ = 0;
  // The answer is new (key 0) and linked to the mail it answers through parent_.
  parent_ = sourceKey;
  folder_ = folder;
  received_ = false;
  loading_ = true;
  LoadAccounts();
  LoadSignatures();
  ChooseAccount(a.accountAddress, folder);
  if (!a.keepSignature) SetSignature(Q(kNone));
  for (TMContactsEditBox* b : {to_, cc_, bcc_}) b->SetFolder(folder);
  to_->setText(Q(a.to));
  cc_->setText(Q(a.cc));
  bcc_->setText(Q(a.bcc));
  subject_->setText(Q(a.subject));
  header_->setPlainText(Q(a.header));
  SetPriority(a.priority);
  SetDraft(false);
  storedFormat_ = a.format;
  formatChanged_ = false;
  format_->setCurrentIndex(IndexOfFormat(a.format));
  ShowBody(a.body);
  atts_->SetMail(0, true);
  atts_->Clear();
  // Attachments taken from the source are referenced by their message and attachment keys rather
  // than read as files.
  for (const TTakenAttachment& t : a.attachments) {
    TEditAttachment e;
    e.fileName = t.fileName;
    e.contentId = t.contentId;
    e.fromMsgKey = t.msgKey;
    e.fromAttachKey = t.attachKey;
    atts_->AddTaken(e);
  }
  loading_ = false;
  SetEditMode(true);
  changed_ = true;
  UpdateCaption();
  body_->moveCursor(QTextCursor::Start);
}

// ---------------------------------------------------------------- saving

bool TfrmMailEdit::SaveRecord() {
  // In view mode there is nothing to save, and the call succeeds. An empty To stops the save with
  // a message and puts the focus on To.
  if (!editMode_) return true;
  if (to_->text().trimmed().isEmpty()) {
    to_->setFocus();
    ShowError(tr("'To' is a required field."));
    return false;
  }
  const std::shared_ptr<TEMailAccount> account = ChosenAccount();
  TEditedMail m;
  m.folder = folder_;
  m.parent = parent_;
  m.sender = account ? AccountSender(account->Settings()) : std::string();
  m.to = S(to_->text().trimmed());
  m.cc = S(cc_->text().trimmed());
  m.bcc = S(bcc_->text().trimmed());
  m.subject = S(subject_->text());
  m.header = ToCrLf(S(header_->toPlainText()));
  m.format = Format();
  m.priority = priority_;
  m.draft = draft_;
  m.attachments = atts_->Items();
  body::Document doc = ReadBody();
  if (sigs_->currentIndex() > 0) AppendPlainParagraphs(doc, ReadSignatureText(dataDir_, S(sigs_->currentText())));
  m.text = WriteMailBody(doc, m.format);
  const bool isNew = key_ == 0;
  int64_t key = key_;
  try {
    TEditSaveResult r =
        SaveEditedMail(dbi_.TblEMail, *dbi_.Main.tblAttachments, key, m, cfg_.EMailGUI.AttOnlyOnDisk);
    // A mail deleted while being edited can be stored again as a new mail: key 0 and no parent.
    if (r == TEditSaveResult::Gone) {
      if (!Confirm(tr("This EMail has been deleted while it was edited. Save it as a new EMail ?"))) return false;
      key = 0;
      m.parent = 0;
      r = SaveEditedMail(dbi_.TblEMail, *dbi_.Main.tblAttachments, key, m, cfg_.EMailGUI.AttOnlyOnDisk);
    }
    if (r == TEditSaveResult::AlreadySent) {
      ShowError(tr("While editing this EMail, it has already been send with the original contents, and can no "
                   "longer be edited. The contents which was send will be sustained."));
      // changed_ is cleared, so closing afterwards doesn't ask to save the discarded edits.
      changed_ = false;
      return false;
    }
  } catch (const std::exception& e) {
    ShowError(Q(e.what()));
    return false;
  }
  key_ = key;
  atts_->SetMail(key_, true);
  atts_->SetItems(m.attachments);
  SetSignature(Q(kNone));  // it is in the stored body now
  changed_ = false;
  // A mail waits on the queue of the account it was first saved for.
  bool queued = false;
  // Looks for the key in every account's send queue. An edited mail already queued on any account
  // is not queued again, even when another account is chosen now.
  for (const auto& a : accounts_)
    for (int64_t k : a->EMailsToSend().Items()) queued = queued || k == key_;
  if (!account) {
    Inform(tr("The EMail has been saved, but it can not be sent: there is no EMail account. "
              "Create an account with \"EMail accounts...\"; the EMail is then sent with the next check."));
  } else if (isNew || !queued) {
    account->QueueMail(key_);
  }
  // Sending starts at once only for a non-draft mail, when the comm profile sends after saving and
  // the account allows automatic connections.
  if (account && comm_ && !draft_ && cfg_.CurrentCommProfile().SendAfterSave && !account->Settings().NoAutoComm)
    comm_->RunAccount(account, true, false);
  emit saved(key_);
  return true;
}

// Yes saves and reports whether that worked, No discards the changes, and any other answer keeps
// the window open.
bool TfrmMailEdit::AskToKeep() {
  if (!changed_ || !editMode_) return true;
  switch (AskSave(tr("Save changes to this EMail ?"))) {
    case QMessageBox::Yes: return SaveRecord();
    case QMessageBox::No: changed_ = false; return true;
    default: return false;
  }
}

void TfrmMailEdit::closeEvent(QCloseEvent* event) {
  if (!AskToKeep()) {
    event->ignore();
    return;
  }
  // Geometry is stored only while the editor is a top-level window, not while docked.
  if (isWindow()) StoreWindow(*this, cfg_.EMailForm);
  UnmergeMenus();
  event->accept();
}

// Undoes any earlier merge first. The editor's File entries and a separator go to the top of the
// host's first menu, and the editor's other menus go before the host's last menu. With own menus
// {File, EMail, Format, Attachments} and a host bar {File, View, Help}, the host becomes {File,
// View, EMail, Format, Attachments, Help}. The editor's own bar is then hidden.
void TfrmMailEdit::MergeMenus(QMenuBar& main) {
  UnmergeMenus();
  mergedInto_ = &main;
  const QList<QAction*> own = menuBar()->actions();
  QMenu* file = own.value(0) ? own.value(0)->menu() : nullptr;
  mergedFile_ = main.actions().value(0) ? main.actions().value(0)->menu() : nullptr;
  if (file && mergedFile_) {
    QAction* before = mergedFile_->actions().value(0);
    const QList<QAction*> entries = file->actions();
    mergedFileActions_.assign(entries.begin(), entries.end());
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    mergedFileActions_.push_back(separator);
    mergedFile_->insertActions(before, {mergedFileActions_.begin(), mergedFileActions_.end()});
  }
  QAction* last = main.actions().isEmpty() ? nullptr : main.actions().last();
  // min(1, size) skips the File menu unless the bar is empty.
  mergedMenus_.assign(own.begin() + std::min<qsizetype>(1, own.size()), own.end());
  main.insertActions(last, {mergedMenus_.begin(), mergedMenus_.end()});
  menuBar()->hide();
}

// Removes only the recorded actions, so the host's own entries stay. When nothing is merged, it
// just shows the editor's menu bar again.
void TfrmMailEdit::UnmergeMenus() {
  if (mergedFile_)
    for (QAction* a : mergedFileActions_) mergedFile_->removeAction(a);
  if (mergedInto_)
    for (QAction* a : mergedMenus_) mergedInto_->removeAction(a);
  mergedFileActions_.clear();
  mergedMenus_.clear();
  mergedInto_ = nullptr;
  mergedFile_ = nullptr;
  menuBar()->show();
}

void TfrmMailEdit::SetDocked(bool docked) {
  // When docked, shortcuts fire only while the focus is inside the editor, so they don't act while
  // the focus is elsewhere in the host window.
  const Qt::ShortcutContext context = docked ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut;
  for (QAction* a : findChildren<QAction*>()) {
    a->setShortcutContext(context);
    // A key of a menu entry must belong to the editor itself to work while
    // the focus is in the body.
    if (docked && !a->shortcut().isEmpty()) addAction(a);
  }
  for (QShortcut* s : findChildren<QShortcut*>()) s->setContext(context);
}

// ---------------------------------------------------------------- contacts, rules, printing

void TfrmMailEdit::SelectContacts(int field) {
  if (!editMode_ || field < 0 || field > 2) return;
  // The three fields are joined with NUL separators, so text that moves between fields still
  // counts as a change: "a"+"b" and "ab"+"" differ.
  const QString before = to_->text() + QChar(0) + cc_->text() + QChar(0) + bcc_->text();
  if (!contacts::TfrmContactsSelector::Run(dbi_.DTMain.Db(), folder_, to_, cc_, bcc_,
                                           static_cast<contacts::TfrmContactsSelector::TField>(field), this))
    return;
  if (before != to_->text() + QChar(0) + cc_->text() + QChar(0) + bcc_->text()) changed_ = true;
  // BCC is shown when the selector filled it, even if the settings hide it.
  if (!bcc_->text().trimmed().isEmpty()) {
    bcc_->show();
    bccLabel_->show();
    selectBtns_[2]->show();
  }
}

contacts::TChooseContactsFolder TfrmMailEdit::Chooser(bool choose) const {
  // Without choose an empty function is returned. With choose and no ChooseContactsFolder set, a
  // function that never chooses a folder is returned.
  if (!choose) return {};
  if (ChooseContactsFolder) return ChooseContactsFolder;
  return [](int64_t) { return std::optional<int64_t>(); };  // no selector: nothing chosen
}

int TfrmMailEdit::SaveSenderAsContact(bool choose) {
  if (editMode_) return 0;
  return contacts::SaveAddressesAsContacts(dbi_, viewFolder_, viewMail_.sender, Chooser(choose));
}

int TfrmMailEdit::SaveReceiversAsContacts(bool choose) {
  if (editMode_) return 0;
  std::string all;
  for (const std::string* list : {&viewMail_.receiver, &viewMail_.cc, &viewMail_.bcc})
    if (!Trim(*list).empty()) all += (all.empty() ? "" : "; ") + *list;
  return contacts::SaveAddressesAsContacts(dbi_, viewFolder_, all, Chooser(choose));
}

int TfrmMailEdit::SaveVCardsAsContacts(bool choose) {
  if (editMode_ || !HasVCard()) return 0;
  return contacts::SaveVCardsAsContacts(dbi_, *dbi_.Main.tblAttachments, key_, viewFolder_,
                                        Chooser(choose));
}

bool TfrmMailEdit::HasVCard() const {
  // Decided by the attachment file names alone.
  return std::any_of(Attachments().begin(), Attachments().end(),
                     [](const TEditAttachment& a) { return IsVCardFileName(a.fileName); });
}

std::optional<int64_t> TfrmMailEdit::CreateRule() {
  // Returns nothing in edit mode or when EditRule is not set; otherwise it returns whatever
  // NewRuleFromMail returns.
  if (editMode_ || !EditRule) return std::nullopt;
  // What the rule is filled from: the sender, the subject and the names of
  // the attachments (a vCard adds its condition).
  TITMsg msg;
  msg.From = viewMail_.sender;
  msg.Subject = viewMail_.subject;
  for (const TEditAttachment& a : Attachments()) msg.Attachments.push_back({a.contentId, a.fileName, {}});
  TRuleTable rules(dbi_.DTMain.Db());
  return NewRuleFromMail(rules, viewFolder_, msg, EditRule);
}

bool TfrmMailEdit::PrintTo(QPrinter& printer) {
  preview::TShownMail mail;
  // Printing uses a copy of the body, so the editor's document is left as it is.
  std::unique_ptr<QTextDocument> body(body_->document()->clone());
  // In edit mode the current fields are printed, with no key and no date; in view mode the stored
  // mail is printed.
  if (editMode_) {
    const std::shared_ptr<TEMailAccount> account = ChosenAccount();
    mail.sender = account ? Q(AccountSender(account->Settings())) : QString();
    mail.receiver = to_->text();
    mail.cc = cc_->text();
    mail.bcc = bcc_->text();
    mail.subject = subject_->text();
  } else {
    mail.key = key_;
    mail.sender = Q(viewMail_.sender);
    mail.receiver = Q(viewMail_.receiver);
    mail.cc = Q(viewMail_.cc);
    mail.bcc = Q(viewMail_.bcc);
    mail.subject = Q(viewMail_.subject);
    if (viewMail_.sendDateTime > 0)
      mail.sendDate = QLocale().toString(
          QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(viewMail_.sendDateTime))), QLocale::LongFormat);
  }
  return preview::PrintMail(printer, mail, *body);
}

void TfrmMailEdit::Print() {
  const std::unique_ptr<QPrinter> printer = ChoosePrinter();
  if (!printer) return;
  // A cancelled printer dialog shows nothing; only a failed print shows an error.
  if (!PrintTo(*printer)) ShowError(tr("The EMail could not be printed."));
}

}  // namespace velmor::ui::editor
