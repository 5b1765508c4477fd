/*
 * Publishes Brindle as a tray item. The constructor wires the item's activate and context-menu
 * callbacks to the public onActivate and onContextMenu handlers and forwards host availability.
 * Each faceChanged then redraws the icon, label, tooltip and status from the FaceModel and
 * refreshes the menu. clickAt turns a point reported by the host into its screen, that screen's
 * work area and the dock windows that overlap it.
 */
#include "indicator/indicator.h"

#include "indicator/indicator_picture.h"
#include "platform/x11_window.h"
#include "state/face_model.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace brindle {

Indicator::Indicator(const FaceModel& face, QObject* parent)
    : QObject(parent), face_(face), item_(QStringLiteral("brindle"), &menu_) {
    item_.setTitle(QStringLiteral("Brindle"));
    // Both handlers may be unset, so each call is guarded.
    item_.onActivate = [this](QPoint point) {
        if (onActivate)
            onActivate(clickAt(point));
    };
    item_.onContextMenu = [this](QPoint point) {
        if (onContextMenu)
            onContextMenu(point.isNull() ? QCursor::pos() : point);
    };
    connect(&item_, &StatusNotifierItem::hostAvailableChanged, this,
            &Indicator::hostAvailableChanged);
    connect(&face, &FaceModel::faceChanged, this, &Indicator::redraw);
    // The menu's checks follow the settings the figures depend on, among others.
    connect(&face, &FaceModel::faceChanged, &menu_, &ExportedMenu::refresh);
    // Draws once now, so the item has a picture before the first faceChanged.
    redraw();
}

Indicator::~Indicator() {
    hide();
}

void Indicator::show() {
    // Refreshes before showing so that the host reads current checks on its first request.
    menu_.refresh();
    item_.show();
}

void Indicator::hide() {
    item_.hide();
}

void Indicator::redraw() {
    const Face& face = face_.face();
    SniPixmaps pixmaps;
    // One pixmap for each entry in sizes, so the host can pick the size nearest to its own.
    for (int size : IndicatorPicture::sizes)
        pixmaps.push_back(SniPixmap::fromImage(IndicatorPicture::draw(face, size)));
    item_.setIcon(pixmaps);
    item_.setLabel(IndicatorPicture::label(face),
                   QString::fromLatin1(IndicatorPicture::labelGuide));
    item_.setToolTip(QStringLiteral("Brindle"), QString::fromStdString(face.tip()));
    item_.setStatus(IndicatorPicture::needsAttention(face)
                        ? StatusNotifierItem::Status::needsAttention
                        : StatusNotifierItem::Status::active);
}

Indicator::Click Indicator::clickAt(QPoint point) {
    Click click;
    // A null point stands for the pointer's position.
    click.point = point.isNull() ? QPointF(QCursor::pos()) : QPointF(point);
    click.screen = QGuiApplication::screenAt(click.point.toPoint());
    if (!click.screen)
        click.screen = QGuiApplication::primaryScreen();
    // With no screen at all, the click keeps an empty area and no docks.
    if (!click.screen)
        return click;
    click.area = click.screen->availableGeometry();
    const QRectF frame = click.screen->geometry();
    // Docks are matched against the screen's full geometry, not its work area, because the panels
    // that reserve room lie outside the work area.
    for (const QRect& dock : X11Window::docks()) {
        if (frame.intersects(dock))
            click.docks.emplace_back(dock);
    }
    return click;
}

} // namespace brindle

#include "moc_indicator.cpp"
