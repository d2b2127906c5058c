/*
 * Shows and edits a copy of a list's column layout and display settings. Each row in the column
 * list carries its kind, definition index, width text and date tag in custom item data roles.
 * KeepSelected writes the editor fields back into the shown row before the selection moves, and
 * ShowSelected loads the new row into the editors. The updating_ flag stops the signals raised by
 * these programmatic updates from writing back again. Layout rebuilds a TColLayout from the rows
 * in their shown order, and Display returns the edited display copy.
 */
#include "ui/lists/LayoutDialog.h"

#include "ui/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmor::ui::lists {

namespace {

// Custom data roles stored on each column row, starting at Qt::UserRole.
enum TItemRole { KindRole = Qt::UserRole, DefRole, WidthRole, TagRole };
enum TItemKind { IconItem = 0, TextItem = 1 };

// The stored colour form has red in the low byte. For example, 0xE7FFFF gives R 0xFF, G 0xFF, B
// 0xE7. ToStored is the inverse and drops alpha.
QColor FromStored(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
uint32_t ToStored(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace

// Uses the C locale so that day names and AM/PM stay in English on any system. For example, tag 0
// gives "4/16/2000" and tag 17 gives "16/4/00 3:08 PM".
QString TLayoutDialog::DateSample(int tag) {
  return QLocale::c().toString(QDateTime(QDate(2000, 4, 16), QTime(15, 8)),
                               QString::fromStdString(DateFormatOfTag(tag)));
}

TLayoutDialog::TLayoutDialog(const TColLayoutSet& set, const TColLayout& layout, const TEffectiveDisplay& effective,
                             const TEffectiveDisplay& inherited, bool mail, QWidget* parent)
    : QDialog(parent), set_(set), inherited_(inherited), display_(effective) {
  setWindowTitle(tr("Layout"));
  auto* tabs = new QTabWidget;

  // ---- Columns
  auto* columnsPage = new QWidget;
  columns_ = new QListWidget;
  columns_->setObjectName(QStringLiteral("Columns"));
  columns_->setDragDropMode(QAbstractItemView::InternalMove);
  columns_->setIconSize(QSize(24, TEMailListImageBuilder::kHeight));
  // All icon rows are added before all text rows. Entries whose definition index is out of range
  // get no row, so Layout later leaves them out.
  for (const TIconPos& p : layout.icons) {
    if (p.def < 0 || static_cast<size_t>(p.def) >= set_.icons.size()) continue;
    auto* item = new QListWidgetItem(QString::fromLatin1(set_.icons[static_cast<size_t>(p.def)].name), columns_);
    item->setData(KindRole, IconItem);
    item->setData(DefRole, p.def);
    // The picture the column shows for a received, high-priority, unread
    // mail with attachments, as a draft.
    item->setIcon(QIcon(QPixmap::fromImage(TEMailListImageBuilder::Part(p.def, 1 + 2 + 4 + 8 + 32))));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(p.visible ? Qt::Checked : Qt::Unchecked);
  }
  QPixmap empty(TEMailListImageBuilder::PartWidth(miDirection), TEMailListImageBuilder::kHeight);
  empty.fill(Qt::transparent);
  const QIcon blank(empty);
  for (const TColPos& p : layout.columns) {
    if (p.def < 0 || static_cast<size_t>(p.def) >= set_.columns.size()) continue;
    const TColDef& d = set_.columns[static_cast<size_t>(p.def)];
    auto* item = new QListWidgetItem(tr(d.caption), columns_);
    item->setIcon(blank);  // aligned with the icon rows
    item->setData(KindRole, TextItem);
    item->setData(DefRole, p.def);
    // The width is kept as text so that the edit box's contents round-trip unchanged; Layout
    // parses it.
    item->setData(WidthRole, QString::number(p.width));
    item->setData(TagRole, p.tag);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(p.visible ? Qt::Checked : Qt::Unchecked);
  }
  auto* up = new QPushButton(ThemeIcon({"go-up", "arrow-up"}, QStyle::SP_ArrowUp), QString());
  auto* down = new QPushButton(ThemeIcon({"go-down", "arrow-down"}, QStyle::SP_ArrowDown), QString());
  up->setObjectName(QStringLiteral("Up"));
  down->setObjectName(QStringLiteral("Down"));
  up->setToolTip(tr("Move up"));
  down->setToolTip(tr("Move down"));
  connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  auto* moves = new QVBoxLayout;
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch();

  settings_ = new QGroupBox;
  visible_ = new QCheckBox(tr("Column is &visible"));
  width_ = new QLineEdit;
  width_->setObjectName(QStringLiteral("Width"));
  width_->setMaxLength(3);
  // The validator accepts an empty box. Layout then cannot parse the text and falls back to the
  // definition's width.
  width_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), width_));
  date_ = new QComboBox;
  date_->setObjectName(QStringLiteral("DateFormat"));
  // Each combo index equals its tag, which is what lets ShowSelected select a format by tag.
  for (int tag = 0; tag < kDateFormatCount; ++tag) date_->addItem(DateSample(tag), tag);
  explanationCaption_ = new QLabel;
  explanationCaption_->setTextFormat(Qt::PlainText);
  explanation_ = new QLabel;
  explanation_->setTextFormat(Qt::PlainText);
  explanation_->setWordWrap(true);
  explanation_->setMinimumHeight(explanation_->fontMetrics().lineSpacing() * 4);
  explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* form = new QFormLayout;
  form->addRow(visible_);
  auto* widthLabel = new QLabel(tr("&Width of column"));
  widthLabel->setBuddy(width_);
  form->addRow(widthLabel, width_);
  auto* dateLabel = new QLabel(tr("&Date shown as"));
  dateLabel->setBuddy(date_);
  form->addRow(dateLabel, date_);
  form->addRow(explanationCaption_);
  form->addRow(explanation_);
  settings_->setLayout(form);

