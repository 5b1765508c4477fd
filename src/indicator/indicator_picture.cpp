/*
 * Draws the tray picture from a Face: a faded full ring as the track, the day's pace as laps over
 * it, and, when the face has a mark, a badge disc with a white symbol in the lower right corner. A
 * pace of 100 makes one full lap, and a second lap is drawn over the first up to a pace of 200.
 * ringColor and badgeColor pick the colours, label gives the pace text, and needsAttention decides
 * the item's status. Each function reads only the Face passed to it.
 */
#include "indicator/indicator_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace brindle::IndicatorPicture {

namespace {

// The strip's colours in their light shades, which read on light and dark panels alike.
const QColor kBlue(0x00, 0x7a, 0xff);
const QColor kGreen(0x28, 0xcd, 0x41);
const QColor kOrange(0xff, 0x95, 0x00);
const QColor kRed(0xff, 0x3b, 0x30);
const QColor kGray(0x8e, 0x8e, 0x93);

// Works on a copy, so the shared colour constants keep their full alpha.
QColor faded(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// An arc of `share` of the circle from the top, clockwise.
QPainterPath lap(const QRectF& circle, double share) {
    QPainterPath path;
    // In Qt, 90 degrees is twelve o'clock and a negative sweep runs clockwise, so a share of 0.25
    // ends at three o'clock and 1 closes the circle.
    path.arcMoveTo(circle, 90);
    path.arcTo(circle, 90, -360 * share);
    return path;
}

// The mark's symbol in white inside the disc `d`, drawn for sizes down to a few pixels.
void drawSymbol(QPainter& painter, const std::string& mark, const QRectF& d) {
    // Every shape is scaled from u, so the symbol keeps its proportions at any size. At 16 pixels
    // the inner disc is 7 pixels wide, so u is about 0.58.
    const double u = d.width() / 12; // a twelfth of the disc
    const QPointF c = d.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Any other mark leaves the coloured disc without a symbol.
    if (mark == "exclamationmark") {
        painter.drawRoundedRect(QRectF(c.x() - u, c.y() - 4 * u, 2 * u, 5 * u), u, u);
        painter.drawEllipse(QPointF(c.x(), c.y() + 3 * u), 1.1 * u, 1.1 * u);
    } else if (mark == "pause.fill") {
        painter.drawRect(QRectF(c.x() - 3 * u, c.y() - 3.5 * u, 2.2 * u, 7 * u));
        painter.drawRect(QRectF(c.x() + 0.8 * u, c.y() - 3.5 * u, 2.2 * u, 7 * u));
    } else if (mark == "clock.fill") {
        // The clock's hands are stroked with a round-capped pen rather than filled, so the brush
        // is cleared.
        QPen hands(Qt::white, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(hands);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path(QPointF(c.x(), c.y() - 3.5 * u));
        path.lineTo(c);
        path.lineTo(QPointF(c.x() + 2.5 * u, c.y() + 1.5 * u));
        painter.drawPath(path);
    } else if (mark == "bolt.slash.fill") {
        // The bolt is filled as a closed polygon, and the slash is then stroked across it.
        QPainterPath bolt;
        bolt.moveTo(c.x() + 0.8 * u, c.y() - 4.5 * u);
        bolt.lineTo(c.x() - 2.8 * u, c.y() + 0.6 * u);
        bolt.lineTo(c.x() - 0.2 * u, c.y() + 0.6 * u);
        bolt.lineTo(c.x() - 0.8 * u, c.y() + 4.5 * u);
        bolt.lineTo(c.x() + 2.8 * u, c.y() - 0.6 * u);
        bolt.lineTo(c.x() + 0.2 * u, c.y() - 0.6 * u);
        bolt.closeSubpath();
        painter.drawPath(bolt);
        painter.setPen(QPen(Qt::white, 1.2 * u, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x() - 4 * u, c.y() - 4 * u),
                         QPointF(c.x() + 4 * u, c.y() + 4 * u));
    }
}

} // namespace

QColor ringColor(const Face& face) {
    // The grey cases are tested before blocked, so a stale face or one on a day off stays grey
    // even at a limit.
    if (face.dayOff || face.stale || !face.pace)
        return kGray;
    if (face.blocked)
        return kRed;
    switch (paceOfDay(*face.pace)) {
    case Pace::under:
        return kBlue;
    case Pace::on:
        return kGreen;
    case Pace::over:
        return kOrange;
    }
    // Reached only if the pace falls outside the three cases listed above.
    return kGray;
}

QColor badgeColor(const Face& face) {
    if (!face.mark)
        return {};
    // An absent tint or any tint other than red or orange gives grey.
    const std::string tint = face.markTint.value_or(std::string());
    if (tint == "red")
        return kRed;
    if (tint == "orange")
        return kOrange;
    return kGray;
}

QImage draw(const Face& face, int pixels) {
    if (pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const double size = pixels;
    // At 16 pixels the line is round(2.56) = 3 and the inset is 1.5 + 0.64 = 2.14, leaving a
    // circle about 11.7 pixels wide.
    const double line = std::max(2.0, std::round(size * 0.16));
    const double inset = line / 2 + size * 0.04;
    const QRectF circle(inset, inset, size - 2 * inset, size - 2 * inset);
    const QColor color = ringColor(face);

    // The track, then the day's laps: the second runs over the first, set apart by a dark edge.
    painter.strokePath(lap(circle, 1), QPen(faded(color, 0.3), line, Qt::SolidLine, Qt::FlatCap));
    // A negative pace draws no laps, and neither does a day off, even when a pace is present.
    const double laps = face.dayOff ? 0 : std::max(face.pace.value_or(0), 0.0) / 100;
    if (laps > 0) {
        painter.strokePath(
            lap(circle, std::min(laps, 1.0)),
            QPen(color, line, Qt::SolidLine, laps >= 1 ? Qt::FlatCap : Qt::RoundCap));
    }
    // A pace of 130 draws one full lap, then a second lap of 0.3, first as a wider dark stroke and
    // then in colour, so a thin shadow marks its edge.
    if (laps > 1) {
        const QPainterPath second = lap(circle, std::min(laps - 1, 1.0));
        painter.strokePath(second,
                           QPen(QColor(0, 0, 0, 90), line + 2, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(second, QPen(color, line, Qt::SolidLine, Qt::RoundCap));
    }

    if (face.mark) {
        // The badge: the strip's 14-point disc beside its 30-point ring, larger here so that it
        // reads at 16 pixels; a thin white edge sets it off the ring.
        const double d = std::round(size * 0.56);
        // The disc is square in the bottom right corner and covers 56% of each side.
        const QRectF disc(size - d, size - d, d, d);
        const double edge = std::max(1.0, size / 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        painter.setBrush(badgeColor(face));
        // Painting the coloured disc inset by edge leaves a ring of the white disc showing around
        // it.
        painter.drawEllipse(disc.adjusted(edge, edge, -edge, -edge));
        drawSymbol(painter, *face.mark, disc.adjusted(edge, edge, -edge, -edge));
    }
    // Ends painting before the image is returned.
    painter.end();
    return image;
}

QString label(const Face& face) {
    if (face.dayOff)
        return QStringLiteral("Off");
    // Without a pace or a figure the label is empty rather than "Off".
    if (!face.pace || face.paceFigure.empty())
        return {};
    return QString::fromStdString(face.paceFigure) + QLatin1Char('%');
}

bool needsAttention(const Face& face) {
    // Compares the whole optional, so a face without a mark is false here.
    return face.blocked || face.mark == std::optional<std::string>("exclamationmark");
}

} // namespace brindle::IndicatorPicture
