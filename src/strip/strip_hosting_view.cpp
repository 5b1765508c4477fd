#include "strip/strip_hosting_view.h"

#include <QMenu>
#include <QMouseEvent>

namespace brindle {

StripHostingView::StripHostingView(QQuickItem* parent) : QQuickItem(parent) {
    // Left clicks belong to the strip itself; right clicks are the menu's wherever they land,
    // so they are taken before the strip's buttons (which would take any button) see them.
    setAcceptedMouseButtons(Qt::RightButton);
    setFiltersChildMouseEvents(true);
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
    setSize(frame / scale);
    setScale(scale);
}

void StripHostingView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (root_)
        root_->setSize(newGeometry.size());
}

void StripHostingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && showMenu(event->globalPosition().toPoint()))
        event->accept();
    else
        event->ignore();
}

bool StripHostingView::childMouseEventFilter(QQuickItem* item, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            break;
        if (event->type() == QEvent::MouseButtonPress)
            showMenu(mouse->globalPosition().toPoint());
        return true;
    }
    default:
        break;
    }
    return QQuickItem::childMouseEventFilter(item, event);
}

bool StripHostingView::showMenu(QPoint at) {
    QMenu* menu = makeMenu ? makeMenu() : nullptr;
    if (!menu)
        return false;
    // The menu is made anew for every right click and goes once it has closed; the deletion
    // waits for the event loop, so a chosen item's action runs first.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(at);
    return true;
}

} // namespace brindle

#include "moc_strip_hosting_view.cpp"
