// Column layouts: the stored form with its fallbacks, display settings
// inherited down the folder tree, the row images of every icon number, and
// in the main window the layout saved per folder and shown again, inherited
// by sub-folders, the header's sort cycle kept with the folder, and the
// layout dialog.
#include "UiStoreFixture.h"

#include "store/FolderTree.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/folders/FolderUi.h"
#include "ui/lists/ColLayout.h"
#include "ui/lists/LayoutDialog.h"
#include "ui/lists/LayoutStore.h"
#include "ui/lists/MailListLayout.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeView>

#include <set>

namespace velmor::test {
namespace {

using namespace ui::lists;

TColLayout Sample() {
  TColLayout l = TColLayout::Defaults(MailLayoutSet());
  std::swap(l.columns[0], l.columns[6]);  // date first
  l.columns[0].tag = 5;
  l.columns[1].width = 123;
  l.columns[2].visible = true;
  std::swap(l.icons[0], l.icons[4]);
  l.icons[1].visible = false;
  l.display.standardColor = 0x123456;
  l.display.useAlternate = true;
  l.display.font = "DejaVu Sans";
  l.display.boldUnread = false;
  return l;
}

TEST(ColLayout, WritesAndReadsTheStoredForm) {
  const TColLayout l = Sample();
  const std::string bytes = l.Write();
  ASSERT_EQ(bytes.size(), 131u + 8 * 7 + 2 * 5);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 131);
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), bytes), l);
  // Unset values are stored as -1.
  EXPECT_EQ(bytes.substr(10, 4), std::string(4, '\xFF'));
  EXPECT_EQ(bytes.substr(99, 4), std::string(4, '\xFF'));
}

TEST(ColLayout, FallsBackToDefaults) {
  const TColLayout defaults = TColLayout::Defaults(MailLayoutSet());
  const std::string good = Sample().Write();
  // Too short or another marker: the defaults.
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), good.substr(0, 130)), defaults);
  std::string marked = good;
  marked[0] = 1;
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), marked), defaults);
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), ""), defaults);

  // A width of 1000 shows as 800.
  std::string wide = good;
  wide[131 + 1] = static_cast<char>(1000 & 0xFF);
  wide[131 + 2] = static_cast<char>(1000 >> 8);
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), wide).columns[0].width, 800);

  // Two icon entries naming one icon: the icons in definition order, all
  // visible; the columns stay as stored.
  std::string twice = good;
  const size_t icons = 131 + 8 * 7;
  twice[icons + 2] = twice[icons];
  const TColLayout reset = TColLayout::Read(MailLayoutSet(), twice);
  for (size_t i = 0; i < reset.icons.size(); ++i) EXPECT_EQ(reset.icons[i], (TIconPos{static_cast<int>(i), true}));
  EXPECT_EQ(reset.columns, Sample().columns);

  // A cut-off column entry keeps its default.
  const TColLayout cut = TColLayout::Read(MailLayoutSet(), good.substr(0, 131 + 8 + 5));
  EXPECT_EQ(cut.columns[0], Sample().columns[0]);
  EXPECT_EQ(cut.columns[1], defaults.columns[1]);
}

