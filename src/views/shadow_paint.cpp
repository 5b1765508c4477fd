/*
 * Draws the soft shadow around a rounded rectangle, with the inside left clear, as an 8-bit alpha
 * image. `renderHollowShadow` paints the shape moved by `yOffset`, blurs it with `blurAlpha` using
 * three box passes per axis sized by `boxWidths`, then cuts the unmoved shape out. `hollowShadow`
 * reuses a small rendering, kept per thread by `smallShadow`, and stretches it by repeating its
 * middle row and column. `ShadowPaint` calls `hollowShadow` on each paint, for its own size less
 * the margin, at the window's device pixel ratio.
 */
#include "views/shadow_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace brindle {

namespace {

// Widths of three box filters whose sequence approximates a Gaussian of deviation sigma.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int passes = 3;
    // Worked for sigma 2: ideal = √17 ≈ 4.12; lower 4 is even, so it becomes 3, and upper is 5.
    // share = (48 − 27 − 36 − 9) / −16 = 1.5, rounded to 2, so the widths are 3, 3, 5.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths are kept odd so each box centres on a pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double share =
        (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
        (-4.0 * lower - 4);
    // The count of passes that use the lower width; the rest use the upper one.
    const int narrow = static_cast<int>(std::lround(share));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < narrow ? lower : upper;
    return widths;
}

// One box pass over `count` values spaced `stride` apart, zero outside.
void boxPass(uchar* line, int count, int stride, int reach, std::vector<int>& scratch) {
    // Sums go to scratch first, because the window reads values ahead of the pixel being written.
    scratch.assign(count, 0);
    const int width = 2 * reach + 1;
    int sum = 0;
    // Primes the window with the first `reach` values; each step below adds the value entering at
    // i + reach and drops the one leaving at i − reach − 1.
    for (int i = 0; i < std::min(reach, count); ++i)
        sum += line[i * stride];
    for (int i = 0; i < count; ++i) {
        if (i + reach < count)
            sum += line[(i + reach) * stride];
        if (i - reach - 1 >= 0)
            sum -= line[(i - reach - 1) * stride];
        scratch[i] = sum;
    }
    for (int i = 0; i < count; ++i)
        line[i * stride] = static_cast<uchar>((scratch[i] + width / 2) / width);
}

QPainterPath roundedRect(const QRectF& rect, double cornerRadius) {
    // The radius is clamped to at least 0 and at most half the smaller side, so a large or
    // negative corner radius still gives a valid shape.
    const double r = std::max(0.0, std::min({cornerRadius, rect.width() / 2, rect.height() / 2}));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

void blurAlpha(QImage& alpha, double sigma) {
    if (sigma <= 0 || alpha.isNull())
        return;
    // Converted first, because the passes treat each byte as one alpha value.
    if (alpha.format() != QImage::Format_Alpha8)
        alpha = alpha.convertToFormat(QImage::Format_Alpha8);
    const int w = alpha.width();
    const int h = alpha.height();
    const int stride = static_cast<int>(alpha.bytesPerLine());
    uchar* bits = alpha.bits();
    std::vector<int> scratch;
    for (const int width : boxWidths(sigma)) {
        // A width of 1 has reach 0 and would change nothing, so the pass is skipped.
        const int reach = (width - 1) / 2;
        if (reach <= 0)
            continue;
        // Rows first, then columns, for each of the three widths.
        for (int y = 0; y < h; ++y)
            boxPass(bits + y * stride, w, 1, reach, scratch);
        for (int x = 0; x < w; ++x)
            boxPass(bits + x, h, stride, reach, scratch);
    }
}

double shadowMargin(double radius, double yOffset) {
    // Worked for radius 10 and yOffset 4: ceil(15 + 4) + 1 = 20 points on every side. A negative
    // radius counts as 0.
    return std::ceil(1.5 * std::max(radius, 0.0) + std::abs(yOffset)) + 1;
}

QImage renderHollowShadow(QSizeF shape, double cornerRadius, double radius, double yOffset,
                          double scale) {
    const double margin = shadowMargin(radius, yOffset);
    const QSizeF full(shape.width() + 2 * margin, shape.height() + 2 * margin);
    // At least one pixel each way, so an empty or negative shape still gives a valid image.
    QImage image(std::max(1, static_cast<int>(std::ceil(full.width() * scale))),
                 std::max(1, static_cast<int>(std::ceil(full.height() * scale))),
                 QImage::Format_Alpha8);
    image.fill(0);
    const QRectF body(margin, margin, shape.width(), shape.height());
    // An empty shape leaves the image fully transparent.
    if (body.isEmpty())
        return image;
    {
        // This painter is scoped to end before the blur, which writes the pixels directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.fillPath(roundedRect(body.translated(0, yOffset), cornerRadius), Qt::black);
    }
    // The blur's deviation is half the radius, turned from points into pixels by the scale.
    blurAlpha(image, std::max(radius, 0.0) / 2 * scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // DestinationOut clears the alpha wherever the unmoved shape covers it, so the inside stays
    // transparent.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(roundedRect(body, cornerRadius), Qt::black);
    return image;
}

namespace {

// The small shadow of the last call, per thread: a shape growing on whole points needs the same
// one frame after frame, and blurring it is most of the cost.
QImage smallShadow(QSizeF shape, double cornerRadius, double radius, double yOffset,
                   double scale) {
    struct Made {
        QSizeF shape;
        double cornerRadius = 0;
        double radius = 0;
        double yOffset = 0;
        double scale = 0;
        QImage image;
    };
    // Only the last set of arguments is kept, and any difference renders again. QImage is
    // implicitly shared, so returning it does not copy the pixels.
    thread_local Made last;
    if (last.image.isNull() || last.shape != shape || last.cornerRadius != cornerRadius ||
        last.radius != radius || last.yOffset != yOffset || last.scale != scale)
        last = {shape, cornerRadius, radius, yOffset, scale,
                renderHollowShadow(shape, cornerRadius, radius, yOffset, scale)};
    return last.image;
}

} // namespace

QImage hollowShadow(QSizeF shape, double cornerRadius, double radius, double yOffset,
                    double scale) {
    // The smallest shape whose middle row and column lie where both the blurred, moved shape and
    // the sharp cut-out run straight: past the corners and further than the blur reaches.
    const double reach = 2 * std::max(radius, 0.0) + 2 / scale;
    // Worked for radius 10, corner 12, yOffset 4 and scale 2: reach = 20 + 1 = 21, and least = 2 ×
    // 33 + 4 + 2 = 72 points. Smaller shapes are rendered in full.
    const double least = 2 * (std::max(cornerRadius, 0.0) + reach) + std::abs(yOffset) + 2;
    if (shape.width() < least || shape.height() < least)
        return renderHollowShadow(shape, cornerRadius, radius, yOffset, scale);
    // Whole pixels are taken out, so every edge keeps its place within its pixel.
    const int dropX = static_cast<int>(std::floor((shape.width() - least) * scale));
    const int dropY = static_cast<int>(std::floor((shape.height() - least) * scale));
    const QImage small =
        smallShadow(QSizeF(shape.width() - dropX / scale, shape.height() - dropY / scale),
                    cornerRadius, radius, yOffset, scale);
    const int midX = small.width() / 2;
    const int midY = small.height() / 2;
    QImage image(small.width() + dropX, small.height() + dropY, QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        // Rows above the middle are copied as they are, the dropY inserted rows repeat the middle
        // row, and the rest copy from dropY rows higher; columns are split the same way below.
        const int from = y < midY ? y : (y < midY + dropY ? midY : y - dropY);
        const uchar* in = small.constScanLine(from);
        uchar* out = image.scanLine(y);
        std::copy(in, in + midX, out);
        std::fill_n(out + midX, dropX, in[midX]);
        std::copy(in + midX, in + small.width(), out + midX + dropX);
    }
    return image;
}

ShadowPaint::ShadowPaint(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Turns on antialiasing for the painter that `paint` receives.
    setAntialiasing(true);
}

void ShadowPaint::setCornerRadius(double value) {
    // An equal value returns early, so no signal or repaint follows.
    if (cornerRadius_ == value)
        return;
    cornerRadius_ = value;
    emit cornerRadiusChanged();
    update();
}

void ShadowPaint::setRadius(double value) {
    if (radius_ == value)
        return;
    const double before = margin();
    radius_ = value;
    emit radiusChanged();
    // The margin is rounded up to whole points, so a small change may leave it unchanged, and then
    // `marginChanged` is not emitted.
    if (margin() != before)
        emit marginChanged();
    update();
}

void ShadowPaint::setYOffset(double value) {
    if (yOffset_ == value)
        return;
    const double before = margin();
    yOffset_ = value;
    emit yOffsetChanged();
    if (margin() != before)
        emit marginChanged();
    update();
}

void ShadowPaint::paint(QPainter* painter) {
    const double m = margin();
    // The item is the shape grown by the margin on every side, so the shape is the item's size
    // less twice the margin; a shape with no positive size paints nothing.
    const QSizeF shape(width() - 2 * m, height() - 2 * m);
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    // Without a window, the image is made at one pixel per point.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = hollowShadow(shape, cornerRadius_, radius_, yOffset_, scale);
    // The image is drawn at its size in points, covering the item from its top-left corner.
    painter->drawImage(QRectF(0, 0, image.width() / scale, image.height() / scale), image);
}

} // namespace brindle

#include "moc_shadow_paint.cpp"
