/*
 * Draws the application icon with QPainter and encodes it as PNG. `draw` derives every length from
 * the tile's width, so any rect gives the same picture: a rounded tile with a gradient and a
 * highlight, a faint track arc, a 48-segment coloured scale, and a needle with a hub.
 * `fillWithShadow` casts the shadow by rasterising the shape in device pixels, blurring its alpha
 * with `blurAlpha` and drawing it offset below the shape. `png` paints onto a transparent square
 * image and saves it through a QBuffer.
 */
#include "shell/icon.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brindle::Icon {

namespace {

// Turns 0–1 double components into a QColor through Qt's float interface.
QColor rgb(double red, double green, double blue, double alpha = 1.0) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

/// A circle's arc from `from` degrees through `sweep` degrees (negative is clockwise), angles
/// counter-clockwise from the positive x axis as seen on screen.
QPainterPath arc(QPointF centre, double radius, double from, double sweep) {
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Moves to the arc's start first; without it, `arcTo` would join the arc to the path's origin
    // with a straight line.
    path.arcMoveTo(circle, from);
    path.arcTo(circle, from, sweep);
    return path;
}

void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
            Qt::PenCapStyle cap) {
    QPen pen(color, width, Qt::SolidLine, cap, Qt::RoundJoin);
    painter.strokePath(path, pen);
}

/// Blurs the alpha of a premultiplied black image with a Gaussian of deviation `sigma`.
void blurAlpha(QImage& image, double sigma) {
    // The kernel spans three deviations each side: sigma 1.5 gives radius ceil(4.5) = 5, so 11
    // taps. Dividing by the total makes the weights sum to 1, so a flat area keeps its alpha.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (auto& weight : kernel)
        weight /= total;

    const int width = image.width();
    const int height = image.height();
    // The pixels are read as 32-bit QRgb values, so the image must be a 32-bit format; the caller
    // passes ARGB32_Premultiplied.
    std::vector<double> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(line[x]);
    }
    // A horizontal pass followed by a vertical one equals a 2D Gaussian at far less cost. Taps
    // outside the image are skipped without renormalising, so alpha fades near the border; the
    // caller's margin keeps the shape away from it.
    auto pass = [&](bool horizontal) {
        std::vector<double> out(alpha.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = horizontal ? x + k : x;
                    const int sy = horizontal ? y : y + k;
                    if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                        sum += kernel[k + radius] * alpha[size_t(sy) * width + sx];
                }
                out[size_t(y) * width + x] = sum;
            }
        alpha.swap(out);
    };
    pass(true);
    pass(false);
    // Premultiplied black is (0, 0, 0, a), so writing zero colour with the blurred alpha keeps
    // every pixel valid.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] =
                qRgba(0, 0, 0, std::clamp(int(std::lround(alpha[size_t(y) * width + x])), 0, 255));
    }
}

/// Fills `shape` with `color` over its shadow: black at `opacity`, blurred by `blur`, moved by
/// `offset`. Like a shadow of the drawing context, it is made in device pixels.
void fillWithShadow(QPainter& painter, const QPainterPath& shape, const QColor& color,
                    double opacity, double blur, QPointF offset) {
    const auto transform = painter.deviceTransform();
    // The square root of the determinant is the transform's linear scale: a painter scaled 2× has
    // determinant 4 and scale 2.
    const auto scale = std::sqrt(std::abs(transform.determinant()));
    const auto device = transform.map(shape);
    // The blur is given in logical units and halved into a deviation in device pixels, at least
    // 0.5. For a 512 px icon, w is 412, the blur is 8.24, sigma is 4.12 and the margin is 15.
    const double sigma = std::max(blur * scale / 2, 0.5);
    const int margin = int(std::ceil(3 * sigma)) + 2;
    const QRect area =
        device.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    // The layer is null when it cannot be allocated; the shape is then filled without a shadow.
    if (!layer.isNull()) {
        layer.fill(Qt::transparent);
        {
            QPainter shadow(&layer);
            shadow.setRenderHint(QPainter::Antialiasing);
            shadow.translate(-area.topLeft());
            shadow.fillPath(device, Qt::black);
        }
        blurAlpha(layer, sigma);
        // The offset is mapped as a vector, as the difference of two mapped points, so the
        // transform's translation does not move the shadow a second time.
        const auto shift = transform.map(offset) - transform.map(QPointF(0, 0));
        painter.save();
        // The layer is already in device pixels, so the transform is dropped. The opacity is
        // multiplied, so any outer opacity still applies.
        painter.resetTransform();
        painter.setOpacity(painter.opacity() * opacity);
        painter.drawImage(QPointF(area.topLeft()) + shift, layer);
        painter.restore();
    }
    // Filled after the shadow, so the shape sits on top of it, and with the painter's own
    // transform.
    painter.fillPath(shape, color);
}

} // namespace

