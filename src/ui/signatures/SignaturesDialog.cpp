/*
 * Runs the signatures dialog over a TSignatureList, which holds every row and does all writing.
 * The list widget selects a row, and ShowRow first saves the editor into the row shown so far,
 * then fills the title field and editor from the new row. Title edits go to the list at once,
 * while signature text goes only through TakeEditorText: on a row change, focus loss, Add or OK.
 * The loading_ flag keeps the list widget's own row signals from re-entering ShowRow while it is
 * refilled or moved in code. OK commits through the list and stays open on a title problem.
 */
#include "ui/signatures/SignaturesDialog.h"
#include "ui/DialogButtons.h"

#include "ui/Icons.h"
#include "ui/MailFont.h"
#include "ui/MenuLookup.h"
#include "ui/folders/PlainTextError.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QStyle>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The stored text (lines ending in CR LF) as the editor's plain text.
QString EditorText(const std::string& text) {
  QString t = Q(text);
  // Example: "Hi\r\nBob\r\n" becomes "Hi\nBob", and only one final line break is dropped.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (t.endsWith('\n')) t.chop(1);
  return t;
}

}  // namespace

TfrmSignatures::TfrmSignatures(const std::string& dataDir, const QFont& font, QWidget* parent)
    : QDialog(parent), list_(std::make_unique<TSignatureList>(dataDir)) {
  setObjectName(QStringLiteral("TfrmSignatures"));
  setWindowTitle(tr("Signatures"));
  // The default shows errors under the dialog's own caption. Tests may replace it.
  ShowError = [this](const QString& text) { folders::ShowPlainError(this, windowTitle(), text); };

  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* titleCaption = new QLabel(tr("Title"));
  left->addWidget(titleCaption);
  lstTitles = new QListWidget;
  lstTitles->setObjectName(QStringLiteral("lstTitles"));
  lstTitles->setMinimumWidth(150);
  lstTitles->setMaximumWidth(220);
  titleCaption->setBuddy(lstTitles);
  left->addWidget(lstTitles, 1);
  auto* rowButtons = new QHBoxLayout;
  btnAdd = new QPushButton(tr("&Add"));
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnDelete = new QPushButton(tr("&Delete"));
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  // Turning off autoDefault keeps Add and Delete from becoming the dialog's default button when
  // they have the focus.
  for (QPushButton* b : {btnAdd, btnDelete}) {
    b->setAutoDefault(false);
    rowButtons->addWidget(b);
  }
  left->addLayout(rowButtons);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  edTitle = new QLineEdit;
  edTitle->setObjectName(QStringLiteral("edTitle"));
  edTitle->setMaxLength(static_cast<int>(kMaxSignatureTitle));
  form->addRow(tr("&Title"), edTitle);
  right->addLayout(form);
  auto* sigCaption = new QLabel(tr("&Signature:"));
  right->addWidget(sigCaption);
  edSignature = new QTextEdit;
  edSignature->setObjectName(QStringLiteral("edSignature"));
  edSignature->setAcceptRichText(false);
  edSignature->document()->setDefaultFont(font);
  edSignature->setMinimumSize(320, 160);
  // Lets eventFilter see the editor losing the focus, which is one of the points where its text
  // reaches the list.
  edSignature->installEventFilter(this);
  sigCaption->setBuddy(edSignature);
  right->addWidget(edSignature, 1);
  QDialogButtonBox* buttons = OkCancelButtons(*this, true);
  right->addWidget(buttons);
  top->addLayout(right, 1);

  // RefreshTitles and SelectRow change the current row themselves and set loading_, so only a row
  // the user picks reaches ShowRow here.
  connect(lstTitles, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!loading_) ShowRow(row);
  });
  // textEdited fires only on user typing, not on setText in ShowRow. When SetTitle refuses the
  // text, the list entry keeps its old title.
  connect(edTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (shown_ < 0 || !list_->SetTitle(static_cast<size_t>(shown_), text.toStdString())) return;
    if (QListWidgetItem* item = lstTitles->item(shown_)) item->setText(text);
  });
  connect(btnAdd, &QPushButton::clicked, this, [this] { Add(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });

  setTabOrder(lstTitles, btnAdd);
  setTabOrder(btnAdd, btnDelete);
  setTabOrder(btnDelete, edTitle);
  setTabOrder(edTitle, edSignature);
  // Shows the first signature, or empty fields when there is none, because SelectRow clamps 0 to
  // -1 on an empty list.
  RefreshTitles();
  SelectRow(0);
  resize(600, 360);
}

TfrmSignatures::~TfrmSignatures() = default;

int TfrmSignatures::CurrentRow() const { return shown_; }

void TfrmSignatures::RefreshTitles() {
  // clear() and addItem() change the current row, and loading_ stops that from reaching ShowRow.
  loading_ = true;
  lstTitles->clear();
  for (const TSignatureRow& r : list_->Rows()) {
    auto* item = new QListWidgetItem(Q(r.title));
    lstTitles->addItem(item);
  }
  loading_ = false;
}

