/*
 * Builds the preview pane below the mail list: a priority strip, a header label with an attachment
 * button, and a TMailBodyView. All of them share one TMImageRetriever, which reads cid pictures
 * from the store's attachment table. Selection changes go through FocusChanged to ShowPreview,
 * which either loads at once or arms the single-shot timer_. The same timer is then reused,
 * flagged by markPhase_, to mark the shown mail read after msecAsRead. LoadPreview fills header
 * and body and sets previewedKey_, which the reply, attachment and mark-read commands act on;
 * printing follows the list's selection.
 */
#include "ui/preview/MailPreview.h"

#include "app/Cfg.h"
#include "contacts/Contacts.h"
#include "message/EmbeddedImage.h"
#include "message/MailCommands.h"
#include "body/TextImporter.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "ui/FolderSelectDialog.h"
#include "ui/GatedTextDocument.h"
#include "ui/Icons.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/contacts/ContactCommands.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/SplitterPanel.h"
#include "ui/preview/AttachmentSet.h"
#include "ui/preview/EMailHeaderLabel.h"
#include "ui/preview/ImageRetriever.h"
#include "ui/preview/MailBodyView.h"
#include "ui/preview/MailPrint.h"
#include "ui/preview/MailViewer.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QUrl>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui::preview {

// ShowError and ChoosePrinter are replaceable callbacks. The defaults show a plain-text critical
// box and a print dialog, which returns no printer when cancelled.
TMailPreview::TMailPreview(TMainWindow& window, TStoreSignals& store, TCfg* cfg)
    : QWidget(&window.Panels().PreviewPane()), window_(window), store_(store), cfg_(cfg) {
  setObjectName(QStringLiteral("MailPreview"));
  if (cfg_) settings_ = PreviewSettingsOf(*cfg_);
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, window_.windowTitle(), text, QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  ChoosePrinter = [this]() -> std::unique_ptr<QPrinter> {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), &window_);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
  };

  // The retriever is made before the body view, which keeps a reference to it.
  retriever_ = new TMImageRetriever(this);
  // A cid picture is looked up in the attachment table for mailKey. A missing table or no match
  // returns false, which leaves the picture in Error.
  retriever_->OnEmbeddedImage = [this](int64_t mailKey, const QString& source, QByteArray& data, QString& fileName) {
    TMTable* table = store_.Dbi().Main.tblAttachments.get();
    if (!table) return false;
    const auto image = FindEmbeddedImage(*table, mailKey, source.toStdString());
    if (!image) return false;
    data = QByteArray::fromStdString(image->data);
    fileName = QString::fromStdString(image->fileName);
    return true;
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Hidden until a mail with a priority text is shown.
  priority_ = new QLabel;
  priority_->setObjectName(QStringLiteral("LblPvwPrio"));
  priority_->setAlignment(Qt::AlignCenter);
  priority_->setTextFormat(Qt::PlainText);
  priority_->setAutoFillBackground(true);
  QPalette prio = priority_->palette();
  prio.setColor(QPalette::Window, QColor(255, 255, 200));
  priority_->setPalette(prio);
  priority_->hide();
  layout->addWidget(priority_);

  headerPanel_ = new QWidget;
  headerPanel_->setObjectName(QStringLiteral("PnlPvwHeader"));
  headerPanel_->setAutoFillBackground(true);
  headerPanel_->setBackgroundRole(QPalette::Button);
  auto* headerLayout = new QHBoxLayout(headerPanel_);
  headerLayout->setContentsMargins(0, 0, 4, 0);
  headerLayout->setSpacing(0);
  header_ = new TEMailHeaderLabel;
  header_->setObjectName(QStringLiteral("LblPvwHeader"));
  header_->SetBorderSize(4);
  headerLayout->addWidget(header_, 1);
  attButton_ = new QToolButton;
  attButton_->setObjectName(QStringLiteral("BtnPvwAtt"));
  attButton_->setToolTip(tr("This EMail has attachments"));
  attButton_->setIcon(ThemeIcon({"mail-attachment", "document-open"}, QStyle::SP_FileIcon));
  attButton_->setIconSize(QSize(22, 22));
  attButton_->setAutoRaise(true);
  // InstantPopup opens the menu on click; the menu is rebuilt on each aboutToShow, so it lists the
  // previewed mail's current attachments.
  attButton_->setPopupMode(QToolButton::InstantPopup);
  attMenu_ = new QMenu(attButton_);
  attMenu_->setObjectName(QStringLiteral("PopupAtts"));
  attButton_->setMenu(attMenu_);
  attButton_->hide();
  headerLayout->addWidget(attButton_, 0, Qt::AlignTop | Qt::AlignRight);
  layout->addWidget(headerPanel_);

  // The view takes its parent from the layout; the destructor deletes it explicitly.
  body_ = new TMailBodyView(*retriever_);
  body_->setObjectName(QStringLiteral("PvwText"));
  body_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(body_, 1);

  attachments_ = new TAttachmentSet(this);
  connect(attMenu_, &QMenu::aboutToShow, this, [this] { RebuildAttachmentMenu(); });

  // One single-shot timer serves both delays: the delay before a focused mail is shown, and then
  // the delay before it is marked read.
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { TimerFired(); });

  // The header label's commands.
  connect(header_, &TEMailHeaderLabel::configChanged, this, [this] {
    // Listed is the inverse of compact. Both settings are written back to the config when there is
    // one.
    settings_.compact = !header_->Listed();
    settings_.fullEMail = header_->FullEMail();
    if (cfg_) {
      cfg_->GUI.PreviewUseCompactedFormat = settings_.compact;
      cfg_->GUI.PreviewUseFullEMail = settings_.fullEMail;
    }
  });
  connect(header_, &TEMailHeaderLabel::newEMail, this, [this](const QString& to) { emit newMailRequested(to); });
  // The reply uses the previewed mail's key, which is -1 when nothing is shown.
  connect(header_, &TEMailHeaderLabel::reply, this,
          [this](const QString& to) { emit replyRequested(previewedKey_, to); });
  connect(header_, &TEMailHeaderLabel::saveContact, this, [this](const QString& a) { SaveContacts(a, false); });
  connect(header_, &TEMailHeaderLabel::saveContactTo, this, [this](const QString& a) { SaveContacts(a, true); });
  // A mailto link starts a new mail in the program once something (the
  // editor) answers newMailRequested; until then the desktop's mail handler.
  body_->OnMailTo = [this](const QString& address) {
    // isSignalConnected checks whether any receiver is connected to newMailRequested at the moment
    // of the click.
    if (isSignalConnected(QMetaMethod::fromSignal(&TMailPreview::newMailRequested))) emit newMailRequested(address);
    else if (body_->Opener) body_->Opener(QUrl(QStringLiteral("mailto:") + address, QUrl::TolerantMode));
  };
  connect(body_, &TMailBodyView::linkHovered, this, [this](const QString& target) {
    // The status bar shows the hovered link's real target and is cleared when the pointer leaves
    // the link.
    if (target.isEmpty()) window_.statusBar()->clearMessage();
    else window_.statusBar()->showMessage(target);
  });

  // The window's commands.
  getImages_ = new QAction(tr("&Get server images"), this);
  getImages_->setObjectName(QStringLiteral("GetServerImages"));
  // Afterwards UpdateActions disables the command once no item is waiting.
  connect(getImages_, &QAction::triggered, this, [this] {
    retriever_->LoadAllImages();
    UpdateActions();
  });
  print_ = new QAction(ThemeIcon({"document-print"}, QStyle::SP_FileDialogDetailedView), tr("Pr&int"), this);
  print_->setObjectName(QStringLiteral("Print"));
  print_->setShortcut(QKeySequence::Print);
  connect(print_, &QAction::triggered, this, [this] { PrintSelectedMail(); });
  body_->ContextActions = {getImages_, print_};
  window_.addAction(getImages_);
  window_.addAction(print_);
  // Both actions go into each top-level menu whose text equals the translated "E&Mail". Without
  // such a menu they are still reachable through the window and the body's context menu.
  for (QAction* menu : window_.menuBar()->actions())
    if (menu->menu() && menu->text() == tr("E&Mail")) {
      menu->menu()->addSeparator();
      menu->menu()->addAction(print_);
      menu->menu()->addAction(getImages_);
    }

  // The list: the focused mail follows with the delay, a folder change at once.
  QTreeView& list = window_.MailView();
  // Current-row and selection changes both refresh the preview after the delay; FocusChanged works
  // out which mail is meant.
  connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FocusChanged(false); });
  connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { FocusChanged(false); });
  // A folder change shows at once rather than after msecInPreview.
  connect(window_.FolderView().selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { FocusChanged(true); });
  // When the user hides the pane it empties; when it is shown again the focused mail loads at
  // once.
  connect(&window_.Panels(), &TMainPanels::previewHiddenByUserChanged, this, [this](bool hidden) {
    if (hidden) HidePreview();
    else FocusChanged(true);
  });

  // The store closes for exclusive work: nothing of it stays in use here.
  // The preview empties (its delays stop), the attachments let go of their
  // table, and viewer windows close. The list's selection, restored once the
  // store is back, shows the mail again.
  connect(&store_, &TStoreSignals::storeClosing, this, [this] {
    // Clearing markPhase_ and pendingKey_ along with the timer means no delayed load or mark
    // refers to a mail of the closed store.
    timer_->stop();
    markPhase_ = false;
    pendingKey_ = -1;
    HidePreview();
    attMenu_->clear();
    attachments_->SetAttachmentsTable(nullptr);
    attachments_->Clear();
    for (TFrmMailView* viewer : window_.findChildren<TFrmMailView*>()) viewer->close();
  });

  window_.Panels().PreviewPane().layout()->addWidget(this);
  ApplySettings();
  UpdateActions();
  // Shows the focused mail as soon as the preview exists.
  FocusChanged(true);
}