TEST(ColLayout, ResolvesDisplaySettingsAlongTheAncestors) {
  TDisplaySettings parent, grand;
  parent.alternateColor = 0x111111;
  grand.standardColor = 0x222222;
  grand.alternateColor = 0x333333;
  grand.boldUnread = false;
  const std::vector<TDisplaySettings> chain{parent, grand};
  auto ancestors = [&chain](int i) -> std::optional<TDisplaySettings> {
    if (i >= static_cast<int>(chain.size())) return std::nullopt;
    return chain[static_cast<size_t>(i)];
  };
  TDisplaySettings own;
  own.font = "Mono";
  const TEffectiveDisplay e = Resolve(own, ancestors);
  EXPECT_EQ(e.font, "Mono");
  EXPECT_EQ(e.alternateColor, 0x111111u);  // the nearest ancestor's
  EXPECT_EQ(e.standardColor, 0x222222u);
  EXPECT_FALSE(e.boldUnread);
  EXPECT_FALSE(e.useAlternate);  // built in
  EXPECT_EQ(Resolve({}, nullptr), TEffectiveDisplay{});

  // A folder that sets the colours, banding and font asks no ancestor.
  own.standardColor = 1;
  own.alternateColor = 2;
  own.useAlternate = true;
  EXPECT_TRUE(Resolve(own, ancestors).boldUnread);

  // Storing against the inherited settings keeps only what differs.
  TEffectiveDisplay chosen = e;
  chosen.font = "mono";
  chosen.boldUnread = true;
  TEffectiveDisplay inherited = e;
  inherited.font = "MONO";
  const TDisplaySettings stored = StoreAgainst(chosen, inherited);
  EXPECT_FALSE(stored.font.has_value());
  EXPECT_EQ(stored.boldUnread, std::optional<bool>(true));
  EXPECT_FALSE(stored.standardColor.has_value());
}

TEST(RowImages, ComposesAllSixtyFourNumbers) {
  EnsureQtApp();
  // Every Flags bit that makes up the number.
  const int64_t all = flagbit::Mask(flagbit::Received) | flagbit::Mask(flagbit::Attachments) |
                      flagbit::Mask(flagbit::Unread) | flagbit::Mask(flagbit::Draft) |
                      (int64_t{3} << flagbit::PriorityShift);
  EXPECT_EQ(RowIconNumber(all), 63);
  EXPECT_EQ(RowIconNumber(int64_t{2} << flagbit::PriorityShift), 16);

  ui::TEMailListImageBuilder images;
  std::vector<std::pair<int, bool>> icons;
  for (int i = 0; i < miCount; ++i) icons.emplace_back(i, true);
  images.Build(icons);
  std::set<QByteArray> distinct;
  for (int n = 0; n < kRowIconCount; ++n) {
    const QImage& image = images.Image(n);
    ASSERT_FALSE(image.isNull()) << n;
    EXPECT_EQ(image.height(), ui::TEMailListImageBuilder::kHeight);
    distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  // Direction 2 x priority (none, high, low; 3 draws nothing) 3 x 2 x 2 x 2.
  EXPECT_EQ(distinct.size(), 48u);
  EXPECT_EQ(images.Image(24), images.Image(0));
  EXPECT_NE(images.Image(8), images.Image(0));
  EXPECT_TRUE(images.Image(64).isNull());

  // Only the visible columns, in their order, each in its own width.
  images.Build({{miUnread, true}, {miDirection, true}, {miPriority, false}});
  EXPECT_EQ(images.Image(0).width(), ui::TEMailListImageBuilder::PartWidth(miUnread) +
                                         ui::TEMailListImageBuilder::PartWidth(miDirection));
  images.Build({{miDirection, false}});
  EXPECT_TRUE(images.Empty());
  EXPECT_TRUE(images.Image(5).isNull());
}

class ListLayoutTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    window = std::make_unique<ui::TMainWindow>(Signals());
  }
  void TearDown() override { window.reset(); }
  QHeaderView& Header() { return *window->MailView().header(); }
  std::vector<int64_t> Keys() {
    std::vector<int64_t> out;
    for (int r = 0; r < window->MailModel().rowCount(); ++r)
      out.push_back(window->MailModel().KeyOf(window->MailModel().index(r, 0)));
    return out;
  }
  std::unique_ptr<ui::TMainWindow> window;
};

