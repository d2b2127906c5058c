/*
 * Builds a dialog with a caption band showing the current page's title and picture, a fixed-width
 * watermark column beside a stack of pages, and a row of Previous, Next, Cancel and Done buttons.
 * AddPage appends to the stacked widget and to titles_ and pictures_, so the three stay indexed
 * alike. SetCurrentPage is the one place that switches page: it refreshes the caption band,
 * re-evaluates Previous and Next, and then calls OnPageChanged. Previous and Next are enabled only
 * while pageButtons_ allows it and a neighbouring page exists. Done starts disabled until the
 * wizard calls SetDoneEnabled; Done accepts the dialog and Cancel rejects it.
 */
#include "ui/wizard/WizardFrame.h"

#include "ui/panels/GraphicTextViewer.h"
#include "ui/start/Logo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {
constexpr int kWatermarkWidth = 150;
constexpr int kPictureSize = 48;
}  // namespace

TWizardFrame::TWizardFrame(QWidget* parent) : QDialog(parent) {
  // The caption band: the page's title on the left, its picture on the right.
  auto* band = new QFrame(this);
  band->setObjectName(QStringLiteral("wizardCaption"));
  // Without auto-fill the Window colour set below would not be painted, and the band would show
  // the dialog's background.
  band->setAutoFillBackground(true);
  QPalette bandPalette = band->palette();
  // Paints the band in the Base colour, the one used behind text fields, so it stands apart from
  // the dialog background.
  bandPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
  band->setPalette(bandPalette);
  title_ = new QLabel(band);
  title_->setObjectName(QStringLiteral("wizardTitle"));
  // Plain text keeps a title containing "<" or "&" from being read as markup.
  title_->setTextFormat(Qt::PlainText);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  // Scales the inherited size, e.g. a 10 pt font becomes 13 pt.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  title_->setFont(titleFont);
  picture_ = new QLabel(band);
  // Same size as the fallback logo AddPage creates, so every page's picture fills the label alike.
  picture_->setFixedSize(kPictureSize, kPictureSize);
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(12, 8, 12, 8);
  bandLayout->addWidget(title_, 1);
  bandLayout->addWidget(picture_);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* watermark = new QLabel(this);
  watermark->setObjectName(QStringLiteral("wizardWatermark"));
  // The pixmap is made exactly as wide as the label's fixed width; top alignment leaves any extra
  // height blank below it.
  watermark->setPixmap(VelmorWatermark(kWatermarkWidth, 360));
  watermark->setAlignment(Qt::AlignTop);
  watermark->setFixedWidth(kWatermarkWidth);
  pages_ = new QStackedWidget(this);
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(watermark);
  auto* pageBox = new QVBoxLayout;
  pageBox->setContentsMargins(12, 12, 12, 4);
  pageBox->addWidget(pages_);
  middle->addLayout(pageBox, 1);

  previous_ = new QPushButton(tr("&Previous"), this);
  next_ = new QPushButton(tr("&Next"), this);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  done_ = new QPushButton(tr("&Done"), this);
  previous_->setObjectName(QStringLiteral("previousButton"));
  next_->setObjectName(QStringLiteral("nextButton"));
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  done_->setObjectName(QStringLiteral("doneButton"));
  // With auto-default off, focusing one of these buttons does not make it the default, so Enter
  // keeps targeting Done.
  for (QPushButton* b : {previous_, next_, cancel_}) b->setAutoDefault(false);
  done_->setDefault(true);
  // Stays disabled until the wizard calls SetDoneEnabled(true); until then Enter presses nothing.
  done_->setEnabled(false);
  auto* buttonLine = new QFrame(this);
  buttonLine->setFrameShape(QFrame::HLine);
  buttonLine->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 4, 12, 12);
  // The stretch pushes all buttons to the right; the spacing after Next separates the navigation
  // pair from Cancel and Done.
  buttons->addStretch();
  for (QPushButton* b : {previous_, next_}) buttons->addWidget(b);
  buttons->addSpacing(12);
  for (QPushButton* b : {cancel_, done_}) buttons->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Zero spacing lets the band, separators and middle part touch; each part sets its own margins
  // instead.
  layout->setSpacing(0);
  layout->addWidget(band);
  layout->addWidget(line);
  layout->addLayout(middle, 1);
  layout->addWidget(buttonLine);
  layout->addLayout(buttons);

  // No bounds check here: on the first page this asks for -1, and with no pages Next asks for 0
  // while the count is 0, and SetCurrentPage ignores both.
  connect(previous_, &QPushButton::clicked, this, [this] { SetCurrentPage(CurrentPage() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { SetCurrentPage(CurrentPage() + 1); });
  // QDialog also maps Escape to reject, so Escape and Cancel end the dialog the same way.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  resize(640, 460);
}

int TWizardFrame::AddPage(QWidget* page, const QString& title, const QPixmap& picture) {
  // The stacked widget appends, so the index equals the previous count and matches the slot the
  // vectors get next.
  const int index = pages_->addWidget(page);
  titles_.push_back(title);
  // A null picture is replaced by the logo at the label's size, so every index has a pixmap to
  // show.
  pictures_.push_back(picture.isNull() ? VelmorLogo(kPictureSize) : picture);
  // The vectors are filled first, so this call can index them. The stack already shows its first
  // widget, but only SetCurrentPage fills the caption band and calls OnPageChanged(0).
  if (index == 0) SetCurrentPage(0);
  // Needed for later pages too: adding a second page while on page 0 turns Next on.
  UpdatePageButtons();
  return index;
}

int TWizardFrame::PageCount() const { return pages_->count(); }
int TWizardFrame::CurrentPage() const { return pages_->currentIndex(); }

void TWizardFrame::SetCurrentPage(int index) {
  // Out-of-range requests are dropped silently, which keeps the vector indexing below valid.
  if (index < 0 || index >= PageCount()) return;
  pages_->setCurrentIndex(index);
  title_->setText(titles_[static_cast<size_t>(index)]);
  picture_->setPixmap(pictures_[static_cast<size_t>(index)]);
  UpdatePageButtons();
  // The callback runs after the caption and buttons are updated; an empty std::function is
  // skipped.
  if (OnPageChanged) OnPageChanged(index);
}

void TWizardFrame::SetPageButtonsEnabled(bool enabled) {
  // Stored rather than applied once, so later page changes keep honouring it.
  pageButtons_ = enabled;
  UpdatePageButtons();
}

void TWizardFrame::SetDoneEnabled(bool enabled) { done_->setEnabled(enabled); }

void TWizardFrame::UpdatePageButtons() {
  // Example with three pages on page 2: Previous is enabled, and Next is not because 2 + 1 < 3
  // fails.
  previous_->setEnabled(pageButtons_ && CurrentPage() > 0);
  next_->setEnabled(pageButtons_ && CurrentPage() + 1 < PageCount());
}

TGraphicTextViewer* TWizardFrame::ExplanationText(const QString& text, QWidget* parent) {
  // The viewer is created with the given parent, which owns it; the caller still has to place it
  // in a page's layout.
  auto* viewer = new TGraphicTextViewer(parent);
  viewer->SetText(text);
  return viewer;
}

}  // namespace velmor::ui
