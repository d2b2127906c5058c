/*
 * Builds the font bar's three combo boxes and the "Font properties" dialog. A TEWPComboBox
 * rebuilds its items in Refill from its function and mode, and every setter calls Refill. Each
 * item's data holds the value that ChosenFormat later turns into a one-attribute character format.
 * ShowFormat maps the caret's format to an item through IndexFor while showing_ is raised, so
 * mirroring the caret never reaches OnApply; only a user's pick does. TFrmFontDialog copies the
 * item texts of the editor's font and size boxes and keeps references to those boxes, whose item
 * data it reads by row, so the boxes must outlive the dialog and must not be refilled while it is
 * open.
 */
#include "ui/editor/FormatBoxes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace velmor::ui::editor {

namespace {

// Height of every item's size hint, applied to each item at the end of Refill.
constexpr int kItemHeight = 15;

// Draws a 13×13 white pixmap with a square filled in c and outlined in black; with a pen,
// drawRect(0, 0, 12, 12) covers pixels 0 to 12, so the outline fits the pixmap exactly.
QIcon Swatch(const QColor& c) {
  QPixmap p(13, 13);
  p.fill(Qt::white);
  QPainter painter(&p);
  painter.setPen(Qt::black);
  painter.setBrush(c);
  painter.drawRect(0, 0, 12, 12);
  return QIcon(p);
}

}  // namespace

// The base font is always first, even when it is not installed, and add compares names
// case-insensitively, so a base of "Arial" keeps an installed "arial" out. In basic mode the break
// stops at the first installed name containing each wanted text, even when that name is already
// listed. With installed {"Arial Black", "Arial"}, "arial" picks "Arial Black".
QStringList FontItems(const QString& baseFont, const QStringList& installed, bool onlyBasic) {
  QStringList out{baseFont};
  auto add = [&](const QString& name) {
    if (!out.contains(name, Qt::CaseInsensitive)) out << name;
  };
  if (onlyBasic) {
    for (const char* wanted : {"arial", "times", "courier new", "sans serif", "tahoma"})
      for (const QString& f : installed)
        if (f.toLower().contains(QLatin1String(wanted))) {
          add(f);
          break;
        }
  } else {
    for (const QString& f : installed)
      if (f.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) add(f);
  }
  return out;
}

bool IsFixedFontName(const QString& name) { return name.contains(QLatin1String("courier"), Qt::CaseInsensitive); }

// With base 10: size 7 gives 0, 8 gives 1, 12.9 gives 1 and 13 gives 2. The bounds match the
// values Refill stores for "Small" (base − 3) and "Big" (base + 3), so those values map back to
// their own items.
int EnrichedSizeIndex(double size, int baseSize) {
  if (size <= baseSize - 3) return 0;
  if (size < baseSize + 3) return 1;
  return 2;
}

// Built once on first call. The list's order is the colour box's item order, so IndexFor can use
// indexOf as an item index.
const QList<QColor>& SwatchColours() {
  static const QList<QColor> colours{
      QColor(0, 0, 0),     QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(0, 0, 255),
      QColor(0, 255, 255), QColor(255, 0, 255),   QColor(128, 128, 128), QColor(0, 255, 0),
      QColor(128, 0, 0),   QColor(0, 0, 128),     QColor(128, 128, 0),   QColor(128, 0, 128),
      QColor(192, 192, 192), QColor(0, 128, 128), QColor(255, 255, 0),   QColor(255, 255, 255)};
  return colours;
}

// The activated signal comes only from user picks, and showing_ is checked as well, so
// programmatic index changes never call OnApply. Refill runs last so the box has items before its
// first use.
TEWPComboBox::TEWPComboBox(TEWPFunction function, QWidget* parent) : QComboBox(parent), function_(function) {
  setMaxVisibleItems(16);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (!showing_ && OnApply) OnApply(ChosenFormat());
  });
  Refill();
}

void TEWPComboBox::SetAbstractFonts(bool abstract) {
  abstract_ = abstract;
  Refill();
}

void TEWPComboBox::SetOnlyBasicFonts(bool basic) {
  onlyBasic_ = basic;
  Refill();
}

void TEWPComboBox::SetBase(const QString& font, int size) {
  baseFont_ = font;
  baseSize_ = size;
  Refill();
}

