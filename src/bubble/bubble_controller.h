#pragma once

#include "bubble/bubble_actions.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

class QQuickWindow;
class QWindow;

namespace brindle {

class BubbleModel;
class Store;

/// Owns the bubble's window: places it above the strip, grows it out of the strip with the
/// bubble model's springs, shrinks it back, and closes it on an outside click or Escape.
///
/// Rectangles are in Qt's global coordinates (origin at the top left of the virtual desktop,
/// y down); the controller converts to the bottom-left geometry of the placement rules itself.
class BubbleController : public QObject {
    Q_OBJECT
public:
    BubbleController(Store& store, BubbleActions actions, QObject* parent = nullptr);
    ~BubbleController() override;

    /// What the bubble's window keeps to, in Qt's coordinates: its screen's frame, and off
    /// the desktop's panels on it.
    struct Room {
        QRectF screen;
        std::vector<QRectF> docks;
    };

    /// Opens (or re-places, while open) the bubble over the strip's frame `from`. `above` is
    /// the y just below the Dock bar's top edge when docked, `within` the Dock bar's frame.
    /// The window keeps to `room`; without one, to the frame of screen `on`.
    void show(const QRectF& from, std::optional<double> above, std::optional<QRectF> within,
              QScreen* on, const std::optional<Room>& room = std::nullopt);
    /// Opens (or re-places, while open) the bubble at an indicator clicked at `point` on a panel
    /// of screen `on`: below a top bar, above a bottom panel, beside a side panel, within `area`
    /// (the screen's work area) and off `docks`.
    void showAt(QPointF point, const QRectF& area, QScreen* on,
                const std::vector<QRectF>& docks = {});
    /// Shrinks the bubble back into the strip and hides the window once the motion settled.
    void hide();
    bool isShown() const;

    /// The strip's window, which the bubble's window belongs to: window managers keep the
    /// bubble with it (above it, off the task list) and show it when the strip shows.
    void setParentWindow(QWindow* strip);

    BubbleModel& model();
    /// The bubble's window, shown while the bubble is; null until the first `show`.
    QQuickWindow* window() const;

    /// Called when the user dismisses the bubble (outside click, Escape).
    std::function<void()> onDismiss;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace brindle
