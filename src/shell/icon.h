#pragma once

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace brindle {

/// The application's icon, drawn in code: a light rounded tile with a blue gauge and its needle
/// at the end of the scale. "--render-icon" writes it as PNG for the icon files.
namespace Icon {

/// Draws the icon into `rect` with `painter`.
void draw(QPainter& painter, const QRectF& rect);

/// The icon as a square PNG of `pixels` on each side; empty when the size is not positive or
/// the image cannot be made.
QByteArray png(int pixels);

} // namespace Icon

} // namespace brindle
