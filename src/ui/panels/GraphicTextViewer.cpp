/*
 * Viewer that stores a text and a glyph and repaints whenever either changes. Layout passes the
 * text, the present size, the line height and the glyph's size to LayoutWizardText, along with a
 * width measure that uses bold metrics for emphasised words. paintEvent draws each returned run
 * and then the glyph.
 */
#include "ui/panels/GraphicTextViewer.h"

#include <QFontMetrics>
#include <QPainter>

namespace velmor::ui {

TGraphicTextViewer::TGraphicTextViewer(QWidget* parent) : QWidget(parent) {}

void TGraphicTextViewer::SetText(const QString& text) {
  text_ = text;
  update();
}

void TGraphicTextViewer::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}

QFont TGraphicTextViewer::FontFor(bool emphasis) const {
  QFont f = font();
  f.setBold(emphasis);
  return f;
}

std::vector<TTextRun> TGraphicTextViewer::Layout() const {
  const QFontMetrics normal(FontFor(false)), bold(FontFor(true));
  const int lineHeight = normal.height() + 3;  // the height of "Wg" plus 3
  return LayoutWizardText(text_.toStdString(), width(), height(), lineHeight, glyph_.width(), glyph_.height(),
                          [&](const std::string& word, bool emphasis) {
                            // The metrics are captured by reference, so the measure is valid only
                            // during the LayoutWizardText call.
                            return (emphasis ? bold : normal).horizontalAdvance(QString::fromStdString(word));
                          });
}

void TGraphicTextViewer::paintEvent(QPaintEvent*) {
  // Drawn off screen first, then copied, so that repainting does not flicker.
  QPixmap picture(size() * devicePixelRatioF());
  // The pixmap is sized in device pixels, and with its ratio set, all drawing below stays in
  // logical coordinates.
  picture.setDevicePixelRatio(devicePixelRatioF());
  picture.fill(palette().color(backgroundRole()));
  {
    QPainter p(&picture);
    const QFontMetrics normal(FontFor(false));
    for (const TTextRun& run : Layout()) {
      p.setFont(FontFor(run.emphasis));
      p.setPen(run.emphasis ? EmphasisColour() : palette().color(QPalette::ButtonText));
      // run.y is the top of the line; adding the normal font's ascent gives the baseline, shared
      // by normal and bold runs.
      p.drawText(run.x, run.y + normal.ascent(), QString::fromStdString(run.text));
    }
    if (!glyph_.isNull())
      p.drawPixmap(width() - (glyph_.width() + 8) + 4, height() - (glyph_.height() + 8) + 4, glyph_);
  }
  QPainter(this).drawPixmap(0, 0, picture);
}

}  // namespace velmor::ui
