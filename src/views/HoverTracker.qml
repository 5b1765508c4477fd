import QtQuick

// Reports the pointer entering (true) and leaving (false) this view. It reacts to hovering
// only, so clicks reach the views beneath.
Item {
    id: tracker

    signal change(bool inside)

    readonly property bool hovered: hover.hovered

    HoverHandler {
        id: hover
        onHoveredChanged: tracker.change(hovered)
    }
}
