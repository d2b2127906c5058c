// The arithmetic of the window's panels, free of widgets so that it can be
// checked on its own: the widths that borders and bevels take from a panel,
// the sides a side set names for an aligned panel, the layout of the panes of
// a splitter panel along its split, the limits of dragging a bar, the place
// of the hider's button and the layout of the wizards' text.
//
// Sizes are pixels. Threads: any (pure functions).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmor::ui {

// ---- Borders and bevels --------------------------------------------------

enum class TPanelBorderStyle { bsNone, bsLowered, bsRaised, bsRound, bsFlat };
enum class TPanelBevelStyle {
  bvNone, bvLowered, bvRaised, bvGroove, bvBump, bvFlatHiLight, bvFlatShadow, bvFlatDkShadow, bvErrange
};
// Where a panel is docked in its parent; relative sides resolve against it.
enum class TPanelAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The members of a side set: four physical sides and six relative ones.
enum TPanelSide : uint16_t {
  psLeft = 1 << 0,
  psRight = 1 << 1,
  psTop = 1 << 2,
  psBottom = 1 << 3,
  psAlign = 1 << 4,
  psAlignOpposite = 1 << 5,
  psNonAlignFirst = 1 << 6,
  psNonAlignLast = 1 << 7,
  psNonAlignPrev = 1 << 8,
  psNonAlignNext = 1 << 9,
};
using TPanelSides = uint16_t;
constexpr TPanelSides kAllSides = psLeft | psRight | psTop | psBottom;

// The physical sides (a combination of psLeft, psRight, psTop, psBottom) that
// a side set names for a panel of the given alignment.
TPanelSides ResolveSides(TPanelSides sides, TPanelAlign align);

struct TPanelBorder {
  TPanelSides sides = kAllSides;
  TPanelBorderStyle style = TPanelBorderStyle::bsNone;
};

struct TPanelBevel {
  TPanelSides sides = kAllSides;
  TPanelBevelStyle style = TPanelBevelStyle::bvNone;
  int depth = 1;        // 1 or more
  int spaceOuter = 0;   // 0 or more
  int spaceInner = 0;   // 0 or more
};

// The width taken from each chosen side.
int BorderWidth(TPanelBorderStyle style);
int BevelWidth(const TPanelBevel& bevel);

struct TInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TInsets&) const = default;
};

// What one frame (a border or a bevel) takes from each physical side.
TInsets FrameInsets(TPanelSides physicalSides, int width);
// The border and both bevels together: the client rectangle shrinks by these
// to give the content rectangle.
TInsets ContentInsets(const TPanelBorder& border, const TPanelBevel& outer, const TPanelBevel& inner,
                      TPanelAlign align);

// ---- Splitter layout -------------------------------------------------------

// One counted (visible) child of a splitter panel, in position order.
struct TSplitPane {
  int wanted = 0;   // its wanted size along the split
  int minimum = 4;  // its MinimumSize
};

struct TSplitSpan {
  int position = 0;  // from the start of the content rectangle
  int size = 0;
  bool operator==(const TSplitSpan&) const = default;
};

// Lays the panes out along a content length: the last pane takes what is
// left, and no pane is made smaller than its minimum (earlier panes give way).
std::vector<TSplitSpan> LayoutSplit(int length, int barWidth, const std::vector<TSplitPane>& panes);

// The pane that ends at the bar under offset: the one with the greatest
// position still smaller than the offset; -1 when there is none.
int PaneBeforeBar(const std::vector<TSplitSpan>& spans, int offset);

// Clamps a dragged bar's offset. The pane `index` keeps at least its minimum,
// and the panes after it keep theirs (each with its bar).
int ClampDragOffset(int offset, int startOffset, int index, int length, int barWidth,
                    const std::vector<TSplitSpan>& spans, const std::vector<TSplitPane>& panes);

// ---- Hider ---------------------------------------------------------------

constexpr int kHiderButtonWidth = 120;
// The left edge of the hider's button in a strip of the given width.
inline int HiderButtonLeft(int stripWidth) { return (stripWidth - kHiderButtonWidth) / 2; }

// ---- Wizard text ---------------------------------------------------------

// One word of a wizard text at its place.
struct TTextRun {
  int x = 0, y = 0;
  std::string text;
  bool emphasis = false;  // between two "$": bold and teal
  bool operator==(const TTextRun&) const = default;
};

// Lays out a wizard text: "$" switches emphasis, "#" starts a paragraph two
// lines down, every other token is a word up to and including the next blank
// or tab (or up to the next mark, so that "a#b" puts b two lines below a). `measure` gives a word's width in the given emphasis. The glyph
// area (glyph size + 8, at least 8 x 8) sits in the bottom-right corner of a
// viewer of the given size; lines reaching it end before it.
std::vector<TTextRun> LayoutWizardText(const std::string& text, int width, int height, int lineHeight,
                                       int glyphWidth, int glyphHeight,
                                       const std::function<int(const std::string&, bool emphasis)>& measure);

}  // namespace velmor::ui
