/*
 * Edits the properties of one folder. The constructor loads them and builds only the widgets that
 * apply to the folder's kind: mail folders get account, To, move, keyword and support-folder rows;
 * bin folders get the empty-on-close box; every other kind gets only the name. Edited copies the
 * widget values back over the loaded properties. accept validates the result, asks about each
 * support folder being removed, and stores it. Confirm, ChooseFolder and ShowError are assigned
 * here and are the only ways the dialog asks, chooses or reports. ShowFolderProperties creates the
 * dialog and shows it only when the folder was loaded.
 */
#include "ui/properties/FolderPropsDialog.h"
#include "ui/DialogButtons.h"

#include "platform/EVelmor.h"
#include "store/DBI.h"
#include "store/StoreSchema.h"
#include "ui/FolderSelectDialog.h"
#include "ui/StoreSignals.h"
#include "ui/contacts/ContactsSelector.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/folders/PlainTextError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TFrmFolderProps::TFrmFolderProps(TStoreSignals& store, int64_t folder, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("TFrmFolderProps"));
  setWindowTitle(tr("Folder properties"));
  // The question is shown as plain text; only Yes returns true.
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  ChooseFolder = [this](int64_t current) {
    return TFolderSelectDialog::Choose(store_, current, tr("Select a folder"), this);
  };
  ShowError = [this](const QString& text) { folders::ShowPlainError(this, windowTitle(), text); };

  TStoreDb& db = store_.Dbi().DTMain.Db();
  // When the folder cannot be loaded, loaded_ is empty and the widgets are built from default
  // properties. ShowFolderProperties then does not show the dialog, and accept rejects it.
  loaded_ = LoadFolderProps(db, folder);
  const TFolderProps props = loaded_.value_or(TFolderProps{});

  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EdName = new QLineEdit(Q(props.name));
  EdName->setObjectName(QStringLiteral("EdName"));
  EdName->setMaxLength(static_cast<int>(kMaxFolderNameLength));
  form->addRow(tr("&Name"), EdName);
  top->addLayout(form);

  if (props.IsMailFolder()) {
    accounts_ = AccountChoices(db);
    cmbDefAccount = new QComboBox;
    cmbDefAccount->setObjectName(QStringLiteral("cmbDefAccount"));
    // With more than one account, index 0 is "[Default]" and account n sits at index n+1; Edited
    // undoes this with i-1. For example, the second of three accounts is at index 2.
    if (accounts_.size() > 1) {
      cmbDefAccount->addItem(tr("[Default]"));
      for (const TAccountChoice& a : accounts_) cmbDefAccount->addItem(Q(a.caption));
      const std::optional<size_t> chosen = ChosenAccount(accounts_, props.defAccount);
      // A stored account that matches none of the choices selects "[Default]".
      cmbDefAccount->setCurrentIndex(chosen ? static_cast<int>(*chosen) + 1 : 0);
      form->addRow(tr("&Default account"), cmbDefAccount);
      lblDefAccount = qobject_cast<QLabel*>(form->labelForField(cmbDefAccount));
    } else {
      // One account or none: nothing to choose; the box holds that account.
      for (const TAccountChoice& a : accounts_) cmbDefAccount->addItem(Q(a.caption));
      // The box is not in any layout, so it is parented here to be deleted with the dialog; it
      // only holds the single account for Edited.
      cmbDefAccount->setParent(this);
      cmbDefAccount->hide();
    }

    CEdEditTo = new editor::TMContactsEditBox(db);
    CEdEditTo->setObjectName(QStringLiteral("CEdEditTo"));
    CEdEditTo->SetFolder(folder);
    CEdEditTo->setText(Q(props.defTo));
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(CEdEditTo, 1);
    auto* selectTo = new QPushButton(tr("Select..."));
    selectTo->setObjectName(QStringLiteral("BtnSelectTo"));
    selectTo->setAutoDefault(false);
    // The selector writes the chosen contacts into the To field of CEdEditTo.
    connect(selectTo, &QPushButton::clicked, this, [this, folder] {
      contacts::TfrmContactsSelector::Run(store_.Dbi().DTMain.Db(), folder, CEdEditTo, nullptr, nullptr,
                                          contacts::TfrmContactsSelector::FieldTo, this);
    });
    toRow->addWidget(selectTo);
    form->addRow(tr("Default &To"), toRow);
    // The row's field is a layout, so the label would have no buddy; pointing it at the edit box
    // makes the "&To" mnemonic focus it.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(toRow))) label->setBuddy(CEdEditTo);

    chkDontAddToRR = new QCheckBox(tr("Do not add &incoming EMail to Recently Received"));
    chkDontAddToRR->setObjectName(QStringLiteral("chkDontAddToRR"));
    chkDontAddToRR->setChecked(props.dontAddToRR);
    top->addWidget(chkDontAddToRR);

    auto* moveRow = new QHBoxLayout;
    chkMoveSendMail = new QCheckBox(tr("&Move send EMail to:"));
    chkMoveSendMail->setObjectName(QStringLiteral("chkMoveSendMail"));
    chkMoveSendMail->setChecked(props.moveSendMail);
    BtnMoveFolder = new QPushButton;
    BtnMoveFolder->setObjectName(QStringLiteral("BtnMoveFolder"));
    BtnMoveFolder->setAutoDefault(false);
    BtnMoveFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    moveRow->addWidget(chkMoveSendMail);
    moveRow->addWidget(BtnMoveFolder, 1);
    top->addLayout(moveRow);
    // The chosen folder is kept in moveTo_; the button only displays it.
    moveTo_ = props.moveToFolder;
    ShowMoveTarget();
    // The button is enabled only while the box is checked, at first and after every toggle.
    BtnMoveFolder->setEnabled(props.moveSendMail);
    connect(chkMoveSendMail, &QCheckBox::toggled, BtnMoveFolder, &QWidget::setEnabled);
    connect(BtnMoveFolder, &QPushButton::clicked, this, [this] {
      // Cancelling the chooser (nullopt) keeps the previous target.
      if (const std::optional<int64_t> chosen = ChooseFolder(moveTo_)) {
        moveTo_ = *chosen;
        ShowMoveTarget();
      }
    });

    grpKeywords = new QGroupBox(tr("Folder keywords"));
    auto* kw = new QFormLayout(grpKeywords);
    EdKeywords = new QLineEdit(Q(props.keywords));
    EdKeywords->setObjectName(QStringLiteral("EdKeywords"));
    kw->addRow(tr("&Keywords"), EdKeywords);
    chkDelKeywords = new QCheckBox(tr("&Remove keywords from incoming EMail"));
    chkDelKeywords->setObjectName(QStringLiteral("chkDelKeywords"));
    chkDelKeywords->setChecked(props.delKeywords);
    chkAddKeywords = new QCheckBox(tr("&Add keywords to outgoing EMail"));
    chkAddKeywords->setObjectName(QStringLiteral("chkAddKeywords"));
    chkAddKeywords->setChecked(props.addKeywords);
    kw->addRow(chkDelKeywords);
    kw->addRow(chkAddKeywords);
    top->addWidget(grpKeywords);

    // When support folders are not offered, grpHasOwn stays null, and Edited leaves those three
    // flags as loaded.
    if (props.OffersSupportFolders()) {
      grpHasOwn = new QGroupBox(tr("Has it's own:"));
      auto* own = new QHBoxLayout(grpHasOwn);
      auto make = [&](const char* name, const QString& text, bool on) {
        auto* c = new QCheckBox(text);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        own->addWidget(c);
        return c;
      };
      ChkHasContactsFolder = make("ChkHasContactsFolder", tr("&Contacts folder"), props.hasContacts);
      ChkHasTrashcan = make("ChkHasTrashcan", tr("Recycle &bin"), props.hasBin);
      ChkHasRulesFolder = make("ChkHasRulesFolder", tr("R&ules folder"), props.hasRules);
      own->addStretch();
      top->addWidget(grpHasOwn);
    }
  } else if (props.recType == rtBinFolder) {
    chkEmptyTrash = new QCheckBox(tr("&Empty contence on close"));
    chkEmptyTrash->setObjectName(QStringLiteral("chkEmptyTrash"));
    chkEmptyTrash->setChecked(props.emptyTrash);
    top->addWidget(chkEmptyTrash);
  }

  top->addStretch();
  QDialogButtonBox* buttons = OkCancelButtons(*this, true);
  top->addWidget(buttons);
  // The window is as high as the parts shown.
  setMinimumWidth(440);
  adjustSize();
  // The height is fixed to the widgets actually created, so a bin folder's dialog is lower than a
  // mail folder's; only the width can change.
  setFixedHeight(sizeHint().height());
}

