// The program's own picture, a blue envelope, drawn in code so that the
// splash and the wizard need no picture files (the installed icon
// data/velmor.svg is the same drawing).
#pragma once

#include <QImage>
#include <QPixmap>

class QPainter;
class QRectF;

namespace velmor::ui {

// Draws the envelope into rect (kept square, centred).
void DrawVelmorLogo(QPainter& painter, const QRectF& rect);
// The envelope on a transparent square of size pixels.
QPixmap VelmorLogo(int size);
// A tall band with the envelope, for the side of the wizard's first and
// last pages.
QPixmap VelmorWatermark(int width, int height);
// The wide banner with the envelope and the program's name that the
// welcome mail shows at its top.
QImage VelmorBanner();

}  // namespace velmor::ui
