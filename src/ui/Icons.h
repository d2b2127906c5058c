// Icons of the windows: freedesktop theme icons by name, with the style's
// standard picture when the theme has none.
#pragma once

#include <QIcon>
#include <QStyle>

#include <initializer_list>
#include <utility>

namespace velmor::ui {

// The theme icon name, else the first of the further names the theme has,
// else the style's standard picture (none without a widget application).
QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback);

// The program's icon, on every window and in the desktop's task list: the
// installed "velmor" icon, else the theme's mail client icon.
QIcon ProgramIcon();

// Makes themed icons findable where the desktop names no theme (a bare X
// server, offscreen tests): the installed freedesktop themes become fallbacks.
void EnsureIconTheme();

}  // namespace velmor::ui

#include <QImage>

#include <array>
#include <vector>

namespace velmor::ui {

// The mail list's row images, drawn by the program: for each of the 64 row
// icon numbers (lists::RowIconNumber) the visible icon columns side by side in
// their order, each in its own width: Direction ("received", a blue arrow to
// the right, or "send", a red arrow to the left), Priority (red up for high,
// blue down for low, empty otherwise), Attachments (a paperclip), Unread (a
// star) and Draft (a page), the last three only when their bit is set.
class TEMailListImageBuilder {
public:
  // icons: (icon definition index, visible) in layout order.
  void Build(const std::vector<std::pair<int, bool>>& icons);
  // The image of a row icon number; a null image when no icon column is
  // visible (the list then has no images) or number is outside 0..63.
  const QImage& Image(int number) const;
  // The same as an icon, made once per Build (rows are painted often).
  const QIcon& Icon(int number) const;
  bool Empty() const { return empty_; }

  // The width of one icon column's pictures, and their height.
  static int PartWidth(int icon);
  static constexpr int kHeight = 16;
  // One icon column's picture for a row icon number (transparent when the
  // column shows nothing for it).
  static QImage Part(int icon, int number);

private:
  std::array<QImage, 64> images_;
  std::array<QIcon, 64> icons_;
  bool empty_ = true;
};

}  // namespace velmor::ui
