#pragma once

#include <QPointer>
#include <QQuickItem>
#include <functional>

class QMenu;

namespace brindle {

/// Hosts the strip's root view inside the strip's window: lays it out at the reference pitch and
/// magnifies or shrinks it as a whole, and shows the application menu on a right click.
class StripHostingView : public QQuickItem {
    Q_OBJECT
public:
    explicit StripHostingView(QQuickItem* parent = nullptr);

    /// The context menu, made anew at each right click; none without it. The view deletes each
    /// menu once it has closed.
    std::function<QMenu*()> makeMenu;

    /// The view to host; it is sized to the hosting view's bounds.
    void setRoot(QQuickItem* root);
    QQuickItem* root() const { return root_; }

    /// Covers `frame` (the window's size) with bounds of `frame` / `scale`, scaled by `scale`.
    void fit(QSizeF frame, double scale);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool showMenu(QPoint at);

    QPointer<QQuickItem> root_;
    // Between the press and the release of a double click's second click.
    bool secondOfDouble_ = false;
};

} // namespace brindle
