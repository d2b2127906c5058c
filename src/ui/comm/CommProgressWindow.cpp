/*
 * Builds the progress dialog and turns each transmitter progress event into label texts, bar
 * positions and log lines. Progress gets the words of an event from ProgressTexts and sets only
 * the labels whose text is non-empty, while the event kind alone decides how the two bars move.
 * ScaleBar and SetBar fit 64-bit counts into the bars' int range. Cancel is enabled from a
 * run-start event until the run ends or cancel is requested, and ResetIdle returns every label and
 * bar to the idle state.
 */
#include "ui/comm/CommProgressWindow.h"

#include "comm/CommErrors.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace velmor::ui::comm {

// One divisor fits total into an int and keeps the fraction: total 5,000,000,000 gives
// 5,000,000,000 / 2,147,483,647 + 1 = 3, so the maximum is 1,666,666,666 and done 2,500,000,000
// becomes 833,333,333. A non-positive total gives {0, 0}, and done is first clamped to 0..total.
TBarRange ScaleBar(int64_t done, int64_t total) {
  if (total <= 0) return {};
  if (done < 0) done = 0;
  if (done > total) done = total;
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  int64_t divisor = 1;
  if (total > kMax) divisor = total / kMax + 1;
  return {static_cast<int>(total / divisor), static_cast<int>(done / divisor)};
}

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QLabel* PlainLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // server names come from the accounts
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

void SetBar(QProgressBar& bar, int64_t done, int64_t total) {
  const TBarRange r = ScaleBar(done, total);
  // A bar whose maximum and minimum are both 0 is drawn by Qt as a busy indicator, so an empty
  // range shows an empty bar with maximum 1 instead.
  bar.setMaximum(r.maximum > 0 ? r.maximum : 1);
  bar.setValue(r.value);
}

}  // namespace

TCommProgressWindow::TCommProgressWindow(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("CommProgressWindow"));
  setWindowTitle(Q(commtext::kProgressCaption));
  lblHostName_ = PlainLabel(this);
  QFont bold = lblHostName_->font();
  bold.setBold(true);
  lblHostName_->setFont(bold);
  lblCurrentAction_ = PlainLabel(this);
  lblCurrentMsg_ = PlainLabel(this);
  prgsTotal_ = new QProgressBar(this);
  prgsMsg_ = new QProgressBar(this);
  for (QProgressBar* b : {prgsTotal_, prgsMsg_}) b->setTextVisible(false);
  lstLog_ = new QListWidget(this);
  lstLog_->setSelectionMode(QAbstractItemView::NoSelection);
  lstLog_->setFocusPolicy(Qt::NoFocus);
  btnCancel_ = new QPushButton(Q(commtext::kCancelButton), this);
  showBox_ = new QCheckBox(Q(commtext::kShowWindowBox), this);

  auto* form = new QFormLayout;
  form->addRow(lblHostName_);
  form->addRow(tr("Action:"), lblCurrentAction_);
  form->addRow(tr("Message:"), lblCurrentMsg_);
  form->addRow(tr("Total:"), prgsTotal_);
  form->addRow(tr("Current:"), prgsMsg_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCancel_);
  buttons->addStretch(1);
  auto* box = new QHBoxLayout;
  box->addStretch(1);
  box->addWidget(showBox_);
  box->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lstLog_, 1);
  layout->addLayout(buttons);
  layout->addLayout(box);

  connect(btnCancel_, &QPushButton::clicked, this, &TCommProgressWindow::RequestCancel);
  connect(showBox_, &QCheckBox::clicked, this, &TCommProgressWindow::showProgressToggled);
  ResetIdle();
  resize(460, 360);
}

void TCommProgressWindow::ResetIdle() {
  lblHostName_->setText(Q(commtext::kIdle));
  lblCurrentAction_->setText(Q(commtext::kNone));
  lblCurrentMsg_->setText(Q(commtext::kNone));
  SetBar(*prgsTotal_, 0, 0);
  SetBar(*prgsMsg_, 0, 0);
  btnCancel_->setEnabled(false);
}

void TCommProgressWindow::Log(const QString& line) {
  lstLog_->addItem(line);
  lstLog_->scrollToBottom();
}

void TCommProgressWindow::Progress(const TCommProgress& p, const std::string& host) {
  const std::string now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
  const TProgressTexts t = ProgressTexts(p, host, now);
  // Clearing comes before this event's own line is added, so the line of the event that clears
  // stays as the first one.
  if (t.ClearLog) lstLog_->clear();
  switch (p.Kind) {
    case pkRunStarted:
      btnCancel_->setEnabled(true);
      SetBar(*prgsTotal_, 0, 0);
      SetBar(*prgsMsg_, 0, 0);
      break;
    case pkPop3Started:
    case pkSmtpStarted:
      SetBar(*prgsTotal_, 0, 0);
      SetBar(*prgsMsg_, 0, 0);
      break;
    case pkPop3Receiving:
    case pkSmtpSending:
      // Only while data moves do the bars follow the event's counts: the session total and the
      // bytes of the current message.
      SetBar(*prgsTotal_, p.TotalDone, p.TotalExpected);
      SetBar(*prgsMsg_, p.MsgDone, p.MsgSize);
      break;
    case pkPop3Quitting:
    // Quitting empties the message bar but leaves the session bar where it stopped.
    case pkSmtpQuitting: SetBar(*prgsMsg_, 0, 0); break;
    default: break;
  }
  // Empty texts leave a label as it was, so an event that only moves the bars keeps the last host,
  // action and message.
  if (!t.Log.empty()) Log(Q(t.Log));
  if (!t.HostName.empty()) lblHostName_->setText(Q(t.HostName));
  if (!t.Action.empty()) lblCurrentAction_->setText(Q(t.Action));
  if (!t.Message.empty()) lblCurrentMsg_->setText(Q(t.Message));
  // The reset comes after the texts, so the end of a run always leaves idle labels and bars, while
  // its log line stays.
  if (p.Kind == pkRunEnded) ResetIdle();
}

void TCommProgressWindow::LogError(const std::string& text) { Log(Q(commtext::kLogErrorPrefix + text)); }

void TCommProgressWindow::RequestCancel() {
  Log(Q(commtext::kCancelRequested));
  lblHostName_->setText(Q(commtext::kShuttingDown));
  // Disabling the button keeps a second click from emitting cancelRequested again; the
  // shutting-down text stays until another event replaces it or the run ends.
  btnCancel_->setEnabled(false);
  emit cancelRequested();
}

void TCommProgressWindow::SetShowProgress(bool on) { showBox_->setChecked(on); }
bool TCommProgressWindow::ShowProgress() const { return showBox_->isChecked(); }
QString TCommProgressWindow::HostText() const { return lblHostName_->text(); }
QString TCommProgressWindow::ActionText() const { return lblCurrentAction_->text(); }
QString TCommProgressWindow::MessageText() const { return lblCurrentMsg_->text(); }
bool TCommProgressWindow::CancelEnabled() const { return btnCancel_->isEnabled(); }

QStringList TCommProgressWindow::LogLines() const {
  QStringList lines;
  for (int i = 0; i < lstLog_->count(); ++i) lines << lstLog_->item(i)->text();
  return lines;
}

void TCommProgressWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The signal follows the base handler, so listeners see the dialog already shown (or already
  // hidden in hideEvent).
  emit visibilityChanged(true);
}

void TCommProgressWindow::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  emit visibilityChanged(false);
}

}  // namespace velmor::ui::comm
