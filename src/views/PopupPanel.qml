import QtQuick
import Brindle

// The background of what opens over the bubble's content, its menus and help texts: the opaque
// surface with its hairline edge and a soft shadow, so that it reads as lying above the shelf
// and nothing under it shows through.
Item {
    id: panel

    property real cornerRadius: 8

    HollowShadow {
        anchors.fill: parent
        cornerRadius: panel.cornerRadius
        radius: 10
        yOffset: 3
        opacity: Theme.dark ? 0.45 : 0.18
    }

    Rectangle {
        objectName: "surface"
        anchors.fill: parent
        radius: panel.cornerRadius
        color: Theme.surface
        border.width: 0.5
        border.color: Theme.frostEdge
    }
}
