import QtQuick

// Reports where the pointer is over this view, in its own coordinates (origin top left), and
// when it leaves. It reacts to hovering only, so clicks reach the views beneath.
Item {
    id: tracker

    // Called with the pointer's point, or with null when the pointer leaves.
    signal move(var point)

    HoverHandler {
        id: hover
        onPointChanged: {
            if (hovered)
                tracker.move(Qt.point(point.position.x, point.position.y));
        }
        onHoveredChanged: {
            if (!hovered)
                tracker.move(null);
        }
    }
}