  auto* listRow = new QHBoxLayout;
  listRow->addWidget(columns_, 1);
  listRow->addLayout(moves);
  auto* columnsLayout = new QVBoxLayout(columnsPage);
  columnsLayout->addLayout(listRow, 1);
  columnsLayout->addWidget(settings_);
  tabs->addTab(columnsPage, tr("Columns"));

  // The order matters: KeepSelected still sees the previous row in shownItem_ and saves its edits
  // there before ShowSelected switches to the new row.
  connect(columns_, &QListWidget::currentItemChanged, this, [this] {
    KeepSelected();
    ShowSelected();
  });
  connect(columns_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  // Mirrors the shown row's own check box into the visibility box. The updating_ flag prevents a
  // loop with the toggled handler below.
  connect(columns_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!updating_ && item == shownItem_) {
      updating_ = true;
      visible_->setChecked(item->checkState() == Qt::Checked);
      updating_ = false;
    }
  });
  connect(visible_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_ && shownItem_) shownItem_->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  });
  // Every keystroke and format change is saved into the shown row at once.
  connect(width_, &QLineEdit::textEdited, this, [this] { KeepSelected(); });
  connect(date_, &QComboBox::currentIndexChanged, this, [this] { KeepSelected(); });

  // ---- Rows
  auto* rowsPage = new QWidget;
  auto* standard = new QPushButton(tr("&Standard color..."));
  standard->setObjectName(QStringLiteral("StandardColor"));
  useAlternate_ = new QCheckBox(tr("&Use alternate color"));
  useAlternate_->setObjectName(QStringLiteral("UseAlternate"));
  auto* alternate = new QPushButton(tr("&Alternate color..."));
  alternate->setObjectName(QStringLiteral("AlternateColor"));
  connect(standard, &QPushButton::clicked, this, [this] { ChooseColor(false); });
  connect(alternate, &QPushButton::clicked, this, [this] { ChooseColor(true); });
  font_ = new QFontComboBox;
  font_->setObjectName(QStringLiteral("Font"));
  preview_ = new QCheckBox(tr("Show preview for unread &EMail"));
  preview_->setObjectName(QStringLiteral("PreviewUnread"));
  bold_ = new QCheckBox(tr("Show un&read EMail in bold"));
  bold_->setObjectName(QStringLiteral("BoldUnread"));
  // For non-mail lists these two values stay hidden, but they are still carried in display_ and
  // returned by Display.
  preview_->setVisible(mail);
  bold_->setVisible(mail);
  sample_ = new QListWidget;
  sample_->setObjectName(QStringLiteral("Sample"));
  sample_->setSelectionMode(QAbstractItemView::NoSelection);
  sample_->setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < 4; ++i) new QListWidgetItem(tr("Sample text"), sample_);
  // A fixed height sized to show exactly the four sample rows.
  sample_->setFixedHeight(sample_->sizeHintForRow(0) * 4 + 2 * sample_->frameWidth() + 4);
  auto* fontLabel = new QLabel(tr("&Font"));
  fontLabel->setBuddy(font_);
  auto* rowsPageLayout = new QVBoxLayout(rowsPage);
  auto* rows = new QFormLayout;
  rowsPageLayout->addLayout(rows);
  rowsPageLayout->addStretch();
  auto* colours = new QHBoxLayout;
  colours->addWidget(standard);
  colours->addWidget(alternate);
  colours->addStretch();
  rows->addRow(colours);
  rows->addRow(useAlternate_);
  rows->addRow(fontLabel, font_);
  rows->addRow(sample_);
  rows->addRow(preview_);
  rows->addRow(bold_);
  tabs->addTab(rowsPage, tr("Rows"));
  connect(useAlternate_, &QCheckBox::toggled, this, [this](bool on) {
    if (updating_) return;
    display_.useAlternate = on;
    ShowRows();
  });
  // Only the family name is kept. ShowRows shows it on the sample rows.
  connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    if (updating_) return;
    display_.font = f.family().toStdString();
    ShowRows();
  });
  connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) display_.previewUnread = on;
  });
  connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) display_.boldUnread = on;
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* defaults = buttons->addButton(tr("Set to de&fault"), QDialogButtonBox::ResetRole);
  defaults->setObjectName(QStringLiteral("SetToDefault"));
  connect(defaults, &QPushButton::clicked, this, [this] { SetToDefault(); });
  // Saves the shown row once more before closing, so Layout sees the last edit.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    KeepSelected();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* main = new QVBoxLayout(this);
  main->addWidget(tabs);
  main->addWidget(buttons);
  ShowRows();
  // Selecting row 0 fires currentItemChanged, which loads that row. The explicit call afterwards
  // covers an empty list, leaving shownItem_ null and the editors disabled.
  if (columns_->count() > 0) columns_->setCurrentRow(0);
  ShowSelected();
  resize(460, 520);
}

