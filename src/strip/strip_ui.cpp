#include "strip/strip_ui.h"

#include "state/settings.h"

namespace brindle {

StripUI::StripUI(Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), alignment_(settings.alignment()) {}

// The observable properties notify on every assignment, as their observers expect.

void StripUI::setOpen(bool open) {
    open_ = open;
    emit openChanged();
}

void StripUI::setDocked(bool docked) {
    docked_ = docked;
    emit dockedChanged();
}

void StripUI::setAlignment(const QString& alignment) {
    alignment_ = alignment;
    settings_.setAlignment(alignment);
    emit alignmentChanged();
}

void StripUI::pickAlignment(const QString& alignment) {
    const QString from = alignment_;
    setAlignment(alignment);
    emit alignmentPicked(from);
}

void StripUI::setScale(double scale) {
    scale_ = scale;
    emit scaleChanged();
}

void StripUI::setFrame(const QRectF& frame) {
    frame_ = frame;
    emit frameChanged();
}

void StripUI::setBadge(const QRectF& badge) {
    badge_ = badge;
    emit badgeChanged();
}

void StripUI::setMoving(bool moving) {
    moving_ = moving;
    emit movingChanged();
}

void StripUI::toggle() {
    if (onToggle)
        onToggle();
}

void StripUI::report(const QRectF& frame) {
    if (frame == frame_)
        return;
    setFrame(frame);
    if (onLayout)
        onLayout();
}

} // namespace brindle
