// Icons of the windows: freedesktop theme icons by name, with the style's
// standard picture when the theme has none.
#pragma once

#include <QIcon>
#include <QStyle>

namespace velmor::ui {

// The theme icon name, else the first of the further names the theme has,
// else the style's standard picture (none without a widget application).
QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback);

// Makes themed icons findable where the desktop names no theme (a bare X
// server, offscreen tests): the installed freedesktop themes become fallbacks.
void EnsureIconTheme();

}  // namespace velmor::ui