void TLayoutDialog::KeepSelected() {
  // Only text rows have a width and tag. The tag is saved only while the format box is enabled,
  // which happens only for date columns.
  if (updating_ || !shownItem_ || shownItem_->data(KindRole).toInt() != TextItem) return;
  shownItem_->setData(WidthRole, width_->text());
  if (date_->isEnabled()) shownItem_->setData(TagRole, date_->currentData());
}

void TLayoutDialog::ShowSelected() {
  // Set so that filling the editors does not write back into the row through their change signals.
  updating_ = true;
  shownItem_ = columns_->currentItem();
  QListWidgetItem* item = shownItem_;
  const bool text = item && item->data(KindRole).toInt() == TextItem;
  const bool isDate = text && set_.columns[static_cast<size_t>(item->data(DefRole).toInt())].kind == TColKind::Date;
  const QString name = item ? item->text() : QString();
  settings_->setTitle(tr("Settings for column %1").arg(name));
  explanationCaption_->setText(tr("Explanation of column %1:").arg(name));
  QString description;
  if (item) {
    const size_t def = static_cast<size_t>(item->data(DefRole).toInt());
    description = QString::fromLatin1(text ? set_.columns[def].description : set_.icons[def].description);
  }
  explanation_->setText(description);
  visible_->setEnabled(item != nullptr);
  visible_->setChecked(item && item->checkState() == Qt::Checked);
  width_->setEnabled(text);
  width_->setText(text ? item->data(WidthRole).toString() : QString());
  date_->setEnabled(isDate);
  // An out-of-range stored tag is shown as format 0.
  int tag = isDate ? item->data(TagRole).toInt() : 0;
  if (tag < 0 || tag >= kDateFormatCount) tag = 0;
  date_->setCurrentIndex(tag);
  updating_ = false;
}