TMailPreview::~TMailPreview() {
  timer_->stop();
  // The body lets go of its pictures while the retriever is still there.
  delete body_;
}

// Pushes settings_ into the retriever, header and attachment set. LoadPreview later refreshes only
// the automatic image loading.
void TMailPreview::ApplySettings() {
  retriever_->SetAutoLoad(settings_.autoServerImages);
  header_->SetListed(!settings_.compact);
  header_->SetFullEMail(settings_.fullEMail);
  attachments_->SetWarnOnExt(settings_.warnOnExt);
  attachments_->SetLaunchDirectory(settings_.dirLaunchAtt, settings_.dataDir);
}

// Runs a command and shows the message of any std::exception through ShowError. Other exception
// types pass through.
void TMailPreview::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    if (ShowError) ShowError(QString::fromUtf8(e.what()));
  }
}

// The key is the current row when it is selected, else the first entry selectedRows reports, else
// -1, which hides the preview. E.g. with the current index on an unselected row and two rows
// selected, the first reported selected row is shown.
void TMailPreview::FocusChanged(bool now) {
  const QTreeView& list = window_.MailView();
  int64_t key = -1;
  const QModelIndex current = list.currentIndex();
  const QModelIndexList rows = list.selectionModel()->selectedRows();
  if (current.isValid() && list.selectionModel()->isSelected(current)) key = window_.MailModel().KeyOf(current);
  else if (!rows.isEmpty()) key = window_.MailModel().KeyOf(rows.first());
  ShowPreview(key, now);
}

