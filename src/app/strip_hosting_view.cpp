/*
 * Hosts a root item that is sized to this item and kept so through geometry changes, scales the
 * pair to fit a frame, and pops up the menu built by makeMenu for right clicks nothing inside
 * took.
 */
#include "app/strip_hosting_view.h"

#include <QMenu>
#include <QMouseEvent>

namespace brindle {

StripHostingView::StripHostingView(QQuickItem* parent) : QQuickItem(parent) {
    // Left clicks belong to the strip itself; a right click that nothing in it takes comes here.
    setAcceptedMouseButtons(Qt::RightButton);
    // Scaling about the top left keeps the item at (0, 0) while fit scales it.
    setTransformOrigin(QQuickItem::TopLeft);
}

void StripHostingView::setRoot(QQuickItem* root) {
    root_ = root;
    if (!root_)
        return;
    root_->setParentItem(this);
    root_->setPosition({0, 0});
    root_->setSize(size());
}

void StripHostingView::fit(QSizeF frame, double scale) {
    if (scale <= 0)
        return;
    setPosition({0, 0});
    // A frame of 800×40 at scale 2 gives a 400×20 item drawn 800×40.
    setSize(frame / scale);
    setScale(scale);
}

void StripHostingView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (root_)
        root_->setSize(newGeometry.size());
}

void StripHostingView::mousePressEvent(QMouseEvent* event) {
    QMenu* menu = makeMenu ? makeMenu() : nullptr;
    if (!menu) {
        // Ignored, the press goes on to whatever lies underneath.
        event->ignore();
        return;
    }
    event->accept();
    menu->popup(event->globalPosition().toPoint());
}

} // namespace brindle