void TFrmFolderProps::ShowMoveTarget() {
  // A target of 0 or less, or a folder with no path text, is shown as "(none)".
  const std::string path = moveTo_ > 0 ? FolderPathText(store_.Dbi().DTMain.Db(), moveTo_) : std::string();
  // A folder name is text, never a mnemonic: "&" is doubled on the button.
  BtnMoveFolder->setText(path.empty() ? tr("(none)") : Q(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

TFolderProps TFrmFolderProps::Edited() const {
  // Starting from the loaded properties keeps every field that has no widget here at its stored
  // value.
  TFolderProps p = loaded_.value_or(TFolderProps{});
  // The name is trimmed, so a name of only spaces counts as empty in accept.
  p.name = EdName->text().trimmed().toStdString();
  if (p.IsMailFolder()) {
    if (accounts_.size() > 1) {
      const int i = cmbDefAccount->currentIndex();
      // "[Default]" (index 0) stores an empty account.
      p.defAccount = i > 0 ? accounts_[static_cast<size_t>(i - 1)].address : std::string();
    } else {
      // With one account its address is stored; with none, an empty string.
      p.defAccount = accounts_.empty() ? std::string() : accounts_.front().address;
    }
    p.defTo = CEdEditTo->text().toStdString();
    p.dontAddToRR = chkDontAddToRR->isChecked();
    p.moveSendMail = chkMoveSendMail->isChecked();
    p.moveToFolder = moveTo_;
    p.keywords = EdKeywords->text().toStdString();
    p.delKeywords = chkDelKeywords->isChecked();
    p.addKeywords = chkAddKeywords->isChecked();
    if (grpHasOwn) {
      p.hasContacts = ChkHasContactsFolder->isChecked();
      p.hasBin = ChkHasTrashcan->isChecked();
      p.hasRules = ChkHasRulesFolder->isChecked();
    }
  } else if (chkEmptyTrash) {
    p.emptyTrash = chkEmptyTrash->isChecked();
  }
  return p;
}

void TFrmFolderProps::accept() {
  // Without loaded properties nothing is written and the dialog closes as rejected.
  if (!loaded_) {
    QDialog::reject();
    return;
  }
  TFolderProps edited = Edited();
  if (edited.name.empty()) {
    // The dialog stays open with the focus on the name, so the user can correct it.
    ShowError(tr("A folder name cannot be empty."));
    EdName->setFocus();
    return;
  }
  try {
    // Every question is asked before anything is written; No keeps the
    // support folder and its contents.
    for (TSupportKind kind : SupportFoldersToRemove(store_.Dbi().DTMain.Db(), edited)) {
      const QString what = tr(SupportKindText(kind));
      if (!Confirm(tr("Are you sure you want to remove this %1 and its contents from your system ?").arg(what)))
        edited.Has(kind) = true;
    }
    StoreFolderProps(store_.Dbi().TblEMail, edited);
  } catch (const std::exception& e) {
    // On an exception the error is shown and the dialog stays open.
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  QDialog::accept();
}

bool TFrmFolderProps::ShowFolderProperties(TStoreSignals& store, int64_t folder, QWidget* parent) {
  TFrmFolderProps dialog(store, folder, parent);
  // false without showing anything when the folder could not be loaded; otherwise true only when
  // OK stored the properties.
  if (!dialog.Loaded()) return false;
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace velmor::ui