// A pane hidden by the user stops everything and stays hidden. With now set, or a delay of 0 or
// less, the mail loads at once, unless it is already shown in a visible pane. Otherwise the key
// waits in pendingKey_ and the timer restarts, so quickly moving through the list loads only the
// mail that stays focused for msecInPreview.
void TMailPreview::ShowPreview(int64_t key, bool now) {
  if (window_.Panels().PreviewHiddenByUser()) {
    timer_->stop();
    HidePreview();
    window_.Panels().PreviewPane().hide();
    return;
  }
  if (now || settings_.msecInPreview <= 0) {
    timer_->stop();
    markPhase_ = false;
    if (key == previewedKey_ && key >= 0 && !window_.Panels().PreviewPane().isHidden()) return;
    LoadPreview(key);
    AfterLoad();
    return;
  }
  markPhase_ = false;
  pendingKey_ = key;
  timer_->start(settings_.msecInPreview);
}

// markPhase_ tells which delay ran out. The mark delay marks the mail read; the preview delay
// loads pendingKey_ and may then start the mark delay.
void TMailPreview::TimerFired() {
  if (markPhase_) {
    markPhase_ = false;
    MarkPreviewedRead();
    return;
  }
  LoadPreview(pendingKey_);
  AfterLoad();
}

// Marking starts only when it is enabled and a mail is shown; msecAsRead of 0 or less marks at
// once. Because the timer is shared, ShowPreview clears markPhase_ before restarting it.
void TMailPreview::AfterLoad() {
  if (!settings_.markRead || previewedKey_ < 0) return;
  if (settings_.msecAsRead > 0) {
    markPhase_ = true;
    timer_->start(settings_.msecAsRead);
  } else {
    MarkPreviewedRead();
  }
}