void TLayoutDialog::MoveSelected(int step) {
  const int row = columns_->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= columns_->count()) return;
  // The buttons only swap rows of the same kind, so they never move an icon row across a text row.
  // Dragging can.
  if (columns_->item(row)->data(KindRole) != columns_->item(to)->data(KindRole)) return;
  // Saves pending edits before the row is taken out and the current row changes.
  KeepSelected();
  QListWidgetItem* item = columns_->takeItem(row);
  columns_->insertItem(to, item);
  columns_->setCurrentRow(to);
}

TColLayout TLayoutDialog::Layout() const {
  TColLayout out;
  // Rows dragged across the other kind keep their order within their kind.
  for (int r = 0; r < columns_->count(); ++r) {
    const QListWidgetItem* item = columns_->item(r);
    const int def = item->data(DefRole).toInt();
    const bool visible = item->checkState() == Qt::Checked;
    if (item->data(KindRole).toInt() == IconItem) {
      out.icons.push_back({def, visible});
      continue;
    }
    const TColDef& d = set_.columns[static_cast<size_t>(def)];
    bool ok = false;
    // A width that does not parse gives the definition's width. The value is capped at 800, since
    // three digits allow up to 999.
    int width = item->data(WidthRole).toString().toInt(&ok);
    if (!ok) width = d.width;
    TColPos p;
    p.def = def;
    p.width = std::min(width, kMaxColumnWidth);
    p.visible = visible;
    // Non-date columns always get tag 0. The layout's display settings stay unset.
    p.tag = d.kind == TColKind::Date ? item->data(TagRole).toInt() : 0;
    out.columns.push_back(p);
  }
  return out;
}

TEffectiveDisplay TLayoutDialog::Display() const { return display_; }

void TLayoutDialog::SetColors(uint32_t standard, uint32_t alternate) {
  display_.standardColor = standard;
  display_.alternateColor = alternate;
  ShowRows();
}

void TLayoutDialog::ChooseColor(bool alternate) {
  // Binds to whichever colour is being chosen. A cancelled dialog returns an invalid colour and
  // leaves the value unchanged.
  uint32_t& value = alternate ? display_.alternateColor : display_.standardColor;
  const QColor chosen = QColorDialog::getColor(FromStored(value), this,
                                               alternate ? tr("Alternate color") : tr("Standard color"));
  if (!chosen.isValid()) return;
  value = ToStored(chosen);
  ShowRows();
}

void TLayoutDialog::SetToDefault() {
  // Colours as the ancestors set them (or built in), the check boxes and the
  // font inherited.
  display_ = inherited_;
  // Only the display settings are reset; the column rows are left as they are.
  ShowRows();
}

void TLayoutDialog::ShowRows() {
  // Prevents the check boxes and font box below from writing back into display_. For example,
  // setting the application font would otherwise replace the stored family.
  updating_ = true;
  useAlternate_->setChecked(display_.useAlternate);
  preview_->setChecked(display_.previewUnread);
  bold_->setChecked(display_.boldUnread);
  QFont font = QApplication::font();
  const QString family = QString::fromStdString(display_.font);
  // The built-in default family, compared without regard to case, is shown as the application font
  // rather than set literally.
  if (family.compare(QString::fromStdString(TEffectiveDisplay{}.font), Qt::CaseInsensitive) != 0)
    font.setFamily(family);
  font_->setCurrentFont(font);
  // The alternate rows show the standard colour while banding is off.
  const QColor standard = FromStored(display_.standardColor);
  const QColor alternate = display_.useAlternate ? FromStored(display_.alternateColor) : standard;
  for (int i = 0; i < sample_->count(); ++i) {
    QListWidgetItem* item = sample_->item(i);
    item->setBackground(i % 2 ? alternate : standard);
    // The text colour follows the standard colour's lightness on every row, including the
    // alternate ones. For example, the default 0xE7FFFF is light, so the text is black.
    item->setForeground(standard.lightness() > 128 ? Qt::black : Qt::white);
    item->setFont(font);
  }
  updating_ = false;
}

}  // namespace velmor::ui::lists
