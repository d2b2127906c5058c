/*
 * Pure arithmetic behind the panels, kept apart from widgets. Side sets are turned from relative
 * into physical sides against a panel's alignment. Border and bevel widths become per-side insets,
 * summed into the content insets. LayoutSplit places a splitter's panes in three passes, and
 * PaneBeforeBar and ClampDragOffset work on the spans it yields while a bar is dragged.
 * LayoutWizardText breaks a marked-up text into placed words. Nothing keeps state, and spans and
 * panes are passed in the same position order, so index i names the same pane in both.
 */
#include "ui/panels/PanelGeometry.h"

#include <algorithm>

namespace velmor::ui {

namespace {

// The physical sides one relative member names for an alignment (the table
// of relative side members: none, top, bottom, left, right, client).
TPanelSides RelativeSide(TPanelSide member, TPanelAlign align) {
  // Each table is indexed in the enumerator order alNone, alTop, alBottom, alLeft, alRight,
  // alClient, so psAlign on an alBottom panel names psBottom, and psNonAlignPrev on an alLeft
  // panel names psBottom.
  const int a = static_cast<int>(align);
  switch (member) {
    case psAlign: {
      static constexpr TPanelSides t[] = {0, psTop, psBottom, psLeft, psRight, kAllSides};
      return t[a];
    }
    case psAlignOpposite: {
      static constexpr TPanelSides t[] = {kAllSides, psBottom, psTop, psRight, psLeft, 0};
      return t[a];
    }
    case psNonAlignFirst: {
      static constexpr TPanelSides t[] = {0, psLeft, psLeft, psTop, psTop, 0};
      return t[a];
    }
    case psNonAlignLast: {
      static constexpr TPanelSides t[] = {0, psRight, psRight, psBottom, psBottom, 0};
      return t[a];
    }
    case psNonAlignPrev: {
      static constexpr TPanelSides t[] = {0, psLeft, psRight, psBottom, psTop, 0};
      return t[a];
    }
    case psNonAlignNext: {
      static constexpr TPanelSides t[] = {0, psRight, psLeft, psTop, psBottom, 0};
      return t[a];
    }
    default: return 0;
  }
}

}  // namespace

// Physical bits pass through unchanged and each relative bit adds its own sides; for example psTop
// | psNonAlignFirst on an alRight panel resolves to just psTop.
TPanelSides ResolveSides(TPanelSides sides, TPanelAlign align) {
  TPanelSides physical = sides & kAllSides;
  for (TPanelSide m : {psAlign, psAlignOpposite, psNonAlignFirst, psNonAlignLast, psNonAlignPrev, psNonAlignNext})
    if (sides & m) physical |= RelativeSide(m, align);
  return physical;
}

// The trailing return covers values outside the five enumerators.
int BorderWidth(TPanelBorderStyle style) {
  switch (style) {
    case TPanelBorderStyle::bsNone: return 0;
    case TPanelBorderStyle::bsLowered:
    case TPanelBorderStyle::bsRaised: return 2;
    case TPanelBorderStyle::bsRound: return 6;
    case TPanelBorderStyle::bsFlat: return 1;
  }
  return 0;
}

// Spaces below zero count as zero and depth as at least 1; a drawn style adds the depth once,
// groove and bump twice. Example: bvGroove, depth 2, spaceOuter 1 gives 1 + 2 + 2 = 5.
int BevelWidth(const TPanelBevel& bevel) {
  const int depth = std::max(1, bevel.depth);
  int width = std::max(0, bevel.spaceOuter) + std::max(0, bevel.spaceInner);
  if (bevel.style != TPanelBevelStyle::bvNone) width += depth;
  if (bevel.style == TPanelBevelStyle::bvGroove || bevel.style == TPanelBevelStyle::bvBump) width += depth;
  return width;
}

TInsets FrameInsets(TPanelSides physicalSides, int width) {
  return TInsets{(physicalSides & psLeft) ? width : 0, (physicalSides & psTop) ? width : 0,
                 (physicalSides & psRight) ? width : 0, (physicalSides & psBottom) ? width : 0};
}

// Each frame resolves its own side set before the three are summed per side. Example: a bsLowered
// border on all sides plus a bvRaised outer bevel of depth 1 on psAlign, alTop, gives top 3 and 2
// elsewhere; a default inner bevel adds nothing.
TInsets ContentInsets(const TPanelBorder& border, const TPanelBevel& outer, const TPanelBevel& inner,
                      TPanelAlign align) {
  TInsets total;
  auto add = [&total](const TInsets& i) {
    total.left += i.left;
    total.top += i.top;
    total.right += i.right;
    total.bottom += i.bottom;
  };
  add(FrameInsets(ResolveSides(border.sides, align), BorderWidth(border.style)));
  add(FrameInsets(ResolveSides(outer.sides, align), BevelWidth(outer)));
  add(FrameInsets(ResolveSides(inner.sides, align), BevelWidth(inner)));
  return total;
}

// Example: length 100, bar 3, wanted 40 and 80, minimums 4 and 70. The first pass gives 0/40 and
// 43/80. Backward, pane 1 ends at 100 but needs 70, so it starts at 30, and pane 0 must end at 27.
// The result is 0/27 and 30/70.
std::vector<TSplitSpan> LayoutSplit(int length, int barWidth, const std::vector<TSplitPane>& panes) {
  const size_t n = panes.size();
  std::vector<TSplitSpan> spans(n);
  if (n == 0) return spans;
  // Forward: positions from the wanted sizes.
  for (size_t i = 0; i < n; ++i) {
    spans[i].size = panes[i].wanted;
    spans[i].position = i == 0 ? 0 : spans[i - 1].position + spans[i - 1].size + barWidth;
  }
  // Backward: each pane ends where the next begins (the last at the end),
  // but keeps its minimum by moving its start.
  for (size_t i = n; i-- > 0;) {
    TSplitSpan& s = spans[i];
    const int min = panes[i].minimum;
    const int end = i + 1 == n ? length : spans[i + 1].position - barWidth;
    if (end < s.position + min) {
      s.position = end - min;
      s.size = min;
    } else {
      s.size = end - s.position;
    }
  }
  // Forward again with the final sizes.
  for (size_t i = 0; i < n; ++i)
    spans[i].position = i == 0 ? 0 : spans[i - 1].position + spans[i - 1].size + barWidth;
  return spans;
}

// Scans every span rather than relying on order; an offset at or before the first position gives
// -1. Example: positions 0 and 30, offset 28 (inside the bar at 27..29) gives 0.
int PaneBeforeBar(const std::vector<TSplitSpan>& spans, int offset) {
  int found = -1;
  for (size_t i = 0; i < spans.size(); ++i)
    if (spans[i].position < offset && (found < 0 || spans[i].position > spans[static_cast<size_t>(found)].position))
      found = static_cast<int>(i);
  return found;
}

// high leaves room at the far end for each later pane's minimum plus its bar, and low keeps pane
// index at its minimum. Both are moved by startOffset because the result is an offset, not a size.
// Example: length 100, bar 3, spans 0/27 and 30/70, minimums 4 and 70, index 0, start 28 give
// maxEnd 27, high 28 and low 5.
int ClampDragOffset(int offset, int startOffset, int index, int length, int barWidth,
                    const std::vector<TSplitSpan>& spans, const std::vector<TSplitPane>& panes) {
  const auto i = static_cast<size_t>(index);
  const TSplitSpan& s = spans[i];
  int maxEnd = length;
  for (size_t j = i + 1; j < panes.size(); ++j) maxEnd -= barWidth + panes[j].minimum;
  const int high = startOffset + maxEnd - (s.position + s.size);
  const int low = startOffset + panes[i].minimum - s.size;
  // The lower limit wins when the two cross: the pane keeps its minimum.
  return std::max(low, std::min(offset, high));
}

std::vector<TTextRun> LayoutWizardText(const std::string& text, int width, int height, int lineHeight,
                                       int glyphWidth, int glyphHeight,
                                       const std::function<int(const std::string&, bool)>& measure) {
  std::vector<TTextRun> runs;
  // Example: height 300, glyphHeight 32, lineHeight 16 give glyphTop 260. The line at y 240 keeps
  // the full width, while the one at 256 reaches the glyph area and ends at width - glyphWidth -
  // 8.
  const int glyphTop = height - (glyphHeight + 8);
  auto rightLimit = [&](int y) { return y + lineHeight >= glyphTop ? width - glyphWidth - 8 : width; };
  int x = 0, y = 0;
  bool emphasis = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Marks yield no run; '#' also returns x to the left edge.
    if (c == '$') {
      emphasis = !emphasis;
      ++i;
      continue;
    }
    if (c == '#') {
      x = 0;
      y += 2 * lineHeight;
      ++i;
      continue;
    }
    // A word ends after a blank or tab, or before a mark.
    size_t end = text.find_first_of(" \t$#", i);
    // A trailing blank or tab stays in the word, so its measured width includes the gap before the
    // next word.
    if (end == std::string::npos)
      end = text.size();
    else if (text[end] == ' ' || text[end] == '\t')
      ++end;
    std::string word = text.substr(i, end - i);
    i = end;
    const int w = measure(word, emphasis);
    const int limit = rightLimit(y);
    // Only a word that fits the limit yet overflows at x wraps; a word wider than the limit stays
    // where it is. Example: limit 200, x 150, w 60 wraps to x 0 one line down.
    if (w < limit && x + w > limit) {
      x = 0;
      y += lineHeight;
    }
    runs.push_back(TTextRun{x, y, std::move(word), emphasis});
    x += w;
  }
  return runs;
}

}  // namespace velmor::ui