void TfrmSignatures::SelectRow(int row) {
  // Example: with 3 rows, row 5 becomes 2, and with no rows any row becomes -1, which ShowRow
  // treats as nothing shown.
  if (row >= lstTitles->count()) row = lstTitles->count() - 1;
  loading_ = true;
  lstTitles->setCurrentRow(row);
  loading_ = false;
  ShowRow(row);
}

void TfrmSignatures::ShowRow(int row) {
  // This must run before shown_ changes, so unsaved editor text goes into the row that was shown,
  // not the new one.
  TakeEditorText();
  shown_ = row;
  btnDelete->setEnabled(list_->CanDelete() && row >= 0);
  loading_ = true;
  if (row < 0 || static_cast<size_t>(row) >= list_->Rows().size()) {
    shown_ = -1;
    edTitle->clear();
    edSignature->clear();
    loading_ = false;
    return;
  }
  const TSignatureRow& r = list_->Rows()[static_cast<size_t>(row)];
  edTitle->setText(Q(r.title));
  edTitle->setEnabled(!r.readOnly);
  edSignature->setPlainText(EditorText(r.text));
  edSignature->setReadOnly(r.readOnly);
  QPalette pal = edSignature->palette();
  pal.setColor(QPalette::Text, r.readOnly ? QColor(Qt::gray) : QColor(Qt::black));
  edSignature->setPalette(pal);
  // Loading the text must not count as an edit, or the next TakeEditorText would write it back
  // unchanged.
  edSignature->document()->setModified(false);
  loading_ = false;
}

void TfrmSignatures::TakeEditorText() {
  // Nothing is written when no row is shown or the text was not changed since it was loaded or
  // last taken.
  if (shown_ < 0 || !edSignature->document()->isModified()) return;
  list_->SetText(static_cast<size_t>(shown_), edSignature->toPlainText().toStdString());
  edSignature->document()->setModified(false);
}

bool TfrmSignatures::eventFilter(QObject* watched, QEvent* event) {
  // The base filter's answer is returned, so the focus event still reaches the editor.
  if (watched == edSignature && event->type() == QEvent::FocusOut) TakeEditorText();
  return QDialog::eventFilter(watched, event);
}

void TfrmSignatures::Add() {
  TakeEditorText();
  const size_t row = list_->Add();
  RefreshTitles();
  // The text was just taken, so with shown_ at -1 ShowRow's TakeEditorText writes nothing into the
  // row index it had.
  shown_ = -1;
  SelectRow(static_cast<int>(row));
  edTitle->setFocus();
}

void TfrmSignatures::DeleteCurrent() {
  if (shown_ < 0 || !list_->CanDelete()) return;
  const size_t next = list_->Delete(static_cast<size_t>(shown_));
  shown_ = -1;  // the row and its editor text are gone
  RefreshTitles();
  // Delete's returned index goes through SelectRow's clamp, so deleting the last row shows the one
  // before it.
  SelectRow(static_cast<int>(next));
}

void TfrmSignatures::accept() {
  // The editor may still have the focus with unsaved text, so it is taken before Commit.
  TakeEditorText();
  const TSignatureCommitResult result = list_->Commit();
  // A single problem keeps the dialog open on the offending row with its title field focused.
  if (result.problem) {
    SelectRow(static_cast<int>(result.problem->row));
    edTitle->setFocus();
    ShowError(Q(result.problem->message));
    return;
  }
  // Failures are reported, but the dialog still closes.
  if (!result.failures.empty()) {
    QStringList lines;
    for (const TSignatureProblem& p : result.failures) lines << Q(p.message);
    ShowError(lines.join('\n'));
  }
  QDialog::accept();
}

void TfrmSignatures::EditSignatures(const std::string& dataDir, const TCfg* cfg, QWidget* parent) {
  try {
    // The constructor may throw while loading the signatures. The error is then shown with the
    // caption "Signatures" and no dialog opens.
    TfrmSignatures dialog(dataDir, NewMailFont(cfg), parent);
    dialog.exec();
  } catch (const std::exception& e) {
    folders::ShowPlainError(parent, QObject::tr("Signatures"), Q(e.what()));
  }
}

QAction* AddSignaturesCommand(QMainWindow& window, const TCfg& cfg, const std::string& dataDir) {
  auto* a = new QAction(ThemeIcon({"document-edit", "accessories-text-editor"}, QStyle::SP_FileDialogDetailedView),
                        QObject::tr("&Signatures..."), &window);
  a->setObjectName(QStringLiteral("Signatures"));
  // dataDir is copied into the lambda, but window and cfg are held by reference and must outlive
  // the action.
  QObject::connect(a, &QAction::triggered, &window,
                   [&window, &cfg, dataDir] { TfrmSignatures::EditSignatures(dataDir, &cfg, &window); });
  window.addAction(a);
  // The action goes into the window's menu found under the name "&Configure".
  MenuNamed(window, QObject::tr("&Configure")).addAction(a);
  return a;
}

}  // namespace velmor::ui