// showing_ is raised during the rebuild and then set back to its earlier value, not simply
// cleared. Item data is the family name (or kFixedFontName) for fonts, an int point size for
// sizes, and a QColor for colours; ChosenFormat reads exactly these.
void TEWPComboBox::Refill() {
  const bool wasShowing = showing_;
  showing_ = true;
  clear();
  int width = 0;
  switch (function_) {
    case ewpcFontType:
      if (abstract_) {
        addItem(tr("Proportional"), baseFont_);
        setItemData(0, QFont(baseFont_), Qt::FontRole);
        addItem(tr("Fixed"), QString::fromLatin1(kFixedFontName));
        setItemData(1, QFont(QString::fromLatin1(kFixedFontName)), Qt::FontRole);
        width = 82;
      } else {
        // The list includes the installed families, filtered by onlyBasic_, with the base font
        // first.
        for (const QString& f : FontItems(baseFont_, QFontDatabase::families(), onlyBasic_)) addItem(f, f);
        width = 120;
      }
      break;
    case ewpcFontSize:
      if (abstract_) {
        addItem(tr("Small"), baseSize_ - 3);
        addItem(tr("Normal"), baseSize_);
        addItem(tr("Big"), baseSize_ + 3);
        width = 59;
      } else {
        // 67 items, so a size s sits at index s − 6 (10 pt is index 4).
        for (int s = 6; s <= 72; ++s) addItem(QString::number(s), s);
        width = 40;
      }
      break;
    case ewpcColor:
      for (const QColor& c : SwatchColours()) addItem(Swatch(c), QString(), c);
      width = 37;
      break;
  }
  // Gives every item the same height; the width of 0 leaves the width to the style.
  for (int i = 0; i < count(); ++i) setItemData(i, QSize(0, kItemHeight), Qt::SizeHintRole);
  // The given widths, grown where the style's arrow and the texts need more.
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMinimumWidth(width);
  // Index 0 is the base font, "Proportional", "Small", 6 pt or black, depending on function and
  // mode. ShowFormat sets the real choice afterwards.
  setCurrentIndex(0);
  showing_ = wasShowing;
}

// For fonts, a format without a family counts as the base font. In enriched mode, any name
// containing "courier" gives "Fixed". Otherwise the family is matched case-insensitively, and −1
// is returned when it is not listed. For sizes, an unset or zero size counts as the base size. The
// colour case never returns −1: a missing foreground or an unlisted colour falls back to index 0.
int TEWPComboBox::IndexFor(const QTextCharFormat& format) const {
  switch (function_) {
    case ewpcFontType: {
      const QStringList families = format.fontFamilies().toStringList();
      const QString family = families.isEmpty() ? baseFont_ : families.first();
      if (abstract_) return IsFixedFontName(family) ? 1 : 0;
      for (int i = 0; i < count(); ++i)
        if (itemData(i).toString().compare(family, Qt::CaseInsensitive) == 0) return i;
      return -1;
    }
    case ewpcFontSize: {
      const double size = format.fontPointSize() > 0 ? format.fontPointSize() : baseSize_;
      // In HTML mode the size is rounded before the lookup: 10.4 becomes 10 at index 4, while 80
      // is not listed and gives −1.
      return abstract_ ? EnrichedSizeIndex(size, baseSize_) : findData(static_cast<int>(std::lround(size)));
    }
    case ewpcColor: {
      if (!format.hasProperty(QTextFormat::ForegroundBrush)) return 0;
      // The colour is converted to RGB before comparing, so a colour stored in another spec can
      // still match its swatch.
      return std::max(0, static_cast<int>(SwatchColours().indexOf(format.foreground().color().toRgb())));
    }
  }
  // Reached only for a function_ value outside the enum.
  return -1;
}

// IndexFor may give −1, which leaves the box with no current item; ChosenFormat then yields an
// empty format.
void TEWPComboBox::ShowFormat(const QTextCharFormat& format) {
  showing_ = true;
  setCurrentIndex(IndexFor(format));
  showing_ = false;
}

// Sets only one property, so merging the result into the selection changes just that attribute and
// keeps the others.
QTextCharFormat TEWPComboBox::ChosenFormat() const {
  QTextCharFormat f;
  if (currentIndex() < 0) return f;
  const QVariant v = currentData();
  switch (function_) {
    case ewpcFontType: f.setFontFamilies(QStringList{v.toString()}); break;
    case ewpcFontSize: f.setFontPointSize(v.toInt()); break;
    case ewpcColor: f.setForeground(v.value<QColor>()); break;
  }
  return f;
}