void TMailPreview::MarkPreviewedRead() {
  // Checked again when the timer fires, since the pane may have been hidden or marking switched
  // off during the delay.
  if (!settings_.markRead || previewedKey_ < 0 || window_.Panels().PreviewPane().isHidden()) return;
  const int64_t key = previewedKey_;
  Run([&] {
    TMDataTree& mails = store_.Dbi().TblEMail;
    // Marks only when the row still exists and is unread, so a mail already read is not written
    // again.
    if (mails.Locate(key) && mails.FieldByName(fld::Unread).AsBoolean()) MarkMail(mails, {key}, false);
  });
}

// A key of -1, or a mail that cannot be found, hides the pane. For the mail already shown only the
// pane is shown again, and the body and scroll position stay as they are. A new mail refills the
// priority strip, attachment button, header and body. Quote length comes from the viewport's
// current width, the font size and the DPI.
void TMailPreview::LoadPreview(int64_t key) {
  if (key < 0) {
    HidePreview();
    return;
  }
  try {
    std::optional<TShownMail> mail = ReadShownMail(store_.Dbi().TblEMail, key);
    if (!mail) {
      HidePreview();
      return;
    }
    // The pane may have been hidden by the user while the mail was read; then nothing is shown.
    if (window_.Panels().PreviewHiddenByUser()) return;
    window_.Panels().PreviewPane().show();
    if (key == previewedKey_) return;
    previewedKey_ = key;
    // The communication profile in use may have changed since the last mail.
    if (cfg_) settings_.autoServerImages = cfg_->CurrentCommProfile().AutoServerImages;
    retriever_->SetAutoLoad(settings_.autoServerImages);
    const QString prio = PriorityText(mail->priority);
    priority_->setText(prio);
    priority_->setVisible(!prio.isEmpty());
    attButton_->setVisible(mail->attachments);
    ShowMailHeader(*header_, *mail);
    header_->ClearSelection();
    body::TBodyLoadSettings look = settings_.body;
    look.maxQuoteLength = body::CharactersPerLine(body_->viewport()->width(), look.fontSize, logicalDpiX());
    body_->ShowBody(mail->format, std::move(mail->text), look, key);
  } catch (const std::exception&) {
    // A mail that cannot be read leaves the pane as it was.
  }
  // Also runs after a read error, so the commands match what is shown.
  UpdateActions();
}

// Release stops any body still being built and lets go of its pictures.
void TMailPreview::HidePreview() {
  window_.Panels().PreviewPane().hide();
  previewedKey_ = -1;
  body_->Release();
  UpdateActions();
}