TEST_F(ListLayoutTest, KeepsLayoutsPerFolderAndInheritsThemDownTheTree) {
  const int64_t outer = NewFolder("Layout outer");
  const int64_t inner = NewFolder("Layout inner", outer);
  const int64_t other = NewFolder("Layout other");
  window->FolderUi().ReloadTree();
  window->SelectFolder(outer);
  Settle();
  ASSERT_EQ(window->CurrentFolder(), outer);
  using M = ui::TMailListModel;
  // The defaults: subject, correspondent and date.
  EXPECT_FALSE(Header().isSectionHidden(M::SubjectColumn));
  EXPECT_TRUE(Header().isSectionHidden(M::SenderColumn));
  EXPECT_EQ(window->ListLayout().Current().columns[0].width, 356);

  // The user hides the correspondent, shows CC first and widens it.
  Header().setSectionHidden(M::CorrespondentColumn, true);
  Header().setSectionHidden(M::CCColumn, false);
  Header().moveSection(Header().visualIndex(M::CCColumn), 0);
  Header().resizeSection(M::CCColumn, 140);
  window->SelectFolder(other);  // leaving stores it
  Settle();
  EXPECT_FALSE(Header().isSectionHidden(M::CorrespondentColumn));
  EXPECT_FALSE(ReadLayoutBytes(Db(), outer).empty());
  EXPECT_TRUE(ReadLayoutBytes(Db(), other).empty());  // nothing changed there

  // The sub-folder shows its parent's columns without storing any.
  window->SelectFolder(inner);
  Settle();
  EXPECT_TRUE(Header().isSectionHidden(M::CorrespondentColumn));
  EXPECT_EQ(Header().logicalIndex(0), M::CCColumn);
  EXPECT_EQ(Header().sectionSize(M::CCColumn), 140);
  EXPECT_FALSE(window->ListLayout().Loaded().own);

  // A new window (after a restart) shows the stored layout again.
  window->close();
  window = std::make_unique<ui::TMainWindow>(Signals());
  window->SelectFolder(outer);
  Settle();
  EXPECT_TRUE(Header().isSectionHidden(M::CorrespondentColumn));
  EXPECT_EQ(Header().logicalIndex(0), M::CCColumn);
  EXPECT_TRUE(window->ListLayout().Loaded().own);
  // Closing the window stores what changed.
  Header().resizeSection(M::CCColumn, 150);
  window->close();
  EXPECT_EQ(TColLayout::Read(MailLayoutSet(), ReadLayoutBytes(Db(), outer)).columns[0].width, 150);

  // The header menu hides a column only while more than one shows.
  window->ListLayout().PrepareHeaderMenu(M::CCColumn);
  QStringList texts;
  for (QAction* a : window->ListLayout().HeaderMenu().actions()) texts << a->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("&Remove from view")));
  EXPECT_TRUE(texts.contains(QStringLiteral("&Layout..")));
  for (int c = 0; c < M::ColumnCount; ++c) Header().setSectionHidden(c, c != M::DateColumn);
  window->ListLayout().PrepareHeaderMenu(M::DateColumn);
  texts.clear();
  for (QAction* a : window->ListLayout().HeaderMenu().actions()) texts << a->text();
  EXPECT_FALSE(texts.contains(QStringLiteral("&Remove from view")));
}