// ---------------------------------------------------------------- font dialog

TFrmFontDialog::TFrmFontDialog(const TEWPComboBox& fonts, const TEWPComboBox& sizes, const QTextCharFormat& start,
                               QWidget* parent)
    : QDialog(parent), fontBox_(fonts), sizeBox_(sizes) {
  // Row i of each list is item i of the editor's box; Format reads itemData from those boxes by
  // row, so the lists must not be reordered. The colour box is the dialog's own, and its OnApply
  // is never set, so picking a colour only updates the sample.
  setWindowTitle(tr("Font properties"));
  auto* grid = new QGridLayout(this);
  fonts_ = new QListWidget;
  sizes_ = new QListWidget;
  for (int i = 0; i < fonts.count(); ++i) fonts_->addItem(fonts.itemText(i));
  for (int i = 0; i < sizes.count(); ++i) sizes_->addItem(sizes.itemText(i));
  auto* fontLabel = new QLabel(tr("&Font:"));
  fontLabel->setBuddy(fonts_);
  auto* sizeLabel = new QLabel(tr("&Size:"));
  sizeLabel->setBuddy(sizes_);
  colour_ = new TEWPComboBox(ewpcColor);
  bold_ = new QCheckBox(tr("&Bold"));
  italic_ = new QCheckBox(tr("&Italic"));
  underline_ = new QCheckBox(tr("&Underlined"));
  sample_ = new QLabel;
  sample_->setTextFormat(Qt::PlainText);
  sample_->setMinimumHeight(48);
  sample_->setFrameShape(QFrame::StyledPanel);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(fontLabel, 0, 0);
  grid->addWidget(sizeLabel, 0, 1);
  // The font and size lists span rows 1 to 4, beside the colour box and the three check boxes.
  grid->addWidget(fonts_, 1, 0, 4, 1);
  grid->addWidget(sizes_, 1, 1, 4, 1);
  grid->addWidget(colour_, 1, 2);
  grid->addWidget(bold_, 2, 2);
  grid->addWidget(italic_, 3, 2);
  grid->addWidget(underline_, 4, 2);
  grid->addWidget(sample_, 5, 0, 1, 3);
  grid->addWidget(buttons, 6, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Start from the caret's attributes, as the boxes show them.
  fonts_->setCurrentRow(std::max(0, fonts.IndexFor(start)));
  // A −1 from IndexFor falls back to the first row, so both lists always start with a selection.
  sizes_->setCurrentRow(std::max(0, sizes.IndexFor(start)));
  colour_->ShowFormat(start);
  // Any weight from DemiBold (600) upward counts as bold.
  bold_->setChecked(start.fontWeight() >= QFont::DemiBold);
  italic_->setChecked(start.fontItalic());
  underline_->setChecked(start.fontUnderline());
  for (QListWidget* l : {fonts_, sizes_}) connect(l, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
  for (QCheckBox* c : {bold_, italic_, underline_}) connect(c, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(colour_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
  UpdateSample();
}

// Weight, italic and underline are always set, so OK overwrites all three in the selection; a
// DemiBold start that left Bold checked comes back as Bold. Family and size are left unset only
// when their list has no current row.
QTextCharFormat TFrmFontDialog::Format() const {
  QTextCharFormat f;
  const int font = fonts_->currentRow(), size = sizes_->currentRow();
  if (font >= 0) f.setFontFamilies(QStringList{fontBox_.itemData(font).toString()});
  if (size >= 0) f.setFontPointSize(sizeBox_.itemData(size).toInt());
  f.merge(colour_->ChosenFormat());
  f.setFontWeight(bold_->isChecked() ? QFont::Bold : QFont::Normal);
  f.setFontItalic(italic_->isChecked());
  f.setFontUnderline(underline_->isChecked());
  return f;
}

// The sample shows the chosen family's name, drawn in the chosen font, size, style and colour.
void TFrmFontDialog::UpdateSample() {
  const QTextCharFormat f = Format();
  QFont font = f.font();
  sample_->setFont(font);
  QPalette p = sample_->palette();
  p.setColor(QPalette::WindowText, f.foreground().color());
  sample_->setPalette(p);
  sample_->setText(fonts_->currentItem() ? fonts_->currentItem()->text() : QString());
}

}  // namespace velmor::ui::editor
