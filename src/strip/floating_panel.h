#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QRegion>
#include <optional>

namespace brindle {

/// A frameless, transparent window that never takes the keyboard focus, stays above ordinary
/// windows and shows on every workspace: the strip's window. Pointer input reaches it everywhere
/// or only inside a region, so that clicks elsewhere fall through to the windows below.
class FloatingPanel : public QQuickWindow {
    Q_OBJECT
public:
    /// A panel of `size`, not shown yet, taking no pointer input until told otherwise.
    explicit FloatingPanel(QSize size, QWindow* parent = nullptr);
    ~FloatingPanel() override;

    /// Pointer input reaches the whole panel (absent) or only `region`, in the panel's
    /// coordinates (empty: nowhere). Applied only when it changes.
    void setMouseRegion(const std::optional<QRegion>& region);
    const std::optional<QRegion>& mouseRegion() const { return mouseRegion_; }
    /// Whether pointer input reaches the panel anywhere.
    bool ignoresMouse() const { return mouseRegion_ && mouseRegion_->isEmpty(); }

    /// Where a desktop without a compositing manager draws the panel: all of it (absent) or
    /// only `region`, in the panel's coordinates. Applied only when it changes.
    void setDrawnRegion(const std::optional<QRegion>& region);
    const std::optional<QRegion>& drawnRegion() const { return drawnRegion_; }

    /// Brings the panel to the front without taking the focus; `fade` lets it appear over 0.3
    /// seconds (at the motion rate) with an ease-out, else it appears at once.
    void present(bool fade);

private:
    void applyMouseRegion();

    std::optional<QRegion> mouseRegion_ = QRegion();
    std::optional<QRegion> drawnRegion_;
    QPointer<QPropertyAnimation> fading_;
};

} // namespace brindle
