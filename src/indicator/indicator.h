#pragma once

#include "platform/dbus_menu.h"
#include "platform/status_notifier_item.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

class QScreen;

namespace brindle {

class FaceModel;

/// Brindle in the panel's tray: the strip's face in small (`IndicatorPicture`), the pace figure
/// as its label, "Brindle" and the face's sentence as its tooltip, and NeedsAttention while a
/// sign-in has run out or every account is at a limit; all of it follows the face, and the host
/// hears only of what changed. Its menu is the application menu, which the host draws itself.
/// A click says where it happened: the bubble hangs from the panel there. Main thread only.
class Indicator : public QObject {
    Q_OBJECT
public:
    /// Where a click on the indicator happened, and the room around it.
    struct Click {
        QPointF point;
        QScreen* screen = nullptr;
        /// The screen's work area (without the panels that reserve room).
        QRectF area;
        /// The desktop's dock windows on the screen.
        std::vector<QRectF> docks;
    };

    explicit Indicator(const FaceModel& face, QObject* parent = nullptr);
    ~Indicator() override;

    /// Puts the item in the tray (now, or when a host appears), or takes it out.
    void show();
    void hide();
    bool isShown() const { return item_.isShown(); }
    /// A panel's tray runs that can show the item.
    bool hostAvailable() const { return item_.hostAvailable(); }

    StatusNotifierItem& item() { return item_; }
    ExportedMenu& menu() { return menu_; }

    /// A click on the indicator (the host's Activate).
    std::function<void(const Click&)> onActivate;
    /// The host asks for Brindle's own menu at a point on screen.
    std::function<void(QPoint)> onContextMenu;

    /// The click at `point` as the host reported it: (0, 0), which some hosts send, stands for
    /// the pointer's position.
    static Click clickAt(QPoint point);

signals:
    void hostAvailableChanged(bool available);

private:
    void redraw();

    const FaceModel& face_;
    ExportedMenu menu_;
    StatusNotifierItem item_;
};

} // namespace brindle