void draw(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Insets each side by 100/1024 of the size: a 1024 px rect gives an 824 px tile.
    const QRectF body = rect.adjusted(rect.width() * 100 / 1024, rect.height() * 100 / 1024,
                                      -rect.width() * 100 / 1024, -rect.height() * 100 / 1024);
    const double w = body.width();
    QPainterPath shape;
    shape.addRoundedRect(body, 0.225 * w, 0.225 * w);

    // The tile: white at the top fading to a cool grey at the bottom, with a soft light in the
    // upper left.
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, rgb(0.87, 0.90, 0.94));
    painter.fillPath(shape, fill);

    QRadialGradient light(QPointF(body.left() + 0.3 * w, body.top() + 0.12 * w), 0.75 * w);
    light.setColorAt(0, rgb(1, 1, 1, 0.9));
    light.setColorAt(1, rgb(1, 1, 1, 0));
    painter.fillPath(shape, light);

    const double edgeInset = 0.006 * w;
    QPainterPath inner;
    inner.addRoundedRect(body.adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset), 0.22 * w,
                         0.22 * w);
    stroke(painter, inner, rgb(1, 1, 1, 0.95), 0.012 * w, Qt::SquareCap);
    stroke(painter, shape, rgb(0, 0, 0, 0.1), std::max(0.004 * w, 1.0), Qt::SquareCap);

    // The gauge, a little below the middle; the screen's y grows downwards.
    const QPointF centre(body.center().x(), body.center().y() + 0.045 * w);
    const double radius = 0.285 * w;
    const double width = 0.092 * w;

    // The track runs 250° clockwise from 215° to -35°, symmetric about the top at 90°.
    stroke(painter, arc(centre, radius, 215, -250), rgb(0.1, 0.13, 0.2, 0.1), width, Qt::RoundCap);

    // The coloured scale covers only the first 160° of that sweep, from 215° to 55°. Each segment
    // spans 3.33° less a 0.6° gap, coloured at its midpoint `t`. Only the two end segments get
    // round caps, which round the band's ends and keep the inner gaps sharp.
    constexpr int segments = 48;
    for (int i = 0; i < segments; ++i) {
        const double from = 215 - 160.0 * i / segments;
        const double to = 215 - 160.0 * (i + 1) / segments - 0.6;
        const double t = (i + 0.5) / segments;
        const bool end = i == 0 || i == segments - 1;
        stroke(painter, arc(centre, radius, from, to - from),
               rgb(0.04 + 0.15 * t, 0.52 + 0.30 * t, 1.0 - 0.65 * t), width,
               end ? Qt::RoundCap : Qt::FlatCap);
    }

    const QColor needleColor = rgb(0.11, 0.11, 0.12);
    // 55° is where the coloured scale ends. The sine is negated because screen y grows downward.
    const double angle = 55 * std::numbers::pi / 180;
    const QPointF tip = centre + QPointF(std::cos(angle), -std::sin(angle)) * 0.78 * radius;
    QPainterPath needleLine(centre);
    needleLine.lineTo(tip);
    // The stroker turns the line into a filled outline, so `fillWithShadow` can treat it as a
    // shape.
    QPainterPathStroker needleStroker;
    needleStroker.setWidth(0.04 * w);
    needleStroker.setCapStyle(Qt::RoundCap);
    const auto needle = needleStroker.createStroke(needleLine);
    QPainterPath hub;
    hub.addEllipse(centre, 0.058 * w, 0.058 * w);
    const QPointF shadowOffset(0, 0.012 * w);
    fillWithShadow(painter, needle, needleColor, 0.22, 0.02 * w, shadowOffset);
    // The hub is filled after the needle and covers its base.
    fillWithShadow(painter, hub, needleColor, 0.22, 0.02 * w, shadowOffset);

    QPainterPath dot;
    dot.addEllipse(centre, 0.02 * w, 0.02 * w);
    painter.fillPath(dot, rgb(1, 1, 1, 0.92));

    // Pairs with the save above, so the antialiasing hint does not leak to the caller.
    painter.restore();
}

QByteArray png(int pixels) {
    if (pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage is not cleared, so it is filled with transparency to keep the corners outside
    // the tile clear.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope, so painting ends before the image is saved.
        QPainter painter(&image);
        draw(painter, QRectF(0, 0, pixels, pixels));
    }
    QByteArray data;
    QBuffer buffer(&data);
    // `image.save` writes the PNG into `data` through the buffer. A failure returns empty, as a
    // bad size does.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return data;
}

} // namespace brindle::Icon
