#include "strip/floating_panel.h"

#include "motion/motion.h"
#include "platform/x11_window.h"

#include <QSurfaceFormat>

namespace brindle {

namespace {

constexpr int kFadeMs = 300;

} // namespace

FloatingPanel::FloatingPanel(QSize size, QWindow* parent) : QQuickWindow(parent) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    // A tiling window manager would put the strip where it likes; unmanaged, it stands where
    // it is put. Where the desktop draws its own docks, unmanaged it also stands above them and
    // out of their way.
    if (X11Window::placesWindowsItself() || X11Window::drawsItsOwnDocks())
        setFlag(Qt::X11BypassWindowManagerHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    resize(size);
    // The window exists from here on, so that its traits are in place before it is first mapped.
    create();
    X11Window::showOnAllWorkspaces(*this);
    applyMouseRegion();
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::setMouseRegion(const std::optional<QRegion>& region) {
    if (region == mouseRegion_)
        return;
    mouseRegion_ = region;
    applyMouseRegion();
}

void FloatingPanel::setDrawnRegion(const std::optional<QRegion>& region) {
    if (region == drawnRegion_)
        return;
    drawnRegion_ = region;
    X11Window::setDrawnRegion(*this, drawnRegion_);
}

void FloatingPanel::applyMouseRegion() {
    X11Window::setInputRegion(*this, mouseRegion_);
}

void FloatingPanel::present(bool fade) {
    if (fading_)
        fading_->stop();
    setOpacity(fade ? 0.0 : 1.0);
    const bool wasVisible = isVisible();
    show();
    raise();
    if (!wasVisible)
        X11Window::showOnAllWorkspaces(*this);
    if (!fade)
        return;
    auto* animation = new QPropertyAnimation(this, "opacity", this);
    animation->setDuration(Motion::duration(kFadeMs));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    fading_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace brindle

#include "moc_floating_panel.cpp"
