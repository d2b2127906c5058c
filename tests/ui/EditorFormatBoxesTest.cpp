// The font bar's boxes and the font dialog: the items of each mode, the
// attributes shown for the text at the caret, and the formats chosen.
#include "UiStoreFixture.h"

#include "ui/editor/FormatBoxes.h"

#include <QCheckBox>
#include <QListWidget>

namespace velmor::test {
namespace {

using namespace ui::editor;

// With the basic flag on, "DejaVu Sans" is left out; in both modes "Default" and the lowercase
// "arial" are absent, and the base "Arial" comes first.
TEST(EditorFormatBoxes, FontItemsBasicAndAll) {
  const QStringList installed{"DejaVu Sans", "Arial Black", "Times New Roman", "Courier New", "Default", "arial"};
  EXPECT_EQ(FontItems("Arial", installed, true), (QStringList{"Arial", "Arial Black", "Times New Roman", "Courier New"}));
  EXPECT_EQ(FontItems("Arial", installed, false),
            (QStringList{"Arial", "DejaVu Sans", "Arial Black", "Times New Roman", "Courier New"}));
}

// An empty family, a size of 0 or less, or the default invalid colour leaves that property unset,
// so each test sets only the attribute it checks.
QTextCharFormat Look(const QString& family, double size, QColor colour = {}) {
  QTextCharFormat f;
  if (!family.isEmpty()) f.setFontFamilies(QStringList{family});
  if (size > 0) f.setFontPointSize(size);
  if (colour.isValid()) f.setForeground(colour);
  return f;
}

TEST(EditorFormatBoxes, EnrichedBoxesShowAndChoose) {
  test::EnsureQtApp();
  TEWPComboBox font(ewpcFontType), size(ewpcFontSize);
  for (TEWPComboBox* b : {&font, &size}) {
    b->SetBase("Arial", 12);
    b->SetAbstractFonts(true);
  }
  // In abstract mode the font box offers just two items: Proportional at index 0 and Fixed at
  // index 1.
  ASSERT_EQ(font.count(), 2);
  // Fixed whatever the case of the name (the importer writes "Courier New").
  for (const char* name : {"courier new", "Courier New"}) {
    font.ShowFormat(Look(name, 0));
    EXPECT_EQ(font.currentText(), "Fixed") << name;
  }
  font.ShowFormat(Look("Arial", 0));
  EXPECT_EQ(font.currentText(), "Proportional");
  font.setCurrentIndex(1);
  // Choosing Fixed yields the lowercase "courier new" family, whatever case was shown.
  EXPECT_EQ(font.ChosenFormat().fontFamilies().toStringList(), QStringList{"courier new"});
  font.setCurrentIndex(0);
  EXPECT_EQ(font.ChosenFormat().fontFamilies().toStringList(), QStringList{"Arial"});
  const struct {
    double size;
    const char* shown;
  } sizes[] = {{9, "Small"}, {12, "Normal"}, {14.9, "Normal"}, {15, "Big"}};
  for (const auto& c : sizes) {
    size.ShowFormat(Look({}, c.size));
    EXPECT_EQ(size.currentText(), c.shown) << c.size;
  }
  size.SetAbstractFonts(false);
  // Leaving abstract mode turns the size box into 67 numeric entries, so 20 shows as "20".
  EXPECT_EQ(size.count(), 67);
  size.ShowFormat(Look({}, 20));
  EXPECT_EQ(size.currentText(), "20");
}

TEST(EditorFormatBoxes, ColourOutsideTheSwatchesShowsBlack) {
  test::EnsureQtApp();
  TEWPComboBox colour(ewpcColor);
  ASSERT_EQ(colour.count(), 16);
  colour.ShowFormat(Look({}, 0, QColor(0, 128, 128)));
  EXPECT_EQ(colour.currentIndex(), 13);  // teal
  colour.ShowFormat(Look({}, 0, QColor(1, 2, 3)));
  // A colour matching no swatch falls back to index 0; teal (0,128,128) matches swatch 13.
  EXPECT_EQ(colour.currentIndex(), 0);
  std::vector<QTextCharFormat> applied;
  colour.OnApply = [&](const QTextCharFormat& f) { applied.push_back(f); };
  // setCurrentIndex does not emit activated, so the test emits it by hand to reach OnApply, which
  // hands on red for index 1.
  colour.setCurrentIndex(1);
  emit colour.activated(1);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].foreground().color(), QColor(255, 0, 0));
}

TEST(EditorFormatBoxes, FontDialogStartsAtTheCaretAndGivesTheChoice) {
  test::EnsureQtApp();
  TEWPComboBox font(ewpcFontType), size(ewpcFontSize);
  for (TEWPComboBox* b : {&font, &size}) {
    b->SetBase("Arial", 12);
    b->SetAbstractFonts(true);
  }
  QTextCharFormat start = Look("Courier New", 15, QColor(0, 0, 255));
  start.setFontWeight(QFont::Bold);
  // The dialog takes its starting choices from the two boxes and the start format: Courier New
  // shows as Fixed, 15 points as Big.
  TFrmFontDialog dialog(font, size, start);
  EXPECT_EQ(dialog.windowTitle(), "Font properties");
  EXPECT_EQ(dialog.FontList().currentItem()->text(), "Fixed");
  EXPECT_EQ(dialog.SizeList().currentItem()->text(), "Big");
  EXPECT_TRUE(dialog.Bold().isChecked());
  dialog.FontList().setCurrentRow(0);
  const QTextCharFormat f = dialog.Format();
  EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});
  // Changing only the font row leaves the exact 15-point size, the colour and the weight of the
  // start format in the result.
  EXPECT_EQ(f.fontPointSize(), 15);
  EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
}

}  // namespace
}  // namespace velmor::test