TEST_F(ListLayoutTest, HeaderClicksSortAndTheFolderKeepsTheOrder) {
  const int64_t f = NewFolder("Sorted");
  const int64_t b = AddMail(f, "bravo"), a = AddMail(f, "alpha"), c = AddMail(f, "charlie");
  window->FolderUi().ReloadTree();
  window->SelectFolder(f);
  Settle();
  const std::vector<int64_t> natural = Keys();
  using M = ui::TMailListModel;
  auto stored = [&] { return Dbi().DTMain.GetFolderSortOrder(f); };

  window->ListLayout().HeaderClicked(M::SubjectColumn);
  EXPECT_EQ(Keys(), (std::vector<int64_t>{a, b, c}));
  EXPECT_EQ(stored().column, 1);
  EXPECT_FALSE(stored().descending);
  EXPECT_EQ(Header().sortIndicatorSection(), M::SubjectColumn);

  window->ListLayout().HeaderClicked(M::SubjectColumn);
  EXPECT_EQ(Keys(), (std::vector<int64_t>{c, b, a}));
  EXPECT_TRUE(stored().descending);
  EXPECT_EQ(Header().sortIndicatorOrder(), Qt::DescendingOrder);

  // Shown again in this order after a switch.
  window->SelectFolder(kInFolderKey);
  window->SelectFolder(f);
  Settle();
  EXPECT_EQ(Keys(), (std::vector<int64_t>{c, b, a}));

  window->ListLayout().HeaderClicked(M::SubjectColumn);
  EXPECT_EQ(stored().column, 0);
  EXPECT_EQ(Keys(), natural);

  // "Sort by": every order of mail; the chosen one is marked with its direction.
  QMenu menu;
  window->ListLayout().FillSortMenu(menu);
  ASSERT_EQ(menu.actions().size(), 13);
  menu.actions()[0]->trigger();  // "Subject"
  window->ListLayout().FillSortMenu(menu);
  EXPECT_TRUE(menu.actions()[0]->isChecked());
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Subject (ascending)"));
  EXPECT_EQ(Keys(), (std::vector<int64_t>{a, b, c}));
}

TEST_F(ListLayoutTest, TheLayoutDialogStoresWhatDiffersFromTheInherited) {
  const int64_t f = NewFolder("Dialog");
  AddMail(f, "dated");
  window->FolderUi().ReloadTree();
  window->SelectFolder(f);
  Settle();
  using M = ui::TMailListModel;
  window->ListLayout().RunDialog = [](TLayoutDialog& d) {
    auto* columns = d.findChild<QListWidget*>(QStringLiteral("Columns"));
    // Icons first (five), then the text columns; the date is the last.
    EXPECT_EQ(columns->count(), miCount + mcCount);
    columns->setCurrentRow(columns->count() - 1);
    d.findChild<QComboBox*>(QStringLiteral("DateFormat"))->setCurrentIndex(5);
    d.MoveSelected(-1);  // above BCC
    columns->setCurrentRow(miCount + mcSender);
    columns->currentItem()->setCheckState(Qt::Checked);
    auto* width = d.findChild<QLineEdit*>(QStringLiteral("Width"));
    width->setText(QStringLiteral("999"));
    emit width->textEdited(width->text());
    columns->setCurrentRow(0);
    d.MoveSelected(-1);  // the first icon stays first
    d.MoveSelected(miCount);  // icons never move among text columns
    d.SetColors(0xE7FFFF, 0x00FF00);  // the standard colour as inherited
    return true;
  };
  window->ListLayout().EditLayout();
  EXPECT_EQ(Header().visualIndex(M::DateColumn), mcBCC);
  EXPECT_FALSE(Header().isSectionHidden(M::SenderColumn));
  EXPECT_EQ(Header().sectionSize(M::SenderColumn), 800);
  const QString date = window->MailModel().index(0, M::DateColumn).data().toString();
  EXPECT_TRUE(date.endsWith(QStringLiteral("AM")) || date.endsWith(QStringLiteral("PM"))) << date.toStdString();
  const TColLayout stored = TColLayout::Read(MailLayoutSet(), ReadLayoutBytes(Db(), f));
  EXPECT_FALSE(stored.display.standardColor.has_value());
  EXPECT_EQ(stored.display.alternateColor, std::optional<uint32_t>(0x00FF00));
  EXPECT_FALSE(stored.display.font.has_value());
  EXPECT_EQ(stored.columns[mcBCC].tag, 5);

  // Escape changes nothing.
  const std::string before = ReadLayoutBytes(Db(), f);
  window->ListLayout().RunDialog = [](TLayoutDialog& d) {
    d.SetColors(1, 2);
    return false;
  };
  window->ListLayout().EditLayout();
  EXPECT_EQ(ReadLayoutBytes(Db(), f), before);
}

}  // namespace
}  // namespace velmor::test
