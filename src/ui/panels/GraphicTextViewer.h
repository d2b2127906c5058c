// TGraphicTextViewer: the explanatory text of the wizards. "$" switches the
// emphasis (bold and teal) on and off, "#" starts a new paragraph after an
// empty line; words wrap at the viewer's width and keep clear of the glyph
// drawn in the bottom-right corner. The layout is LayoutWizardText
// (PanelGeometry.h). The text is the program's own, never mail.
//
// Threads: GUI thread only.
#pragma once

#include "ui/panels/PanelGeometry.h"

#include <QPixmap>
#include <QWidget>

#include <vector>

namespace velmor::ui {

class TGraphicTextViewer final : public QWidget {
  Q_OBJECT
public:
  explicit TGraphicTextViewer(QWidget* parent = nullptr);

  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  const QPixmap& Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& glyph);

  // The words as they are laid out at the viewer's present size.
  std::vector<TTextRun> Layout() const;
  static QColor EmphasisColour() { return QColor(0, 128, 128); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QFont FontFor(bool emphasis) const;

  QString text_;
  QPixmap glyph_;
};

}  // namespace velmor::ui