void TMailPreview::UpdateActions() {
  getImages_->setEnabled(retriever_->HasWaitingImages());
  // Print follows the list's selection rather than the previewed mail, so several selected mails
  // can be printed.
  print_->setEnabled(!window_.SelectedMail().empty());
}

// Reloads the previewed mail's attachments each time the menu opens; each entry launches its
// attachment by index.
void TMailPreview::RebuildAttachmentMenu() {
  attMenu_->clear();
  TMTable* table = store_.Dbi().Main.tblAttachments.get();
  if (previewedKey_ < 0 || !table) return;
  Run([&] { attachments_->Load(*table, previewedKey_, settings_.vcardIsAtt); });
  for (int i = 0; i < attachments_->Count(); ++i) {
    // A menu entry's text: "&" of a file name is shown, not taken as a mnemonic.
    QString caption = QString::fromStdString(attachments_->Items(i).fileName);
    // E.g. "Q&A.pdf" becomes "Q&&A.pdf", which the menu shows as "Q&A.pdf".
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    attMenu_->addAction(attachments_->SmallIcon(i), caption, this,
                        [this, i] { LaunchWithErrors(*attachments_, i, &window_); });
  }
}

// The current mail folder is passed along with the addresses. chooseFolder passes a chooser that
// asks for the contacts folder; otherwise a default-constructed chooser is passed.
void TMailPreview::SaveContacts(const QString& addresses, bool chooseFolder) {
  const int64_t mailFolder = window_.CurrentFolder();
  Run([&] {
    contacts::SaveAddressesAsContacts(store_.Dbi(), mailFolder, addresses.toStdString(),
                                      chooseFolder ? contacts::ContactsFolderChooser(store_, &window_)
                                                   : contacts::TChooseContactsFolder());
  });
}

// Builds the body again for paper, with no quote colours and quotes limited to 80 characters
// whatever the window's width. Returns false when the mail cannot be read, otherwise the result of
// PrintMail.
bool TMailPreview::PrintMailTo(int64_t key, QPrinter& printer) {
  const std::optional<TShownMail> mail = ReadShownMail(store_.Dbi().TblEMail, key);
  if (!mail) return false;
  body::Document doc;
  body::TBodyLoadSettings look = settings_.body;
  look.colorizeQuotes = false;
  look.maxQuoteLength = 80;
  body::LoadBodyDocument(doc, mail->format, mail->text, look);
  // The printed body has its own view: its pictures come through the
  // retriever as the preview's do, and are let go when printing ends.
  TMailBodyView view(*retriever_);
  // ShowDocument converts the whole body at once whatever its size, so the document is complete
  // before printing.
  view.ShowDocument(doc, key);
  const bool done = PrintMail(printer, *mail, view.Document());
  view.Release();
  return done;
}

// A mail that fails shows an error and printing goes on with the next one; the wait cursor is
// restored after the loop.
void TMailPreview::PrintSelectedMail() {
  const std::vector<int64_t> keys = window_.SelectedMail();
  if (keys.empty() || !ChoosePrinter) return;
  // The printer is chosen once; each mail is a print job of its own.
  std::unique_ptr<QPrinter> printer = ChoosePrinter();
  if (!printer) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int64_t key : keys)
    if (!PrintMailTo(key, *printer) && ShowError) ShowError(tr("The EMail could not be printed."));
  QApplication::restoreOverrideCursor();
}

// Returns the shown viewer, or nullptr when the mail or the attachment table is missing or a
// std::exception was thrown. The viewer is a child of the window, so the store-closing handler
// finds it and closes it.
TFrmMailView* TMailPreview::OpenViewer(int64_t key) {
  TFrmMailView* viewer = nullptr;
  Run([&] {
    TMTable* table = store_.Dbi().Main.tblAttachments.get();
    const std::optional<TShownMail> mail = ReadShownMail(store_.Dbi().TblEMail, key);
    if (!mail || !table) return;
    viewer = new TFrmMailView(*mail, *retriever_, *table, settings_, &window_);
    viewer->show();
  });
  return viewer;
}

}  // namespace velmor::ui::preview
