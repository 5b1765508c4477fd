#include "strip/strip_hosting_view.h"

#include <QCoreApplication>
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
        if (mouse->button() == Qt::LeftButton) {
            // The second click of a double click is not a second toggle: the bubble that its
            // first click opened stays open. Its press (which Qt marks as the one that makes a
            // double click), the double click and the release are kept from the strip.
            if (event->type() == QEvent::MouseButtonPress)
                secondOfDouble_ = mouse->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
            if (!secondOfDouble_)
                break;
            if (event->type() == QEvent::MouseButtonRelease)
                secondOfDouble_ = false;
            return true;
        }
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

namespace {

// While the menu is open it holds the pointer and the keyboard, so the application losing the
// focus then is none of the person's doing: the bubble that closed a moment before gave its
// keyboard up, or its window went. Qt would close every popup on it, the menu just opened too.
class HoldsFocusLoss : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationDeactivate)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool StripHostingView::showMenu(QPoint at) {
    QMenu* menu = makeMenu ? makeMenu() : nullptr;
    if (!menu)
        return false;
    // Goes with the menu.
    QCoreApplication::instance()->installEventFilter(new HoldsFocusLoss(menu));
    // The menu is made anew for every right click and goes once it has closed; the deletion
    // waits for the event loop, so a chosen item's action runs first.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(at);
    return true;
}

} // namespace brindle

#include "moc_strip_hosting_view.cpp"
