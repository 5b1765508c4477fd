#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace brindle {

/// Blurs a black-on-transparent alpha image in place: three box passes each way, which together
/// come within a few percent of a Gaussian of deviation `sigma` pixels. Outside is transparent.
void blurAlpha(QImage& alpha, double sigma);

/// How far a shadow of blur `radius` moved down by `yOffset` reaches beyond its shape, in points.
double shadowMargin(double radius, double yOffset);

/// The shadow of a rounded rectangle of `shape` size with the inside of the shape left clear: the
/// shape in black, moved down by `yOffset`, blurred by `radius` (deviation radius / 2), then the
/// unmoved shape cut out. The image covers the shape grown by `shadowMargin` on every side, at
/// `scale` pixels per point, as Format_Alpha8. Drawn and blurred pixel by pixel.
QImage renderHollowShadow(QSizeF shape, double cornerRadius, double radius, double yOffset,
                          double scale);

/// The same image as `renderHollowShadow`, made fast enough to follow a shape that changes size
/// every frame: along its straight edges the shadow does not change, so a small one is rendered
/// and its middle row and column repeated.
QImage hollowShadow(QSizeF shape, double cornerRadius, double radius, double yOffset, double scale);

/// Draws `hollowShadow` for the shape its parent view lays out; it covers the shape grown by
/// `margin` on every side.
class ShadowPaint : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double yOffset READ yOffset WRITE setYOffset NOTIFY yOffsetChanged)
    Q_PROPERTY(double margin READ margin NOTIFY marginChanged)
public:
    explicit ShadowPaint(QQuickItem* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double value);
    double radius() const { return radius_; }
    void setRadius(double value);
    double yOffset() const { return yOffset_; }
    void setYOffset(double value);
    double margin() const { return shadowMargin(radius_, yOffset_); }

    void paint(QPainter* painter) override;

signals:
    void cornerRadiusChanged();
    void radiusChanged();
    void yOffsetChanged();
    void marginChanged();

private:
    double cornerRadius_ = 0;
    double radius_ = 0;
    double yOffset_ = 0;
};

} // namespace brindle
