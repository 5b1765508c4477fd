#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace brindle {

/// The bridge from the bubble's body down into the strip while the body is small and near it:
/// as wide as the strip at first, narrowing and vanishing as the body's bottom rises away. Drawn
/// in the body's colour and only where the body is not, so the two read as one surface. Lay it
/// in the bubble window's coordinates (its parent at the window's top left); it places itself.
class BubbleNeck : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QRectF body READ body WRITE setBody NOTIFY shapeChanged)
    Q_PROPERTY(QRectF widget READ widget WRITE setWidget NOTIFY shapeChanged)
    Q_PROPERTY(QRectF shelf READ shelf WRITE setShelf NOTIFY shapeChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QRectF neck READ neck NOTIFY shapeChanged)
public:
    explicit BubbleNeck(QQuickItem* parent = nullptr);

    /// The neck for a body outline, the strip (`widget`) and the full-size bubble (`shelf`), all
    /// in the window's coordinates; absent while it would be thinner than 1.5 points or the body
    /// is flat. Below a top bar it reaches up into the bar; beside a side panel there is none.
    static std::optional<QRectF> rect(const QRectF& body, const QRectF& widget,
                                      const QRectF& shelf);

    QRectF body() const { return body_; }
    void setBody(const QRectF& body);
    QRectF widget() const { return widget_; }
    void setWidget(const QRectF& widget);
    QRectF shelf() const { return shelf_; }
    void setShelf(const QRectF& shelf);
    /// The body's corner radius, left out of the neck.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    /// The neck now; empty when there is none.
    QRectF neck() const { return neck_.value_or(QRectF()); }

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();
    void colorChanged();

private:
    void reshape();

    QRectF body_;
    QRectF widget_;
    QRectF shelf_;
    double cornerRadius_ = 22;
    QColor color_;
    std::optional<QRectF> neck_;
};

} // namespace brindle
