// The panels' arithmetic on its own: splitter layouts and drag limits as
// tables, frame widths, side sets, and the wizard text layout.
#include "ui/panels/PanelGeometry.h"

#include <gtest/gtest.h>

namespace velmor::ui {

void PrintTo(const TTextRun& r, std::ostream* os) {
  *os << "(" << r.x << "," << r.y << " '" << r.text << "'" << (r.emphasis ? " bold" : "") << ")";
}
void PrintTo(const TSplitSpan& s, std::ostream* os) { *os << "(" << s.position << "+" << s.size << ")"; }

namespace {

struct TLayoutCase {
  const char* name;
  int length, bar;
  std::vector<TSplitPane> panes;
  std::vector<TSplitSpan> expected;
};

TEST(PanelLayoutTest, SplitLayoutTable) {
  const std::vector<TLayoutCase> cases = {
      {"three side by side", 300, 3, {{100, 4}, {100, 4}, {999, 4}}, {{0, 100}, {103, 100}, {206, 94}}},
      {"last takes what is left", 500, 3, {{100, 4}, {100, 4}, {10, 4}}, {{0, 100}, {103, 100}, {206, 294}}},
      {"squeezed: the middle gives way", 150, 3, {{100, 4}, {100, 4}, {50, 4}}, {{0, 100}, {103, 40}, {146, 4}}},
      {"squeezed: earlier panes give way", 20, 3, {{100, 4}, {100, 4}, {50, 4}}, {{0, 6}, {9, 4}, {16, 4}}},
      {"too small for the minimums: none below its own", 10, 3, {{100, 4}, {100, 4}, {50, 4}},
       {{0, 4}, {7, 4}, {14, 4}}},
      {"the last pane's own minimum", 100, 3, {{90, 4}, {10, 30}}, {{0, 67}, {70, 30}}},
      {"one pane fills the length", 200, 3, {{50, 4}}, {{0, 200}}},
      {"no bar width", 100, 0, {{40, 4}, {1, 4}}, {{0, 40}, {40, 60}}},
      {"no panes", 100, 3, {}, {}},
  };
  for (const TLayoutCase& c : cases) EXPECT_EQ(LayoutSplit(c.length, c.bar, c.panes), c.expected) << c.name;
}

TEST(PanelLayoutTest, DragLimitsKeepEveryMinimum) {
  const std::vector<TSplitPane> panes = {{100, 4}, {100, 4}, {94, 4}};
  const std::vector<TSplitSpan> spans = LayoutSplit(300, 3, panes);
  EXPECT_EQ(PaneBeforeBar(spans, 101), 0);
  EXPECT_EQ(PaneBeforeBar(spans, 205), 1);
  EXPECT_EQ(PaneBeforeBar(spans, 0), -1);
  struct TCase {
    int offset, start, index, expected;
  };
  const TCase cases[] = {
      {150, 101, 0, 150},   // free
      {-50, 101, 0, 5},     // toward the start: the first pane keeps 4
      {1000, 101, 0, 287},  // toward the end: the two after it keep 4 each with their bars
      {1000, 204, 1, 294},  // the last bar: the last pane keeps 4
      {0, 204, 1, 108},     // the middle pane keeps 4
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ClampDragOffset(c.offset, c.start, c.index, 300, 3, spans, panes), c.expected)
        << "offset " << c.offset << " pane " << c.index;
}

TEST(PanelLayoutTest, FrameWidths) {
  EXPECT_EQ(ContentInsets({kAllSides, TPanelBorderStyle::bsRound}, {}, {}, TPanelAlign::alNone), (TInsets{6, 6, 6, 6}));
  TPanelBevel groove{kAllSides, TPanelBevelStyle::bvGroove, 2, 1, 0};
  EXPECT_EQ(BevelWidth(groove), 5);
  // Spaces count even without a bevel.
  EXPECT_EQ(BevelWidth({kAllSides, TPanelBevelStyle::bvNone, 3, 2, 1}), 3);
  EXPECT_EQ(BevelWidth({kAllSides, TPanelBevelStyle::bvRaised, 2, 0, 0}), 2);
  // Border, outer and inner bevel add up per side; only chosen sides count.
  EXPECT_EQ(ContentInsets({psLeft | psTop, TPanelBorderStyle::bsLowered}, groove,
                          {psBottom, TPanelBevelStyle::bvFlatShadow}, TPanelAlign::alNone),
            (TInsets{7, 7, 5, 6}));
}

TEST(PanelLayoutTest, RelativeSidesResolveAgainstTheAlignment) {
  struct TCase {
    TPanelSides sides;
    TPanelAlign align;
    TPanelSides expected;
  };
  using A = TPanelAlign;
  const TCase cases[] = {
      {psAlign, A::alClient, kAllSides},       {psAlign, A::alNone, 0},
      {psAlign, A::alLeft, psLeft},            {psAlignOpposite, A::alNone, kAllSides},
      {psAlignOpposite, A::alTop, psBottom},   {psAlignOpposite, A::alClient, 0},
      {psNonAlignFirst, A::alRight, psTop},    {psNonAlignLast, A::alTop, psRight},
      {psNonAlignPrev, A::alBottom, psRight},  {psNonAlignPrev, A::alLeft, psBottom},
      {psNonAlignNext, A::alBottom, psLeft},   {psNonAlignNext, A::alRight, psBottom},
      {psLeft | psAlign, A::alTop, psLeft | psTop},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResolveSides(c.sides, c.align), c.expected) << c.sides << " align " << static_cast<int>(c.align);
}

// Every character is 10 pixels wide; emphasis does not change widths here.
int Width10(const std::string& word, bool) { return static_cast<int>(word.size()) * 10; }

TEST(PanelLayoutTest, WizardTextEmphasisAndParagraphs) {
  EXPECT_EQ(LayoutWizardText("Press the $Next $button", 400, 200, 15, 0, 0, Width10),
            (std::vector<TTextRun>{{0, 0, "Press ", false}, {60, 0, "the ", false}, {100, 0, "Next ", true},
                                   {150, 0, "button", false}}));
  EXPECT_EQ(LayoutWizardText("a#b", 400, 200, 15, 0, 0, Width10),
            (std::vector<TTextRun>{{0, 0, "a", false}, {0, 30, "b", false}}));
}

TEST(PanelLayoutTest, WizardTextWrapsAndKeepsClearOfTheGlyph) {
  // A word that would pass the right edge goes to the next line; one wider
  // than the line stays.
  EXPECT_EQ(LayoutWizardText("aaaa bbbbbb ccccccccccc", 100, 200, 10, 0, 0, Width10),
            (std::vector<TTextRun>{{0, 0, "aaaa ", false}, {0, 10, "bbbbbb ", false}, {70, 10, "ccccccccccc", false}}));
  // Glyph 20 x 20 in a 100 x 40 viewer: its area starts at y 12, so the second
  // line (10..20) ends at 100 - 28 = 72: "cc" would fit the full width but
  // not beside the glyph.
  EXPECT_EQ(LayoutWizardText("aaaaaa bbbbbbb cc", 100, 40, 10, 20, 20, Width10),
            (std::vector<TTextRun>{{0, 0, "aaaaaa ", false}, {0, 10, "bbbbbbb ", false}, {0, 20, "cc", false}}));
}

}  // namespace
}  // namespace velmor::ui
